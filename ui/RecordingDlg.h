#pragma once

#include "model/Recording.h"
#include "ui/TexturedDlg.h"

#include <QDate>
#include <QIcon>
#include <QString>
#include <QTime>

#include <cstdint>
#include <functional>
#include <optional>

class CStreamTester;
struct CheckRefusal;
enum class RecordingField;
struct StreamProbeResult;
class QButtonGroup;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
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

    void UpdateWeekdayLabel();
    void UpdateBufferLabel();
    void UpdateTypeTabStop();
    void BrowseForFolder();
    void TestStream();
    void ShowTestResult(const StreamProbeResult& result);
    void SetTestText(const QString& text);

    QIcon m_icon;
    Clock m_clock;

    QString m_name;
    QString m_url;
    std::int64_t m_startTime; // only its local time of day is shown
    std::uint32_t m_duration = kNewDurationMinutes;
    std::int64_t m_date; // only its local date is shown
    std::int32_t m_typeIndex = 0;
    // The entry repeats on a weekday set, which the dialog shows as "weekly" and keeps while that stays chosen.
    bool m_onWeekdaySet = false;
    QString m_destDir;
    std::int32_t m_bufferKB = 0;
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
    QPushButton* m_browseButton = nullptr;
    QSlider* m_bufferSlider = nullptr;
    QLabel* m_bufferLabel = nullptr;
    CStreamTester* m_tester = nullptr;
};
