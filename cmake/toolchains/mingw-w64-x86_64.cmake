# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads variant), run under Wine.
# Debian has no MinGW Qt, libcurl, OpenSSL or simdjson: scripts/windows-deps.sh builds them into a
# prefix that ORMEL_WINDOWS_DEPS names (the whole program); without it only the Qt-free core builds
# (the windows-mingw-core preset). Everything links statically, so the programs need no DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORMEL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORMEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORMEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORMEL_MINGW_TRIPLET}-windres)

set(ORMEL_WINDOWS_DEPS "$ENV{ORMEL_WINDOWS_DEPS}" CACHE PATH
    "The prefix scripts/windows-deps.sh printed (Qt, OpenSSL, libcurl, simdjson for MinGW-w64)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORMEL_WINDOWS_DEPS)

# Headers and libraries of the target only; programs (compilers, tools) of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ORMEL_MINGW_TRIPLET} ${ORMEL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs (and GoogleTest's test discovery) run through Wine's 64-bit loader, which Debian
# keeps off the PATH.
find_program(ORMEL_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(ORMEL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORMEL_WINE64})
endif()

# Qt's build-time tools (moc, rcc, uic) are the build machine's, of the same version. OpenSSL is
# static there, so its targets must bring the system libraries it calls.
if(ORMEL_WINDOWS_DEPS)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
