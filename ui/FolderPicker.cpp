/*
 * Asks for an existing folder through the installed picker, or through Qt's directory dialog while
 * none is set.
 */
#include "ui/FolderPicker.h"

#include <QFileDialog>

#include <utility>

namespace {

CFolderPicker::Picker& CurrentPicker() {
    static CFolderPicker::Picker picker;
    return picker;
}

} // namespace

QString CFolderPicker::PickExisting(QWidget* parent, const QString& title, const QString& startDir) {
    if (const Picker& picker = CurrentPicker()) {
        return picker(parent, title, startDir);
    }
    return QFileDialog::getExistingDirectory(parent, title, startDir, QFileDialog::ShowDirsOnly);
}

// Handing back the previous picker lets a caller restore it afterwards.
CFolderPicker::Picker CFolderPicker::SetPicker(Picker picker) {
    return std::exchange(CurrentPicker(), std::move(picker));
}
