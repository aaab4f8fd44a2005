// Save As HTML and the Publish submenu as a user meets them: the items' texts and states, the
// messages for unsaved documents, the names proposed and repaired, and the files written.
#include "engine/run_control.h"
#include "ide/commands.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/error_dialog.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/publish_commands.h"
#include "ide/run_view.h"
#include "publish/publisher.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace q9;

class PublishCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("Korvel"));
        QCoreApplication::setApplicationName(QStringLiteral("Q9-test"));
    }
    void init() {
        messages.clear();
        SetMessageRecorder(
            [this](const char *key, const QString &) { messages << QString::fromLatin1(key); });
        SetSaveNameQuestion([this](const QString &proposed, const QString &extension) {
            proposedNames << proposed;
            extensions << extension;
            return answerName;
        });
        SetPublishChoice([this] { return allFilesAnswer; });
        dir = std::make_unique<QTemporaryDir>();
        WriteFile("prog.Q9", "Up\r\nRepeat 4\r\n\tForward 50\r\n\tRight 90\r\n");
        WriteFile("pic.BMP", "BMpicture");
        WriteFile("pic.bmp.txt", "text");
        WriteFile("song.WAV", "RIFFsound");
        WriteFile("notes.txt", "not a program");
        frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
        frame->resize(900, 700);
        frame->show();
    }
    void cleanup() {
        frame.reset();
        SetMessageRecorder(nullptr);
        SetSaveNameQuestion(nullptr);
        SetPublishChoice(nullptr);
        proposedNames.clear();
        extensions.clear();
    }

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
        QVERIFY(frame->Action(ID_SAVE_HTML)->isEnabled());

        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        QCOMPARE(frame->Action(ID_QUICK_PUBLISH)->text(),
                 QStringLiteral("Quick Publish -> prog.Q9A"));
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
        UpdatePublishItems(frame->Action(ID_QUICK_PUBLISH), frame->Action(ID_QUICK_PUBLISH_HTML),
                           frame->Action(ID_PUBLISH), view->Doc());
        QCOMPARE(frame->Action(ID_QUICK_PUBLISH)->text(),
                 QStringLiteral("Quick Publish: source must be *.Q9 file"));
        QVERIFY(!frame->Action(ID_QUICK_PUBLISH)->isEnabled());
        QVERIFY(!frame->Action(ID_QUICK_PUBLISH_HTML)->isEnabled());
        QVERIFY(!frame->Action(ID_PUBLISH)->isEnabled());
    }

    void unsavedDocumentsGetTheirMessages() {
        ZR_EditView *view = frame->NewDocument();
        SaveAsHtml(*frame, view);
        PublishView(*frame, view, PublishKind::Quick);
        QCOMPARE(messages, (QStringList{QStringLiteral("htmlSave"), QStringLiteral("pubSave")}));
        QVERIFY(proposedNames.isEmpty());
    }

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
        QCOMPARE(proposedNames, QStringList{Path("prog_src.html")});
        QCOMPARE(extensions, QStringList{QStringLiteral("HTML")});
        QVERIFY(messages.isEmpty());
        QFile page(Path(written));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(html.startsWith("<HTML><HEAD><TITLE>prog.Q9</TITLE></HEAD><BODY>\n"));
        QVERIFY(html.contains("\n<BR></FONT><FONT COLOR=\"#F00000\">Up"));
        QVERIFY(html.contains("\n<BR>&nbsp;&nbsp;&nbsp;&nbsp;"));
        QVERIFY(html.endsWith("<BR></FONT></FONT></BODY></HTML>\n"));
    }

    void cancelWritesNothing() {
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        answerName.clear();
        SaveAsHtml(*frame, frame->ActiveView());
        allFilesAnswer = std::nullopt;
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
    void quickPublish() {
        QFETCH(bool, withPage);
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        PublishView(*frame, frame->ActiveView(),
                    withPage ? PublishKind::QuickWithPage : PublishKind::Quick);
        QVERIFY(messages.isEmpty());
        QCOMPARE(ArchiveNames(Path("prog.Q9A")), QStringList{QStringLiteral("prog.Q9")});
        QCOMPARE(QFile::exists(Path("prog.html")), withPage);
        if (!withPage) return;
        QFile page(Path("prog.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(html.startsWith("<HTML><HEAD><TITLE>prog.Q9A</TITLE></HEAD><BODY>\n"));
        // The program never ran: its drawing area is 0 by 0.
        QVERIFY(html.contains("data-width=\"0\" data-height=\"0\""));
        QVERIFY(html.contains("<a href=\"prog.Q9A\">"));
    }

    void publishChosenFiles_data() {
        QTest::addColumn<bool>("allFiles");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("all files, doubled extension")
            << true << "out.Q9A.Q9A"
            << QStringList{QStringLiteral("pic.BMP"), QStringLiteral("prog.Q9"),
                           QStringLiteral("song.WAV")};
        QTest::newRow("only the program")
            << false << "out.Q9A" << QStringList{QStringLiteral("prog.Q9")};
    }
    void publishChosenFiles() {
        QFETCH(bool, allFiles);
        QFETCH(QString, answer);
        QFETCH(QStringList, stored);
        // A link to a file outside the folder is no file of the folder: never published.
        QTemporaryDir elsewhere;
        QFile secret(elsewhere.filePath(QStringLiteral("secret.BMP")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("private");
        secret.close();
        QVERIFY(QFile::link(secret.fileName(), Path("far.BMP")));
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        allFilesAnswer = allFiles;
        answerName = Path(answer);
        PublishView(*frame, frame->ActiveView(), PublishKind::Chosen);
        QVERIFY(messages.isEmpty());
        QCOMPARE(proposedNames, QStringList{Path("prog.Q9A")});
        QCOMPARE(extensions, QStringList{QStringLiteral("Q9A")});
        QCOMPARE(ArchiveNames(Path("out.Q9A")), stored);
        QVERIFY(!QFile::exists(Path("out.Q9A.Q9A")));
        QVERIFY(!QFile::exists(Path("prog.html"))); // Publish... writes no page
    }

    // A file name becomes text on both pages, never markup or a way out of an attribute.
    void hostileNamesStayText_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("element") << "x<img src=x onerror=alert(1)>.Q9";
        QTest::newRow("attribute") << "a\" onmouseover=\"x.Q9";
    }
    void hostileNamesStayText() {
        QFETCH(QString, name);
        QVERIFY(QFile::copy(Path("prog.Q9"), Path(name)));
        QVERIFY(frame->OpenPath(Path(name)));
        answerName = Path(QStringLiteral("source.html"));
        SaveAsHtml(*frame, frame->ActiveView());
        PublishView(*frame, frame->ActiveView(), PublishKind::QuickWithPage);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u',')));
        QString page = Path(name);
        page.chop(3);
        for (const QString &written : {Path(QStringLiteral("source.html")), page + ".html"}) {
            QFile file(written);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
            const QByteArray html = file.readAll();
            QVERIFY(!html.contains("<img"));
            QVERIFY(!html.contains("\" onmouseover"));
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
        answerName = Path("prog.Q9");
        SaveAsHtml(*frame, frame->ActiveView());
        allFilesAnswer = false;
        PublishView(*frame, frame->ActiveView(), PublishKind::Chosen);
        QCOMPARE(messages, (QStringList{QStringLiteral("htmlSelf"), QStringLiteral("pubSelf")}));
        QFile after(Path("prog.Q9"));
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), program);
    }

    void changedProgramIsSavedFirst() {
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        ZR_EditView *view = frame->ActiveView();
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
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("prog.Q9A"))); // in the archive's way
        PublishView(*frame, frame->ActiveView(), PublishKind::QuickWithPage);
        QCOMPARE(messages, QStringList{QStringLiteral("pubCDF")});
        QVERIFY(QFile::exists(Path("prog.html")));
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
        QTRY_VERIFY(!messages.isEmpty() || plays);
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        if (!opened) return;
        ZR_RunView *run = AllRunViews().value(0);
        QVERIFY(run);
        QCOMPARE(run->Doc()->Title(), QStringLiteral("Run: ") + name);
        if (!plays) return;
        QTRY_VERIFY(run->Run() && run->State() == RC_FINISHED);
        QCOMPARE(run->Run()->ArchiveProgramName(), std::string("prog.Q9"));
    }

    // An archive opened in the IDE plays in the sandbox q9run plays it in: what it writes lands
    // in its private folder under the data folder, and its attempt on a file outside stops it
    // with every other file of the folder as it was.
    void openedArchiveWritesOnlyIntoItsFolder() {
        const QString outside = Path("outside.txt");
        WriteFile("outside.txt", "the user's own\n");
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
        const std::optional<QByteArray> previous = qEnvironmentVariableIsSet("XDG_DATA_HOME")
                                                       ? std::optional(qgetenv("XDG_DATA_HOME"))
                                                       : std::nullopt;
        qputenv("XDG_DATA_HOME", Path("data").toLocal8Bit());
        const QMap<QString, QByteArray> before = Files();
        QVERIFY(frame->OpenPath(Path("prog.Q9A")));
        ZR_RunView *run = AllRunViews().value(0);
        QVERIFY(run);
        QTRY_VERIFY(run->Run() && run->State() == RC_ERROR);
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
        QVERIFY(folder.startsWith(Path("data/q9studio/archives/prog-")));
        QCOMPARE(after.take(QDir(dir->path()).relativeFilePath(folder + "/mine.txt")),
                 QByteArray("x"));
        QCOMPARE(after, before);
    }

private:
    QString Path(const QString &name) const { return dir->filePath(name); }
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
    void WriteFile(const char *name, const QByteArray &bytes) {
        QFile file(Path(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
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
        names.sort();
        return names;
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ZR_MainFrame> frame;
    QStringList messages;
    QStringList proposedNames;
    QStringList extensions;
    QString answerName;
    std::optional<bool> allFilesAnswer = true;
};

QTEST_MAIN(PublishCommandsTest)
#include "publish_commands_test.moc"
