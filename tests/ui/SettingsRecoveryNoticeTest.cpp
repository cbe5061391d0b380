// The notice about a settings file that could not be read whole: loaded from a real damaged file, told once on
// stderr and in a box over the window.

#include "ui/SettingsRecoveryNotice.h"

#include "model/RecordingList.h"
#include "store/ProfileStore.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"
#include "tests/ui/UiTestSupport.h"

#include <QDialog>
#include <QSettings>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SettingsRecoveryNoticeTest : public ::testing::Test {
protected:
    SettingsRecoveryNoticeTest() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_dir.Path()));
        std::filesystem::create_directories(m_dir / "Vennacott");
    }

    // Loads the list from a settings file of that text, as start-up does, and returns what the load found.
    SettingsLoadReport Load(const std::string& conf) {
        WriteFileBytes(m_dir / "Vennacott" / "notice.conf", conf);
        ProfileStore store(QStringLiteral("Vennacott"), QStringLiteral("notice"));
        const CRecordingList list(&store, [] { return std::int64_t{1'700'000'000}; });
        return list.LoadReport();
    }

    // What ShowSettingsRecovery tells while window is open: the stderr text and the boxes.
    std::string ShowOver(QDialog& window, const SettingsLoadReport& report) {
        ::testing::internal::CaptureStderr();
        ShowSettingsRecovery(window, report);
        const std::string told = ::testing::internal::GetCapturedStderr();
        ExecWhile(window, [] {});
        return told;
    }

    TzGuard m_zone{"UTC0"};
    TempDir m_dir;
    ScopedMessageBoxes m_boxes;
};

TEST_F(SettingsRecoveryNoticeTest, DamagedFileIsToldOnceWithWhatWasReadAndWhereTheCopyIs) {
    const SettingsLoadReport report =
        Load("[General]\nlogfile=\"/var/log/q.log\nrecordings=3\n[recording%200]\nrecording%20name=a\n"
             "[recording%201]\nrecording%20name=b\n");
    const std::string copy = (m_dir / "Vennacott" / "notice.conf.damaged-20231114-221320").string();
    ASSERT_TRUE(std::filesystem::exists(copy));

    QDialog window;
    const std::string told = ShowOver(window, report);
    ASSERT_EQ(m_boxes.All().size(), 1u);
    const auto& box = m_boxes.All().front();
    EXPECT_EQ(box.parent, &window);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    const std::string text = box.text.toStdString();
    EXPECT_THAT(text, HasSubstr("2 recordings"));
    EXPECT_THAT(text, HasSubstr("1 counted recording was not found"));
    EXPECT_THAT(text, HasSubstr(copy));
    EXPECT_EQ(told, text + "\n");
}

TEST_F(SettingsRecoveryNoticeTest, FileReadWholeIsNotMentioned) {
    const SettingsLoadReport report = Load("[General]\nrecordings=5\n[recording%200]\nrecording%20name=a\n");
    EXPECT_EQ(report.sectionsMissing, 4u); // for the log only
    QDialog window;
    EXPECT_THAT(ShowOver(window, report), IsEmpty());
    EXPECT_THAT(m_boxes.All(), IsEmpty());
}

} // namespace
