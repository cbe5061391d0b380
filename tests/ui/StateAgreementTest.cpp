// One situation, one word: after a user's stop and while a run fails, the command line (list, list --json, status),
// the main window, the tray and the quit question say the same thing. Over a real list and settings file, at a fixed
// moment in a fixed time zone.

#include "app/ListCommands.h"
#include "model/ListOperations.h"
#include "model/RecordingList.h"
#include "store/ProfileStore.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/RecorderDlg.h"
#include "ui/RecordingTableModel.h"
#include "ui/Tray.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

std::int64_t Local(int hour, int minute, int second = 0) {
    return MakeLocalTime(2026, 12, 16, hour, minute, second).value();
}

class StateAgreementTest : public ::testing::Test {
protected:
    CRecording& Add(const std::string& name, std::int64_t start, std::uint32_t minutes) {
        auto entry = std::make_unique<CRecording>();
        entry->m_name = name;
        entry->m_type = RecordingType::Once;
        entry->m_start = start;
        entry->m_duration = minutes;
        entry->m_destDir = (m_dir.Path() / "").string();
        entry->m_url = "http://user:secret@radio.example/" + std::to_string(m_list.Count()) + ".mp3";
        return m_list.Append(std::move(entry));
    }
    // A run that writes its file since runStarted.
    static void Writing(CRecording& entry, std::int64_t runStarted) {
        entry.m_isRecording = true;
        entry.m_runStatus.BeginRun(runStarted);
        entry.m_runStatus.Recording(entry.m_name + ".mp3");
        entry.m_runStatus.AddBytes(1'234'567);
    }
    // A run that failed and waits until retryAt for its next try.
    static void Failing(CRecording& entry, std::int64_t now, std::int64_t retryAt) {
        entry.m_isRecording = true;
        entry.m_runStatus.BeginRun(now - 60);
        entry.m_runStatus.RecordFailure("connection refused", now - 5);
        entry.m_runStatus.WaitUntil(retryAt);
    }

    CommandReply Command(const QStringList& arguments) {
        ListCommands commands(m_operations, true, QString(), [this] { return m_now; });
        return commands.Run(QStringList{QStringLiteral("quillmoor")} + arguments);
    }
    // The line of the list's table that names the entry.
    QString ListLine(const QString& name) {
        const QString table = Command({QStringLiteral("list")}).out;
        for (const QString& line : table.split(u'\n')) {
            if (line.contains(QStringLiteral("  ") + name + QStringLiteral("  "))) {
                return line.simplified();
            }
        }
        ADD_FAILURE() << "no line for " << name.toStdString() << " in\n" << table.toStdString();
        return {};
    }
    // name → state, from list --json.
    std::map<QString, QString> JsonStates() {
        std::map<QString, QString> states;
        const QJsonArray entries =
            QJsonDocument::fromJson(Command({QStringLiteral("list"), QStringLiteral("--json")}).out.toUtf8())
                .object()[QStringLiteral("entries")]
                .toArray();
        for (const QJsonValue& entry : entries) {
            const QJsonObject object = entry.toObject();
            states[object[QStringLiteral("name")].toString()] = object[QStringLiteral("state")].toString();
            EXPECT_EQ(object[QStringLiteral("recording")].toBool(),
                      object[QStringLiteral("state")].toString() == QStringLiteral("recording"));
            EXPECT_THAT(object[QStringLiteral("url")].toString().toStdString(), Not(HasSubstr("secret")));
        }
        return states;
    }
    // A cell of the main window's table, by the entry's index in the list.
    static QModelIndex Cell(CRecorderDlg& dialog, std::size_t index, int column) {
        const QAbstractItemModel* model = dialog.findChild<QTableView*>(QStringLiteral("IDC_RECORDINGS"))->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, column);
            if (cell.data(RecordingTableModel::kEntryIndexRole).toULongLong() == index) {
                return cell;
            }
        }
        ADD_FAILURE() << "no row for entry " << index;
        return {};
    }
    // The question quitting asks; empty when it asks none.
    QStringList QuitQuestions() {
        CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.clock = [this] { return m_now; }});
        ScopedMessageBoxes answers(QMessageBox::No);
        ExecWhile(dialog, [&] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            dialog.close();
            if (dialog.isVisible()) {
                dialog.CloseFromOutside();
            }
        });
        return answers.Texts();
    }

    const TzGuard m_zone{kZoneCentralEurope};
    const std::int64_t m_now = Local(9, 10);
    TempDir m_dir;
    UserSettingsRedirect m_redirect{m_dir.Path()};
    std::unique_ptr<ProfileStore> m_store = std::make_unique<ProfileStore>(kSettingsVendor, kSettingsApplication);
    CRecordingList m_list{m_store.get()}; // after the store: the list's destruction saves to it
    std::mutex m_listLock;
    ListOperations m_operations{m_list, m_listLock, {}, [this] { return m_now; }};
};

TEST_F(StateAgreementTest, AfterStopTheCommandsTheWindowAndTheTrayAllSayStopped) {
    CRecording& news = Add("Morning News", Local(9, 0), 30);
    Writing(news, Local(9, 0));
    const CommandReply stop = Command({QStringLiteral("stop"), QStringLiteral("Morning News")});
    ASSERT_EQ(stop.exitCode, kExitOk) << stop.err.toStdString();
    // The stop reads at once, while the recorder still finishes its last read.
    EXPECT_EQ(JsonStates()[QStringLiteral("Morning News")], QStringLiteral("stopped"));
    news.m_runStatus.EndRun(m_now);
    news.m_isRecording = false;

    // The window that is still open is not offered as "now, until": the show waits for its next window (none), and
    // list says so in the window's words.
    EXPECT_EQ(ListLine(QStringLiteral("Morning News")).section(u' ', 0, 4),
              QStringLiteral("1 Morning News stopped stopped"));
    EXPECT_THAT(JsonStates(), ElementsAre(std::pair(QStringLiteral("Morning News"), QStringLiteral("stopped"))));
    const QString status = Command({QStringLiteral("status")}).out;
    EXPECT_THAT(status.toStdString(), HasSubstr("Nothing records now.\n"));
    EXPECT_THAT(status.toStdString(), HasSubstr("Stopped by the user:\n  Morning News: until its next window\n"));

    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.clock = [this] { return m_now; }});
    EXPECT_EQ(Cell(dialog, 0, RecordingTableModel::WhenColumn).data().toString(), QStringLiteral("stopped"));
    EXPECT_EQ(Cell(dialog, 0, RecordingTableModel::StatusColumn).data().toString(),
              QStringLiteral("stopped by you after 10 min, 1.2 MB"));

    Tray tray;
    tray.Update(m_operations.Snapshot(), m_now);
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Quillmoor: idle, nothing scheduled"));
    EXPECT_FALSE(tray.ShowsRecording());
    EXPECT_THAT(QuitQuestions(), IsEmpty());
}

TEST_F(StateAgreementTest, AFailingRunReadsRetryingAndIsNeverCountedAsRecording) {
    CRecording& jazz = Add("Jazz", Local(9, 0), 60);
    Failing(jazz, m_now, m_now + 10);
    CRecording& talk = Add("Talk", Local(9, 5), 60);
    Writing(talk, Local(9, 5));

    EXPECT_EQ(ListLine(QStringLiteral("Jazz")).section(u' ', 0, 5), QStringLiteral("1 Jazz retrying now, until 10:00"));
    EXPECT_TRUE(ListLine(QStringLiteral("Jazz")).endsWith(QStringLiteral("failed: connection refused")));
    EXPECT_EQ(ListLine(QStringLiteral("Talk")).section(u' ', 0, 5),
              QStringLiteral("2 Talk recording now, until 10:05"));
    EXPECT_THAT(JsonStates(), ElementsAre(std::pair(QStringLiteral("Jazz"), QStringLiteral("retrying")),
                                          std::pair(QStringLiteral("Talk"), QStringLiteral("recording"))));

    const QString status = Command({QStringLiteral("status")}).out;
    EXPECT_THAT(status.toStdString(), HasSubstr("Recording:\n  Talk: "));
    EXPECT_THAT(status.toStdString(), HasSubstr("Retrying:\n  Jazz: next try at 2026-12-16 09:10:10\n"));
    EXPECT_THAT(status.section(QStringLiteral("Retrying:"), 0, 0).toStdString(), Not(HasSubstr("Jazz")));

    CRecording& news = Add("Morning News", Local(9, 0), 30);
    Writing(news, Local(9, 0));
    ASSERT_EQ(Command({QStringLiteral("stop"), QStringLiteral("Morning News")}).exitCode, kExitOk);
    news.m_runStatus.EndRun(m_now);
    news.m_isRecording = false;
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.clock = [this] { return m_now; }});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    SaveScreenshot(dialog, QStringLiteral("RecorderDlg-retrying-recording-stopped.png"));
    EXPECT_EQ(Cell(dialog, 0, RecordingTableModel::StatusColumn).data(RecordingTableModel::kKindRole).toString(),
              QStringLiteral("failing"));
    EXPECT_EQ(Cell(dialog, 0, RecordingTableModel::StatusColumn).data().toString(),
              QStringLiteral("failed: connection refused; retrying at 09:10"));

    Tray tray;
    tray.Update(m_operations.Snapshot(), m_now);
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Quillmoor: 1 recording, 1 retrying, nothing scheduled"));
    EXPECT_EQ(JsonStates()[QStringLiteral("Morning News")], QStringLiteral("stopped"));
    EXPECT_TRUE(tray.ShowsRecording());
    EXPECT_THAT(QuitQuestions(), ElementsAre(QStringLiteral("1 recording is running. Stop it and quit?")));

    // With only the failing run left, nothing records: the lamp is out and quitting cuts nothing short.
    talk.m_runStatus.EndRun(m_now);
    talk.m_isRecording = false;
    tray.Update(m_operations.Snapshot(), m_now);
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Quillmoor: 1 retrying, nothing scheduled"));
    EXPECT_FALSE(tray.ShowsRecording());
    EXPECT_THAT(Command({QStringLiteral("status")}).out.toStdString(), HasSubstr("Nothing records now.\n"));
    EXPECT_THAT(QuitQuestions(), IsEmpty());
}

} // namespace
