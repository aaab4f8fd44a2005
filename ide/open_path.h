// Which document a path opens, by the rules every way of opening shares (Open, the recent
// files, the command line, dropped files): "~" for the home folder, NAME.LNK shortcuts followed
// to their target, .Q9 files opened for editing and .Q9A archives for playing; anything else gets a
// message that names its extension.
#pragma once

#include <QString>

namespace q9 {

struct OpenDecision {
    bool Open = false;             // true: open Path as an edit document (or play it)
    bool Archive = false;          // true: Path is a published archive, played in a RUN window
    QString Path;                  // the file to open (after "~" and shortcuts)
    const char *Message = nullptr; // otherwise: "6" (with Extension) or "5"
    QString Extension;
};

OpenDecision DecideOpen(const QString &path);

// The text after the last "." of the file name; empty when there is none or it is last.
QString FileExtension(const QString &path);

} // namespace q9
