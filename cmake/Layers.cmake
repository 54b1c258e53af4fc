# The layer table: every folder of the build, in build order (lowest layer first), with the folders
# its sources may include besides their own and what it needs of the options. From this table come
#   - the folders each configuration builds (a row that NEEDS QT or HTTP is left out while
#     ORMEL_WITH_QT / ORMEL_WITH_HTTP is off),
#   - the include check (the include_layers test, over every source folder's #include lines; only
#     a row that NEEDS QT may include Qt),
#   - the link check at the end of the configuration (a target of a folder links only targets of
#     its own folder and of the folders it may include, Qt only where it NEEDS QT, libcurl, OpenSSL
#     and simdjson only where it NEEDS HTTP).
# A folder that INCLUDES names covers the rows below it ("platform" is every platform/ module).
# A row naming one file gives that file more than its folder. Rows below tests/ and bench/ list no
# INCLUDES: tests and benchmarks may include anything. SDK marks the folders whose libraries are
# installed for the family's other programs (cmake/OrmelSdk.cmake): the configuration frame and
# everything it links, which must be SDK rows too.
#
# Adding a folder: a row here and the folder's own CMakeLists.txt. A row without its folder, and a
# folder with a CMakeLists.txt and no row, stop the configuration.

# folder                                     may include                                                needs, SDK
ormel_layer(platform/base                                                                               SDK)
ormel_layer(platform/registry                INCLUDES platform/base                                     SDK)
ormel_layer(platform/tcp                     INCLUDES platform/base                                     SDK)
ormel_layer(platform/netif                   INCLUDES platform/base                                     SDK)
ormel_layer(platform/http                    INCLUDES platform/base                                     NEEDS HTTP SDK)
# The JSON value reads its own text as an ISO 8601 date.
ormel_layer(platform/json                    INCLUDES platform/base platform/datetime                   NEEDS HTTP SDK)
ormel_layer(platform/datetime                INCLUDES platform/base                                     SDK)
# The event stream's socket resolves names through the door sockets' one lookup (local answers for
# ".invalid", a deadline), so the two never differ.
ormel_layer(platform/websocket               INCLUDES platform/base platform/tcp                        NEEDS HTTP SDK)
ormel_layer(platform/svcctl                  INCLUDES platform/base                                     SDK)
ormel_layer(platform/journal                 INCLUDES platform/base)
ormel_layer(app                              INCLUDES platform                                          SDK)
# The program's entry: the one file above the window.
ormel_layer(app/main.cpp                     INCLUDES door_opener widgets config_frame                  NEEDS QT)
ormel_layer(bs2_api                          INCLUDES app platform                                      NEEDS HTTP SDK)
ormel_layer(Generics/ServiceManager          INCLUDES platform                                          SDK)
ormel_layer(door_opener/core                 INCLUDES app platform)
ormel_layer(widgets                          INCLUDES app platform                                      NEEDS QT SDK)
ormel_layer(config_frame                     INCLUDES widgets bs2_api Generics app platform             NEEDS QT SDK)
ormel_layer(door_opener/window               INCLUDES door_opener/core config_frame widgets bs2_api Generics app platform
                                                                                                         NEEDS QT)
ormel_layer(tools/doorctl                    INCLUDES door_opener/core bs2_api Generics app platform)
ormel_layer(examples/frame-gallery           INCLUDES config_frame widgets door_opener/core bs2_api Generics app platform
                                                                                                         NEEDS QT)
ormel_layer(examples/frame-host               INCLUDES config_frame widgets app platform                 NEEDS QT)
# The gallery's demo server is the tests' stand-in server, run by hand.
ormel_layer(examples/frame-gallery/DemoBs2Server.cpp INCLUDES tests/fixtures/bs2_server)

# Tests, mirroring the source folders; shared fixtures first.
ormel_layer(tests/support)
ormel_layer(tests/support/desktop                                                                        NEEDS QT)
ormel_layer(tests/fixtures/bs2_server                                                                    NEEDS HTTP)
ormel_layer(tests/fixtures/ws_server                                                                     NEEDS HTTP)
ormel_layer(tests/platform/base)
ormel_layer(tests/platform/registry)
ormel_layer(tests/platform/registry_paths)
ormel_layer(tests/platform/tcp)
ormel_layer(tests/platform/http                                                                          NEEDS HTTP)
ormel_layer(tests/platform/http_loading                                                                  NEEDS HTTP)
ormel_layer(tests/platform/json                                                                          NEEDS HTTP)
ormel_layer(tests/platform/json_loading                                                                  NEEDS HTTP)
ormel_layer(tests/platform/json_readers                                                                  NEEDS HTTP)
ormel_layer(tests/platform/datetime)
ormel_layer(tests/platform/websocket                                                                     NEEDS HTTP)
ormel_layer(tests/platform/websocket_loading                                                             NEEDS HTTP)
ormel_layer(tests/platform/svcctl)
ormel_layer(tests/platform/journal)
ormel_layer(tests/app/crypt)
ormel_layer(tests/app/identity)
ormel_layer(tests/app/registry)
ormel_layer(tests/bs2_api/session                                                                        NEEDS HTTP)
ormel_layer(tests/bs2_api/users                                                                          NEEDS HTTP)
ormel_layer(tests/bs2_api/groups                                                                         NEEDS HTTP)
ormel_layer(tests/bs2_api/events                                                                         NEEDS HTTP)
ormel_layer(tests/bs2_api/devices                                                                        NEEDS HTTP)
ormel_layer(tests/bs2_api/eventstream                                                                    NEEDS HTTP)
ormel_layer(tests/Generics/ServiceManager)
ormel_layer(tests/door_opener/core)
ormel_layer(tests/widgets/listbox                                                                        NEEDS QT)
ormel_layer(tests/widgets/messages                                                                       NEEDS QT)
ormel_layer(tests/config_frame/bs2panel                                                                  NEEDS QT)
ormel_layer(tests/config_frame/legacy_url                                                                NEEDS QT)
ormel_layer(tests/config_frame/lifecycle                                                                 NEEDS QT)
ormel_layer(tests/config_frame/local_addresses                                                           NEEDS QT)
ormel_layer(tests/config_frame/rows                                                                      NEEDS QT)
ormel_layer(tests/config_frame/service                                                                   NEEDS QT)
ormel_layer(tests/config_frame/timers                                                                    NEEDS QT)
ormel_layer(tests/config_frame/credentials                                                               NEEDS QT)
ormel_layer(tests/config_frame/apiurls                                                                   NEEDS QT)
ormel_layer(tests/door_opener/window/support                                                             NEEDS QT)
ormel_layer(tests/door_opener/window/editor                                                              NEEDS QT)
ormel_layer(tests/door_opener/window/editor_rows                                                         NEEDS QT)
ormel_layer(tests/door_opener/window/panel                                                               NEEDS QT)
ormel_layer(tests/door_opener/window/main                                                                NEEDS QT)
ormel_layer(tests/door_opener/window/icon                                                                NEEDS QT)
ormel_layer(tests/door_opener/window/button                                                              NEEDS QT)
ormel_layer(tests/door_opener/window/desktop                                                             NEEDS QT)
ormel_layer(tests/door_opener/window/operator                                                            NEEDS QT)
ormel_layer(tests/tools/doorctl)
ormel_layer(tests/packaging)
ormel_layer(tests/sdk                                                                                    NEEDS QT)
ormel_layer(tests/layers)
ormel_layer(tests/fuzz)

# Benchmarks.
ormel_layer(bench/bs2_events                                                                             NEEDS HTTP)
ormel_layer(bench/bs2_eventstream                                                                        NEEDS HTTP)
ormel_layer(bench/bs2_json                                                                               NEEDS HTTP)
ormel_layer(bench/bs2_users                                                                              NEEDS HTTP)
ormel_layer(bench/door_opener                                                                            NEEDS QT)
ormel_layer(bench/registry)
ormel_layer(bench/startup                                                                                NEEDS QT)
ormel_layer(bench/tcp)
