#include "model/RunStatus.h"

#include <gtest/gtest.h>

namespace {

// The current title belongs to the running run: a new title replaces it, the run's end clears it, and the next run
// starts without the titles of the last one (which stay readable until then).
TEST(RunStatusTitlesTest, TheCurrentTitleLivesAsLongAsItsRun) {
    CRunStatus status;
    status.BeginRun(100);
    status.Recording("show.mp3");
    status.AddTitle(TrackTitle{.m_title = "A - One", .m_url = "", .m_seconds = 0.0});
    status.AddTitle(TrackTitle{.m_title = "B - Two", .m_url = "", .m_seconds = 61.5, .m_offset = 984000});
    EXPECT_EQ(status.Snapshot().m_currentTitle, "B - Two");
    ASSERT_EQ(status.Titles().size(), 2U);
    EXPECT_EQ(status.Titles()[1].m_offset, 984000U);

    status.EndRun(200);
    EXPECT_EQ(status.Snapshot().m_currentTitle, "");
    EXPECT_EQ(status.Titles().size(), 2U);

    status.BeginRun(300);
    EXPECT_TRUE(status.Titles().empty());
}

} // namespace
