#pragma once

#include <QString>

#include <functional>

class QWidget;

// Lets the user choose a file to write to, existing or new. Goes through one replaceable picker so that tests can
// answer without a person.
class CFilePicker final {
public:
    // Returns the chosen file, or an empty string when the user cancelled.
    using Picker = std::function<QString(QWidget* parent, const QString& title, const QString& startFile)>;

    // Opens the save-file chooser with the title and startFile preselected. Choosing an existing file asks nothing:
    // the caller appends to it.
    static QString PickFileToWrite(QWidget* parent, const QString& title, const QString& startFile);

    // Replaces the picker and returns the previous one; an empty picker restores the real chooser.
    static Picker SetPicker(Picker picker);

    CFilePicker() = delete;
};
