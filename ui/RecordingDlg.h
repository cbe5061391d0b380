#pragma once

#include "model/Recording.h"
#include "ui/TexturedDlg.h"

#include <QDate>
#include <QIcon>
#include <QString>
#include <QTime>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CStreamTester;
struct CheckRefusal;
enum class RecordingField;
struct StreamProbeResult;
class ZoneBox;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QSlider;
class QSpinBox;
class QTimeEdit;

// The editor of one recording. It works on values of its own: FillFromEntry copies an entry in before the
// dialog runs, OK reads and tests the controls, and ApplyToEntry copies the values into an entry afterwards.
// It never touches the shared list.
class CRecordingDlg : public CTexturedDlg {
    Q_OBJECT

public:
    using Clock = std::function<std::int64_t()>;

    static constexpr std::uint32_t kNewDurationMinutes = 60;

    // A new recording: its folder is the standard target directory, it starts once at the next full quarter
    // hour of clock's time and lasts an hour. The clock also decides at OK whether a once recording has passed.
    explicit CRecordingDlg(const QString& standardTargetDir = {}, QWidget* parent = nullptr);
    CRecordingDlg(Clock clock, const QString& standardTargetDir, QWidget* parent = nullptr);
    ~CRecordingDlg() override;

    // The first full quarter hour of local time after now.
    static std::int64_t NextQuarterHour(std::int64_t now);

    void FillFromEntry(const CRecording& entry);
    void ApplyToEntry(CRecording& entry) const;

    // OK: reads and tests every value; the dialog closes only when all tests pass.
    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    QLabel* PlaceLabel(const QString& text, int x, int y, int width, int height, QWidget* buddy);
    void SetTabOrder();
    void InitDialog();
    bool ReadAndTestValues();
    void Refuse(const CheckRefusal& refusal);
    QWidget* FieldWidget(RecordingField field) const;

    void CreateZoneControls();
    void CreateRepeatControls();
    void CreateTitleControls();
    void UpdateWeekdayLabel();
    void UpdateBufferLabel();
    void UpdateTypeTabStop();
    // The repetition decides which of its controls count: the day toggles, the first and last day.
    void UpdateRepeatControls();
    // The start in the program's local time and a daylight-saving warning, for the zone and the start as typed.
    void UpdateStartNotes();
    RecordingType CheckedType() const;
    QString CheckedDaysText() const;
    void BrowseForFolder();
    void TestStream();
    void ShowTestResult(const StreamProbeResult& result);
    void SetTestText(const QString& text);

    QIcon m_icon;
    Clock m_clock;

    QString m_name;
    QString m_url;
    // The entry as it came in (a new one: the defaults): what the form keeps of a field that is not typed anew, such
    // as a last day that has passed since, or a start in the hour that repeats at the end of daylight saving.
    RecordingSettings m_loaded;
    std::int64_t m_startTime; // only its time of day in the entry's zone is shown
    std::uint32_t m_duration = kNewDurationMinutes;
    std::int64_t m_date; // only its date in the entry's zone is shown
    std::int32_t m_typeIndex = 0;
    std::string m_zone; // empty: the local zone of the program that reads the entry
    std::int32_t m_weekdays = 0;
    std::int32_t m_firstDay = 0; // YYYYMMDD; 0: none
    std::int32_t m_lastDay = 0;
    std::int32_t m_earlyMinutes = 0;
    std::int32_t m_lateMinutes = 0;
    QString m_destDir;
    std::int32_t m_bufferKB = 0;
    bool m_readTitles = true;
    bool m_splitTitles = false;
    // The start that OK composed from the two pickers; empty until an OK has passed.
    std::optional<std::int64_t> m_start;
    bool m_initialised = false;

    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_urlEdit = nullptr;
    QPushButton* m_testButton = nullptr;
    QLabel* m_testResult = nullptr;
    QProgressBar* m_testProgress = nullptr;
    QTimeEdit* m_startTimeEdit = nullptr;
    QLineEdit* m_durationEdit = nullptr;
    QLineEdit* m_destDirEdit = nullptr;
    QDateEdit* m_dateEdit = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    QLabel* m_typeLabel = nullptr;
    QRadioButton* m_weeklyRadio = nullptr;
    ZoneBox* m_zoneBox = nullptr;
    QLabel* m_startHereLabel = nullptr;
    QLabel* m_startWarningLabel = nullptr;
    // Monday first, as people read a week.
    std::array<QPushButton*, 7> m_dayToggles{};
    QCheckBox* m_firstDayCheck = nullptr;
    QDateEdit* m_firstDayEdit = nullptr;
    QCheckBox* m_lastDayCheck = nullptr;
    QDateEdit* m_lastDayEdit = nullptr;
    QSpinBox* m_earlySpin = nullptr;
    QSpinBox* m_lateSpin = nullptr;
    QPushButton* m_browseButton = nullptr;
    QSlider* m_bufferSlider = nullptr;
    QLabel* m_bufferLabel = nullptr;
    QCheckBox* m_readTitlesCheck = nullptr;
    QCheckBox* m_splitTitlesCheck = nullptr;
    CStreamTester* m_tester = nullptr;
};
