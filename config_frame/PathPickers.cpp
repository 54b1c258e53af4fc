/*
 * Asks the operator for a file or folder through Qt's dialogs, unless a replacement picker is
 * installed, which gets the same arguments and whose answer is returned unchanged. Paths chosen in
 * a dialog come back with native separators, the form SplitAtLastSeparator looks for.
 */
#include "config_frame/PathPickers.h"

#include <QDir>
#include <QFileDialog>
#include <utility>

namespace {
FilePicker& FileSeam() {
    static FilePicker picker;
    return picker;
}
FolderPicker& FolderSeam() {
    static FolderPicker picker;
    return picker;
}
}  // namespace

std::optional<QString> PickFile(QWidget* parent, const QString& folder, const QString& fileName) {
    if (FileSeam()) return FileSeam()(parent, folder, fileName);
    QFileDialog dialog(parent);
    // AnyFile also accepts a name that doesn't exist yet, so callers can't take the result for an
    // existing file.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("All Files (*)"));
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

std::optional<QString> PickFolder(QWidget* parent, const QString& title, const QString& start) {
    if (FolderSeam()) return FolderSeam()(parent, title, start);
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, start);
    // Qt returns an empty string when the dialog is cancelled.
    if (chosen.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(chosen);
}

FilePicker SetFilePicker(FilePicker picker) { return std::exchange(FileSeam(), std::move(picker)); }
FolderPicker SetFolderPicker(FolderPicker picker) {
    return std::exchange(FolderSeam(), std::move(picker));
}

std::pair<QString, QString> SplitAtLastSeparator(const QString& path) {
    // Only the platform's own separator counts: on Windows "C:/a/b" has none and comes back whole
    // as the second part.
    const qsizetype at = path.lastIndexOf(QDir::separator());
    if (at < 0) return {QString(), path};
    // The separator goes to neither part: where it is "/", "/etc/hosts" gives "/etc" and "hosts",
    // and "/hosts" an empty first part.
    return {path.left(at), path.mid(at + 1)};
}
