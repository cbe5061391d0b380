#include "ui/WindowStart.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(WindowStartTest, OnlyTheHiddenOptionAfterTheProgramAsksForAHiddenStart) {
    EXPECT_TRUE(StartsHidden({QStringLiteral("/usr/bin/quillmoor"), QStringLiteral("--hidden")}));
    EXPECT_FALSE(StartsHidden({QStringLiteral("/usr/bin/quillmoor")}));
    EXPECT_FALSE(StartsHidden({QStringLiteral("/usr/bin/quillmoor"), QStringLiteral("--hide")}));
    // A program that happens to be called --hidden is no option.
    EXPECT_FALSE(StartsHidden({QStringLiteral("--hidden")}));
}

TEST(WindowStartTest, TheWindowStaysHiddenOnlyWhereATrayIconLeadsBackToIt) {
    struct Case {
        bool startHidden;
        bool trayIconShown;
        bool shows;
    };
    const Case cases[] = {
        {false, false, true},
        {false, true, true},
        {true, false, true}, // no way back without a tray: the window shows after all
        {true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShowsWindowAtStart(c.startHidden, c.trayIconShown), c.shows)
            << "hidden " << c.startHidden << ", tray " << c.trayIconShown;
    }
}

} // namespace
