#pragma once

#include "model/Recording.h"
#include "ui/TexturedDlg.h"

#include <QDate>
#include <QIcon>
#include <QString>
#include <QTime>

#include <cstdint>
#include <optional>

class QButtonGroup;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QSlider;
class QTimeEdit;

// The editor of one recording. It works on values of its own: FillFromEntry copies an entry in before the
// dialog runs, OK reads and tests the controls, and ApplyToEntry copies the values into an entry afterwards.
// It never touches the shared list.
class CRecordingDlg : public CTexturedDlg {
    Q_OBJECT

public:
    static constexpr std::int64_t kMinDuration = 1;
    static constexpr std::int64_t kMaxDuration = 1440;
    static constexpr int kMinBufferKB = 8;
    static constexpr int kMaxBufferKB = 1024;

    // A new recording starting now.
    explicit CRecordingDlg(QWidget* parent = nullptr);
    // A new recording whose date and time start at the given moment.
    explicit CRecordingDlg(std::int64_t now, QWidget* parent = nullptr);
    ~CRecordingDlg() override;

    void FillFromEntry(const CRecording& entry);
    void ApplyToEntry(CRecording& entry) const;

    // OK: reads and tests every value; the dialog closes only when all tests pass.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    QLabel* PlaceLabel(const QString& text, int x, int y, int width, int height);
    void InitDialog();
    bool ReadAndTestValues();
    void RefuseDuration(const QString& message);
    void RefuseStartMoment();
    std::optional<std::int64_t> ComposeStart() const;

    void UpdateWeekdayLabel();
    void UpdateBufferLabel();
    void BrowseForFolder();

    QIcon m_icon;

    QString m_name;
    QString m_url;
    std::int64_t m_startTime; // only its local time of day is shown and used
    std::uint32_t m_duration = 0;
    std::int64_t m_date; // only its local date is shown and used
    std::int32_t m_typeIndex = 0;
    QString m_destDir;
    std::int32_t m_bufferKB = 0;

    // The parts of the two moments their pickers do not show; they take part in reading the pickers back.
    QDate m_timePickerDate;
    QTime m_datePickerTime;
    bool m_initialised = false;

    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_urlEdit = nullptr;
    QTimeEdit* m_startTimeEdit = nullptr;
    QLineEdit* m_durationEdit = nullptr;
    QLineEdit* m_destDirEdit = nullptr;
    QDateEdit* m_dateEdit = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    QRadioButton* m_weeklyRadio = nullptr;
    QPushButton* m_browseButton = nullptr;
    QSlider* m_bufferSlider = nullptr;
    QLabel* m_bufferLabel = nullptr;
};
