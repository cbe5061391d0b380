#pragma once

#include <QString>

#include <functional>

class QWidget;

// Lets the user choose an existing directory. Goes through one replaceable picker so that tests can answer
// without a person.
class CFolderPicker final {
public:
    // Returns the chosen directory, or an empty string when the user cancelled.
    using Picker = std::function<QString(QWidget* parent, const QString& title, const QString& startDir)>;

    // Opens the directory chooser with the title and with startDir preselected; only directories can be chosen.
    static QString PickExisting(QWidget* parent, const QString& title, const QString& startDir);

    // Replaces the picker and returns the previous one; an empty picker restores the real chooser.
    static Picker SetPicker(Picker picker);

    CFolderPicker() = delete;
};
