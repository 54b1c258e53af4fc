#pragma once
// The program's own icon (a door with light falling through it), the same one the desktop entry
// names, built into the program so that the window shows it wherever the program was started from.

#include <QIcon>
#include <QString>

// Every PNG size of the icon, 16 to 256 pixels.
QIcon ProgramIcon();

// The desktop entry's name without ".desktop": lets the desktop match the window to its launcher
// entry (and its icon) on Wayland and in task bars.
QString ProgramDesktopFileName();
