#include "tests/layers/IncludeLayers.h"

#include "tests/support/TempHive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
// The shape of the real table (cmake/Layers.cmake), as the configuration writes it out.
const char* const kTable = R"(platform/base -
platform/tcp - platform/base
platform/registry - platform/base
platform/datetime - platform/base
platform/json - platform/base platform/datetime
platform/websocket - platform/base platform/tcp
platform/http - platform/base
app - platform
app/main.cpp qt door_opener widgets config_frame
bs2_api - app platform
Generics/ServiceManager - platform
door_opener/core - app platform
widgets qt app platform
config_frame qt widgets bs2_api Generics app platform
door_opener/window qt door_opener/core config_frame widgets bs2_api Generics app platform
tools/doorctl - door_opener/core bs2_api Generics app platform
examples/frame-gallery qt config_frame widgets door_opener/core bs2_api Generics app platform
examples/frame-gallery/DemoBs2Server.cpp - tests/fixtures/bs2_server
tests/fixtures/bs2_server - *
tests/platform/base - *
)";

std::vector<LayerRow> Table(const std::string& text = kTable) {
    std::istringstream in(text);
    return ReadLayerTable(in);
}

struct LayerCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    const char* file;     // the including file, relative to the root
    const char* include;  // the include line, written as the third line of the file
    const char* refusal;  // a piece of the reason, or nullptr when allowed
};

// The stream is a temporary, so the file is flushed and closed when the statement ends, before
// CheckIncludes opens it.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class IncludeLayersTest : public ::testing::TestWithParam<LayerCase> {};
}  // namespace

TEST_P(IncludeLayersTest, RefusesWhatTheTableForbidsAndNamesFileAndLine) {
    const LayerCase& c = GetParam();
    TempDir root;
    Write(root.Path() / c.file, std::string("// a source file\n\n") + c.include + "\nint x;\n");
    // The files the cases include, so a same-folder include resolves.
    Write(root.Path() / "examples/frame-gallery/GalleryWindow.h", "");
    const auto violations = CheckIncludes(root.Path(), Table());
    if (!c.refusal) {
        EXPECT_TRUE(violations.empty()) << FormatViolation(violations.front());
        return;
    }
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].file, c.file);
    EXPECT_EQ(violations[0].line, 3);
    const std::string shown = FormatViolation(violations[0]);
    EXPECT_EQ(shown.rfind(std::string(c.file) + ":3: #include ", 0), 0u) << shown;
    EXPECT_NE(shown.find(c.refusal), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IncludeLayersTest,
    ::testing::Values(
        LayerCase{"platform_includes_app", "platform/base/Text.cpp", "#include \"app/Parameters.h\"",
                  "platform/base may include only platform/base"},
        LayerCase{"platform_includes_base", "platform/tcp/TcpClient.cpp",
                  "#include \"platform/base/Text.h\"", nullptr},
        LayerCase{"platform_includes_sibling", "platform/tcp/TcpClient.cpp",
                  "#include \"platform/registry/Registry.h\"", "platform/tcp may include only platform/tcp and platform/base"},
        LayerCase{"json_reads_dates", "platform/json/Json.h",
                  "#include \"platform/datetime/DateTime.h\"", nullptr},
        LayerCase{"websocket_shares_the_lookup", "platform/websocket/WebSocketClient.cpp",
                  "#include \"platform/tcp/HostLookup.h\"", nullptr},
        LayerCase{"tcp_never_includes_websocket", "platform/tcp/TcpClient.cpp",
                  "#include \"platform/websocket/WebSocketClient.h\"", "platform/tcp may include only"},
        LayerCase{"platform_includes_qt", "platform/http/HttpClient.cpp", "#include <QString>",
                  "is Qt-free"},
        LayerCase{"app_includes_frame", "app/TDM_Comuns.cpp", "#include \"widgets/MessageSeam.h\"",
                  "app may include only app and platform"},
        LayerCase{"entry_includes_window", "app/main.cpp", "#include \"door_opener/window/TFMain.h\"", nullptr},
        LayerCase{"entry_includes_qt", "app/main.cpp", "#include <QApplication>", nullptr},
        LayerCase{"app_beside_the_entry_includes_window", "app/Parameters.cpp",
                  "#include \"door_opener/window/TFMain.h\"", "app may include only"},
        LayerCase{"bs2_includes_qt", "bs2_api/TUser.cpp", "#include <QtCore/QString>", "is Qt-free"},
        LayerCase{"bs2_includes_frame", "bs2_api/TUser.cpp", "#include \"config_frame/TFAppConfig.h\"",
                  "bs2_api may include only"},
        LayerCase{"generics_includes_bs2", "Generics/ServiceManager/TServiceInfo.cpp",
                  "#include \"bs2_api/TUser.h\"", "Generics/ServiceManager may include only"},
        LayerCase{"door_core_includes_app", "door_opener/core/DoorList.cpp", "#include \"app/TAPIRegistry.h\"",
                  nullptr},
        LayerCase{"door_core_includes_window", "door_opener/core/DoorList.cpp",
                  "#include \"door_opener/window/TFMain.h\"", "door_opener/core may include only"},
        LayerCase{"door_core_includes_qt", "door_opener/core/DoorList.cpp", "#include <QWidget>", "is Qt-free"},
        LayerCase{"window_includes_core_and_frame", "door_opener/window/TFMain.cpp",
                  "#include \"config_frame/TFAppConfig.h\"", nullptr},
        LayerCase{"window_includes_tools", "door_opener/window/TFMain.cpp", "#include \"tools/doorctl/RegArgs.h\"",
                  "door_opener/window may include only"},
        LayerCase{"frame_includes_door_core", "config_frame/TFAppConfig.cpp",
                  "#include \"door_opener/core/DoorList.h\"", "config_frame may include only"},
        LayerCase{"frame_includes_qt", "config_frame/TFAppConfig.cpp", "#include <QWidget>", nullptr},
        LayerCase{"frame_includes_widgets", "config_frame/TFAppConfig.cpp",
                  "#include \"widgets/TListBox.h\"", nullptr},
        LayerCase{"widgets_include_qt", "widgets/TListBox.cpp", "#include <QWidget>", nullptr},
        LayerCase{"widgets_include_frame", "widgets/TListBox.cpp",
                  "#include \"config_frame/TFAppConfig.h\"", "widgets may include only widgets, app and platform"},
        LayerCase{"window_includes_widgets", "door_opener/window/TFMain.cpp",
                  "#include \"widgets/MessageSeam.h\"", nullptr},
        LayerCase{"tool_includes_door_core", "tools/doorctl/Doorctl.cpp", "#include \"door_opener/core/DoorList.h\"",
                  nullptr},
        LayerCase{"tool_includes_frame", "tools/doorctl/Doorctl.cpp", "#include \"config_frame/TFAppConfig.h\"",
                  "tools/doorctl may include only"},
        LayerCase{"example_same_folder", "examples/frame-gallery/main.cpp", "#include \"GalleryWindow.h\"",
                  nullptr},
        LayerCase{"example_includes_window", "examples/frame-gallery/main.cpp",
                  "#include \"door_opener/window/TFMain.h\"", "examples/frame-gallery may include only"},
        LayerCase{"example_includes_tests", "examples/frame-gallery/main.cpp",
                  "#include \"tests/fixtures/bs2_server/TestServer.h\"", "examples/frame-gallery may include only"},
        LayerCase{"demo_server_includes_tests", "examples/frame-gallery/DemoBs2Server.cpp",
                  "#include \"tests/fixtures/bs2_server/TestServer.h\"", nullptr},
        LayerCase{"demo_server_includes_frame", "examples/frame-gallery/DemoBs2Server.cpp",
                  "#include \"config_frame/TFAppConfig.h\"", nullptr},
        LayerCase{"demo_server_includes_window", "examples/frame-gallery/DemoBs2Server.cpp",
                  "#include \"door_opener/window/TFMain.h\"",
                  "examples/frame-gallery/DemoBs2Server.cpp may include only examples/frame-gallery, config_frame"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(IncludeLayers, OnlyIncludeLinesCountAndTestsAreNotChecked) {
    TempDir root;
    Write(root.Path() / "platform/base/Text.cpp",
          "// #include \"app/Parameters.h\" in a comment is still a line that starts with //\n"
          "const char* s = \"#include \\\"app/Parameters.h\\\"\";\n"
          "  #  include   \"app/Parameters.h\"\n");
    Write(root.Path() / "tests/platform/base/Text_test.cpp", "#include \"door_opener/window/TFMain.h\"\n");
    const auto violations = CheckIncludes(root.Path(), Table());
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].line, 3) << "spacing inside the directive does not hide it";
}

TEST(IncludeLayers, ANestedRowIsALayerOfItsOwn) {
    TempDir root;
    Write(root.Path() / "door_opener/core/DoorList.cpp", "#include \"door_opener/window/TFMain.h\"\n");
    Write(root.Path() / "door_opener/window/TFMain.cpp", "#include \"door_opener/core/DoorList.h\"\n");
    Write(root.Path() / "door_opener/README.cpp", "#include \"config_frame/TFAppConfig.h\"\n");
    const auto violations = CheckIncludes(root.Path(), Table("door_opener -\n" + std::string(kTable)));
    ASSERT_EQ(violations.size(), 2u);
    EXPECT_EQ(violations[0].file, "door_opener/README.cpp");
    EXPECT_EQ(violations[0].reason, "door_opener may include only door_opener");
    EXPECT_EQ(violations[1].file, "door_opener/core/DoorList.cpp");
}

struct TableError {
    const char* name;
    const char* text;
    const char* message;  // a piece of what the error says
};

class LayerTableErrorTest : public ::testing::TestWithParam<TableError> {};

TEST_P(LayerTableErrorTest, NamesTheLine) {
    const TableError& c = GetParam();
    try {
        Table(c.text);
        FAIL() << "read: " << c.text;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LayerTableErrorTest,
    ::testing::Values(
        TableError{"no_qt_column", "platform/base -\n\napp\n", "line 3: app lacks"},
        TableError{"unknown_qt_word", "app yes platform\n", "line 1: app lacks"},
        TableError{"unknown_include", "platform/base -\napp - platfrom\n",
                   "line 2: app may include platfrom, which is no row nor above one"},
        TableError{"include_only_a_prefix_of_a_name", "platform/base -\napp - plat\n", "which is no row"},
        TableError{"twice", "app -\nwidgets qt app\napp -\n", "line 3: app is listed twice"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
