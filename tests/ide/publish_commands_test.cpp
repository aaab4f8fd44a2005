// Save As HTML and the Publish submenu as a user meets them: the items' texts and states, the
// messages for unsaved documents, the names proposed and repaired, and the files written.
#include "core/message_keys.h"
#include "engine/run_control.h"
#include "ide/commands.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/error_dialog.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/publish_commands.h"
#include "ide/run_view.h"
#include "private_settings.h"
#include "publish/publisher.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using namespace q9;

// Runs the HTML and publish commands against a real main frame in a temporary folder, with hooks
// standing where the dialogs and the browser would be. The hooks, set before each test, note what
// they were asked in lists and return what the test prepared in answerName, scopeAnswer and
// answers. A test therefore sets its answers first, opens a program, calls SaveAsHtml or
// PublishView, and then compares the lists, the menu items, the status bar and the files on disk.
// Several tests go on to use the result, by fetching the page over HTTP or by playing the archive.
Q_DECLARE_METATYPE(Q9_PublishScope)
Q_DECLARE_METATYPE(PublishAnswer)

class PublishCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test. The settings are redirected before any frame
    // exists, and the player folder made here serves all tests, so a test must not change its
    // files.
    void initTestCase() {
        UsePrivateSettings();
        // A stand-in for the web player's folder (the real one is built by the emscripten
        // preset), found through the variable as a user's would be.
        QVERIFY(QDir(player.path()).mkpath(QStringLiteral("fonts")));
        WriteFileAt(player.filePath(QStringLiteral("q9player.js")), "// the page's script\n");
        WriteFileAt(player.filePath(QStringLiteral("q9sw.js")), "// the service worker\n");
        WriteFileAt(player.filePath(QStringLiteral("fonts/fonts.txt")), "Sans\t0\t0\tSans.ttf\n");
        qputenv("Q9_WEB_PLAYER", QFile::encodeName(player.path()));
    }
    // Runs before each test and again before each data row, so no row sees files or windows of the
    // row before. The hooks are in place before the frame is built, so a message given during its
    // construction would already be recorded.
    void init() {
        messages.clear();
        // The recorder keeps the message's key and drops the text, so the tests stay valid when
        // the wording changes.
        SetMessageRecorder(
            [this](const char *key, const QString &) { messages << QString::fromLatin1(key); });
        // An empty answerName stands for a cancelled file dialog. The name keeps its value from
        // test to test, so each test that gets as far as this question has to set it first.
        SetSaveNameQuestion([this](const QString &proposed, const QString &extension) {
            proposedNames << proposed;
            extensions << extension;
            return answerName;
        });
        // Records which scope the dialog would have shown as selected, apart from the scope then
        // chosen. An answer of std::nullopt stands for a cancelled dialog.
        SetPublishChoice([this](Q9_PublishScope preselected) {
            preselections << preselected;
            return scopeAnswer;
        });
        questions.clear();
        SetBrowserOpener([this](const QUrl &url) { browsed << url; });
        // Takes the prepared answers from the front, one for each question. A question the test
        // did not plan for gets Cancel, which is why tests that write a page need not prepare an
        // answer to the offer of opening it.
        SetPublishQuestion([this](const PublishQuestion &question) {
            questions << question;
            return answers.isEmpty() ? PublishAnswer::Cancel : answers.takeFirst();
        });
        // Assigning the new folder destroys the previous one and deletes its files. The previous
        // frame is gone by then, since cleanup() reset it.
        dir = std::make_unique<QTemporaryDir>();
        // The indented lines matter to saveAsHtml, which looks for a line starting with four
        // nonbreaking spaces. The program names no other file, so publishing it raises no question
        // about imports.
        WriteFile("prog.Q9", "Up\r\nRepeat 4\r\n\tForward 50\r\n\tRight 90\r\n");
        // Four neighbours that tell the scopes apart: pic.BMP and song.WAV go into an archive of
        // all files, while pic.bmp.txt and notes.txt stay out. For pic.bmp.txt it is the last
        // extension that counts, not the .bmp within the name. The contents are no real picture or
        // sound, so no test program may use them.
        WriteFile("pic.BMP", "BMpicture");
        WriteFile("pic.bmp.txt", "text");
        WriteFile("song.WAV", "RIFFsound");
        WriteFile("notes.txt", "not a program");
        frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
        frame->resize(900, 700);
        frame->show();
    }
    // Qt Test calls this after a failed test too, so whatever a test changes and the next one
    // relies on is put back here and not at the end of the test. The frame goes first, while the
    // hooks are still set, so closing it cannot bring up a real dialog through them.
    void cleanup() {
        frame.reset();
        SetMessageRecorder(nullptr);
        SetSaveNameQuestion(nullptr);
        SetPublishChoice(nullptr);
        SetPublishQuestion(nullptr);
        SetBrowserOpener(nullptr);
        browsed.clear();
        // Undoes the change made by withoutThePlayerThePageIsWritten; the other page tests need
        // the player found.
        qputenv("Q9_WEB_PLAYER", QFile::encodeName(player.path()));
        proposedNames.clear();
        extensions.clear();
        preselections.clear();
        answers.clear();
        // Tests narrow the scope or set it to no value, and the next test expects the default
        // again.
        scopeAnswer = Q9_PublishScope::AllFiles;
    }

    // The texts are read straight after NewDocument and OpenPath with no update call in between,
    // so the test also shows that the frame refreshes the items when the active document changes.
    void itemsFollowTheDocument() {
        // An unsaved program: must Save first.
        ZR_EditView *fresh = frame->NewDocument();
        QVERIFY(fresh);
        QCOMPARE(frame->Action(ID_QUICK_PUBLISH)->text(),
                 QStringLiteral("Quick Publish: must Save first"));
        QCOMPARE(frame->Action(ID_QUICK_PUBLISH_HTML)->text(),
                 QStringLiteral("Quick Publish: must Save first"));
        QCOMPARE(frame->Action(ID_PUBLISH)->text(), QStringLiteral("Publish: must Save first"));
        QVERIFY(!frame->Action(ID_QUICK_PUBLISH)->isEnabled());
        QVERIFY(!frame->Action(ID_PUBLISH)->isEnabled());
        // Save As HTML stays enabled for an unsaved document, unlike the publish items; choosing
        // it leads to the htmlSave message instead, as unsavedDocumentsGetTheirMessages checks.
        QVERIFY(frame->Action(ID_SAVE_HTML)->isEnabled());

        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        QCOMPARE(frame->Action(ID_QUICK_PUBLISH)->text(),
                 QStringLiteral("Quick Publish -> prog.Q9A"));
        // The item names both files it will write, each made from the program's name: prog.Q9
        // gives prog.Q9A and prog.html.
        QCOMPARE(frame->Action(ID_QUICK_PUBLISH_HTML)->text(),
                 QStringLiteral("Quick Publish -> prog.Q9A and prog.html"));
        QCOMPARE(frame->Action(ID_PUBLISH)->text(), QStringLiteral("Publish prog.Q9..."));
        for (int id : {ID_QUICK_PUBLISH, ID_QUICK_PUBLISH_HTML, ID_PUBLISH})
            QVERIFY(frame->Action(id)->isEnabled());
    }

    void notAQ9Title() {
        // A program saved under another name cannot be published.
        ZR_EditView *view = frame->NewDocument();
        QString error;
        QVERIFY(view->Doc()->Save(Path("prog.txt"), {}, {}, &error));
        // The document was saved directly and not through a command of the frame, so the test asks
        // for the update of the items itself.
        UpdatePublishItems(frame->Action(ID_QUICK_PUBLISH), frame->Action(ID_QUICK_PUBLISH_HTML),
                           frame->Action(ID_PUBLISH), view->Doc());
        QCOMPARE(frame->Action(ID_QUICK_PUBLISH)->text(),
                 QStringLiteral("Quick Publish: source must be *.Q9 file"));
        QVERIFY(!frame->Action(ID_QUICK_PUBLISH)->isEnabled());
        QVERIFY(!frame->Action(ID_QUICK_PUBLISH_HTML)->isEnabled());
        QVERIFY(!frame->Action(ID_PUBLISH)->isEnabled());
    }

    // PublishView is called here although its menu item would be disabled, so the check for an
    // unsaved document has to be in the function as well as in the menu. Both commands stop before
    // asking for a name.
    void unsavedDocumentsGetTheirMessages() {
        ZR_EditView *view = frame->NewDocument();
        SaveAsHtml(*frame, view);
        PublishView(*frame, view, PublishKind::Quick);
        QCOMPARE(messages, (QStringList{QStringLiteral("htmlSave"), QStringLiteral("pubSave")}));
        QVERIFY(proposedNames.isEmpty());
    }

    // A file dialog may add an extension to a name that already has one. The repeated one is
    // dropped whatever its case, along with a surplus dot, and the first one stays as typed:
    // page.HTML.HTML becomes page.HTML, and page.html..HTML becomes page.html.
    void saveAsHtml_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("written");
        QTest::newRow("as proposed") << "prog_src.html"
                                     << "prog_src.html";
        QTest::newRow("doubled") << "page.HTML.HTML"
                                 << "page.HTML";
        QTest::newRow("doubled with two dots") << "page.html..HTML"
                                               << "page.html";
    }
    void saveAsHtml() {
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        answerName = Path(answer);
        SaveAsHtml(*frame, frame->ActiveView());
        // The proposed name carries _src, so the listing of the source does not land on prog.html,
        // the page that Quick Publish writes for the same program.
        QCOMPARE(proposedNames, QStringList{Path("prog_src.html")});
        QCOMPARE(extensions, QStringList{QStringLiteral("HTML")});
        QVERIFY(messages.isEmpty());
        // Opening the file under the repaired name is what proves the repair, since the answer
        // given was the unrepaired one.
        QFile page(Path(written));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        // The title here is the program's name; the page written by publishing has the archive's
        // name, prog.Q9A, in the same place.
        QVERIFY(html.startsWith("<HTML><HEAD><TITLE>prog.Q9</TITLE></HEAD><BODY>\n"));
        QVERIFY(html.contains("\n<BR></FONT><FONT COLOR=\"#F00000\">Up"));
        // This is the indentation of the two lines inside Repeat, kept as nonbreaking spaces
        // because a browser would collapse ordinary ones.
        QVERIFY(html.contains("\n<BR>&nbsp;&nbsp;&nbsp;&nbsp;"));
        QVERIFY(html.endsWith("<BR></FONT></FONT></BODY></HTML>\n"));
    }

    void cancelWritesNothing() {
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        // An empty name cancels Save As HTML at its name question. The publish command below is
        // cancelled one step earlier, at the choice of scope, so the list of proposed names holds
        // the one entry from Save As HTML.
        answerName.clear();
        SaveAsHtml(*frame, frame->ActiveView());
        scopeAnswer = std::nullopt;
        PublishView(*frame, frame->ActiveView(), PublishKind::Chosen);
        QCOMPARE(proposedNames.size(), 1); // the publish dialog was cancelled first
        QVERIFY(!QFile::exists(Path("prog_src.html")));
        QVERIFY(!QFile::exists(Path("prog.Q9A")));
    }

    void quickPublish_data() {
        QTest::addColumn<bool>("withPage");
        QTest::newRow("archive only") << false;
        QTest::newRow("archive and page") << true;
    }
    // In the row with the page, the offer to open it is answered with Cancel because no answer is
    // prepared, so the test opens no browser and starts with nothing but files to check.
    void quickPublish() {
        QFETCH(bool, withPage);
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        PublishView(*frame, frame->ActiveView(),
                    withPage ? PublishKind::QuickWithPage : PublishKind::Quick);
        QVERIFY(messages.isEmpty());
        // Quick Publish packs the program alone, even with pic.BMP and song.WAV beside it. Compare
        // the row for all files in publishChosenFiles_data, where both are stored.
        QCOMPARE(ArchiveNames(Path("prog.Q9A")), QStringList{QStringLiteral("prog.Q9")});
        // Checked in both rows: the page must exist when asked for and must be absent when not.
        QCOMPARE(QFile::exists(Path("prog.html")), withPage);
        if (!withPage) return;
        QFile page(Path("prog.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(html.startsWith("<HTML><HEAD><TITLE>prog.Q9A</TITLE></HEAD><BODY>\n"));
        // The program never ran: its drawing area is 0 by 0.
        QVERIFY(html.contains("<div class=\"q9player\" data-archive=\"prog.Q9A\" "
                              "data-width=\"0\" data-height=\"0\" "));
        QVERIFY(html.contains("<a href=\"prog.Q9A\">"));
        // The player beside it.
        QCOMPARE(ReadFileAt(Path("q9player/q9player.js")), QByteArray("// the page's script\n"));
        QCOMPARE(ReadFileAt(Path("q9player/fonts/fonts.txt")),
                 QByteArray("Sans\t0\t0\tSans.ttf\n"));
        // The service worker goes beside the page and not into q9player with the rest. By default
        // a worker controls pages at or below the folder of its own script, so from q9player it
        // would not cover prog.html.
        QCOMPARE(ReadFileAt(Path("q9sw.js")), QByteArray("// the service worker\n"));
    }

    // The page that plays is offered in the browser, served from its folder by the environment
    // (once for the folder), with the headers the player needs.
    void openInTheBrowser() {
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        // Prepared before publishing, because the question is asked and answered inside
        // PublishView.
        answers << PublishAnswer::OpenInBrowser;
        PublishView(*frame, frame->ActiveView(), PublishKind::QuickWithPage);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u',')));
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].Key, kMsgPublishOpenPage);
        QCOMPARE(questions[0].Text,
                 QStringLiteral("The page \"prog.html\" plays the program in a web browser.  "
                                "Open it in the browser now?"));
        // The order of the options is part of what is checked, here and in the tests of the
        // warnings below.
        QCOMPARE(Answers(questions[0]),
                 (QList<PublishAnswer>{PublishAnswer::OpenInBrowser, PublishAnswer::Cancel}));
        QCOMPARE(browsed.size(), 1);
        const QUrl url = browsed[0];
        QCOMPARE(url.scheme(), QStringLiteral("http"));
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(url.path(), QStringLiteral("/prog.html"));
        // Fetch blocks this thread and runs no event loop meanwhile, so the server has to answer
        // without help from the thread of the test. A server that relied on this thread's event
        // loop would leave the test hanging here.
        const QByteArray reply = Fetch(url.port(), "/prog.html");
        QVERIFY2(reply.startsWith("HTTP/1.1 200 OK\r\n"), reply.constData());
        // Together these two headers make the page cross-origin isolated, which browsers demand
        // before they allow shared memory between threads.
        QVERIFY(reply.contains("\r\nCross-Origin-Opener-Policy: same-origin\r\n"));
        QVERIFY(reply.contains("\r\nCross-Origin-Embedder-Policy: require-corp\r\n"));
        // The body must be the file byte for byte, with nothing after it: the blank line that ends
        // the headers is followed by the page and then by the end of the reply.
        QVERIFY(reply.endsWith("\r\n\r\n" + ReadFileAt(Path("prog.html"))));
        QVERIFY(Fetch(url.port(), "/q9player/q9player.js").endsWith("// the page's script\n"));

        // Published again and opened again: the same server.
        answers << PublishAnswer::OpenInBrowser;
        PublishView(*frame, frame->ActiveView(), PublishKind::QuickWithPage);
        QCOMPARE(browsed.size(), 2);
        // The whole address is compared, port included, so a second server started for the same
        // folder on another port would fail here.
        QCOMPARE(browsed[1], url);
        // Declined: nothing is opened.
        PublishView(*frame, frame->ActiveView(), PublishKind::QuickWithPage);
        QCOMPARE(browsed.size(), 2);
    }

    // Without the player the page is written all the same, the user is told, and nothing is
    // offered: the page cannot play.
    void withoutThePlayerThePageIsWritten() {
        // Names a folder that does not exist. The value stays until cleanup() restores it, so it
        // holds for the whole test.
        qputenv("Q9_WEB_PLAYER", QFile::encodeName(Path("no player here")));
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        PublishView(*frame, frame->ActiveView(), PublishKind::QuickWithPage);
        QCOMPARE(messages, QStringList{QString::fromLatin1(kMsgPublishNoWebPlayer)});
        // Without the player the page falls back to a plain link for downloading the archive, so
        // it is still of use.
        QVERIFY(ReadFileAt(Path("prog.html")).contains("download <a href=\"prog.Q9A\">"));
        QVERIFY(QFile::exists(Path("prog.Q9A")));
        QVERIFY(!QFile::exists(Path("q9player")));
        QVERIFY(questions.isEmpty());
        QVERIFY(browsed.isEmpty());
    }

    void publishChosenFiles_data() {
        QTest::addColumn<Q9_PublishScope>("scope");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("stored");
        // The answer out.Q9A.Q9A is repaired to out.Q9A, as with the HTML names, and
        // publishChosenFiles also checks that no file with the doubled name appears.
        QTest::newRow("all files, doubled extension")
            << Q9_PublishScope::AllFiles << "out.Q9A.Q9A"
            << QStringList{QStringLiteral("pic.BMP"), QStringLiteral("prog.Q9"),
                           QStringLiteral("song.WAV")};
        QTest::newRow("only the program")
            << Q9_PublishScope::ProgramOnly << "out.Q9A" << QStringList{QStringLiteral("prog.Q9")};
        // prog.Q9 names no files, so this scope stores the same single file as the row before.
        // Programs that do name files are covered by the postcard tests.
        QTest::newRow("with the files it names") << Q9_PublishScope::ProgramWithFiles << "out.Q9A"
                                                 << QStringList{QStringLiteral("prog.Q9")};
    }
    // The command asks for the scope first and for the name second; both answers are set before
    // the call.
    void publishChosenFiles() {
        QFETCH(Q9_PublishScope, scope);
        QFETCH(QString, answer);
        QFETCH(QStringList, stored);
        // A link to a file outside the folder is no file of the folder: never published.
        QTemporaryDir elsewhere;
        // The extension is one that the scope of all files would take, so being a link is the one
        // thing that can keep far.BMP out. The row for all files proves it, as its expected list
        // has no far.BMP.
        QFile secret(elsewhere.filePath(QStringLiteral("secret.BMP")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("private");
        secret.close();
        QVERIFY(QFile::link(secret.fileName(), Path("far.BMP")));
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        scopeAnswer = scope;
        answerName = Path(answer);
        PublishView(*frame, frame->ActiveView(), PublishKind::Chosen);
        QVERIFY(messages.isEmpty());
        QVERIFY(questions.isEmpty());
        // The folder holds one program: its archive of all files plays, and is offered first.
        QCOMPARE(preselections, QList<Q9_PublishScope>{Q9_PublishScope::AllFiles});
        QCOMPARE(proposedNames, QStringList{Path("prog.Q9A")});
        QCOMPARE(extensions, QStringList{QStringLiteral("Q9A")});
        QCOMPARE(ArchiveNames(Path("out.Q9A")), stored);
        QVERIFY(!QFile::exists(Path("out.Q9A.Q9A")));
        QVERIFY(!QFile::exists(Path("prog.html"))); // Publish... writes no page
    }

    // A file name becomes text on both pages, never markup or a way out of an attribute.
    void hostileNamesStayText_data() {
        QTest::addColumn<QString>("name");
        // The two rows try the two places where a name appears on a page: as an element between
        // tags, and as a quote that would end an attribute such as the href of the archive's link.
        QTest::newRow("element") << "x<img src=x onerror=alert(1)>.Q9";
        QTest::newRow("attribute") << "a\" onmouseover=\"x.Q9";
    }
    void hostileNamesStayText() {
        QFETCH(QString, name);
        QVERIFY(QFile::copy(Path("prog.Q9"), Path(name)));
        QVERIFY(frame->OpenPath(Path(name)));
        // The listing gets a name of its own so that it and the published page are two files, and
        // both can be read afterwards.
        answerName = Path(QStringLiteral("source.html"));
        SaveAsHtml(*frame, frame->ActiveView());
        PublishView(*frame, frame->ActiveView(), PublishKind::QuickWithPage);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u',')));
        QString page = Path(name);
        // Cuts the three characters of .Q9, which leaves the stem the page is named after. For the
        // first row the page is then x<img src=x onerror=alert(1)>.html.
        page.chop(3);
        for (const QString &written : {Path(QStringLiteral("source.html")), page + ".html"}) {
            QFile file(written);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
            const QByteArray html = file.readAll();
            QVERIFY(!html.contains("<img"));
            QVERIFY(!html.contains("\" onmouseover"));
            // Each row's name yields one of the two escaped forms, so either is enough. The check
            // makes sure the name is present in escaped form and was not simply left out, which
            // the two checks before it would accept.
            QVERIFY(html.contains("&lt;img") || html.contains("&quot; onmouseover"));
        }
    }

    // Neither page nor archive is ever written over the program it is made from.
    void nothingIsWrittenOverItsProgram() {
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        QFile before(Path("prog.Q9"));
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray program = before.readAll();
        before.close();
        // The same answer serves both name questions. The program's own path is refused with a
        // message for each command, and the bytes are compared afterwards because a message alone
        // would not show that the file was left as it was.
        answerName = Path("prog.Q9");
        SaveAsHtml(*frame, frame->ActiveView());
        scopeAnswer = Q9_PublishScope::ProgramOnly;
        PublishView(*frame, frame->ActiveView(), PublishKind::Chosen);
        QCOMPARE(messages, (QStringList{QStringLiteral("htmlSelf"), QStringLiteral("pubSelf")}));
        QFile after(Path("prog.Q9"));
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), program);
    }

    void changedProgramIsSavedFirst() {
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        ZR_EditView *view = frame->ActiveView();
        // Changes the text in the editor but not the file, so the document counts as modified.
        // Publishing must then save it without a message and put the new line into the archive.
        view->appendPlainText(QStringLiteral("Left 45"));
        QVERIFY(view->Doc()->IsModified());
        PublishView(*frame, view, PublishKind::Quick);
        QVERIFY(!view->Doc()->IsModified());
        QVERIFY(messages.isEmpty());
        std::vector<Q9_ArchiveEntry> entries = ReadArchive(Path("prog.Q9A"));
        QCOMPARE(entries.size(), size_t{1});
        QVERIFY(QByteArray::fromStdString(entries[0].Bytes).contains("Left 45"));
    }

    void failedArchiveShowsItsMessageAndStillWritesThePage() {
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        // A folder of that name makes it impossible to create the archive file. The page does not
        // depend on the archive having been written, so it must appear all the same.
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("prog.Q9A"))); // in the archive's way
        PublishView(*frame, frame->ActiveView(), PublishKind::QuickWithPage);
        QCOMPARE(messages, QStringList{QStringLiteral("pubCDF")});
        QVERIFY(QFile::exists(Path("prog.html")));
        // Only the page is confirmed, by its whole path.
        QCOMPARE(frame->statusBar()->currentMessage(),
                 QStringLiteral("The page \"%1\" was written.")
                     .arg(QDir::toNativeSeparators(Path("prog.html"))));
    }

    // A published archive opens in a RUN window of its own and plays; one that cannot be played
    // gets its window and a message, a missing one a message only.
    void openingArchives_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<QString>("message");
        QTest::newRow("published") << "prog.Q9A" << true << "";
        QTest::newRow("damaged") << "junk.Q9A" << false << "archive";
        QTest::newRow("missing") << "absent.Q9A" << false << "openErr";
    }
    // The junk file is written after publishing and before opening. The damaged archive counts as
    // opened because its window is created, and its fault is reported as a message; for the
    // missing one OpenPath itself returns false.
    void openingArchives() {
        QFETCH(QString, name);
        QFETCH(bool, plays);
        QFETCH(QString, message);
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        PublishView(*frame, frame->ActiveView(), PublishKind::Quick);
        WriteFile("junk.Q9A", "not an archive at all, only some bytes");
        QVERIFY(messages.isEmpty());
        const bool opened = frame->OpenPath(Path(name));
        QCOMPARE(opened, message != QStringLiteral("openErr"));
        // The message about a damaged archive may arrive after OpenPath has returned, so the event
        // loop runs until it does. The row that plays passes at once and does its waiting further
        // down.
        QTRY_VERIFY(!messages.isEmpty() || plays);
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        if (!opened) return;
        // value(0) gives a null pointer for an empty list, so a missing window fails the check on
        // the next line instead of crashing the program.
        ZR_RunView *run = AllRunViews().value(0);
        QVERIFY(run);
        QCOMPARE(run->Doc()->Title(), QStringLiteral("Run: ") + name);
        if (!plays) return;
        // Run() is tested first because it may still be null when the window has just opened; the
        // state is read once there is a run.
        QTRY_VERIFY(run->Run() && run->State() == RunStatus::Finished);
        QCOMPARE(run->Run()->ArchiveProgramName(), std::string("prog.Q9"));
    }

    // An archive opened in the IDE plays in the sandbox q9run plays it in: what it writes lands
    // in its private folder under the data folder, and its attempt on a file outside stops it
    // with every other file of the folder as it was.
    void openedArchiveWritesOnlyIntoItsFolder() {
        const QString outside = Path("outside.txt");
        WriteFile("outside.txt", "the user's own\n");
        // Replaces the prog.Q9 made by init(). The program first writes mine.txt by a bare name,
        // which must work, and then tries to append to outside.txt by its full path, which must
        // stop it.
        WriteFile("prog.Q9", "h = openFile(\"mine.txt\", \">\")\r\nwriteFile(h, \"x\")\r\n"
                             "closeFile(h)\r\nh = openFile(\"" +
                                 outside.toUtf8() + "\", \">>\")\r\nwriteFile(h, \"x\")\r\n");
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        PublishView(*frame, frame->ActiveView(), PublishKind::Quick);
        QStringList errors;
        SetRunErrorAnswer([&errors](const QString &message, const QString &) {
            errors << message;
            return false;
        });
        // An optional keeps an unset variable apart from one set to an empty text, so that it can
        // be restored exactly or removed again.
        const std::optional<QByteArray> previous = qEnvironmentVariableIsSet("XDG_DATA_HOME")
                                                       ? std::optional(qgetenv("XDG_DATA_HOME"))
                                                       : std::nullopt;
        // The data folder is placed inside the test folder, so Files() sees what the played
        // program writes there.
        qputenv("XDG_DATA_HOME", Path("data").toLocal8Bit());
        // Taken after publishing, so the new archive is in both snapshots and any difference comes
        // from playing it.
        const QMap<QString, QByteArray> before = Files();
        QVERIFY(frame->OpenPath(Path("prog.Q9A")));
        ZR_RunView *run = AllRunViews().value(0);
        QVERIFY(run);
        QTRY_VERIFY(run->Run() && run->State() == RunStatus::Error);
        // The run can reach its error state before the hook has been told, so the message is
        // waited for separately.
        QTRY_COMPARE(errors.size(), 1);
        if (previous)
            qputenv("XDG_DATA_HOME", *previous);
        else
            qunsetenv("XDG_DATA_HOME");
        SetRunErrorAnswer(nullptr);
        QVERIFY2(errors[0].contains(QStringLiteral("a program played from a .Q9A archive")),
                 qPrintable(errors[0]));
        QMap<QString, QByteArray> after = Files();
        const QString folder = QString::fromStdString(run->Run()->ArchiveFolder());
        // Just the start of the folder's name is compared: the archive's stem, followed by a part
        // the test does not fix.
        QVERIFY(folder.startsWith(Path("data/q9studio/archives/prog-")));
        // take() removes the one file that may be new. What remains must equal the first snapshot,
        // which shows in one comparison that outside.txt is unchanged and that nothing else was
        // written anywhere in the test folder.
        QCOMPARE(after.take(QDir(dir->path()).relativeFilePath(folder + "/mine.txt")),
                 QByteArray("x"));
        QCOMPARE(after, before);
    }

    // Publish... in a folder of two programs: all files would not play, so the program with the
    // files it names is selected at first, and choosing all files anyway is warned of, with the
    // program and its files offered instead.
    void allFilesOfTwoProgramsWarn_data() {
        QTest::addColumn<PublishAnswer>("answer");
        QTest::addColumn<QStringList>("stored");
        // One integer column carries values of two enumerations: a RunStatus where the archive is
        // expected to play, and a StartResult where loading it must be refused. The 0 of the
        // cancel row is not read, as the test returns before that.
        QTest::addColumn<int>("played");
        QTest::newRow("with its files")
            << PublishAnswer::WithFiles
            << QStringList{QStringLiteral("postcard.Q9"), QStringLiteral("sun.bmp")}
            << int(RunStatus::Finished);
        QTest::newRow("anyway") << PublishAnswer::AsChosen
                                << QStringList{QStringLiteral("pic.BMP"),
                                               QStringLiteral("postcard.Q9"),
                                               QStringLiteral("prog.Q9"),
                                               QStringLiteral("song.WAV"),
                                               QStringLiteral("sun.bmp")}
                                << int(StartResult::ArchiveManyPrograms);
        QTest::newRow("cancel") << PublishAnswer::Cancel << QStringList() << 0;
    }
    void allFilesOfTwoProgramsWarn() {
        QFETCH(PublishAnswer, answer);
        QFETCH(QStringList, stored);
        QFETCH(int, played);
        WritePostcard();
        QVERIFY(frame->OpenPath(Path("postcard.Q9")));
        scopeAnswer = Q9_PublishScope::AllFiles;
        answers << answer;
        answerName = Path("out.Q9A");
        PublishView(*frame, frame->ActiveView(), PublishKind::Chosen);
        QVERIFY(messages.isEmpty());
        // The dialog preselects the scope that would play, and the test chooses all files against
        // it, which is what brings up the warning.
        QCOMPARE(preselections, QList<Q9_PublishScope>{Q9_PublishScope::ProgramWithFiles});
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0].Key, kMsgPublishManyPrograms);
        QCOMPARE(Answers(questions[0]),
                 (QList<PublishAnswer>{PublishAnswer::WithFiles, PublishAnswer::AsChosen,
                                       PublishAnswer::Cancel}));
        QCOMPARE(questions[0].Default, PublishAnswer::WithFiles);
        QCOMPARE(questions[0].Text,
                 QStringLiteral("The archive would not play: postcard.Q9, prog.Q9 each have "
                                "executable statements, but a player runs an archive only when "
                                "just one of its programs has them (the others may hold only "
                                "FUNCTION definitions).\n\nPublish postcard.Q9 with the files it "
                                "names instead (postcard.Q9, sun.bmp)?"));
        if (answer == PublishAnswer::Cancel) {
            QVERIFY(proposedNames.isEmpty()); // nothing asked after the warning
            QVERIFY(!QFile::exists(Path("out.Q9A")));
            return;
        }
        // With the answer WithFiles the warning replaces the chosen scope, so the archive holds
        // two files although all files had been chosen; with AsChosen it holds all five.
        QCOMPARE(ArchiveNames(Path("out.Q9A")), stored);
        // A player makes of the archive what the warning said.
        RunControl run;
        run.SetArchiveDataFolder(Path("data").toStdString());
        const StartResult loaded = run.LoadArchiveFile(Path("out.Q9A").toStdString());
        if (played == int(StartResult::ArchiveManyPrograms)) {
            QCOMPARE(int(loaded), played);
            return;
        }
        QCOMPARE(loaded, StartResult::Started);
        QVERIFY(run.WaitForEnd(30000));
        Q9_ErrorRecord error;
        // The picture was found in the archive.
        QVERIFY2(run.Error(error) == ErrorResult::NoError, error.Message.c_str());
        QCOMPARE(int(run.Status()), played);
        QCOMPARE(run.ArchiveProgramName(), std::string("postcard.Q9"));
        // Reached by the row with the files alone, which is why the text can name two files
        // outright.
        QCOMPARE(frame->statusBar()->currentMessage(),
                 QStringLiteral("The archive \"out.Q9A\" was written in %1 with 2 file(s): "
                                "postcard.Q9, sun.bmp.")
                     .arg(QDir::toNativeSeparators(dir->path())));
    }

    // Quick Publish of a program that imports a picture: told before writing, with the picture
    // offered; what was written is confirmed with its paths and number of files.
    void quickPublishOffersTheImports_data() {
        QTest::addColumn<PublishAnswer>("answer");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("include them")
            << PublishAnswer::WithFiles
            << QStringList{QStringLiteral("postcard.Q9"), QStringLiteral("sun.bmp")};
        QTest::newRow("leave them out")
            << PublishAnswer::AsChosen << QStringList{QStringLiteral("postcard.Q9")};
        QTest::newRow("cancel") << PublishAnswer::Cancel << QStringList();
    }
    void quickPublishOffersTheImports() {
        QFETCH(PublishAnswer, answer);
        QFETCH(QStringList, stored);
        WritePostcard();
        QVERIFY(frame->OpenPath(Path("postcard.Q9")));
        answers << answer;
        PublishView(*frame, frame->ActiveView(), PublishKind::QuickWithPage);
        QVERIFY(messages.isEmpty());
        // After the page, the offer to open it.
        QCOMPARE(questions.size(), answer == PublishAnswer::Cancel ? 1 : 2);
        QCOMPARE(questions.last().Key,
                 answer == PublishAnswer::Cancel ? kMsgPublishImports : kMsgPublishOpenPage);
        QCOMPARE(questions[0].Key, kMsgPublishImports);
        QCOMPARE(questions[0].Text,
                 QStringLiteral("postcard.Q9 uses files that the archive would leave out: "
                                "sun.bmp.  Without them the published program stops where it "
                                "needs them.  Include them in the archive?"));
        QCOMPARE(Answers(questions[0]),
                 (QList<PublishAnswer>{PublishAnswer::WithFiles, PublishAnswer::AsChosen,
                                       PublishAnswer::Cancel}));
        // After a cancel there is no archive file. ReadArchive then returns no entries, which
        // matches the empty list of that row.
        QCOMPARE(ArchiveNames(Path("postcard.Q9A")), stored);
        QCOMPARE(QFile::exists(Path("postcard.html")), answer != PublishAnswer::Cancel);
        if (answer == PublishAnswer::Cancel) return;
        // The count and the names follow the answer: with the picture the text says 2 file(s):
        // postcard.Q9, sun.bmp, and without it 1 file(s): postcard.Q9.
        QCOMPARE(frame->statusBar()->currentMessage(),
                 QStringLiteral("The archive \"postcard.Q9A\" was written in %1 with %2 file(s): "
                                "%3.  The page \"postcard.html\" was written.")
                     .arg(QDir::toNativeSeparators(dir->path()))
                     .arg(stored.size())
                     .arg(stored.join(QStringLiteral(", "))));
    }

    // The other warnings before writing: files that no archive can hold, a program without
    // statements to run, and a library that only the program with its files brings along.
    void otherWarnings_data() {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<PublishAnswer>>("offered");
        QTest::addColumn<QString>("says");
        // gone.wav is not in the folder, and pics/x.bmp names a subfolder. Neither could be added,
        // so the offer to include the files is missing from the options.
        QTest::newRow("missing and with a folder")
            << QByteArray("Import s, \"gone.wav\"\r\nImport p, \"pics/x.bmp\"\r\nForward 1\r\n")
            << QString::fromLatin1(kMsgPublishUnavailable)
            << QList<PublishAnswer>{PublishAnswer::AsChosen, PublishAnswer::Cancel}
            << "names files that cannot go into the archive: gone.wav, pics/x.bmp.";
        QTest::newRow("only functions")
            << QByteArray("Function f()\r\n  Return 1\r\n")
            << QString::fromLatin1(kMsgPublishNoProgram)
            << QList<PublishAnswer>{PublishAnswer::AsChosen, PublishAnswer::Cancel}
            << "lib.Q9 has no executable statement";
        // The program calls f(), which tools.Q9 defines. Packed alone it would lack the function,
        // so the warning offers the program with its files.
        QTest::newRow("its library")
            << QByteArray("Library \"tools\"\r\nForward f()\r\n")
            << QString::fromLatin1(kMsgPublishHasErrors)
            << QList<PublishAnswer>{PublishAnswer::WithFiles, PublishAnswer::AsChosen,
                                    PublishAnswer::Cancel}
            << "Publish lib.Q9 with the files it names instead (lib.Q9, tools.Q9)?";
    }
    void otherWarnings() {
        QFETCH(QByteArray, program);
        QFETCH(QString, key);
        QFETCH(QList<PublishAnswer>, offered);
        QFETCH(QString, says);
        // tools.Q9 is there in all rows, but only the last program names it. It holds nothing but
        // a function, so it does not count as a second program to run.
        WriteFile("tools.Q9", "Function f()\r\n  Return 10\r\n");
        WriteFile("lib.Q9", program);
        QVERIFY(frame->OpenPath(Path("lib.Q9")));
        // The first option offered publishes in each row, so the archive must exist afterwards.
        // Quick writes no page, hence the single question.
        answers << offered.first();
        PublishView(*frame, frame->ActiveView(), PublishKind::Quick);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(QString::fromLatin1(questions[0].Key), key);
        QCOMPARE(Answers(questions[0]), offered);
        QVERIFY2(questions[0].Text.contains(says), qPrintable(questions[0].Text));
        QVERIFY(QFile::exists(Path("lib.Q9A")));
        if (offered.first() == PublishAnswer::WithFiles) {
            QCOMPARE(ArchiveNames(Path("lib.Q9A")),
                     (QStringList{QStringLiteral("lib.Q9"), QStringLiteral("tools.Q9")}));
        }
    }

private:
    // Gives a path in the folder of the current test, so it can be used once init() has made that
    // folder. The helpers from here on are plain private methods and not slots, or Qt Test would
    // try to run them as tests.
    QString Path(const QString &name) const { return dir->filePath(name); }
    // A second program beside prog.Q9, which imports a picture.
    void WritePostcard() {
        // A real picture is needed because the program is played and stamps it. A failed QVERIFY
        // in a helper like this marks the test as failed but returns from the helper alone; the
        // test itself goes on.
        QVERIFY(QFile::copy(QStringLiteral(Q9_EXAMPLES_DIR "/sun.bmp"), Path("sun.bmp")));
        WriteFile("postcard.Q9", "Import \"sun\", \"sun.bmp\"\r\nStamp \"sun\"\r\n");
    }
    // Reduces a question to the answers it offers, in their order, so the tests need not repeat
    // the button texts.
    static QList<PublishAnswer> Answers(const PublishQuestion &question) {
        QList<PublishAnswer> offered;
        for (const PublishQuestion::Option &option : question.Options)
            offered << option.Answer;
        return offered;
    }
    // The files under the test folder, by relative path, with their contents.
    QMap<QString, QByteArray> Files() const {
        QMap<QString, QByteArray> files;
        QDirIterator it(dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                files.insert(QDir(dir->path()).relativeFilePath(path), file.readAll());
        }
        return files;
    }
    static void WriteFileAt(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing file gives empty bytes, so a comparison with expected contents fails without a
    // separate check that the file exists.
    static QByteArray ReadFileAt(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // One GET from the server at 'port' on this machine: the whole answer.
    static QByteArray Fetch(int port, const QByteArray &path) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray reply;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            const QByteArray request =
                "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
            ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
            char chunk[4096];
            // The request asks for the connection to be closed, so recv returns 0 after the last
            // byte and ends the loop. A longer reply is gathered in pieces of up to 4096 bytes.
            for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
                reply.append(chunk, static_cast<qsizetype>(n));
        }
        ::close(fd);
        return reply;
    }
    // Opening for writing empties an existing file, so a test can replace the prog.Q9 that init()
    // made.
    void WriteFile(const char *name, const QByteArray &bytes) {
        QFile file(Path(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Returns no entries when the file cannot be opened, so a missing archive and an empty one
    // look alike to the caller.
    static std::vector<Q9_ArchiveEntry> ReadArchive(const QString &path) {
        QFile file(path);
        std::vector<Q9_ArchiveEntry> entries;
        if (!file.open(QIODevice::ReadOnly)) return entries;
        ReadQ9a(file.readAll().toStdString(), entries);
        return entries;
    }
    static QStringList ArchiveNames(const QString &path) {
        QStringList names;
        for (const Q9_ArchiveEntry &entry : ReadArchive(path))
            names << QString::fromStdString(entry.Name);
        // Sorted so that the tests do not depend on the order of entries in the archive. The
        // expected lists must be written in the same case-sensitive order, such as pic.BMP,
        // prog.Q9, song.WAV.
        names.sort();
        return names;
    }

    QTemporaryDir player; // the web player's stand-in
    // Declared before the frame, so that when the test object is destroyed the frame goes first
    // and the folder it works in goes after it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ZR_MainFrame> frame;
    QList<QUrl> browsed; // the addresses given to the browser
    QStringList messages;
    QStringList proposedNames;
    QStringList extensions;
    QString answerName;
    std::optional<Q9_PublishScope> scopeAnswer = Q9_PublishScope::AllFiles;
    QList<Q9_PublishScope> preselections;
    QList<PublishQuestion> questions;
    QList<PublishAnswer> answers; // given to the questions in turn; Cancel when none is left
};

// The frame is a widget, so the generated main has to create a full QApplication. It runs the
// private slots in the order of their declaration, once for each row where a slot of the same name
// ending in _data exists.
QTEST_MAIN(PublishCommandsTest)
#include "publish_commands_test.moc"
