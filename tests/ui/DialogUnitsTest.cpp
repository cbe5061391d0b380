/*
 * Checks the conversion from dialog units to pixels, which scales with the font. Expected values
 * come from the measured base width and height, not from fixed pixel counts, so the tests do not
 * depend on the installed font.
 */
#include "ui/DialogUnits.h"

#include <QFont>

#include <gtest/gtest.h>

namespace {

// A size in pixels, unlike one in points, does not depend on the screen's resolution.
QFont FontOfPixelSize(int pixels) {
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

TEST(DialogUnitsTest, FourHorizontalAndEightVerticalUnitsMakeOneCharacterCell) {
    const CDialogUnits units(FontOfPixelSize(13));
    ASSERT_GT(units.BaseWidth(), 0);
    ASSERT_GT(units.BaseHeight(), 0);
    EXPECT_EQ(units.ToPixelsX(4), units.BaseWidth());
    EXPECT_EQ(units.ToPixelsY(8), units.BaseHeight());
    // 400 / 4 and 800 / 8 both give 100 character cells.
    EXPECT_EQ(units.Size(400, 800), QSize(100 * units.BaseWidth(), 100 * units.BaseHeight()));
}

TEST(DialogUnitsTest, NeighbouringControlsMeetWithoutGapOrOverlap) {
    // Odd positions and sizes, where rounding each size by itself would open gaps.
    const CDialogUnits units(FontOfPixelSize(11));
    // Steps of 3 reach every remainder of x divided by 4 (0, 3, 2, 1), and so the different
    // roundings.
    for (int x = 0; x < 40; x += 3) {
        const QRect left = units.Rect(x, 7, 13, 9);
        const QRect right = units.Rect(x + 13, 7 + 9, 5, 3);
        // QRect::right() is left + width - 1, the last pixel inside, hence the + 1; bottom() works
        // the same way.
        EXPECT_EQ(left.right() + 1, right.left()) << "x = " << x;
        EXPECT_EQ(left.bottom() + 1, right.top()) << "x = " << x;
    }
}

// Positions have to grow along with sizes, or larger controls would run into each other.
TEST(DialogUnitsTest, LayoutGrowsWithTheFont) {
    const QRect small = CDialogUnits(FontOfPixelSize(10)).Rect(47, 91, 40, 12);
    const QRect large = CDialogUnits(FontOfPixelSize(20)).Rect(47, 91, 40, 12);
    EXPECT_GT(large.width(), small.width());
    EXPECT_GT(large.height(), small.height());
    EXPECT_GT(large.left(), small.left());
    EXPECT_GT(large.top(), small.top());
}

} // namespace
