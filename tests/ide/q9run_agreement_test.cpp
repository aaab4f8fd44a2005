// What a teacher's script gets from q9run is what the IDE gives: the page of --html is the
// page of Save As HTML, byte for byte, and --beautify prints the text that Beautify of every
// line leaves in the editor (and refuses a program with a compile error as Beautify does).
// The IDE runs with fresh settings, as q9run's pages are those of a fresh IDE.
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/publish_commands.h"
#include "ide/q9_file.h"
#include "ide/text_codec.h"
#include "private_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

extern char **environ;

using namespace q9;

namespace {

// The file the IDE saves of 'text': its header lines, with the checksum of the text, and the
// text.
QByteArray Saved(const QByteArray &text) {
    const std::string header =
        FormatQ9Header({10, 20, 400, 300}, {}, {0, 0, 900, 700},
                       TextChecksum(std::string_view(text.constData(), text.size())));
    return QByteArray::fromStdString(header) + text;
}

// What q9run did.
struct Outcome {
    int Status = -1;
    QByteArray Out;
    QByteArray Errors;
};

// Started with posix_spawn, not QProcess: ThreadSanitizer refuses the threads that QProcess's
// fork starts in a process that already has threads.
Outcome RunQ9run(const QStringList &arguments, const QString &folder) {
    const QByteArray out = QDir(folder).filePath(QStringLiteral(".q9run-out")).toLocal8Bit();
    const QByteArray errors = QDir(folder).filePath(QStringLiteral(".q9run-err")).toLocal8Bit();
    std::vector<std::string> all{Q9RUN_BINARY};
    for (const QString &argument : arguments)
        all.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.toLocal8Bit().constData());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        outcome.Status = WEXITSTATUS(status);
    const auto take = [](const QByteArray &path) {
        QFile file(QString::fromLocal8Bit(path));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.remove();
        return bytes;
    };
    outcome.Out = take(out);
    outcome.Errors = take(errors);
    return outcome;
}

} // namespace

class Q9runAgreementTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UsePrivateSettings(); }
    void init() {
        messages.clear();
        SetMessageRecorder([this](const char *key, const QString &text) {
            messages << QString::fromLatin1(key) + QStringLiteral(": ") + text;
        });
        SetSaveNameQuestion([this](const QString &, const QString &) { return answerName; });
        dir = std::make_unique<QTemporaryDir>();
        frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
        frame->resize(900, 700);
        frame->show();
    }
    void cleanup() {
        frame.reset();
        SetMessageRecorder(nullptr);
        SetSaveNameQuestion(nullptr);
    }

    // Programs the page and Beautify must agree on: line ends of each kind, the header, the
    // characters HTML reads as markup, runs of blanks, tabs, bytes above 0x7F (one character
    // each in the editor), colour changes across line ends.
    void programs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("lineEnd"); // the one line end of the program text
        QTest::addColumn<bool>("respelled");     // whether Beautify changes a keyword
        QTest::newRow("saved by the IDE, CR LF")
            << Saved("fo 10\r\nrepeat 4\r\n\tri 90 // a turn\r\n\r\nPrint \"a<b & c>d\"\r\n")
            << QByteArray("\r\n") << true;
        QTest::newRow("no header, LF")
            << QByteArray("up\nx = 3  ;  col 1,0,0\nif x>2\n\t\tfo   x /* long\ncomment */\n")
            << QByteArray("\n") << true;
        QTest::newRow("already beautified")
            << Saved("Forward 10\r\nRepeat 2\r\n\tLeft 5\r\n") << QByteArray("\r\n") << false;
        QTest::newRow("bytes above 0x7F, no last line end")
            << QByteArray("Print \"caf\xE9 \x80 \x9F \xFF\"\r\nrig 5 // \x93quoted\x94")
            << QByteArray("\r\n") << true;
    }

    void pageIsSaveAsHtmlsPage_data() { programs_data(); }
    void pageIsSaveAsHtmlsPage() {
        QFETCH(QByteArray, bytes);
        WriteFile("prog.Q9", bytes);
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        answerName = Path("ide.html");
        SaveAsHtml(*frame, frame->ActiveView());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        const Outcome cli = RunQ9run(
            {QStringLiteral("--html"), QStringLiteral("cli.html"), QStringLiteral("prog.Q9")},
            dir->path());
        QCOMPARE(cli.Status, 0);
        QCOMPARE(cli.Errors, QByteArray());
        const QByteArray page = ReadFile("ide.html");
        QVERIFY(page.contains("<TITLE>prog.Q9</TITLE>"));
        QCOMPARE(ReadFile("cli.html"), page);
    }

    void beautifyIsTheEditorsBeautify_data() { programs_data(); }
    void beautifyIsTheEditorsBeautify() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, lineEnd);
        QFETCH(bool, respelled);
        WriteFile("prog.Q9", bytes);
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        ZR_EditView *view = frame->ActiveView();
        view->selectAll();
        view->Beautify();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        const Outcome cli =
            RunQ9run({QStringLiteral("--beautify"), QStringLiteral("prog.Q9")}, dir->path());
        QCOMPARE(cli.Status, 0);
        QCOMPARE(cli.Errors, QByteArray());
        QCOMPARE(cli.Out, EncodeProgramText(PlainText(view->Doc()->Document()), lineEnd));
        QCOMPARE(bytes.endsWith(cli.Out), !respelled);
    }

    // The editor refuses with the error on the line the editor shows; q9run names the line of
    // the file (the header's four lines counted) with the same message and suggestion.
    void compileErrorIsRefusedByBoth() {
        const QByteArray bytes = Saved("fo 10\r\ncolr 1, 0, 0\r\n");
        WriteFile("prog.Q9", bytes);
        QVERIFY(frame->OpenPath(Path("prog.Q9")));
        ZR_EditView *view = frame->ActiveView();
        const QString before = PlainText(view->Doc()->Document());
        view->selectAll();
        view->Beautify();
        QCOMPARE(PlainText(view->Doc()->Document()), before);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("compile: Line 2 of prog.Q9 has a mistake: "
                                                       "cannot understand \"colr\".")),
                 qPrintable(messages[0]));
        QVERIFY(messages[0].endsWith(QStringLiteral("\nDid you mean Color?")));
        const Outcome cli = RunQ9run(
            {QStringLiteral("--beautify"), QStringLiteral("--in-place"), QStringLiteral("prog.Q9")},
            dir->path());
        QCOMPARE(cli.Status, 2);
        QCOMPARE(cli.Out, QByteArray());
        QCOMPARE(cli.Errors,
                 QByteArray("prog.Q9:6: cannot understand \"colr\".\n    Did you mean Color?\n"));
        QCOMPARE(ReadFile("prog.Q9"), bytes);
    }

private:
    QString Path(const char *name) const { return dir->filePath(QString::fromLatin1(name)); }
    void WriteFile(const char *name, const QByteArray &bytes) {
        QFile file(Path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray ReadFile(const char *name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ZR_MainFrame> frame;
    QStringList messages;
    QString answerName;
};

QTEST_MAIN(Q9runAgreementTest)
#include "q9run_agreement_test.moc"
