#pragma once

#include <QString>

// The vendor part of the settings store's place; the application part is the executable's name, so the same
// program under another name keeps a separate list.
inline const QString kStoreVendor = QStringLiteral("Vennacott");
