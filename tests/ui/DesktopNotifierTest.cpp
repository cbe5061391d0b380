// What goes to the desktop's notification service: the arguments of its Notify call.

#include "ui/DesktopNotifier.h"

#include "tests/support/QStringPrinter.h"

#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
enum Argument { kAppName, kReplacesId, kIcon, kSummary, kBody, kActions, kHints, kExpiry, kCount };

// Summary and body both carry markup characters, but only the body is expected to be escaped. The
// empty folder also covers the case without an action.
TEST(DesktopNotifierTest, OutsideTextInTheBodyShowsAsWrittenAndNeverAsMarkup) {
    const QVariantList arguments = DesktopNotifier::NotifyArguments(
        {.summary = QStringLiteral("Recording failed: Rock & <b>Roll</b>"),
         .body = QStringLiteral("radio.example answered 503 <img src=\"http://tracker.example/x.png\"> & closed"),
         .folder = {}});
    // The enumerators start at 0, so kCount is 8, the number of arguments. The check must stop the
    // test before the list is indexed.
    ASSERT_EQ(arguments.size(), kCount);
    EXPECT_EQ(arguments[kAppName].toString(), QStringLiteral("Quillmoor"));
    // 0 asks for a new notification instead of replacing an earlier one.
    EXPECT_EQ(arguments[kReplacesId].toUInt(), 0U);
    EXPECT_EQ(arguments[kIcon].toString(), QStringLiteral("quillmoor"));
    // The summary is plain text by the interface's rules and goes as it is.
    EXPECT_EQ(arguments[kSummary].toString(), QStringLiteral("Recording failed: Rock & <b>Roll</b>"));
    // The "<", ">", quotes and "&" turn into entities, so the image tag is shown as text and its
    // address is not loaded.
    EXPECT_EQ(arguments[kBody].toString(),
              QStringLiteral("radio.example answered 503 &lt;img src=&quot;http://tracker.example/x.png&quot;&gt; "
                             "&amp; closed"));
    EXPECT_TRUE(arguments[kActions].toStringList().isEmpty());
    EXPECT_EQ(arguments[kHints].toMap().value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quillmoor"));
    // -1 leaves the display time to the notification service.
    EXPECT_EQ(arguments[kExpiry].toInt(), -1);
}

// A folder adds an action to the notification. The body has no markup characters here and has to
// arrive unchanged, line break included.
TEST(DesktopNotifierTest, AFinishedRecordingOffersItsFolder) {
    const QVariantList arguments =
        DesktopNotifier::NotifyArguments({.summary = QStringLiteral("Recording finished: Jazz Hour"),
                                          .body = QStringLiteral("1 h, 57.6 MB\nJazz Hour_2026-12-16_001.mp3"),
                                          .folder = QStringLiteral("/music/jazz/")});
    ASSERT_EQ(arguments.size(), kCount);
    // The interface takes actions as a flat list of pairs, the key first and then the label shown,
    // so one action makes two strings.
    EXPECT_EQ(arguments[kActions].toStringList(),
              (QStringList{QStringLiteral("open-folder"), QStringLiteral("Open folder")}));
    EXPECT_EQ(arguments[kBody].toString(), QStringLiteral("1 h, 57.6 MB\nJazz Hour_2026-12-16_001.mp3"));
}

} // namespace
