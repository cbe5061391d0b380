/*
 * Opens Qt's save-file dialog, unless SetPicker has installed a replacement, which then answers
 * instead.
 */
#include "ui/FilePicker.h"

#include <QFileDialog>

#include <utility>

namespace {

// Built empty on first use. An empty std::function tests as false, which selects the Qt dialog.
CFilePicker::Picker& CurrentPicker() {
    static CFilePicker::Picker picker;
    return picker;
}

} // namespace

QString CFilePicker::PickFileToWrite(QWidget* parent, const QString& title, const QString& startFile) {
    if (const Picker& picker = CurrentPicker()) {
        return picker(parent, title, startFile);
    }
    return QFileDialog::getSaveFileName(parent, title, startFile, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

CFilePicker::Picker CFilePicker::SetPicker(Picker picker) {
    return std::exchange(CurrentPicker(), std::move(picker));
}
