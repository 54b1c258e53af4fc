#pragma once
// Row labels have the width the row layout gives them; a caption wider than that in the
// platform's font is drawn smaller (down to 9 pixels) rather than cut off.

class QLabel;

void ShrinkFontToFit(QLabel* label);
