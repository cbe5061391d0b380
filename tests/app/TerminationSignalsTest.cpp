#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class TerminationSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignalsTest, SignalBecomesOneEventAndASecondOneDoesNotEndTheProcess) {
    const int signal = GetParam();
    int received = 0;
    {
        TerminationSignals bridge;
        QObject::connect(&bridge, &TerminationSignals::Received, [&received] { ++received; });

        // No event loop runs here, as during the shutdown drain: both signals only wake the pipe.
        ASSERT_EQ(std::raise(signal), 0);
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_EQ(received, 0);

        for (int round = 0; round < 100 && received == 0; ++round) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // A little longer, so that a second event, if the bridge made one, would arrive too.
        const QDeadlineTimer grace(100);
        while (!grace.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(grace.remainingTime()));
        }
        EXPECT_EQ(received, 1);
    }
    // The earlier disposition is back once the bridge is gone.
    struct sigaction current = {};
    ASSERT_EQ(::sigaction(signal, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(HandledSignals, TerminationSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& param) {
                             switch (param.param) {
                             case SIGTERM:
                                 return "Sigterm";
                             case SIGINT:
                                 return "Sigint";
                             default:
                                 return "Sighup";
                             }
                         });

} // namespace
