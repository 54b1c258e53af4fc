#include "tests/layers/IncludeLayers.h"

#include "tests/support/TempHive.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {
struct LayerCase {
    const char* name;
    const char* file;     // the including file, relative to the root
    const char* include;  // the include line, written as the third line of the file
    const char* refusal;  // a piece of the reason, or nullptr when allowed
};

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
    const auto violations = CheckIncludes(root.Path());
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
                  "platform/base may include only its own folder and platform/base"},
        LayerCase{"platform_includes_base", "platform/tcp/TcpClient.cpp",
                  "#include \"platform/base/Text.h\"", nullptr},
        LayerCase{"platform_includes_sibling", "platform/tcp/TcpClient.cpp",
                  "#include \"platform/registry/Registry.h\"", "platform/tcp may include only"},
        LayerCase{"json_reads_dates", "platform/json/Json.h",
                  "#include \"platform/datetime/DateTime.h\"", nullptr},
        LayerCase{"websocket_shares_the_lookup", "platform/websocket/WebSocketClient.cpp",
                  "#include \"platform/tcp/HostLookup.h\"", nullptr},
        LayerCase{"tcp_never_includes_websocket", "platform/tcp/TcpClient.cpp",
                  "#include \"platform/websocket/WebSocketClient.h\"", "platform/tcp may include only"},
        LayerCase{"platform_includes_qt", "platform/http/HttpClient.cpp", "#include <QString>",
                  "is Qt-free"},
        LayerCase{"app_includes_frame", "app/TDM_Comuns.cpp", "#include \"widgets/MessageSeam.h\"",
                  "app may include only platform/"},
        LayerCase{"entry_includes_window", "app/main.cpp", "#include \"door_opener/window/TFMain.h\"", nullptr},
        LayerCase{"bs2_includes_qt", "bs2_api/TUser.cpp", "#include <QtCore/QString>", "is Qt-free"},
        LayerCase{"bs2_includes_frame", "bs2_api/TUser.cpp", "#include \"config_frame/TFAppConfig.h\"",
                  "bs2_api may include only"},
        LayerCase{"generics_includes_bs2", "Generics/ServiceManager/TServiceInfo.cpp",
                  "#include \"bs2_api/TUser.h\"", "Generics may include only platform/"},
        LayerCase{"door_core_includes_app", "door_opener/core/DoorList.cpp", "#include \"app/TAPIRegistry.h\"",
                  nullptr},
        LayerCase{"door_core_includes_window", "door_opener/core/DoorList.cpp",
                  "#include \"door_opener/window/TFMain.h\"", "Qt-free core may include only"},
        LayerCase{"door_core_includes_qt", "door_opener/core/DoorList.cpp", "#include <QWidget>", "is Qt-free"},
        LayerCase{"window_includes_core_and_frame", "door_opener/window/TFMain.cpp",
                  "#include \"config_frame/TFAppConfig.h\"", nullptr},
        LayerCase{"window_includes_tools", "door_opener/window/TFMain.cpp", "#include \"tools/doorctl/RegArgs.h\"",
                  "may not include tools/"},
        LayerCase{"frame_includes_door_core", "config_frame/TFAppConfig.cpp",
                  "#include \"door_opener/core/DoorList.h\"", "config_frame may include only"},
        LayerCase{"frame_includes_qt", "config_frame/TFAppConfig.cpp", "#include <QWidget>", nullptr},
        LayerCase{"frame_includes_widgets", "config_frame/TFAppConfig.cpp",
                  "#include \"widgets/TListBox.h\"", nullptr},
        LayerCase{"widgets_include_qt", "widgets/TListBox.cpp", "#include <QWidget>", nullptr},
        LayerCase{"widgets_include_frame", "widgets/TListBox.cpp",
                  "#include \"config_frame/TFAppConfig.h\"", "widgets may include only app/ and platform/"},
        LayerCase{"window_includes_widgets", "door_opener/window/TFMain.cpp",
                  "#include \"widgets/MessageSeam.h\"", nullptr},
        LayerCase{"tool_includes_door_core", "tools/doorctl/Doorctl.cpp", "#include \"door_opener/core/DoorList.h\"",
                  nullptr},
        LayerCase{"tool_includes_frame", "tools/doorctl/Doorctl.cpp", "#include \"config_frame/TFAppConfig.h\"",
                  "tools may include only the Qt-free layers"},
        LayerCase{"example_same_folder", "examples/frame-gallery/main.cpp", "#include \"GalleryWindow.h\"",
                  nullptr},
        LayerCase{"example_includes_window", "examples/frame-gallery/main.cpp",
                  "#include \"door_opener/window/TFMain.h\"", "examples may include only config_frame/"},
        LayerCase{"example_includes_tests", "examples/frame-gallery/main.cpp",
                  "#include \"tests/fixtures/bs2_server/TestServer.h\"", "examples may include only"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(IncludeLayers, OnlyIncludeLinesCountAndTestsAreNotChecked) {
    TempDir root;
    Write(root.Path() / "platform/base/Text.cpp",
          "// #include \"app/Parameters.h\" in a comment is still a line that starts with //\n"
          "const char* s = \"#include \\\"app/Parameters.h\\\"\";\n"
          "  #  include   \"app/Parameters.h\"\n");
    Write(root.Path() / "tests/platform/base/Text_test.cpp", "#include \"door_opener/window/TFMain.h\"\n");
    const auto violations = CheckIncludes(root.Path());
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].line, 3) << "spacing inside the directive does not hide it";
}
