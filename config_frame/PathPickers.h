#pragma once
// The file and folder pickers of the path rows, behind one seam: tests install pickers that
// record what was asked and answer at once instead of opening a modal dialog.

#include "platform/base/ScopedSeam.h"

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
// Empty: the real dialog again. Each returns the picker it replaces.
FilePicker SetFilePicker(FilePicker picker);
FolderPicker SetFolderPicker(FolderPicker picker);

// Tests: the picker answers for this object's lifetime, as before afterwards.
class ScopedFilePicker : public ScopedSeam<FilePicker> {
public:
    explicit ScopedFilePicker(FilePicker picker) : ScopedSeam(&SetFilePicker, std::move(picker)) {}
};
class ScopedFolderPicker : public ScopedSeam<FolderPicker> {
public:
    explicit ScopedFolderPicker(FolderPicker picker)
        : ScopedSeam(&SetFolderPicker, std::move(picker)) {}
};

// Splits a path at its last separator ("\" on Windows, "/" elsewhere) into folder and file name;
// a path without one is all file name.
std::pair<QString, QString> SplitAtLastSeparator(const QString& path);
