/*
 * Drives a CStaticLink with real mouse, key and focus events and checks which address reaches the
 * desktop, when a beep comes instead, what the label paints and when it is freed.
 * ScopedLinkDesktop takes the place of the desktop: its argument sets whether opening succeeds,
 * and it records addresses and beeps, so each test that navigates creates it before doing so. The
 * fixture tests share the set-up of one label in a shown window, while the parameterised ones
 * build a bare label per case and call Navigate directly. The look and lifetime tests build their
 * own hosts, because they need a patterned dialog, a picture or no parent.
 */
#include "ui/StaticLink.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/TexturedDlg.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kMakerText = QStringLiteral("Vennacott");
const QUrl kMakerPage(QStringLiteral("https://vennacott.example/"));

// Compares the whole QRgb value, alpha included. qRgb() yields an opaque colour, so a text edge
// blended with the background does not count; only fully inked pixels do.
int PixelsOf(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// A shown window with one link label in it, the way the main window hosts its credit label.
class StaticLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window.setFixedSize(200, 80);
        // The window is the Qt parent and deletes the label, so m_link is a plain pointer that
        // nobody here frees. The false leaves auto-delete off.
        m_link = new CStaticLink({}, false, &m_window);
        m_link->setObjectName(QStringLiteral("IDC_LINK"));
        m_link->setText(kMakerText);
        m_link->setGeometry(20, 20, 120, 24);
        m_window.show();
        // Keyboard focus is only real in an active window, and the focus test depends on it. A
        // fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    // Without a position QTest clicks the centre of the widget, so press and release both fall
    // inside the label.
    void Click() { QTest::mouseClick(m_link, Qt::LeftButton); }

    QWidget m_window;
    CStaticLink* m_link = nullptr;
};

TEST_F(StaticLinkTest, FirstClickTakesTheLabelTextAndOpensTheTarget) {
    ScopedLinkDesktop desktop(true);
    // Only the target is set and the link text stays empty, so the first click has to take the
    // label's text as link. The two then differ: "Vennacott" is kept as link, the web page is
    // opened.
    m_link->m_target = kMakerPage.toString();

    Click();
    EXPECT_EQ(m_link->m_link, kMakerText);
    ASSERT_EQ(desktop.Opened().size(), 1u);
    EXPECT_EQ(desktop.Opened().front(), kMakerPage);
    // Visited and unvisited are the same pure blue; what matters is that the text is painted in it.
    EXPECT_EQ(m_link->m_color, QColor(0, 0, 255));
    EXPECT_GT(PixelsOf(m_link->grab().toImage(), qRgb(0, 0, 255)), 0);
    EXPECT_EQ(desktop.Beeps(), 0);

    // The second click starts with a link text already in place. It must open the target once more
    // and leave that text alone.
    Click();
    EXPECT_EQ(desktop.Opened(), (std::vector<QUrl>{kMakerPage, kMakerPage}));
    EXPECT_EQ(m_link->m_link, kMakerText);
}

TEST_F(StaticLinkTest, FailedOpensBeepOncePerClickAndKeepTheColour) {
    ScopedLinkDesktop desktop(false);
    m_link->m_target = kMakerPage.toString();

    Click();
    Click();
    // Beeps count clicks, not tries: the two clicks make 1 + 2 = 3 attempts, yet only two beeps.
    EXPECT_EQ(desktop.Beeps(), 2);
    // The first click has no link text yet and tries the label's text once; the second tries the link text it kept,
    // then the label's text again. Every try goes to the target.
    EXPECT_EQ(desktop.Opened(), (std::vector<QUrl>{kMakerPage, kMakerPage, kMakerPage}));
    EXPECT_EQ(m_link->m_color, QColor(CStaticLink::kUnvisitedColor));
    EXPECT_EQ(m_link->m_link, kMakerText);
}

TEST_F(StaticLinkTest, NothingToOpenBeepsWithoutAskingTheDesktop) {
    // The desktop would accept any address here, so an empty list of opened ones shows that the
    // label turned the text down before asking.
    ScopedLinkDesktop desktop(true);
    // A bare word is neither an address nor an existing file.
    Click();
    // Both the label's text and the link text go, and no target was set, so the second click finds
    // no source at all. That beeps too, which makes two beeps in total.
    m_link->setText({});
    m_link->m_link.clear();
    Click();
    EXPECT_TRUE(desktop.Opened().empty());
    EXPECT_EQ(desktop.Beeps(), 2);
}

TEST_F(StaticLinkTest, SpaceNavigatesAndOtherKeysGoOnToTheDialog) {
    ScopedLinkDesktop desktop(true);
    m_link->m_target = kMakerPage.toString();
    m_link->setFocus();

    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(m_link, &letter);
    // A key event starts out accepted, and sendEvent returns only after delivery, so its state can
    // be read right away. Not accepted means that the label ignored Return and QApplication passed
    // it up to the parent, the route by which a dialog gets it for its default button.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(m_link, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(desktop.Opened().empty());

    // keyClick sends a press and a release. One opened address shows that the pair navigates once,
    // not twice.
    QTest::keyClick(m_link, Qt::Key_Space);
    EXPECT_EQ(desktop.Opened(), std::vector<QUrl>{kMakerPage});
}

TEST_F(StaticLinkTest, OnlyALeftReleaseOverTheLabelNavigates) {
    ScopedLinkDesktop desktop(true);
    m_link->m_target = kMakerPage.toString();

    QTest::mouseClick(m_link, Qt::RightButton);
    QTest::mousePress(m_link, Qt::LeftButton);
    // The label is 120 wide and 24 high, so the release lands at (150, 12), beyond the right edge.
    // Dragging off the label before letting go is how a user takes a click back, hence neither an
    // address nor a beep.
    QTest::mouseRelease(m_link, Qt::LeftButton, {}, QPoint(m_link->width() + 30, m_link->height() / 2));
    EXPECT_TRUE(desktop.Opened().empty());
    EXPECT_EQ(desktop.Beeps(), 0);
}

TEST_F(StaticLinkTest, ShowsAPointingHand) {
    EXPECT_EQ(m_link->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(StaticLinkTest, FocusGainedAndLostLeaveThePixelsAsTheyWere) {
    // Grabs the whole window rather than the label, so a focus rectangle that left traces outside
    // the label's bounds would show up in the last comparison as well.
    const QImage before = m_window.grab().toImage();
    m_link->setFocus();
    ASSERT_TRUE(m_link->hasFocus());
    const QImage focused = m_window.grab().toImage();
    m_link->clearFocus();
    const QImage after = m_window.grab().toImage();
    EXPECT_NE(focused, before) << "no focus rectangle drawn";
    EXPECT_EQ(after, before);
}

struct TargetCase {
    const char* name;
    QString link;
    QString target;
    QString registered; // link text registered for the control's object name
    QString labelText;
    QUrl expectedOpened;
    QString expectedLink;
};

// gtest finds this overload by argument type and prints the case name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const TargetCase& value, std::ostream* out) {
    *out << value.name;
}

class StaticLinkTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(StaticLinkTargetTest, OpensTheRightAddress) {
    const TargetCase& param = GetParam();
    ScopedLinkDesktop desktop(true);
    const QString controlName = QStringLiteral("IDC_TARGET_CASE");
    // The registry is shared by all labels, and the entry is found through the object name. It has
    // to be in place before Navigate looks for it, and an empty text is not registered, so that
    // the label's text gets its turn.
    if (!param.registered.isEmpty()) {
        CStaticLink::LinkTexts().insert(controlName, param.registered);
    }
    CStaticLink link(param.link);
    link.setObjectName(controlName);
    link.setText(param.labelText);
    link.m_target = param.target;

    EXPECT_TRUE(link.Navigate());
    // Taken out before the checks, so that the entry cannot leak into the next case, which uses
    // the same control name.
    CStaticLink::LinkTexts().remove(controlName);
    EXPECT_EQ(desktop.Opened(), std::vector<QUrl>{param.expectedOpened});
    EXPECT_EQ(link.m_link, param.expectedLink);
}

INSTANTIATE_TEST_SUITE_P(Targets, StaticLinkTargetTest,
                         ::testing::Values(TargetCase{"LinkWithoutTarget",
                                                      QStringLiteral("https://a.example/x"),
                                                      {},
                                                      {},
                                                      kMakerText,
                                                      QUrl(QStringLiteral("https://a.example/x")),
                                                      QStringLiteral("https://a.example/x")},
                                           TargetCase{"TargetBeforeLink",
                                                      QStringLiteral("https://a.example/"),
                                                      QStringLiteral("https://t.example/"),
                                                      {},
                                                      kMakerText,
                                                      QUrl(QStringLiteral("https://t.example/")),
                                                      QStringLiteral("https://a.example/")},
                                           TargetCase{"RegisteredTextWhenNoLink",
                                                      {},
                                                      {},
                                                      QStringLiteral("https://r.example/"),
                                                      kMakerText,
                                                      QUrl(QStringLiteral("https://r.example/")),
                                                      QStringLiteral("https://r.example/")},
                                           TargetCase{"LabelTextLast",
                                                      {},
                                                      {},
                                                      {},
                                                      QStringLiteral("mailto:someone@vennacott.example"),
                                                      QUrl(QStringLiteral("mailto:someone@vennacott.example")),
                                                      QStringLiteral("mailto:someone@vennacott.example")},
                                           TargetCase{"BareWebHost",
                                                      QStringLiteral("www.vennacott.example"),
                                                      {},
                                                      {},
                                                      kMakerText,
                                                      QUrl(QStringLiteral("http://www.vennacott.example")),
                                                      QStringLiteral("www.vennacott.example")}),
                         [](const ::testing::TestParamInfo<TargetCase>& caseInfo) {
                             // The name becomes part of the test's name, so it must be unique
                             // among the cases and hold only letters, digits and underscores.
                             return std::string(caseInfo.param.name);
                         });

TEST(StaticLinkLookTest, PureBlueNotUnderlinedOverThePattern) {
    const QImage tile = CTexturedDlg::BackgroundTile();
    CTexturedDlg dialog;
    dialog.setFixedSize(240, 80);
    auto* link = new CStaticLink({}, false, &dialog);
    QFont underlined = link->font();
    // Size, weight and underline are set on the label's own font. The checks below want the size
    // carried over into m_font and the underline dropped.
    underlined.setPixelSize(22);
    underlined.setBold(true);
    underlined.setUnderline(true);
    link->setFont(underlined);
    link->setText(kMakerText);
    link->setGeometry(30, 20, 180, 34);

    const QImage image = SaveScreenshot(dialog, QStringLiteral("static-link.png"));
    ASSERT_TRUE(link->m_font.has_value());
    EXPECT_FALSE(link->m_font->underline());
    EXPECT_EQ(link->m_font->pixelSize(), 22);

    int blue = 0;
    int pattern = 0;
    const QRect area = link->geometry();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            blue += pixel == qRgb(0, 0, 255) ? 1 : 0;
            // The pattern starts at the dialog's corner, not the label's, so the tile is looked up
            // with dialog coordinates. With a tile 124 wide, x = 130 falls on tile column 6.
            pattern += pixel == tile.pixel(x % tile.width(), y % tile.height()) ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 20);
    // The label covers 180 * 34 = 6120 pixels, so more than 3060 must still show the pattern. A
    // plain box behind the text would fail this.
    EXPECT_GT(pattern, area.width() * area.height() / 2);
}

TEST(StaticLinkLookTest, PictureLabelKeepsItsOwnPaintingButStillNavigates) {
    ScopedLinkDesktop desktop(true);
    CStaticLink link(kMakerPage.toString());
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    link.setPixmap(picture);
    link.resize(16, 16);
    const QImage image = link.grab().toImage();
    // The middle of the 16 by 16 picture must still be plain red, and m_font stays empty because
    // the label's text painting was never used.
    EXPECT_EQ(image.pixel(8, 8), qRgb(255, 0, 0));
    EXPECT_FALSE(link.m_font.has_value());

    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(desktop.Opened(), std::vector<QUrl>{kMakerPage});
}

TEST(StaticLinkLifetimeTest, AutoDeleteFreesTheLabelWhenItsWindowCloses) {
    // Without a parent each label is a window of its own, so close() applies to it directly. The
    // first has no other owner than its auto-delete; the second belongs to the unique_ptr, which
    // would delete it a second time if closing freed it.
    QPointer<CStaticLink> autoDeleting = new CStaticLink(kMakerPage.toString(), true);
    auto kept = std::make_unique<CStaticLink>(kMakerPage.toString(), false);
    QPointer<CStaticLink> keptPointer = kept.get();
    autoDeleting->show();
    kept->show();
    autoDeleting->close();
    kept->close();
    // A deletion queued for later waits for an event loop, and none runs in this test, so the
    // queue is flushed by hand. QPointer turns null once its object is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(autoDeleting.isNull());
    EXPECT_FALSE(keptPointer.isNull());
}

} // namespace
