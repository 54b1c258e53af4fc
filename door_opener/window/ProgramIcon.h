#pragma once
// The program's own icon (a door with light falling through it), the same one the desktop entry
// names, built into the program so that the window shows it wherever the program was started from.

#include <QIcon>
#include <QString>

// Every PNG size of the icon, 16 to 256 pixels, read as PNG only: no image plugin is loaded.
QIcon ProgramIcon();

// The desktop entry's name without ".desktop": lets the desktop match the window to its launcher
// entry (and its icon) on Wayland and in task bars.
QString ProgramDesktopFileName();

// What the program's entry sets on the application before its window: the icon and the desktop
// entry's name.
void UseProgramIdentity();
