// The settings of an IDE test program: the test folders of QStandardPaths, the organisation
// and a test name of the application, and a settings file of the program's own. The programs
// run side by side, and one program's recent files or window places would otherwise show up in
// another's menus.
#pragma once

#include "ide/settings.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace q9 {

inline void UsePrivateSettings() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Q9-test"));
    static QTemporaryDir folder; // removed when the program ends
    UseSettingsFile(folder.filePath(QStringLiteral("Q9.conf")));
}

} // namespace q9
