#pragma once
// Door names are shown on buttons as the operator typed them: Qt would take an "&" for the mark of a
// keyboard shortcut, hide it and make Alt+letter press that door.

#include <QString>

QString ButtonCaption(const QString& text);  // every "&" doubled
