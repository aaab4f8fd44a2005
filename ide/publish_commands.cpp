/*
 * Carries out the commands that publish a program as an archive, with or without a web page, or
 * save its source as HTML. PublishView leads the way: it has the document saved, lets ChoosePlan
 * and PublishWarnings settle which files go in, writes the archive, then perhaps a page with its
 * player, and offers that page to the browser through a local server. Questions go to a
 * replaceable hook first and to a dialog when none is set. Paths are QString towards the user and
 * local 8-bit bytes towards the publish library.
 */
#include "ide/publish_commands.h"

#include "core/message_keys.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/settings.h"
#include "platform/static_file_server.h"
#include "publish/html_export.h"
#include "publish/publisher.h"
#include "publish/web_player.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace q9 {
namespace {

// An empty hook means that the real dialog is shown; the three hooks below follow the same rule
// for their dialogs and for the browser.
SaveNameQuestion &SaveNameHook() {
    static SaveNameQuestion hook;
    return hook;
}

PublishChoice &ChoiceHook() {
    static PublishChoice hook;
    return hook;
}

PublishQuestionHook &QuestionHook() {
    static PublishQuestionHook hook;
    return hook;
}

BrowserOpener &OpenerHook() {
    static BrowserOpener hook;
    return hook;
}

void OpenInBrowser(const QUrl &url) {
    if (OpenerHook())
        OpenerHook()(url);
    else
        QDesktopServices::openUrl(url);
}

// The folders shown to the browser, one server each: a page open there keeps loading its
// files (and is reloaded) while the environment runs. The servers end with the application.
class PageServers {
public:
    // The server of 'folder' (a canonical path), started at a free port when none serves it
    // yet; none, with 'error' set, when it cannot start.
    static StaticFileServer *For(const QString &folder, std::string &error) {
        std::map<QString, std::unique_ptr<StaticFileServer>> &all = Servers();
        auto found = all.find(folder);
        // A folder already served keeps its server and port, so addresses handed to the browser
        // earlier stay valid.
        if (found != all.end()) return found->second.get();
        auto server = std::make_unique<StaticFileServer>();
        // A server that fails to start is not stored, so the next request for the folder tries
        // again.
        if (!server->Start(folder.toLocal8Bit().toStdString(), 0, 1, error)) return nullptr;
        // The map is empty just before the first server goes in, so the clean-up is registered
        // then and not again for later folders. Qt runs it while the application object is being
        // destroyed, ahead of the destruction of static objects.
        if (all.empty()) qAddPostRoutine(StopAll);
        // The map owns the server. The returned pointer survives later insertions, because the
        // object itself does not move, and ends with StopAll.
        return all.emplace(folder, std::move(server)).first->second.get();
    }

private:
    static std::map<QString, std::unique_ptr<StaticFileServer>> &Servers() {
        static std::map<QString, std::unique_ptr<StaticFileServer>> servers;
        return servers;
    }
    static void StopAll() { Servers().clear(); }
};

// Local 8-bit paths and names for the publish library, which works on bytes.
std::string Bytes(const QString &text) {
    return text.toLocal8Bit().toStdString();
}
QString FromBytes(const std::string &text) {
    return QString::fromLocal8Bit(text);
}

// The file's name without folder: the title without the " *" of a changed document.
QString BareTitle(const ZR_EditDoc &doc) {
    // Empty for a document that has no path yet.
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
    // "Q9A" gives "Q9A Files (*.q9a *.Q9A)".
    return QCoreApplication::translate("ZR_PublishDialog", "%1 Files (*.%2 *.%3)")
        .arg(extension.toUpper(), extension.toLower(), extension.toUpper());
}

std::optional<Q9_PublishScope> AskWhatToPublish(QWidget *parent, Q9_PublishScope preselected) {
    // No value means the user cancelled, and a hook can answer that way too.
    if (ChoiceHook()) return ChoiceHook()(preselected);
    ZR_PublishDialog dialog(preselected, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Scope();
}

PublishAnswer Ask(QWidget *parent, const PublishQuestion &question) {
    if (QuestionHook()) return QuestionHook()(question);
    QMessageBox box(question.Offer ? QMessageBox::Question : QMessageBox::Warning,
                    QApplication::applicationDisplayName(), question.Text, QMessageBox::NoButton,
                    parent);
    // QMessageBox reports the button that was clicked, so this map leads from the button back to
    // its answer.
    std::map<QAbstractButton *, PublishAnswer> answers;
    for (const PublishQuestion::Option &option : question.Options) {
        const QMessageBox::ButtonRole role = option.Answer == PublishAnswer::Cancel
                                                 ? QMessageBox::RejectRole
                                                 : QMessageBox::AcceptRole;
        QPushButton *button = box.addButton(option.Label, role);
        answers[button] = option.Answer;
        if (option.Answer == question.Default) box.setDefaultButton(button);
        // Ties Escape and the window's close button to Cancel.
        if (option.Answer == PublishAnswer::Cancel) box.setEscapeButton(button);
    }
    box.exec();
    const auto chosen = answers.find(box.clickedButton());
    // A box that ends without one of the listed buttons counts as Cancel, so nothing is published
    // by accident.
    return chosen == answers.end() ? PublishAnswer::Cancel : chosen->second;
}

// The context name here must equal the one in the QT_TRANSLATE_NOOP marks: those only mark a text
// for the translators, and the lookup happens in this call.
QString Translated(const char *text) {
    return QCoreApplication::translate("ZR_PublishDialog", text);
}

PublishQuestion::Option Choice(PublishAnswer answer, const char *label) {
    return {answer, Translated(label)};
}

QString NameList(const std::vector<std::string> &names) {
    QStringList list;
    for (const std::string &name : names)
        list << FromBytes(name);
    // Two names "a.Q9" and "b.BMP" become "a.Q9, b.BMP"; an empty list gives an empty text.
    return list.join(QStringLiteral(", "));
}

std::vector<std::string> NamesOf(const std::vector<Q9_ZipSource> &files) {
    std::vector<std::string> names;
    for (const Q9_ZipSource &file : files)
        names.push_back(file.Name);
    return names;
}

// Why a player would not run the archive of 'plan', in the catalogue's words.
QString WouldNotPlay(const Q9_ArchivePlan &plan, const std::string &programName) {
    using Verdict = Q9_ArchiveProgram::Verdict;
    switch (plan.Play.Result) {
    case Verdict::ManyPrograms: {
        std::vector<std::string> names;
        // Executable holds positions in Sources, not names, so the two must come from the same
        // plan.
        for (size_t i : plan.Play.Executable)
            names.push_back(plan.Sources[i].Name);
        // EdiText takes C variable arguments, so a text has to go in as a char pointer; the named
        // string keeps its bytes alive during the call.
        const std::string list = Bytes(NameList(names));
        return EdiText(kMsgPublishManyPrograms, list.c_str());
    }
    case Verdict::CompileError: {
        const std::string &name = plan.Sources[plan.Play.Failing].Name;
        return EdiText(kMsgPublishHasErrors, name.c_str(), plan.Play.ErrorText.c_str());
    }
    // These share the general message. Settle asks for the reason just when the plan does not
    // play, so Plays is listed to make the switch complete.
    case Verdict::NotExecutable:
    case Verdict::NoProgram:
    case Verdict::Plays:
        break;
    }
    return EdiText(kMsgPublishNoProgram, programName.c_str());
}

// The warnings before an archive is written, each with its choices; the plan to write, or none
// when the user cancelled. 'fromDialog' tells that the user chose the files in the publish
// dialog, with the program's named files offered beside: a choice of the program alone is then
// taken as meant.
class PublishWarnings {
public:
    // The full path serves the planning, the bare file name the messages.
    PublishWarnings(QWidget *owner, const std::string &programPath)
        : parent(owner), program(programPath),
          programName(Bytes(QFileInfo(FromBytes(programPath)).fileName())) {}

    // Plans a scope on first request and returns the stored plan afterwards, so asking again costs
    // no second look at the files. The reference stays good when another scope is added, since
    // std::map does not move its entries.
    const Q9_ArchivePlan &Plan(Q9_PublishScope scope) {
        auto found = plans.find(scope);
        if (found == plans.end()) found = plans.emplace(scope, PlanArchive(program, scope)).first;
        return found->second;
    }

    std::optional<Q9_ArchivePlan> Settle(Q9_PublishScope scope, bool fromDialog) {
        // A copy, because the answers below may replace the plan or add files to it, and the
        // stored plan of the scope must stay as it was made.
        Q9_ArchivePlan plan = Plan(scope);
        if (!plan.Play.Plays() && !OfferWhenNotPlaying(plan)) return std::nullopt;
        // Reads the scope from the plan and not from the argument: the question before may have
        // exchanged the plan for the one with the named files, and then the checks below still
        // apply.
        const bool programOnlyMeant = fromDialog && plan.Scope == Q9_PublishScope::ProgramOnly;
        if (programOnlyMeant) return plan;
        const std::vector<Q9_ZipSource> leftOut = plan.LeftOut();
        // OfferLeftOut also mentions the unavailable files, so the separate warning below is for
        // plans that leave nothing out. The user gets one question instead of two.
        if (!leftOut.empty()) return OfferLeftOut(plan, leftOut);
        if (!plan.Named.Unavailable.empty() && !WarnUnavailable(plan)) return std::nullopt;
        return plan;
    }

private:
    // The archive would not play: publish the program with the files it names instead (when
    // that plays), publish it anyway, or cancel.
    bool OfferWhenNotPlaying(Q9_ArchivePlan &plan) {
        PublishQuestion question;
        question.Text = WouldNotPlay(plan, programName);
        // The plan with the named files is made here only when another scope was chosen. A program
        // that fails alone because it needs its library, but plays together with it, gets that
        // choice offered.
        const bool alternative = plan.Scope != Q9_PublishScope::ProgramWithFiles &&
                                 Plan(Q9_PublishScope::ProgramWithFiles).Play.Plays();
        // The key tells a hook which question it is answering, so these branches have to stay in
        // step with the texts chosen in WouldNotPlay.
        if (plan.Play.Result == Q9_ArchiveProgram::Verdict::ManyPrograms)
            question.Key = kMsgPublishManyPrograms;
        else if (plan.Play.Result == Q9_ArchiveProgram::Verdict::CompileError)
            question.Key = kMsgPublishHasErrors;
        else
            question.Key = kMsgPublishNoProgram;
        if (alternative) {
            const Q9_ArchivePlan &withFiles = Plan(Q9_PublishScope::ProgramWithFiles);
            const std::string names = Bytes(NameList(withFiles.Names()));
            // The offer joins the reason in the same box, and its button comes first in the list.
            question.Text += QStringLiteral("\n\n") +
                             EdiText(kMsgPublishOfferFiles, programName.c_str(), names.c_str());
            question.Options << Choice(
                PublishAnswer::WithFiles,
                QT_TRANSLATE_NOOP("ZR_PublishDialog", "Publish with Its Files"));
            question.Default = PublishAnswer::WithFiles;
        }
        question.Options << Choice(PublishAnswer::AsChosen,
                                   QT_TRANSLATE_NOOP("ZR_PublishDialog", "Publish Anyway"))
                         << Choice(PublishAnswer::Cancel,
                                   QT_TRANSLATE_NOOP("ZR_PublishDialog", "Cancel"));
        switch (Ask(parent, question)) {
        case PublishAnswer::WithFiles:
            // 'plan' refers to the copy in Settle, so the exchange reaches the caller, which goes
            // on to check the new plan for left out and unavailable files.
            plan = Plan(Q9_PublishScope::ProgramWithFiles);
            return true;
        case PublishAnswer::AsChosen:
            // The plan stays as it is: the user accepts an archive that does not play.
            return true;
        case PublishAnswer::Cancel:
        case PublishAnswer::OpenInBrowser: // not offered here
            break;
        }
        return false;
    }

    // The archive would leave out files the program uses: include them, leave them out, or
    // cancel. Files the program names that no archive can hold are told in the same words.
    std::optional<Q9_ArchivePlan> OfferLeftOut(Q9_ArchivePlan &plan,
                                               const std::vector<Q9_ZipSource> &leftOut) {
        PublishQuestion question;
        question.Key = kMsgPublishImports;
        const std::string names = Bytes(NameList(NamesOf(leftOut)));
        question.Text = EdiText(kMsgPublishImports, programName.c_str(), names.c_str());
        // Files that cannot be included are named in the same text, although "Include Them" covers
        // just the list in 'leftOut'.
        if (!plan.Named.Unavailable.empty())
            question.Text += QStringLiteral("\n\n") + UnavailableText(plan);
        question.Options << Choice(PublishAnswer::WithFiles,
                                   QT_TRANSLATE_NOOP("ZR_PublishDialog", "Include Them"))
                         << Choice(PublishAnswer::AsChosen,
                                   QT_TRANSLATE_NOOP("ZR_PublishDialog", "Leave Them Out"))
                         << Choice(PublishAnswer::Cancel,
                                   QT_TRANSLATE_NOOP("ZR_PublishDialog", "Cancel"));
        question.Default = PublishAnswer::WithFiles;
        switch (Ask(parent, question)) {
        case PublishAnswer::WithFiles:
            // 'leftOut' is a separate vector made by Settle, so changing the plan does not disturb
            // the list being added.
            IncludeInPlan(plan, leftOut);
            return plan;
        case PublishAnswer::AsChosen:
            return plan;
        case PublishAnswer::Cancel:
        case PublishAnswer::OpenInBrowser: // not offered here
            break;
        }
        return std::nullopt;
    }

    QString UnavailableText(const Q9_ArchivePlan &plan) const {
        const std::string names = Bytes(NameList(plan.Named.Unavailable));
        return EdiText(kMsgPublishUnavailable, programName.c_str(), names.c_str());
    }

    // There is no choice to include the files, since no archive can hold them. Going on without
    // them is the default, and any answer other than AsChosen stops the command.
    bool WarnUnavailable(const Q9_ArchivePlan &plan) {
        PublishQuestion question;
        question.Key = kMsgPublishUnavailable;
        question.Text = UnavailableText(plan);
        question.Options << Choice(PublishAnswer::AsChosen,
                                   QT_TRANSLATE_NOOP("ZR_PublishDialog", "Publish Without Them"))
                         << Choice(PublishAnswer::Cancel,
                                   QT_TRANSLATE_NOOP("ZR_PublishDialog", "Cancel"));
        question.Default = PublishAnswer::AsChosen;
        return Ask(parent, question) == PublishAnswer::AsChosen;
    }

    QWidget *parent;
    std::string program;
    std::string programName;
    // Lives as long as one publish command, so the next command plans from the files as they are
    // then.
    std::map<Q9_PublishScope, Q9_ArchivePlan> plans;
};

// Writes a page of the document's program; a failure shows its message. The page of Quick
// Publish is the archive's companion: it cannot be written for the same reasons the source
// page cannot, and says so the same way.
bool WriteProgramPage(ZR_MainFrame &frame, const QString &path, const std::string &page,
                      const ZR_EditDoc &doc) {
    // The program's own path goes along so that a page aimed at the program file can be told apart
    // and reported as OverProgram.
    switch (WritePage(Bytes(path), page, Bytes(doc.PathName()))) {
    case Q9_PageStatus::Written:
        return true;
    case Q9_PageStatus::OverProgram: {
        const std::string name = Bytes(BareTitle(doc));
        ShowMessage(&frame, kMsgHtmlOverProgram, EdiText(kMsgHtmlOverProgram, name.c_str()));
        return false;
    }
    case Q9_PageStatus::DiskFull:
        ShowMessage(&frame, kMsgHtmlDiskFull, EdiText(kMsgHtmlDiskFull));
        return false;
    case Q9_PageStatus::IoError:
        ShowMessage(&frame, kMsgHtmlWriteError, EdiText(kMsgHtmlWriteError));
        return false;
    }
    // Reached only by a value outside the enumeration, which counts as a failure.
    return false;
}

// Matches in any case: "A.q9" passes, while "A.Q9A" does not, because its ending is longer.
bool IsQ9Name(const QString &name) {
    return name.endsWith(QStringLiteral(".Q9"), Qt::CaseInsensitive);
}

// The common start of every publish command: a saved document, saved again when changed.
bool ReadyToPublish(ZR_MainFrame &frame, ZR_EditView *view) {
    // 'view' must not be null here; PublishView checks it first. The path is tested before the
    // save because the archive and page names are derived from it.
    ZR_EditDoc *doc = view->Doc();
    if (doc->PathName().isEmpty()) {
        ShowMessage(&frame, kMsgPublishUnsaved, EdiText(kMsgPublishUnsaved));
        return false;
    }
    // The plan is made from the path, not from the editor's text, so edits that are not on disk
    // would be absent from the archive.
    if (doc->IsModified() && !frame.SaveView(view, false)) {
        ShowMessage(&frame, kMsgPublishSaveFailed, EdiText(kMsgPublishSaveFailed));
        return false;
    }
    return true;
}

// Writes the archive with a wait cursor; a failure shows its message. The note that confirms
// it, or none after a failure.
std::optional<QString> WriteArchive(ZR_MainFrame &frame, const Q9_ArchivePlan &plan,
                                    const QString &archive) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Q9_PublishStatus status = PublishSources(plan.Sources, Bytes(archive));
    // Override cursors stack up in Qt, so each one set needs one restore. It comes before the
    // message, which would otherwise show under the wait cursor.
    QApplication::restoreOverrideCursor();
    // A null key means the archive was written; any other status brings its own message.
    if (const char *key = PublishMessageKey(status)) {
        const std::string name = Bytes(QFileInfo(archive).fileName()); // for "pubSelf"
        ShowMessage(&frame, key, EdiText(key, name.c_str()));
        return std::nullopt;
    }
    const QFileInfo written(archive);
    const std::string name = Bytes(written.fileName());
    const std::string folder = Bytes(QDir::toNativeSeparators(written.absolutePath()));
    const std::string names = Bytes(NameList(plan.Names()));
    // The cast fixes the type that passes through the variable arguments, which has to agree with
    // the conversion in the catalogue's text.
    return EdiText(kMsgPublishWritten, name.c_str(), folder.c_str(),
                   static_cast<int>(plan.Sources.size()), names.c_str());
}

// Writes the container page; the note that confirms it, or none after a failure.
std::optional<QString> WriteContainerPage(ZR_MainFrame &frame, const ZR_EditDoc &doc,
                                          bool folderNamed) {
    const std::string archiveName = ArchiveMenuName(Bytes(BareTitle(doc)));
    // The page is given the width and height of the document's RUN window, and the archive by its
    // name without a folder.
    const Q9_FileRect &run = doc.RunRect;
    const std::string page = ContainerPageHtml(archiveName, run.Width(), run.Height(), Credit(),
                                               Bytes(ReadSetting(kKeyPlayerSite).toString()));
    // Derived from the program's path alone, so PublishView can work out the same path again
    // without being told it.
    const QString path = FromBytes(ContainerPagePathFor(Bytes(doc.PathName())));
    if (!WriteProgramPage(frame, path, page, doc)) return std::nullopt;
    // Beside the archive: by its name when the note named the folder already.
    const QFileInfo written(path);
    const std::string shown = Bytes(
        folderNamed ? written.fileName() : QDir::toNativeSeparators(written.absoluteFilePath()));
    return EdiText(kMsgPublishPageWritten, shown.c_str());
}

// Puts the web player beside the page at 'path'; whether the page plays (a message tells why
// not).
bool PutPlayerBeside(ZR_MainFrame &frame, const QString &path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Q9_PagePlayer player = PlaceWebPlayer(Bytes(path));
    QApplication::restoreOverrideCursor();
    // A null key means the player is in place and the page can play.
    const char *key = WebPlayerMessageKey(player);
    if (!key) return true;
    const std::string name = Bytes(QFileInfo(path).fileName());
    // Both names are passed whichever message it is: printf-style formatting ignores arguments
    // that a text does not use.
    const std::string failed = Bytes(QDir::toNativeSeparators(FromBytes(player.Copy.Path)));
    ShowMessage(&frame, key, EdiText(key, name.c_str(), failed.c_str()));
    return false;
}

// Offers to open the page at 'path' in the browser, through the server of its folder.
void OfferToOpen(ZR_MainFrame &frame, const QString &path) {
    const QFileInfo page(path);
    PublishQuestion question;
    question.Key = kMsgPublishOpenPage;
    // The temporary string lives to the end of this statement, long enough for EdiText to read its
    // bytes.
    question.Text = EdiText(kMsgPublishOpenPage, Bytes(page.fileName()).c_str());
    question.Options << Choice(PublishAnswer::OpenInBrowser,
                               QT_TRANSLATE_NOOP("ZR_PublishDialog", "Open in the Browser"))
                     << Choice(PublishAnswer::Cancel,
                               QT_TRANSLATE_NOOP("ZR_PublishDialog", "Close"));
    question.Default = PublishAnswer::OpenInBrowser;
    // Shows the question icon in place of the warning sign.
    question.Offer = true;
    if (Ask(&frame, question) != PublishAnswer::OpenInBrowser) return;
    std::string error;
    // The canonical path resolves links, so one folder reached by two routes shares a server. It
    // is empty for a file that does not exist, so the page has to be written before this.
    const StaticFileServer *server = PageServers::For(page.canonicalPath(), error);
    if (!server) {
        ShowMessage(&frame, kMsgPublishServeError, EdiText(kMsgPublishServeError, error.c_str()));
        return;
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(server->Port());
    // Decoded mode takes the file name literally: a name containing "%20" is requested with its
    // percent sign encoded, not as a space.
    url.setPath(QLatin1Char('/') + page.fileName(), QUrl::DecodedMode);
    OpenInBrowser(url);
}

// What to publish: for Publish... the dialog's choice (all files selected at first only when
// their archive would play), then the warnings; none when the user cancelled.
std::optional<Q9_ArchivePlan> ChoosePlan(ZR_MainFrame &frame, const QString &program,
                                         PublishKind kind) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PublishWarnings warnings(&frame, Bytes(program));
    // The quick commands skip the dialog and start from the program alone; the warnings can still
    // widen the plan.
    std::optional<Q9_PublishScope> scope = Q9_PublishScope::ProgramOnly;
    if (kind == PublishKind::Chosen) {
        // This plan is kept in 'warnings', so choosing all files in the dialog does not plan them
        // a second time.
        const bool allPlays = warnings.Plan(Q9_PublishScope::AllFiles).Play.Plays();
        // Restored before the dialog opens and set again after it, which also leaves the early
        // return on cancel with nothing to undo.
        QApplication::restoreOverrideCursor();
        scope = AskWhatToPublish(&frame, allPlays ? Q9_PublishScope::AllFiles
                                                  : Q9_PublishScope::ProgramWithFiles);
        if (!scope) return std::nullopt;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // The result is dropped on purpose: the call makes the plan under the wait cursor, and Settle
    // then finds it ready and can ask its questions under the normal one.
    warnings.Plan(*scope);
    QApplication::restoreOverrideCursor();
    return warnings.Settle(*scope, kind == PublishKind::Chosen);
}

} // namespace

// The radio buttons share the dialog as parent, which makes them exclusive in Qt: checking one
// clears the others. The dialog also owns them and deletes them with itself.
ZR_PublishDialog::ZR_PublishDialog(Q9_PublishScope preselected, QWidget *parent)
    : QDialog(parent), onlyProgram(new QRadioButton(tr("Publish ONLY the .Q9 file"), this)),
      withFiles(new QRadioButton(tr("Publish the .Q9 file with the files it names: its libraries "
                                    "and the pictures, sounds and texts it imports"),
                                 this)),
      allFiles(
          new QRadioButton(tr("Publish ALL the Q9-related files in the directory in which the .Q9 "
                              "file resides.  This includes *.Q9, *.BMP, *.WAV and *.GIF files"),
                           this)) {
    setWindowTitle(tr("Publish"));
    switch (preselected) {
    case Q9_PublishScope::ProgramOnly:
        onlyProgram->setChecked(true);
        break;
    case Q9_PublishScope::ProgramWithFiles:
        withFiles->setChecked(true);
        break;
    case Q9_PublishScope::AllFiles:
        allFiles->setChecked(true);
        break;
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(onlyProgram);
    layout->addWidget(withFiles);
    layout->addWidget(allFiles);
    layout->addWidget(buttons);
}

Q9_PublishScope ZR_PublishDialog::Scope() const {
    if (allFiles->isChecked()) return Q9_PublishScope::AllFiles;
    if (withFiles->isChecked()) return Q9_PublishScope::ProgramWithFiles;
    // With neither of the other buttons checked, the narrowest scope is the answer.
    return Q9_PublishScope::ProgramOnly;
}

// Needs a document with a path, for the proposed name and for the check that the page does not
// replace the program. A cancelled dialog gives an empty name and ends the command silently.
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
    // Takes the text from the open document and not from disk, so changes not yet saved appear in
    // the page; unlike publishing, this command does not save first.
    const std::string page =
        ProgramSourcePage(Bytes(doc->PathName()), doc->TextBytes().toStdString(), Credit());
    WriteProgramPage(frame, path, page, *doc);
}

// The order matters: saving comes first so that the plan sees the current file, and nothing is
// written before the user has answered the warnings and, for Publish..., named the archive.
void PublishView(ZR_MainFrame &frame, ZR_EditView *view, PublishKind kind) {
    if (!view || !ReadyToPublish(frame, view)) return;
    const ZR_EditDoc &doc = *view->Doc();
    const QString program = doc.PathName();
    const std::optional<Q9_ArchivePlan> plan = ChoosePlan(frame, program, kind);
    if (!plan) return;
    QString archive = FromBytes(ArchivePathFor(Bytes(program)));
    if (kind == PublishKind::Chosen) {
        // The quick commands write straight to the derived path; here it is merely the proposal in
        // the dialog.
        const QString chosen = AskSaveName(&frame, archive, QStringLiteral("Q9A"));
        if (chosen.isEmpty()) return;
        archive = FromBytes(RepairDoubledExtension(Bytes(chosen), ".Q9A"));
    }
    QStringList notes;
    const std::optional<QString> archiveNote = WriteArchive(frame, *plan, archive);
    if (archiveNote) notes << *archiveNote;
    // The page is written after a failed archive too.
    std::optional<QString> pageNote;
    if (kind == PublishKind::QuickWithPage) {
        // At this point 'notes' holds at most the archive's note. After a failed archive it is
        // empty, so the page's note gives the full path instead of the name alone.
        pageNote = WriteContainerPage(frame, doc, !notes.isEmpty());
        if (pageNote) notes << *pageNote;
    }
    if (!notes.isEmpty()) frame.ShowStatus(notes.join(QStringLiteral("  ")));
    // Without a page the command ends here, which covers the other two kinds and a page that could
    // not be written.
    if (!pageNote) return;
    // The player is placed even when the archive failed, as it stands first in the condition
    // below; the offer to open the page needs both.
    const QString page = FromBytes(ContainerPagePathFor(Bytes(program)));
    // A page without its archive has nothing to play.
    if (PutPlayerBeside(frame, page) && archiveNote) OfferToOpen(frame, page);
}

// The menu items keep their state from one call to the next, so every path through here sets both
// the text and the enabled state of all three.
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
    // A saved file with another extension gets its own explanation on the quick items, while the
    // dialog item still names the file.
    if (!IsQ9Name(title)) {
        for (QAction *item : quickItems) {
            item->setEnabled(false);
            item->setText(EdiText(kMsgPublishNotQ9));
        }
        chosen->setEnabled(false);
        chosen->setText(EdiText(kMsgPublishDialog, Bytes(title).c_str()));
        return;
    }
    // The names shown come from the same functions that name the files on publishing, so the menu
    // announces what a quick command will write.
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

// An empty result means the user cancelled. A hook is given the proposal and the extension but not
// the title.
QString AskSaveName(QWidget *parent, const QString &proposed, const QString &extension,
                    const QString &title) {
    if (SaveNameHook()) return SaveNameHook()(proposed, extension);
    QFileDialog dialog(parent,
                       title.isEmpty() ? QCoreApplication::translate("ZR_PublishDialog", "Save As")
                                       : title,
                       proposed);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt adds this suffix to a name typed without one: "demo" becomes "demo.HTML" when the
    // extension is "HTML".
    dialog.setDefaultSuffix(extension);
    dialog.setNameFilter(NameFilter(extension));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

// Replaces the previous hook; an empty function brings the file dialog back. The setters below
// work the same way for their questions and the browser.
void SetSaveNameQuestion(SaveNameQuestion question) {
    SaveNameHook() = std::move(question);
}
void SetPublishChoice(PublishChoice choice) {
    ChoiceHook() = std::move(choice);
}
void SetPublishQuestion(PublishQuestionHook hook) {
    QuestionHook() = std::move(hook);
}
void SetBrowserOpener(BrowserOpener opener) {
    OpenerHook() = std::move(opener);
}

} // namespace q9
