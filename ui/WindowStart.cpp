#include "ui/WindowStart.h"

#include "ui/AutostartEntry.h"

bool StartsHidden(const QStringList& arguments) {
    // The first argument is the program itself.
    return arguments.indexOf(AutostartEntry::kStartHiddenOption, 1) >= 1;
}

bool ShowsWindowAtStart(bool startHidden, bool trayIconShown) {
    return !startHidden || !trayIconShown;
}
