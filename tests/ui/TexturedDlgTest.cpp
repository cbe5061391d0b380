/*
 * Renders a CTexturedDlg into an image and compares it pixel by pixel with the tile from
 * BackgroundTile. The rule behind the checks is that the pattern is anchored at the dialog's top
 * left corner, so a pixel at (x, y) shows the tile at x and y modulo the tile's size. The first
 * tests check the tile and the bare dialog, the parameterised one measures how much pattern is
 * left within a single control, and the last combines several controls and saves a picture.
 */
#include "ui/TexturedDlg.h"
#include "tests/ui/UiTestSupport.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr QRgb kGround = qRgb(0x99, 0xCC, 0xFF);
constexpr QRgb kLettering = qRgb(0x66, 0xCC, 0xFF);

// Wraps dialog coordinates into the tile: with 124 by 61 pixels, (130, 70) reads tile pixel (6,
// 9). Coordinates must not be negative, since % would then give a negative result.
QRgb TileAt(const QImage& tile, int x, int y) {
    return tile.pixel(x % tile.width(), y % tile.height());
}

// Share of the pixels in area that show the tile exactly as it lies at that place of the client area.
double ShareShowingTile(const QImage& image, const QImage& tile, const QRect& area) {
    int matching = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == TileAt(tile, x, y)) {
                ++matching;
            }
        }
    }
    // The area must not be empty, or this divides by zero, and it must lie within the image.
    return static_cast<double>(matching) / (area.width() * area.height());
}

TEST(TexturedDlgTest, TileIs124By61InTheTwoBlues) {
    const QImage tile = CTexturedDlg::BackgroundTile();
    ASSERT_EQ(tile.size(), QSize(124, 61));
    QSet<QRgb> colours;
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x) {
            // Forces the alpha bits on, so that the comparison with the opaque qRgb constants
            // depends only on the colour.
            colours.insert(tile.pixel(x, y) | 0xFF000000u);
        }
    }
    EXPECT_EQ(colours, (QSet<QRgb>{kGround, kLettering}));
}

TEST(TexturedDlgTest, ClientAreaRepeatsTheTileFromTheTopLeftCorner) {
    const QImage tile = CTexturedDlg::BackgroundTile();
    CTexturedDlg dialog;
    // Comes to 389 by 151, which leaves a cut-off tile at the right and bottom edges, so both the
    // repeats and the remainder are covered.
    dialog.setFixedSize(3 * tile.width() + 17, 2 * tile.height() + 29);
    const QImage image = dialog.grab().toImage();
    // A grab on a scaled display would be larger than the dialog, and image coordinates would no
    // longer be dialog coordinates.
    ASSERT_EQ(image.size(), dialog.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // ASSERT stops at the first wrong pixel; EXPECT could report tens of thousands of
            // them.
            ASSERT_EQ(image.pixel(x, y), TileAt(tile, x, y)) << "at " << x << "," << y;
        }
    }
}

TEST(TexturedDlgTest, PartialRepaintLinesUpWithTheWholeWindow) {
    CTexturedDlg dialog;
    dialog.setFixedSize(400, 250);
    const QImage whole = dialog.grab().toImage();
    // Neither the corner nor the size is a multiple of the tile. Painting that began the pattern
    // at the corner of the repainted part would come out shifted.
    const QRect part(37, 23, 150, 90);
    EXPECT_EQ(dialog.grab(part).toImage(), whole.copy(part));
}

struct ControlCase {
    const char* name;
    // Builds the control as a child of the given dialog, which then owns and deletes it.
    std::function<QWidget*(QWidget* parent)> create;
    bool showsPattern;
};

void PrintTo(const ControlCase& value, std::ostream* out) {
    *out << value.name;
}

class TexturedDlgControlTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(TexturedDlgControlTest, PatternShowsThroughOnlyTheTransparentKinds) {
    const QImage tile = CTexturedDlg::BackgroundTile();
    CTexturedDlg dialog;
    dialog.setFixedSize(300, 120);
    QWidget* control = GetParam().create(&dialog);
    control->setGeometry(41, 37, 150, 30);
    const QImage image = dialog.grab().toImage();
    // The colour a control would show if it filled its background from the palette instead of
    // letting the pattern through.
    const QColor plainDialogColour = dialog.palette().color(QPalette::Window);

    const double share = ShareShowingTile(image, tile, control->geometry());
    if (GetParam().showsPattern) {
        // Only the ink of the text or the control's marks covers the pattern, and no plain box lies behind.
        EXPECT_GT(share, 0.5);
        int plainPixels = 0;
        for (int y = control->geometry().top(); y <= control->geometry().bottom(); ++y) {
            for (int x = control->geometry().left(); x <= control->geometry().right(); ++x) {
                plainPixels += image.pixel(x, y) == plainDialogColour.rgb() ? 1 : 0;
            }
        }
        EXPECT_EQ(plainPixels, 0);
    } else {
        // A bound rather than zero, so that an opaque control need not cover its rectangle to the
        // last corner.
        EXPECT_LT(share, 0.2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, TexturedDlgControlTest,
    ::testing::Values(
        ControlCase{"Label", [](QWidget* parent) { return new QLabel(QStringLiteral("Start Time:"), parent); }, true},
        ControlCase{"RadioButton",
                    [](QWidget* parent) { return new QRadioButton(QStringLiteral("every tuesday"), parent); }, true},
        ControlCase{"Slider", [](QWidget* parent) { return new QSlider(Qt::Horizontal, parent); }, true},
        ControlCase{"LineEdit",
                    [](QWidget* parent) {
                        auto* edit = new QLineEdit(QStringLiteral("x"), parent);
                        edit->setFrame(false);
                        return edit;
                    },
                    false},
        ControlCase{"DateEdit", [](QWidget* parent) { return new QDateEdit(parent); }, false},
        ControlCase{"PushButton", [](QWidget* parent) { return new QPushButton(QStringLiteral("OK"), parent); },
                    false}),
    [](const ::testing::TestParamInfo<ControlCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TexturedDlgTest, Screenshot) {
    CTexturedDlg dialog;
    dialog.setFixedSize(320, 140);
    auto* label = new QLabel(QStringLiteral("Name:"), &dialog);
    label->setGeometry(10, 12, 60, 20);
    auto* edit = new QLineEdit(QStringLiteral("Morning show"), &dialog);
    edit->setFrame(false);
    edit->setGeometry(80, 12, 200, 20);
    auto* radio = new QRadioButton(QStringLiteral("every sunday"), &dialog);
    radio->setChecked(true);
    radio->setGeometry(10, 50, 150, 20);
    auto* slider = new QSlider(Qt::Horizontal, &dialog);
    slider->setGeometry(10, 85, 150, 20);
    auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
    button->setGeometry(220, 100, 80, 26);
    const QImage image = SaveScreenshot(dialog, QStringLiteral("textured-dialog.png"));

    // Around the controls the whole window shows the tile, repeated from the top left corner.
    const QImage tile = CTexturedDlg::BackgroundTile();
    // geometry() is relative to a widget's own parent, so only direct children can be compared
    // with dialog coordinates. Parts nested inside a control lie within that control's rectangle
    // anyway.
    const auto underAControl = [&dialog](const QPoint& point) {
        const auto controls = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return std::any_of(controls.begin(), controls.end(),
                           [&point](const QWidget* control) { return control->geometry().contains(point); });
    };
    ASSERT_EQ(image.size(), dialog.size());
    int otherPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Counts the deviations instead of checking each pixel, so a failure gives one message
            // with the extent of the damage.
            if (!underAControl(QPoint(x, y)) && image.pixel(x, y) != tile.pixel(x % tile.width(), y % tile.height())) {
                ++otherPixels;
            }
        }
    }
    EXPECT_EQ(otherPixels, 0);
}

} // namespace
