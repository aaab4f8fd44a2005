// Each IDE test program keeps its settings in a file of its own: the programs run side by side,
// and one program's recent files or window places would otherwise show up in another's menus.
#pragma once

#include "ide/settings.h"

#include <QTemporaryDir>

namespace q9 {

inline void UsePrivateSettings() {
    static QTemporaryDir folder; // removed when the program ends
    UseSettingsFile(folder.filePath(QStringLiteral("Q9.conf")));
}

} // namespace q9
