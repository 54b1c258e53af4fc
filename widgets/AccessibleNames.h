#pragma once
// Names for screen readers where a control has no text of its own to be read by: an edit, a
// combo box, a picture button. UI thread only.

class QString;
class QWidget;

// Gives every control in `container` that takes the keyboard focus and has neither an accessible
// name nor a caption of its own the text of the field label right above it (the label a row
// builder puts over its field), else `fallback` (the row's label). Controls named before keep
// their names.
void NameControlsByLabels(QWidget* container, const QString& fallback);
