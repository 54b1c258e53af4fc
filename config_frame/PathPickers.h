#pragma once
// The file and folder pickers of the path rows, behind one seam: tests install pickers that
// record what was asked and answer at once instead of opening a modal dialog.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// folder: where the dialog starts; fileName: the name it proposes. Returns the chosen file's
// full path, or nothing when the user cancels.
using FilePicker = std::function<std::optional<QString>(QWidget* parent, const QString& folder,
                                                        const QString& fileName)>;
// Returns the chosen folder, or nothing when the user cancels.
using FolderPicker = std::function<std::optional<QString>(QWidget* parent, const QString& title,
                                                          const QString& start)>;

std::optional<QString> PickFile(QWidget* parent, const QString& folder, const QString& fileName);
std::optional<QString> PickFolder(QWidget* parent, const QString& title, const QString& start);
void SetFilePicker(FilePicker picker);      // empty: the real dialog again
void SetFolderPicker(FolderPicker picker);  // empty: the real dialog again

// Splits a path at its last separator ("\" on Windows, "/" elsewhere) into folder and file name;
// a path without one is all file name.
std::pair<QString, QString> SplitAtLastSeparator(const QString& path);
