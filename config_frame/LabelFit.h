#pragma once
// Row labels have the width the row layout gives them; a caption wider than that in the
// platform's font is drawn smaller (down to 9 pixels) rather than cut off.

class QLabel;
class QString;
class QWidget;

void ShrinkFontToFit(QLabel* label);

// A field's label of the settings rows: at (x, y), 17 high, of the given width, shrunk to fit.
// The field itself then goes 18 below y.
QLabel* AddFieldLabel(QWidget* parent, const QString& text, int x, int y, int width);
