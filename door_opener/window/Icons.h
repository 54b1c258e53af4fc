#pragma once
// The small pictures of the door pages, drawn at run time so the program ships no image files:
// the settings gear of the editor's header and the add and delete looks of the row buttons.
// Each call draws anew: callers that need one many times keep it.

#include <QIcon>

QIcon SettingsIcon();    // a grey gear
QIcon AddItemIcon();     // a green disc with a white plus
QIcon DeleteItemIcon();  // a red disc with a white minus
QIcon ConfirmedIcon();   // a white tick, for a door button on its confirmation colour
