// Where an installed environment keeps the data that comes with it: the folder share/q9studio
// of the installation's prefix, found from the program's own folder (bin/../share/q9studio, as
// the build's installation directories lay it out), so that an installation works under any
// prefix and can be moved whole.
#pragma once

#include <QString>

namespace q9 {

// The folder 'name' ("help", "examples") of the installation the program in 'programFolder'
// belongs to, absolute; empty when there is no such folder (a program run from its build
// folder).
QString InstalledDataFolder(const QString &programFolder, const QString &name);

} // namespace q9
