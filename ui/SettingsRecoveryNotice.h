#pragma once

#include "model/SettingsLoadReport.h"

class QWidget;

// Tells the user, once, that the settings file could not be read whole, what was recovered and where the damaged
// file is kept: on stderr at once (all a run without a screen has) and in a message box over window as soon as
// its event loop runs. Does nothing for a file that was read whole.
void ShowSettingsRecovery(QWidget& window, const SettingsLoadReport& report);
