/*
 * Fills a submenu with the programs of one folder and opens a chosen one as an untitled document.
 * The folder is looked up when the menu object is built; Rebuild lists it again whenever the menu
 * is about to show, and reads the start of the programs for their tips. A chosen item runs
 * OpenExampleCopy, which reads the program, has the frame make a document and stores the source
 * folder and file name on it as properties. ExampleName and ProgramFolder read these back while
 * the document has no path, so a copy that gets a path counts as an ordinary program.
 */
#include "ide/examples_menu.h"

#include "core/message_keys.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/installed_data.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/q9_file.h"
#include "ide/settings.h"
#include "ide/text_codec.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>

namespace q9 {

namespace {

// Where a copy came from, kept with its document (a copy has no file of its own).
constexpr char kExampleFolder[] = "q9ExampleFolder";
constexpr char kExampleName[] = "q9ExampleName";
// A tip longer than this is cut: the menu shows it on one line.
constexpr qsizetype kLongestSummary = 160;

QString FolderIfAny(const QString &path) {
    const QFileInfo info(path);
    return info.isDir() ? info.absoluteFilePath() : QString();
}

// The text of the comment a program starts with, its lines joined by blanks.
QString LeadingComment(const QString &text) {
    // Line comments are gathered until another kind of line comes, and a blank line ends them too.
    // Two lines "A ball" and "bounces." give "A ball bounces."
    const QStringList lines = text.split(u'\n');
    QStringList comment;
    bool inBlock = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (inBlock) {
            const qsizetype end = line.indexOf(QStringLiteral("*/"));
            comment << line.left(end < 0 ? line.size() : end).trimmed();
            if (end >= 0) break;
            continue;
        }
        if (line.startsWith(QStringLiteral("//"))) {
            comment << line.mid(2).trimmed();
            continue;
        }
        // A block counts only when nothing was gathered before it. The search for its end starts
        // at 2, so the star of the opening mark cannot also be taken for the closing one.
        if (comment.isEmpty() && line.startsWith(QStringLiteral("/*"))) {
            const qsizetype end = line.indexOf(QStringLiteral("*/"), 2);
            comment << line.mid(2, end < 0 ? -1 : end - 2).trimmed();
            if (end >= 0) break;
            inBlock = true;
            continue;
        }
        break;
    }
    return comment.join(u' ').simplified();
}

// The error is left untouched on success, so the caller can tell an unreadable file from an empty
// program, which gives empty text as well.
QString ReadProgram(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    const Q9_FileContents contents = ReadQ9File(std::string_view(bytes.constData(), bytes.size()));
    return DecodeProgramText(QByteArray::fromStdString(contents.Text));
}

} // namespace

QString LocateExamplesFolder(const QString &programFolder) {
    const QString chosen = ReadSetting(kKeyExamplesFolder).toString();
    // A setting that does not name an existing folder is passed over silently and the search goes
    // on.
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir()) return QFileInfo(chosen).absoluteFilePath();
    const QString installed = InstalledDataFolder(programFolder, QStringLiteral("examples"));
    if (!installed.isEmpty()) return installed;
    const QDir program(programFolder);
    const QString beside = FolderIfAny(program.filePath(QStringLiteral("examples")));
    if (!beside.isEmpty()) return beside;
    // absolutePath drops the last part, so "/opt/q9/bin" leads to "/opt/q9/examples". This needs a
    // folder name without a closing slash.
    return FolderIfAny(
        QDir(QFileInfo(programFolder).absolutePath()).filePath(QStringLiteral("examples")));
}

QString ExampleSummary(const QByteArray &text) {
    const Q9_FileContents contents = ReadQ9File(std::string_view(text.constData(), text.size()));
    QString comment = LeadingComment(DecodeProgramText(QByteArray::fromStdString(contents.Text)));
    // The first sentence says what the program shows.
    const qsizetype stop = comment.indexOf(QStringLiteral(". "));
    // Keeps the full stop: in "Draws a ball. It bounces." the stop is at 12 and 13 characters
    // stay.
    if (stop >= 0) comment.truncate(stop + 1);
    if (comment.size() > kLongestSummary)
        comment = comment.left(kLongestSummary - 3) + QStringLiteral("...");
    return comment;
}

ZR_EditView *OpenExampleCopy(ZR_MainFrame &frame, const QString &path) {
    QString error;
    // Read before a document is made, so a failure leaves no empty window behind.
    const QString text = ReadProgram(path, &error);
    if (!error.isEmpty()) {
        const QByteArray name = path.toLocal8Bit(), why = error.toLocal8Bit();
        ShowMessage(&frame, kMsgOpenError,
                    EdiText(kMsgOpenError, name.constData(), why.constData()));
        return nullptr;
    }
    ZR_EditView *view = frame.NewDocument();
    ZR_EditDoc *doc = view->Doc();
    const QString folder = QFileInfo(path).absolutePath();
    doc->setProperty(kExampleFolder, folder);
    doc->setProperty(kExampleName, QFileInfo(path).fileName());
    doc->Document()->setPlainText(text);
    doc->Document()->setModified(false); // nothing to save until the pupil changes it
    view->setTextCursor(QTextCursor(doc->Document()));
    // Opened from the help window, the copy comes to the front ready to Go.
    frame.raise();
    frame.activateWindow();
    view->setFocus();
    // The current folder is one for the whole process, not one per document, and stays so until
    // something sets it again.
    QDir::setCurrent(folder);
    return view;
}

QString ExampleName(const ZR_EditDoc *doc) {
    return doc->PathName().isEmpty() ? doc->property(kExampleName).toString() : QString();
}

QString ProgramFolder(const ZR_EditDoc *doc) {
    if (!doc->PathName().isEmpty()) return QFileInfo(doc->PathName()).absolutePath();
    // A property that was never set reads as an empty string, the answer for a new program.
    return doc->property(kExampleFolder).toString();
}

// The frame is the QObject parent, so this object does not outlive the frame it points to.
ZR_ExamplesMenu::ZR_ExamplesMenu(QMenu *file, QAction *before, ZR_MainFrame *mainFrame)
    : QObject(mainFrame), menu(new QMenu(tr("&Examples"), file)), frame(mainFrame),
      folder(LocateExamplesFolder(QCoreApplication::applicationDirPath())) {
    menu->menuAction()->setStatusTip(tr("Open a copy of an example program, ready to Go"));
    menu->setToolTipsVisible(true);
    file->insertMenu(before, menu);
    connect(menu, &QMenu::aboutToShow, this, &ZR_ExamplesMenu::Rebuild);
    Rebuild();
}

void ZR_ExamplesMenu::Rebuild() {
    // The menu owns its actions, so clearing deletes them and their connections with them.
    menu->clear();
    const QDir dir(folder);
    const QStringList programs =
        folder.isEmpty() ? QStringList()
                         : dir.entryList({QStringLiteral("*.Q9")}, QDir::Files | QDir::Readable,
                                         QDir::Name | QDir::IgnoreCase);
    if (programs.isEmpty()) {
        menu->addAction(tr("(no examples found)"))->setEnabled(false);
        return;
    }
    for (const QString &name : programs) {
        const QString path = dir.filePath(name);
        // Drops only the last suffix: "ball.two.Q9" shows as "ball.two".
        QAction *item = menu->addAction(QFileInfo(name).completeBaseName());
        QFile file(path);
        // The comment stands at the start, so 4096 bytes are read and not the whole file. A file
        // that cannot be opened keeps its item, with an empty tip.
        const QString summary =
            file.open(QIODevice::ReadOnly) ? ExampleSummary(file.read(4096)) : QString();
        item->setToolTip(summary);
        item->setStatusTip(summary);
        connect(item, &QAction::triggered, this, [this, path] { OpenExampleCopy(*frame, path); });
    }
}

} // namespace q9
