#include "ide/edit_doc.h"

#include "core/message_keys.h"
#include "core/write_errors.h"
#include "ide/messages_ui.h"
#include "ide/progress.h"
#include "ide/splash.h"
#include "ide/text_codec.h"
#include "platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

namespace q9 {

namespace {

// Counts each document created, also those that load a file afterwards, so the numbers of untitled
// ones can have gaps.
int g_untitledCount = 0;

// Loading and saving show their progress in the splash window while it shows (start-up),
// else in the main window.
QWidget *ProgressWindow(QWidget *mainWindow) {
    ZR_Splash *splash = ZR_Splash::Current();
    return splash && splash->isVisible() ? splash : mainWindow;
}

constexpr int kProgressDone = 999;

// Every line of a .Q9 file ends in CR LF, whatever the file it was opened from used: the
// program text is written as the format has it (the checksum skips line ends, so it does
// not change).
const QByteArray kQ9LineEnd = QByteArrayLiteral("\r\n");

} // namespace

// Joins the blocks by hand because toPlainText() would turn no-break spaces into ordinary ones,
// and a save would then change the text.
QString PlainText(const QTextDocument *document) {
    QString text;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin()) text += QChar(u'\n');
        text += block.text();
    }
    return text;
}

ZR_EditDoc::ZR_EditDoc(QObject *parent) : QObject(parent), document(new QTextDocument(this)) {
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    SetTitle(tr("Untitled"));
    connect(document, &QTextDocument::modificationChanged, this, &ZR_EditDoc::SetModifiedFlag);
}

void ZR_EditDoc::NameUntitled() {
    SetTitle(tr("Untitled%1").arg(++g_untitledCount));
}

bool ZR_EditDoc::Load(const QString &path, QString *error) {
    ZR_Progress progress(ProgressWindow(messageParent), QFileInfo(path).fileName());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString();
        return false;
    }
    const Q9_FileContents contents = ReadQ9File(std::string_view(bytes.constData(), bytes.size()));
    // The header messages name the file: at start-up several files may be opening.
    const QByteArray name = QFileInfo(path).fileName().toLocal8Bit();
    for (const char *key : contents.Messages)
        ShowMessage(messageParent, key, EdiText(key, name.constData()));
    loadedHeader = contents.Header;
    EditRect = contents.Header.Edit.value_or(Q9_FileRect{});
    RunRect = contents.Header.Run.value_or(Q9_FileRect{});
    const QByteArray text(contents.Text.data(), static_cast<qsizetype>(contents.Text.size()));
    document->setPlainText(DecodeProgramText(text));
    pathName = QFileInfo(path).absoluteFilePath();
    // The read-only attribute is the owner's missing write permission (which root would
    // otherwise ignore), or a file we may not write for any other reason.
    const QFileInfo info(path);
    readOnly = !(info.permissions() & QFileDevice::WriteOwner) || !info.isWritable();
    modified = false;
    document->setModified(false);
    SetTitle(QFileInfo(path).fileName());
    progress.SetPosition(kProgressDone);
    return true;
}

QByteArray ZR_EditDoc::TextBytes(bool *lost) const {
    return EncodeProgramText(PlainText(document), kQ9LineEnd, lost);
}

bool ZR_EditDoc::Save(const QString &path, const Q9_FileRect &editRect, const Q9_FileRect &mainRect,
                      QString *error) {
    ZR_Progress progress(ProgressWindow(messageParent), QFileInfo(path).fileName());
    bool lost = false;
    const QByteArray text = TextBytes(&lost);
    EditRect = editRect;
    const std::string header = FormatQ9Header(
        EditRect, RunRect, mainRect, TextChecksum(std::string_view(text.constData(), text.size())));
    AtomicFile file(QFile::encodeName(path).toStdString());
    if (!file.Write(header) || !file.Write(text.constData(), static_cast<size_t>(text.size())) ||
        !file.Commit()) {
        if (error) *error = QString::fromLocal8Bit(WriteErrorText(file.Error()));
        return false;
    }
    progress.SetPosition(kProgressDone);
    if (lost) ShowMessage(messageParent, kMsgCharactersLost, EdiText(kMsgCharactersLost));
    pathName = QFileInfo(path).absoluteFilePath();
    document->setModified(false);
    modified = false;
    SetTitle(QFileInfo(path).fileName());
    return true;
}

void ZR_EditDoc::CheckStoredChecksum() {
    const uint32_t stored = loadedHeader.Checksum;
    loadedHeader.Checksum = 0;
    if (stored == 0 || document->isEmpty()) {
        document->setModified(false);
        return;
    }
    const QByteArray text = TextBytes();
    if (TextChecksum(std::string_view(text.constData(), text.size())) == stored) {
        document->setModified(false);
        return;
    }
    const QByteArray name = baseTitle.toLocal8Bit();
    ShowMessage(messageParent, kMsgTextDamaged, EdiText(kMsgTextDamaged, name.constData()));
    document->setModified(true); // the next save writes a fresh header
    SetModifiedFlag(true);
}

void ZR_EditDoc::SetModifiedFlag(bool isModified) {
    // A read-only document never gets the " *" through this path.
    if (readOnly) return;
    modified = isModified;
    SetTitle(baseTitle);
}

void ZR_EditDoc::SetTitle(const QString &base) {
    // The title is kept without its mark, so repeated changes give "a *" and never "a * *".
    baseTitle = base;
    const QString newTitle = modified ? base + QStringLiteral(" *") : base;
    if (newTitle == title) return;
    title = newTitle;
    emit TitleChanged(title);
}

} // namespace q9
