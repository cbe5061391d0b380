#pragma once

#include <QColor>

// The look of something that went wrong (a failing entry, a failed or missed show): dark red text on a pale red
// ground, always beside an icon, so it stands out without colour too.
inline const QColor kTroubleText(0xa0, 0x10, 0x10);
inline const QColor kTroubleBackground(0xff, 0xe4, 0xe0);
