#include "ide/open_path.h"

#include "core/library.h"
#include "core/message_keys.h"

#include <QDir>
#include <QFileInfo>

namespace q9 {

namespace {

// A shortcut may lead to another shortcut; a chain this long is a loop.
constexpr int kMaxShortcutHops = 8;

// "~" and "~/..." name the home folder, as in a shell; the file name a user typed otherwise
// stays as it is.
QString ExpandHome(const QString &path) {
    if (path == QStringLiteral("~")) return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

QString FileExtension(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1);
}

OpenDecision DecideOpen(const QString &requested) {
    QString path = ExpandHome(requested);
    for (int hop = 0; hop <= kMaxShortcutHops; ++hop) {
        const QString extension = FileExtension(path);
        if (extension.compare(QStringLiteral("LNK"), Qt::CaseInsensitive) == 0) {
            const auto target = Q9_ResolveShortcut(QFile::encodeName(path).toStdString());
            if (!target) break; // a shortcut to nothing: the message names LNK
            path = QFile::decodeName(QByteArray::fromStdString(*target));
            continue;
        }
        OpenDecision decision;
        const bool archive = extension.compare(QStringLiteral("Q9A"), Qt::CaseInsensitive) == 0;
        if (archive || extension.compare(QStringLiteral("Q9"), Qt::CaseInsensitive) == 0) {
            decision.Open = true;
            decision.Archive = archive;
            decision.Path = path;
            return decision;
        }
        decision.Extension = extension;
        decision.Message = extension.isEmpty() ? kMsgCannotOpenFile : kMsgCannotOpenExtension;
        return decision;
    }
    OpenDecision refused;
    refused.Extension = FileExtension(path);
    refused.Message = kMsgCannotOpenExtension;
    return refused;
}

} // namespace q9
