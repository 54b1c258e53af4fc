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

// Height growth of a control given a font size: (font_size - 12) x 1.5 pixels; 0 for size 0.
int FontGrowth(int font_size);
// Gives the widget a font of its own of `font_size` pixels; 0 keeps the style's size.
void ApplyFontSize(QWidget* widget, int font_size);

// The optional label of a labelled edit or memo: none for an empty text; otherwise at (x, y),
// 17 high (plus the font growth) and of the given width, shrunk to fit when no font size is
// given. Returns the y of the field below it: y itself without a label, else the label's bottom
// plus 1.
int AddSizedFieldLabel(QWidget* parent, const QString& text, int x, int y, int width, int font_size);
