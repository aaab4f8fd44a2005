/*
 * Joins the program's folder, the data directory and the name into one path, answered absolute and
 * without ".." steps.
 */
#include "ide/installed_data.h"

#include <QDir>
#include <QFileInfo>

namespace q9 {

// The name is appended as it is, so an empty one asks for the data directory itself.
QString InstalledDataFolder(const QString &programFolder, const QString &name) {
    const QFileInfo folder(
        QDir(programFolder).filePath(QStringLiteral(Q9_INSTALLED_DATA "/") + name));
    // Only a directory counts: a plain file of that name gives the empty string too.
    return folder.isDir() ? QDir::cleanPath(folder.absoluteFilePath()) : QString();
}

} // namespace q9
