// Save As HTML and the Publish submenu of the edit view's File menu: the coloured source page,
// Quick Publish (with and without the archive's page), and Publish... with its dialog. The
// pages and archives themselves are made by publish/; this is the user's side of them.
//
// Before an archive is written the user hears when no player would run it (several programs
// with statements to run, none, or one with errors) and when it would leave out files the
// program uses, and may publish the program with the files it names instead. After it is
// written, the status bar tells what was written and where.
//
// Quick Publish (with page) puts the web player beside the page (publish/web_player.h): a
// player that is not found, or cannot be copied, is told in a message. When the page plays,
// the user is offered to open it in the browser: the environment then serves the page's
// folder on 127.0.0.1 (a server for each folder, on a free port, until the environment ends)
// and opens the page's address there, since a page opened as a file cannot run the player.
//
// File dialogs, the publish dialog, these warnings and the offer can be answered by tests
// (SetSaveNameQuestion, SetPublishChoice, SetPublishQuestion), as messages are by the message
// recorder, and the browser replaced (SetBrowserOpener), so nothing waits for a person.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "publish/publisher.h"

class QAction;
class QRadioButton;

namespace q9 {

class ZR_EditDoc;
class ZR_EditView;
class ZR_MainFrame;

// Dialog 208: what to publish: only the program, the program with the files it names, or all
// the files of its folder (the choice selected at first is the caller's).
class ZR_PublishDialog : public QDialog {
    Q_OBJECT
public:
    explicit ZR_PublishDialog(Q9_PublishScope preselected, QWidget *parent = nullptr);
    Q9_PublishScope Scope() const;

private:
    QRadioButton *onlyProgram;
    QRadioButton *withFiles;
    QRadioButton *allFiles;
};

// Save As HTML (32860) for the view's document.
void SaveAsHtml(ZR_MainFrame &frame, ZR_EditView *view);

enum class PublishKind { Quick, QuickWithPage, Chosen };
// Quick Publish (32855), Quick Publish with page (32863), Publish... (32852).
void PublishView(ZR_MainFrame &frame, ZR_EditView *view, PublishKind kind);

// The texts and states of the three Publish items for a document (none: no edit window).
void UpdatePublishItems(QAction *quick, QAction *quickWithPage, QAction *chosen,
                        const ZR_EditDoc *doc);

// The Save As file dialog: the proposed name and the default extension ("HTML" or "Q9A")
// give the chosen name, or an empty one for Cancel. None restores the dialog.
using SaveNameQuestion =
    std::function<QString(const QString &proposed, const QString &defaultExtension)>;
void SetSaveNameQuestion(SaveNameQuestion question);
// Asks for a file name with that dialog (titled 'title', "Save As" when empty), or the
// question set by a test.
QString AskSaveName(QWidget *parent, const QString &proposed, const QString &defaultExtension,
                    const QString &title = QString());

// The publish dialog, given the choice it selects at first: the choice, or none for Cancel.
using PublishChoice = std::function<std::optional<Q9_PublishScope>(Q9_PublishScope preselected)>;
void SetPublishChoice(PublishChoice choice);

// A warning before an archive is written and the ways on it offers (Cancel among them), and the
// offer to open a page that was written.
enum class PublishAnswer {
    WithFiles,     // publish the program with the files it names (or add the files left out)
    AsChosen,      // publish what was chosen all the same
    Cancel,        // write nothing (after the page: do not open it)
    OpenInBrowser, // open the page just written in the browser
};
struct PublishQuestion {
    const char *Key = nullptr; // the catalogue's key of the warning
    QString Text;
    struct Option {
        PublishAnswer Answer;
        QString Label;
    };
    QList<Option> Options;
    PublishAnswer Default = PublishAnswer::Cancel;
    bool Offer = false; // a choice offered, not a warning (asked with a question's icon)
};
using PublishQuestionHook = std::function<PublishAnswer(const PublishQuestion &question)>;
void SetPublishQuestion(PublishQuestionHook hook);

// Opens an address in the user's browser (none restores the desktop's way).
using BrowserOpener = std::function<void(const QUrl &url)>;
void SetBrowserOpener(BrowserOpener opener);

} // namespace q9
