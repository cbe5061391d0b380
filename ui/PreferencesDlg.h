#pragma once

#include "ui/AutostartEntry.h"
#include "ui/TexturedDlg.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct SettingRefusal;
enum class SettingField;

// The program's own settings as the Preferences dialog shows and returns them.
struct PreferenceValues {
    QString m_standardTargetDir; // the folder a new recording starts with
    QString m_logFile;           // the activity log's path; empty: no log
};

// The Preferences dialog: start at login, the standard target directory and the activity log's file.
//
// Like the recording editor it works on values of its own: OK tests every field (the first refusal names its field
// and focuses it), creates a missing folder when the user agrees, and writes or removes the autostart entry when
// the checkbox changed; only then does it close, and Values() holds what the caller is to store. Cancel changes
// nothing.
class PreferencesDlg : public CTexturedDlg {
    Q_OBJECT

public:
    PreferencesDlg(PreferenceValues values, AutostartEntry autostart = AutostartEntry(), QWidget* parent = nullptr);
    ~PreferencesDlg() override;

    // After OK: the tested values, the folder with its trailing "/" and "~" expanded in both.
    const PreferenceValues& Values() const { return m_values; }

    void accept() override;

private:
    void CreateControls();
    QLabel* PlaceLabel(const QString& text, int x, int y, int width, int height, QWidget* buddy);
    void SetTabOrder();
    bool ReadAndTestValues();
    bool ApplyStartAtLogin();
    void Refuse(const SettingRefusal& refusal);
    QLineEdit* FieldEdit(SettingField field) const;
    void BrowseForFolder();
    void BrowseForLogFile();

    PreferenceValues m_values;
    AutostartEntry m_autostart;
    bool m_startsAtLogin = false; // the entry's state when the dialog opened

    QCheckBox* m_startAtLoginBox = nullptr;
    QLineEdit* m_targetDirEdit = nullptr;
    QPushButton* m_browseFolderButton = nullptr;
    QLineEdit* m_logFileEdit = nullptr;
    QPushButton* m_browseLogButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
