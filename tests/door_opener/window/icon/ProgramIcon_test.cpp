// The window's icon is the one the desktop entry names, built in at every size the desktop installs.

#include "door_opener/window/ProgramIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The image format plugins this process has loaded (Linux: from its memory map).
std::string LoadedImagePlugins() {
    std::ifstream maps("/proc/self/maps");
    std::string loaded;
    for (std::string line; std::getline(maps, line);)
        if (line.find("/imageformats/") != std::string::npos && loaded.find(line.substr(line.find('/'))) == std::string::npos)
            loaded += line.substr(line.find('/')) + " ";
    return loaded;
}

TEST(ProgramIcon, EveryInstalledSizeIsBuiltInAndDrawn) {
    int argc = 1;
    char name[] = "program_icon_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // Drawn, not blank: the corner is transparent and the middle is not.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }
    // Read as the PNGs they are: reading by content would have loaded every image plugin
    // installed (SVG, JPEG, GIF...), which the start then pays for.
    EXPECT_EQ(LoadedImagePlugins(), "");
}

TEST(ProgramIcon, DesktopFileNameIsTheLauncherEntry) {
    EXPECT_EQ(ProgramDesktopFileName().toStdString(), "com.korvix.OrmelDoorOpener");
}

}  // namespace
