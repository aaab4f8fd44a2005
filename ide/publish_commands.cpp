#include "ide/publish_commands.h"

#include "core/message_keys.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/settings.h"
#include "publish/html_export.h"
#include "publish/publisher.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace q9 {
namespace {

SaveNameQuestion &SaveNameHook() {
    static SaveNameQuestion hook;
    return hook;
}

PublishChoice &ChoiceHook() {
    static PublishChoice hook;
    return hook;
}

// Local 8-bit paths and names for the publish library, which works on bytes.
std::string Bytes(const QString &text) {
    return text.toLocal8Bit().toStdString();
}
QString FromBytes(const std::string &text) {
    return QString::fromLocal8Bit(text);
}

// The file's name without folder: the title without the " *" of a changed document.
QString BareTitle(const ZR_EditDoc &doc) {
    return QFileInfo(doc.PathName()).fileName();
}

Q9_PageCredit Credit() {
    return {Bytes(ReadSetting(kKeyProductSite).toString()), Q9_VERSION};
}

// The file dialog's filter: names are matched with their case, so both spellings of the
// extension are offered (and ".htm" for pages).
QString NameFilter(const QString &extension) {
    if (extension == QStringLiteral("HTML"))
        return QCoreApplication::translate("ZR_PublishDialog",
                                           "HTML Files (*.html *.HTML *.htm *.HTM)");
    return QCoreApplication::translate("ZR_PublishDialog", "%1 Files (*.%2 *.%3)")
        .arg(extension.toUpper(), extension.toLower(), extension.toUpper());
}

QString AskSaveName(QWidget *parent, const QString &proposed, const QString &extension) {
    if (SaveNameHook()) return SaveNameHook()(proposed, extension);
    QFileDialog dialog(parent, QCoreApplication::translate("ZR_PublishDialog", "Save As"),
                       proposed);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(extension);
    dialog.setNameFilter(NameFilter(extension));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

std::optional<bool> AskWhatToPublish(QWidget *parent) {
    if (ChoiceHook()) return ChoiceHook()();
    ZR_PublishDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.AllFiles();
}

// Writes a page of the document's program; a failure shows its message. The page of Quick
// Publish is the archive's companion: it cannot be written for the same reasons the source
// page cannot, and says so the same way.
void WriteProgramPage(ZR_MainFrame &frame, const QString &path, const std::string &page,
                      const ZR_EditDoc &doc) {
    switch (WritePage(Bytes(path), page, Bytes(doc.PathName()))) {
    case Q9_PageStatus::Written:
        return;
    case Q9_PageStatus::OverProgram: {
        const std::string name = Bytes(BareTitle(doc));
        ShowMessage(&frame, kMsgHtmlOverProgram, EdiText(kMsgHtmlOverProgram, name.c_str()));
        return;
    }
    case Q9_PageStatus::DiskFull:
        ShowMessage(&frame, kMsgHtmlDiskFull, EdiText(kMsgHtmlDiskFull));
        return;
    case Q9_PageStatus::IoError:
        ShowMessage(&frame, kMsgHtmlWriteError, EdiText(kMsgHtmlWriteError));
        return;
    }
}

bool IsQ9Name(const QString &name) {
    return name.endsWith(QStringLiteral(".Q9"), Qt::CaseInsensitive);
}

// The common start of every publish command: a saved document, saved again when changed.
bool ReadyToPublish(ZR_MainFrame &frame, ZR_EditView *view) {
    ZR_EditDoc *doc = view->Doc();
    if (doc->PathName().isEmpty()) {
        ShowMessage(&frame, kMsgPublishUnsaved, EdiText(kMsgPublishUnsaved));
        return false;
    }
    if (doc->IsModified() && !frame.SaveView(view, false)) {
        ShowMessage(&frame, kMsgPublishSaveFailed, EdiText(kMsgPublishSaveFailed));
        return false;
    }
    return true;
}

// Writes the archive with a wait cursor; a failure shows its message.
void WriteArchive(ZR_MainFrame &frame, const QString &program, bool allFiles,
                  const QString &archive) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Q9_PublishStatus status = PublishArchive(Bytes(program), allFiles, Bytes(archive));
    QApplication::restoreOverrideCursor();
    const char *key = PublishMessageKey(status);
    if (!key) return;
    const std::string name = Bytes(QFileInfo(archive).fileName()); // for "pubSelf"
    ShowMessage(&frame, key, EdiText(key, name.c_str()));
}

void WriteContainerPage(ZR_MainFrame &frame, const ZR_EditDoc &doc) {
    const std::string archiveName = ArchiveMenuName(Bytes(BareTitle(doc)));
    const Q9_FileRect &run = doc.RunRect;
    const std::string page = ContainerPageHtml(archiveName, run.Width(), run.Height(), Credit());
    WriteProgramPage(frame, FromBytes(ContainerPagePathFor(Bytes(doc.PathName()))), page, doc);
}

} // namespace

ZR_PublishDialog::ZR_PublishDialog(QWidget *parent)
    : QDialog(parent), onlyProgram(new QRadioButton(tr("Publish ONLY the .Q9 file"), this)),
      allFiles(
          new QRadioButton(tr("Publish ALL the Q9-related files in the directory in which the .Q9 "
                              "file resides.  This includes *.Q9, *.BMP, *.WAV and *.GIF files"),
                           this)) {
    setWindowTitle(tr("Publish"));
    allFiles->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(onlyProgram);
    layout->addWidget(allFiles);
    layout->addWidget(buttons);
}

bool ZR_PublishDialog::AllFiles() const {
    return allFiles->isChecked();
}

void SaveAsHtml(ZR_MainFrame &frame, ZR_EditView *view) {
    if (!view) return;
    ZR_EditDoc *doc = view->Doc();
    if (doc->PathName().isEmpty()) {
        ShowMessage(&frame, kMsgHtmlUnsaved, EdiText(kMsgHtmlUnsaved));
        return;
    }
    const QString proposed = FromBytes(ProposedSourcePageName(Bytes(doc->PathName())));
    const QString chosen = AskSaveName(&frame, proposed, QStringLiteral("HTML"));
    if (chosen.isEmpty()) return;
    const QString path = FromBytes(RepairDoubledExtension(Bytes(chosen), ".HTML"));
    const std::string page =
        SourcePageHtml(Bytes(BareTitle(*doc)), doc->TextBytes().toStdString(), Credit());
    WriteProgramPage(frame, path, page, *doc);
}

void PublishView(ZR_MainFrame &frame, ZR_EditView *view, PublishKind kind) {
    if (!view || !ReadyToPublish(frame, view)) return;
    const ZR_EditDoc &doc = *view->Doc();
    const QString program = doc.PathName();
    if (kind == PublishKind::Chosen) {
        const std::optional<bool> allFiles = AskWhatToPublish(&frame);
        if (!allFiles) return;
        const QString proposed = FromBytes(ArchivePathFor(Bytes(program)));
        const QString chosen = AskSaveName(&frame, proposed, QStringLiteral("Q9A"));
        if (chosen.isEmpty()) return;
        WriteArchive(frame, program, *allFiles,
                     FromBytes(RepairDoubledExtension(Bytes(chosen), ".Q9A")));
        return;
    }
    WriteArchive(frame, program, false, FromBytes(ArchivePathFor(Bytes(program))));
    // The page is written after a failed archive too.
    if (kind == PublishKind::QuickWithPage) WriteContainerPage(frame, doc);
}

void UpdatePublishItems(QAction *quick, QAction *quickWithPage, QAction *chosen,
                        const ZR_EditDoc *doc) {
    const QList<QAction *> quickItems{quick, quickWithPage};
    if (!doc || doc->PathName().isEmpty()) {
        for (QAction *item : quickItems) {
            item->setEnabled(false);
            item->setText(EdiText(kMsgPublishQuickUnsaved));
        }
        chosen->setEnabled(false);
        chosen->setText(EdiText(kMsgPublishDialogUnsaved));
        return;
    }
    const QString title = BareTitle(*doc);
    if (!IsQ9Name(title)) {
        for (QAction *item : quickItems) {
            item->setEnabled(false);
            item->setText(EdiText(kMsgPublishNotQ9));
        }
        chosen->setEnabled(false);
        chosen->setText(EdiText(kMsgPublishDialog, Bytes(title).c_str()));
        return;
    }
    const std::string archive = ArchiveMenuName(Bytes(title));
    const std::string page = QFileInfo(FromBytes(ContainerPagePathFor(Bytes(doc->PathName()))))
                                 .fileName()
                                 .toLocal8Bit()
                                 .toStdString();
    quick->setText(EdiText(kMsgPublishQuick, archive.c_str()));
    quickWithPage->setText(EdiText(kMsgPublishQuickPage, archive.c_str(), page.c_str()));
    chosen->setText(EdiText(kMsgPublishDialog, Bytes(title).c_str()));
    for (QAction *item : {quick, quickWithPage, chosen})
        item->setEnabled(true);
}

void SetSaveNameQuestion(SaveNameQuestion question) {
    SaveNameHook() = std::move(question);
}
void SetPublishChoice(PublishChoice choice) {
    ChoiceHook() = std::move(choice);
}

} // namespace q9
