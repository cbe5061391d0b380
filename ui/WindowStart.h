#pragma once

#include <QStringList>

// How the window starts. The login entry (AutostartEntry.h) passes --hidden: the program is to wait in the tray
// instead of opening its window.

// The arguments ask for a start without the window.
bool StartsHidden(const QStringList& arguments);

// Whether the window shows at start: always, unless a hidden start was asked for and a tray icon is there to bring
// the window back. Never invisible with no way back.
bool ShowsWindowAtStart(bool startHidden, bool trayIconShown);
