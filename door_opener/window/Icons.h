#pragma once
// The small pictures of the door pages, drawn at run time so the program ships no image files:
// the settings gear of the editor's header and the add and delete looks of the row buttons.
// Each call draws anew: callers that need one many times keep it. The pictures that sit on the
// window's background follow the lightness of `palette`: drawn for a light background they would
// vanish on a dark one. Draw them again when the palette changes.

#include <QIcon>

class QPalette;

QIcon SettingsIcon(const QPalette& palette);    // a gear in the palette's text colour, softened
QIcon AddItemIcon(const QPalette& palette);     // a green disc with a white plus
QIcon DeleteItemIcon(const QPalette& palette);  // a red disc with a white minus
QIcon ConfirmedIcon();   // a white tick, for a door button on its confirmation colour
