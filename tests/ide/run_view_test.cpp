// Go, the RUN windows and the debugger: the syntax check before a run, the window that shows
// the run's picture, its replacement by the next Go, the error report with its way back to the
// statement, pausing, stepping and stopping, and the rules that enable the debugger commands.
#include "../gif_readback.h"
#include "../graphics/image_fixtures.h"
#include "core/message_keys.h"
#include "engine/run_control.h"
#include "ide/commands.h"
#include "ide/debug_rules.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/error_dialog.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/publish_commands.h"
#include "ide/run_session.h"
#include "ide/run_sink.h"
#include "ide/run_view.h"
#include "ide/variables_panel.h"
#include "private_settings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

#include <memory>

using namespace q9;

using StringList = std::vector<std::string>;
// Qt Test keeps the values of its data columns by meta type, so a column of this type needs the
// declaration, which must stand at global scope.
Q_DECLARE_METATYPE(StringList)

namespace {

// The statement the debugger marks in a program's window (the last of its marks: the lines'
// backgrounds come first), or empty.
QString MarkedStatement(const ZR_EditView *view) {
    const QList<QTextEdit::ExtraSelection> marks = view->extraSelections();
    return marks.isEmpty() ? QString() : marks.last().cursor.selectedText();
}

// Whether the block holding 'position' has the marked line's background across the width.
bool LineMarkedAt(const ZR_EditView *view, int position) {
    const QTextBlock block = view->document()->findBlock(position);
    for (const QTextEdit::ExtraSelection &mark : view->extraSelections())
        if (mark.format.boolProperty(QTextFormat::FullWidthSelection) &&
            mark.format.background().color() == ZR_EditView::StatementLineColour() &&
            mark.cursor.block() == block)
            return true;
    return false;
}

// Counts the pixels of a picture that are not white.
int DrawnPixels(const QImage &picture) {
    int drawn = 0;
    // The mask drops the alpha byte, so an opaque white pixel, 0xFFFFFFFF, compares as 0xFFFFFF
    // and is not counted. A null picture has no rows and gives 0.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++drawn;
    return drawn;
}

} // namespace

class RunViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UsePrivateSettings(); }

    // Both recorders are installed before the frame is made, so anything reported while it is
    // being built is caught too. A message is stored as "key: text", which lets tests check the
    // start for the key and the rest for the wording.
    void init() {
        messages.clear();
        SetMessageRecorder([this](const char *key, const QString &text) {
            messages << QString::fromLatin1(key) + QStringLiteral(": ") + text;
        });
        errors.clear();
        // This answers for the error dialog, so a run error doesn't leave the test waiting for a
        // click. The task is put before the message, giving entries such as "worker: " followed by
        // the error text.
        SetRunErrorAnswer([this](const QString &message, const QString &task) {
            errors << task + QStringLiteral(": ") + message;
            return true;
        });
        frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
        frame->resize(1000, 700);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }

    // The frame goes first, while the recorders are still in place, so whatever it reports on its
    // way down still lands in the lists. Both recorders hold a pointer to this object and are
    // taken out after that.
    void cleanup() {
        frame.reset();
        SetMessageRecorder(nullptr);
        SetRunErrorAnswer(nullptr);
    }

    // ---- rules without windows

    void debugCommandEnabling_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("taskChosen");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Pause while running") << int(ID_PAUSE) << int(RunStatus::Running) << false
                                             << int(PositionResult::NoTask) << true;
        QTest::newRow("Pause while paused") << int(ID_PAUSE) << int(RunStatus::Paused) << false
                                            << int(PositionResult::NoTask) << false;
        QTest::newRow("Pause after the end") << int(ID_PAUSE) << int(RunStatus::Finished) << false
                                             << int(PositionResult::NoTask) << false;
        QTest::newRow("Pause without a run") << int(ID_PAUSE) << int(RunStatus::NoRun) << false
                                             << int(PositionResult::NoTask) << false;
        QTest::newRow("Continue while paused") << int(ID_CONTINUE) << int(RunStatus::Paused)
                                               << false << int(PositionResult::NoTask) << true;
        QTest::newRow("Continue while running") << int(ID_CONTINUE) << int(RunStatus::Running)
                                                << false << int(PositionResult::NoTask) << false;
        QTest::newRow("Stop while running") << int(ID_STOP) << int(RunStatus::Running) << false
                                            << int(PositionResult::NoTask) << true;
        QTest::newRow("Stop while paused") << int(ID_STOP) << int(RunStatus::Paused) << false
                                           << int(PositionResult::NoTask) << true;
        QTest::newRow("Stop after an error") << int(ID_STOP) << int(RunStatus::Error) << false
                                             << int(PositionResult::NoTask) << false;
        QTest::newRow("Step, task paused at a statement")
            << int(ID_STEP) << int(RunStatus::Paused) << true << int(PositionResult::Paused)
            << true;
        QTest::newRow("Step without a debug task") << int(ID_STEP) << int(RunStatus::Paused)
                                                   << false << int(PositionResult::Paused) << false;
        QTest::newRow("Step, the debug task has ended")
            << int(ID_STEP) << int(RunStatus::Paused) << true << int(PositionResult::NoTask)
            << false;
        QTest::newRow("Step while running") << int(ID_STEP) << int(RunStatus::Running) << true
                                            << int(PositionResult::Running) << false;
        QTest::newRow("Evaluate always") << int(ID_EVALUATE) << int(RunStatus::NoRun) << false
                                         << int(PositionResult::NoTask) << true;
    }
    void debugCommandEnabling() {
        QFETCH(int, command);
        QFETCH(int, state);
        QFETCH(bool, taskChosen);
        QFETCH(int, position);
        QFETCH(bool, enabled);
        QCOMPARE(
            DebugCommandEnabled(command, {RunStatus(state), taskChosen, PositionResult(position)}),
            enabled);
    }

    // The debug task wins if it is among the running tasks; otherwise the first task in the list
    // is taken. With "ball" in the list and "gone" as the debug task, the answer is "(default)".
    void taskChosenAtPause_data() {
        QTest::addColumn<StringList>("tasks");
        QTest::addColumn<QString>("debugTask"); // empty: none chosen
        QTest::addColumn<QString>("chosen");    // empty: none
        QTest::newRow("the debug task when it runs") << StringList{"(default)", "ball"} << "ball"
                                                     << "ball";
        QTest::newRow("the first task when the debug task has ended")
            << StringList{"(default)", "ball"} << "gone"
            << "(default)";
        QTest::newRow("the first task without a debug task") << StringList{"a", "b"} << ""
                                                             << "a";
        // A debug task is named here, but it is not in the empty list. The name alone must not be
        // returned, so the result is none.
        QTest::newRow("no task at all") << StringList{} << "a"
                                        << "";
    }
    void taskChosenAtPause() {
        QFETCH(StringList, tasks);
        QFETCH(QString, debugTask);
        QFETCH(QString, chosen);
        std::optional<std::string> debug;
        // An empty cell stands for no debug task at all, which the function expects as an empty
        // optional and not as an empty name.
        if (!debugTask.isEmpty()) debug = debugTask.toStdString();
        const std::optional<std::string> result = ChooseTaskAtPause(tasks, debug);
        // A missing result becomes a null QString, which compares equal to the empty string in the
        // expected column.
        QCOMPARE(result ? QString::fromStdString(*result) : QString(), chosen);
    }

    // Each "%" in the line is replaced by the program's path. The path in these rows contains a
    // blank on purpose: it must arrive as one argument, so the line has to be split into words
    // before the path is put in.
    void runMeArguments_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("args");
        const QString path = QStringLiteral("/home/ada/my prog.Q9");
        QTest::newRow("a program and the path")
            << "viewer %" << QStringList{QStringLiteral("viewer"), path};
        // Several blanks count as one separator, and those at the start and the end add no empty
        // arguments.
        QTest::newRow("blanks between words")
            << "  viewer   -x  %  "
            << QStringList{QStringLiteral("viewer"), QStringLiteral("-x"), path};
        // The quotes hold a word together and are then dropped. The path is not appended by itself
        // when the line has no "%".
        QTest::newRow("quoted words keep blanks")
            << "\"my viewer\" \"a b\""
            << QStringList{QStringLiteral("my viewer"), QStringLiteral("a b")};
        QTest::newRow("percent inside a word")
            << "tool --file=%"
            << QStringList{QStringLiteral("tool"), QStringLiteral("--file=") + path};
        // The line is not meant for a shell, so the semicolon and the star are handed on as
        // ordinary characters: ";rm" is just the second argument.
        QTest::newRow("shell characters stay text")
            << "echo ;rm *"
            << QStringList{QStringLiteral("echo"), QStringLiteral(";rm"), QStringLiteral("*")};
        QTest::newRow("nothing") << "" << QStringList{};
    }
    void runMeArguments() {
        QFETCH(QString, line);
        QFETCH(QStringList, args);
        QCOMPARE(RunMeArguments(line, QStringLiteral("/home/ada/my prog.Q9")), args);
    }

    // The line must begin with exactly "//RunMe: ", blank included, and the command is what
    // follows. So "//RunMe: viewer %" gives "viewer %", while leaving out the blank after the
    // colon or adding one after the slashes gives nothing.
    void runMeLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line"); // "-": none
        QTest::newRow("a RunMe program") << "//RunMe: viewer %\nUp\n"
                                         << "viewer %";
        // The same line as above, but with no line end and no further text after it, is not taken
        // as a command.
        QTest::newRow("one line only") << "//RunMe: viewer %"
                                       << "-";
        QTest::newRow("no blank after the colon") << "//RunMe:viewer\nUp\n"
                                                  << "-";
        QTest::newRow("another comment") << "// RunMe: viewer\nUp\n"
                                         << "-";
    }
    void runMeLine() {
        QFETCH(QString, text);
        QFETCH(QString, line);
        const std::optional<QString> result = RunMeLine(text);
        // The dash stands for no result, so an empty command could not be mistaken for a missing
        // one.
        QCOMPARE(result ? *result : QStringLiteral("-"), line);
    }

    void runMeStartsTheProgramWithThePath() {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("my prog.Q9"));
        const QString copy = dir.filePath(QStringLiteral("copy of it"));
        ZR_EditView *view = frame->NewDocument();
        // arg() replaces only "%1"; the single "%" is followed by a blank, is no place marker, and
        // is left for Go to fill in. The target's name contains blanks too, hence the quotes
        // around it.
        view->setPlainText(QStringLiteral("//RunMe: cp % \"%1\"\nUp\n").arg(copy));
        // Unsaved: refused with a message.
        QVERIFY(frame->Go(view) == nullptr);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("unsaved buffers")));
        QVERIFY(!QFileInfo::exists(copy));
        // Saved: the program runs with the file's path (blanks and all) as one argument, and
        // no RUN window opens.
        QString error;
        QVERIFY2(view->Doc()->Save(program, {}, {}, &error), qPrintable(error));
        QVERIFY(frame->Go(view) == nullptr);
        // The command runs as a process of its own and may end well after Go has returned, so its
        // result is waited for. Until the copy exists its size counts as 0, which can't equal the
        // size of the saved program.
        QTRY_VERIFY(QFileInfo(copy).size() == QFileInfo(program).size());
        QVERIFY(AllRunViews().isEmpty());
    }

    // ---- Go

    void goOnCompileErrorOpensNoRunWindow() {
        ZR_EditView *view = frame->NewDocument();
        // The bracket in the second line is never closed. The whole statement is expected to be
        // selected, without its line end, so the user sees where the compiler stopped.
        view->setPlainText(QStringLiteral("Up\nForward (1\nDown\n"));
        QVERIFY(frame->Go(view) == nullptr);
        QVERIFY(AllRunViews().isEmpty());
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("compile: ")));
        QCOMPARE(view->textCursor().selectedText(), QStringLiteral("Forward (1"));
    }

    void goDrawsInARunWindowAndGoAgainReplacesIt() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Width 5\nForward 100\nLeft 90\nForward 100\n"));
        QPointer<ZR_RunView> first = frame->Go(view);
        QVERIFY(first);
        QCOMPARE(view->RunView(), first.data());
        QCOMPARE(first->parentWidget()->windowTitle(),
                 QStringLiteral("Run: ") + view->Doc()->Title().remove(QStringLiteral(" *")));
        QTRY_VERIFY(first->Run() && first->State() == RunStatus::Finished);
        QTRY_VERIFY(DrawnPixels(first->Sink()->Picture()) > 500);
        const QRect place = first->parentWidget()->geometry();
        // The program shows on light grey while its RUN window is open, also when active.
        frame->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(view->parentWidget()));
        QTest::qWait(50);
        QCOMPARE(view->viewport()->palette().color(QPalette::Base), QColor(230, 230, 230));

        QPointer<ZR_RunView> second = frame->Go(view);
        QVERIFY(second);
        QVERIFY(!first); // the first window went at once
        QCOMPARE(AllRunViews().size(), 1);
        QCOMPARE(second->parentWidget()->geometry(), place);
        // A compile error leaves the RUN window as it is.
        view->setPlainText(QStringLiteral("Forward (\n"));
        QVERIFY(frame->Go(view) == nullptr);
        QVERIFY(second);
        delete second->parentWidget();
        QCOMPARE(view->viewport()->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::Base));
    }

    void savePictureWritesThePng() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Width 9\nForward 80\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_VERIFY(run->Run() && run->State() == RunStatus::Finished);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        QString error;
        QVERIFY2(run->SavePicture(path, &error), qPrintable(error));
        QImage saved(path);
        QVERIFY(!saved.isNull());
        QVERIFY(DrawnPixels(saved) > 100);
        QVERIFY(!run->SavePicture(dir.filePath(QStringLiteral("no/such/folder/p.png")), &error));
        QVERIFY(!error.isEmpty());
    }

    // Save Animation As... records from the moment it is chosen until the run ends, with the
    // mark in the window's title and the status bar; the file's last frame is the picture the
    // run ended with.
    void saveAnimationRecordsUntilTheRunEnds() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Pause 0.4\nWidth 9\nForward 80\nPause 0.4\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_VERIFY(run->Run() && run->State() == RunStatus::Running);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.gif"));
        SetSaveNameQuestion([path](const QString &proposed, const QString &extension) {
            return proposed == QStringLiteral("animation.gif") && extension == QStringLiteral("GIF")
                       ? path
                       : QString();
        });
        QAction *record = SaveAnimationAction();
        QVERIFY(record);
        QTRY_VERIFY(record->isEnabled()); // at the next look at the runs
        record->trigger();
        SetSaveNameQuestion(nullptr);
        QVERIFY(run->Recording());
        QVERIFY(record->isChecked());
        QVERIFY(run->parentWidget()->windowTitle().endsWith(QStringLiteral("\u25CF REC")));
        QVERIFY(RecordingMarkShown());
        QTRY_VERIFY_WITH_TIMEOUT(!run->Recording(), 10000);
        QVERIFY(!run->parentWidget()->windowTitle().contains(QStringLiteral("REC")));
        QVERIFY(!RecordingMarkShown());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        const readback::GifAnimationRead read =
            readback::ReadGifFile(QFile::encodeName(path).toStdString());
        QVERIFY(read.Ok);
        QVERIFY(read.Loops);
        QVERIFY(read.Frames.size() >= 2);
        const QString png = dir.filePath(QStringLiteral("end.png"));
        QString error;
        QVERIFY2(run->SavePicture(png, &error), qPrintable(error));
        const QImage end = QImage(png).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(read.Width, end.width());
        QCOMPARE(read.Height, end.height());
        const std::vector<uint32_t> &last = read.Frames.back().Picture;
        for (int y = 0; y < end.height(); ++y)
            for (int x = 0; x < end.width(); ++x)
                QCOMPARE(last[static_cast<size_t>(y * end.width() + x)],
                         static_cast<uint32_t>(end.pixel(x, y) & 0xFFFFFF));
        QVERIFY(!record->isEnabled()); // the run is over: nothing more to record
    }

    // Chosen again, the command ends the recording and the run goes on; a file that cannot be
    // written is told with the message of a failed save.
    void saveAnimationChosenAgainStopsTheRecording() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Repeat 1000\n  Forward 1\n  Pause 0.01\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_VERIFY(run->Run() && run->State() == RunStatus::Running);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no/such/folder/run.gif"));
        SetSaveNameQuestion([path](const QString &, const QString &) { return path; });
        QAction *record = SaveAnimationAction();
        QTRY_VERIFY(record->isEnabled());
        record->trigger();
        SetSaveNameQuestion(nullptr);
        QVERIFY(run->Recording());
        QTest::qWait(200);
        record->trigger();
        QVERIFY(!run->Recording());
        QVERIFY(!record->isChecked());
        QCOMPARE(run->State(), RunStatus::Running);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QString::fromLatin1(kMsgSaveError)),
                 qPrintable(messages[0]));
        QVERIFY(!QFile::exists(path));
        run->StopRun();
    }

    void runErrorNamesTheTaskAndSelectsTheStatement() {
        ZR_EditView *view = frame->NewDocument();
        // The main program loops for ever, so it is still alive when the division by zero fails in
        // the task "worker". That way the report has to name the task that failed and not simply
        // the default one.
        view->setPlainText(QStringLiteral("Function fail()\n  zero = 0\n  x = 1 / zero\n\n"
                                          "Task \"worker\", fail()\nWhile 1\n  Pause 0.01\n"));
        QVERIFY(frame->Go(view));
        QTRY_COMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QStringLiteral("worker: ")), qPrintable(errors[0]));
        // The selection holds the statement without the two blanks of its indentation.
        QTRY_COMPARE(view->textCursor().selectedText(), QStringLiteral("x = 1 / zero"));
        // The extra time gives a second report of the same error the chance to arrive, which the
        // next line would catch.
        QTest::qWait(100);
        QCOMPARE(errors.size(), 1); // reported once
    }

    // A Halt is no error: its text goes to the status bar and its statement is selected.
    void haltShowsItsTextInTheStatusBar() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Up\nHalt \"all done\"\nDown\n"));
        QVERIFY(frame->Go(view));
        QTRY_COMPARE(frame->statusBar()->currentMessage(), QStringLiteral("all done"));
        QTRY_COMPARE(view->textCursor().selectedText(), QStringLiteral("Halt \"all done\""));
        QVERIFY(errors.isEmpty());
    }

    void pauseStepContinueStop() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("n = 0\nWhile 1\n  n = n + 1\n  Pause 0.001\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_VERIFY(run->State() == RunStatus::Running);
        frame->PollRuns();
        QVERIFY(frame->Action(ID_PAUSE)->isEnabled());
        QVERIFY(!frame->Action(ID_CONTINUE)->isEnabled());
        QVERIFY(!frame->Action(ID_STEP)->isEnabled()); // no debug task chosen

        frame->Action(ID_PAUSE)->trigger();
        QCOMPARE(run->State(), RunStatus::Paused);
        QCOMPARE(frame->PausedTask().value_or(""), std::string("(default)"));
        QVERIFY(frame->Action(ID_CONTINUE)->isEnabled());
        QVERIFY(frame->Action(ID_STEP)->isEnabled());
        QVERIFY(!frame->Action(ID_PAUSE)->isEnabled());
        // The paused statement is marked in the program.
        const QString marked = MarkedStatement(view);
        // Wherever the task was: on a loaded machine it may not have left its first statement.
        QVERIFY2(marked.startsWith(QStringLiteral("n = ")) ||
                     marked.startsWith(QStringLiteral("Pause")) ||
                     marked.startsWith(QStringLiteral("While")),
                 qPrintable(marked));

        frame->Action(ID_STEP)->trigger();
        QTRY_COMPARE(run->State(), RunStatus::Paused);
        const QString next = MarkedStatement(view);
        QVERIFY2(next != marked, qPrintable(marked + QStringLiteral(" / ") + next));

        frame->Action(ID_CONTINUE)->trigger();
        QTRY_COMPARE(run->State(), RunStatus::Running);
        QVERIFY(view->extraSelections().isEmpty()); // the mark and the line's background go

        frame->Action(ID_STOP)->trigger();
        // Stop waits a frame at most; a run that takes longer is seen to end by the poll.
        QTRY_VERIFY(run->State() != RunStatus::Running && run->State() != RunStatus::Paused);
        frame->PollRuns();
        QVERIFY(!frame->Action(ID_STOP)->isEnabled());
        QVERIFY(errors.isEmpty()); // a stop is not an error
    }

    // Pause chooses a task and makes it the one to step at once: the only task, or with
    // several the debug task when it still runs, else the first of the list.
    void stepRightAfterPause_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("task");
        QTest::newRow("one task") << "n = 0\nWhile 1\n  n = n + 1\n  Pause 0.001\n"
                                  << "(default)";
        QTest::newRow("two tasks: the first of the list")
            << "Function spin()\n  While 1\n    Pause 0.001\n\nTask \"ball\", spin()\nspin()\n"
            << "(default)";
    }
    void stepRightAfterPause() {
        QFETCH(QString, program);
        QFETCH(QString, task);
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(program);
        ZR_RunView *run = frame->Go(view);
        QTRY_VERIFY(run->State() == RunStatus::Running && run->TaskNames().size() >= 1);
        if (program.contains(QStringLiteral("Task"))) QTRY_COMPARE(run->TaskNames().size(), 2u);
        frame->PollRuns();
        QVERIFY(!frame->DebugTask());
        frame->Action(ID_PAUSE)->trigger();
        QCOMPARE(frame->DebugTask().value_or(""), task.toStdString());
        QVERIFY(frame->Action(ID_STEP)->isEnabled());
        QVERIFY(!MarkedStatement(view).isEmpty());
        frame->Action(ID_STOP)->trigger();
    }

    // A Pause statement is one step: the next statement is marked once it has run (the polling
    // finds it), with the line's background; stepping past the last statement ends the run and
    // the mark goes.
    void oneStepOverAPauseStatement() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Debug\nPause 0.5\nb = 2\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_COMPARE(MarkedStatement(view), QStringLiteral("Pause 0.5"));
        QVERIFY(LineMarkedAt(view, 7));
        QVERIFY(frame->Action(ID_STEP)->isEnabled());
        frame->Action(ID_STEP)->trigger();
        QTRY_COMPARE(MarkedStatement(view), QStringLiteral("b = 2"));
        QVERIFY(LineMarkedAt(view, view->toPlainText().indexOf(QStringLiteral("b = 2"))));
        QVERIFY(!LineMarkedAt(view, 7));
        QVERIFY(frame->Action(ID_STEP)->isEnabled());
        TaskContext::PausePosition where;
        QCOMPARE(run->Run()->TaskPosition("(default)", where), PositionResult::Paused);
        QCOMPARE(where.Line, 3);
        frame->Action(ID_STEP)->trigger();
        QTRY_COMPARE(run->State(), RunStatus::Finished);
        QTRY_VERIFY(view->extraSelections().isEmpty());
        QVERIFY(errors.isEmpty());
    }

    // Closing the RUN window of a paused program takes the mark of its statement away.
    void closingThePausedRunWindowTakesTheMarkAway() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Debug\nPause 10\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_COMPARE(MarkedStatement(view), QStringLiteral("Pause 10"));
        run->parentWidget()->close();
        QTRY_VERIFY(AllRunViews().isEmpty());
        QVERIFY(view->extraSelections().isEmpty());
    }

    // A key typed into a running program's text is refused with a note in the status bar, not
    // with a message box.
    void editingARunningProgramShowsANote() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("While 1\n  Pause 0.01\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_COMPARE(run->State(), RunStatus::Running);
        frame->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(view->parentWidget()));
        view->setFocus();
        QTest::keyClicks(view, QStringLiteral("abc"));
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(view->toPlainText(), QStringLiteral("While 1\n  Pause 0.01\n"));
        QVERIFY(messages.isEmpty());
        QCOMPARE(frame->statusBar()->currentMessage(), EdiText(kMsgNoModifyRunning));
        frame->Action(ID_STOP)->trigger();
        frame->PollRuns();
        QTest::keyClick(view, Qt::Key_A); // a stopped program may be edited again
        QVERIFY(view->toPlainText().contains(u'a'));
    }

    void debugTaskMenuListsTheTasks() {
        ZR_EditView *view = frame->NewDocument();
        // Both the task "ball" and the main program call spin(), which never returns, so the list
        // of tasks stays at two while the menu is examined.
        view->setPlainText(QStringLiteral("Function spin()\n  While 1\n    Pause 0.01\n\n"
                                          "Task \"ball\", spin()\nspin()\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_COMPARE(run->TaskNames().size(), size_t(2));
        frame->RebuildDebugTaskMenu();
        QStringList items;
        for (QAction *item : frame->DebugTaskMenu()->actions())
            items << item->text();
        // The order of the menu is not part of the test, so the texts are sorted; "(" comes before
        // letters.
        items.sort();
        QCOMPARE(items, (QStringList{QStringLiteral("(default)"), QStringLiteral("ball")}));
        QAction *ball = nullptr;
        for (QAction *item : frame->DebugTaskMenu()->actions())
            if (item->text() == QStringLiteral("ball")) ball = item;
        QVERIFY(ball->data().toInt() >= 3700);
        ball->trigger();
        QCOMPARE(frame->DebugTask().value_or(""), std::string("ball"));
        // The menu is built anew so that the check marks follow the choice just made. The pointer
        // to the old item is not used after this, as rebuilding may replace the items.
        frame->RebuildDebugTaskMenu();
        for (QAction *item : frame->DebugTaskMenu()->actions())
            QCOMPARE(item->isChecked(), item->text() == QStringLiteral("ball"));
        // Neither task would ever end on its own, so the run is stopped here.
        run->StopRun();
    }

    // A click on a line's number sets a breakpoint there and a second click removes it; F9 does
    // the same on the caret's line. The mark stays with its line when lines are added above it
    // or at its start, and goes with it when it is deleted.
    void breakpointsInTheGutter() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Up\nDown\nUp\n"));
        // Gives the height of a line's middle in the view, which keeps the click clear of the
        // borders between lines. Blocks are counted from 0 but Breakpoints() from 1, so a click at
        // lineY(1) shows up as breakpoint 2.
        const auto lineY = [view](int blockNumber) {
            QTextCursor cursor(view->document()->findBlockByNumber(blockNumber));
            return view->cursorRect(cursor).center().y();
        };
        view->GutterClicked(lineY(1));
        QCOMPARE(view->Breakpoints(), (std::vector<int>{2}));
        view->GutterClicked(lineY(1));
        QVERIFY(view->Breakpoints().empty());
        view->GutterClicked(lineY(2));
        QTextCursor caret(view->document()->findBlockByNumber(0));
        view->setTextCursor(caret);
        frame->Action(ID_TOGGLE_BREAKPOINT)->trigger();
        QCOMPARE(view->Breakpoints(), (std::vector<int>{1, 3}));
        // A line typed above the first mark, then lines pasted at the start of the second.
        caret.insertText(QStringLiteral("Forward 1\n"));
        QCOMPARE(view->Breakpoints(), (std::vector<int>{2, 4}));
        QTextCursor start(view->document()->findBlockByNumber(3));
        start.insertText(QStringLiteral("Left 1\nRight 1\n"));
        QCOMPARE(view->Breakpoints(), (std::vector<int>{2, 6}));
        QCOMPARE(view->document()->findBlockByNumber(5).text(), QStringLiteral("Up"));
        // Deleting a marked line takes its mark away.
        QTextCursor line(view->document()->findBlockByNumber(1));
        line.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        line.removeSelectedText();
        QCOMPARE(view->Breakpoints(), (std::vector<int>{5}));
    }

    // A breakpoint pauses the task as Pause does: the statement is marked, the task becomes the
    // one to step, and the Variables panel lists its variables, greyed while the program runs
    // again and emptied when it has ended.
    void breakpointPausesAndListsTheVariables() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("a = 1\nb = \"two\"\n:c = [1, 2, 3]\nx = a + 1\n"
                                          "While 1\n  Pause 0.01\n"));
        view->ToggleBreakpoint(3);
        ZR_RunView *run = frame->Go(view);
        QTRY_COMPARE(run->State(), RunStatus::Paused);
        QTRY_COMPARE(frame->DebugTask().value_or(""), std::string("(default)"));
        QCOMPARE(MarkedStatement(view), QStringLiteral("x = a + 1"));
        QVERIFY(frame->Action(ID_STEP)->isEnabled());
        QVERIFY(frame->Action(ID_CONTINUE)->isEnabled());
        ZR_VariablesPanel *panel = frame->VariablesPanel();
        QVERIFY(panel->isVisible());
        QVERIFY(panel->Tree()->isEnabled());
        const QStringList rows = panel->Rows();
        for (const QString &row :
             {QStringLiteral("Local a = 1"), QStringLiteral("Local b = \"two\""),
              QStringLiteral("Common c = (3) [1, 2, 3]")})
            QVERIFY2(rows.contains(row),
                     qPrintable(rows.join(u'|') + QStringLiteral(" lacks ") + row));
        QVERIFY(!rows.contains(QStringLiteral("Local x = 2"))); // not run yet

        frame->Action(ID_STEP)->trigger();
        QTRY_VERIFY(panel->Rows().contains(QStringLiteral("Local x = 2")));

        frame->Action(ID_CONTINUE)->trigger();
        QTRY_COMPARE(run->State(), RunStatus::Running);
        frame->PollRuns();
        QVERIFY(!panel->Tree()->isEnabled());
        QVERIFY(!panel->Rows().isEmpty()); // the last list stays, greyed

        frame->Action(ID_STOP)->trigger();
        QTRY_VERIFY(run->State() == RunStatus::Finished);
        frame->PollRuns();
        QVERIFY(panel->Rows().isEmpty());
        QVERIFY(errors.isEmpty());
    }

    // Breakpoints set while the program runs reach the run.
    void breakpointSetWhileRunning() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("n = 0\nWhile 1\n  n = n + 1\n  Pause 0.001\n"));
        ZR_RunView *run = frame->Go(view);
        QTRY_COMPARE(run->State(), RunStatus::Running);
        view->ToggleBreakpoint(2);
        QTRY_COMPARE(run->State(), RunStatus::Paused);
        QTRY_COMPARE(MarkedStatement(view), QStringLiteral("n = n + 1"));
        view->ToggleBreakpoint(2);
        frame->Action(ID_CONTINUE)->trigger();
        QTRY_COMPARE(run->State(), RunStatus::Running);
        frame->Action(ID_STOP)->trigger();
    }

    // Closing a program's window closes its RUN window too, and the run ends.
    void closingTheProgramClosesItsRunWindow() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("While 1\n  Pause 0.01\n"));
        QPointer<ZR_RunView> run = frame->Go(view);
        QTRY_COMPARE(run->State(), RunStatus::Running);
        SetSaveQuestion([](const QString &) { return SaveAnswer::Discard; });
        view->parentWidget()->close();
        SetSaveQuestion(nullptr);
        QTRY_VERIFY(run.isNull());
        QVERIFY(AllRunViews().isEmpty());
    }

    // Stop, and closing the RUN window, in the middle of an Import that takes half a minute
    // (a GIF of 600 frames of 3300 x 3300 pixels): the run ends far sooner, and a closed
    // window's run is freed once its task has ended.
    void stopInTheMiddleOfALongImport_data() {
        QTest::addColumn<bool>("closeTheWindow");
        QTest::newRow("Stop") << false;
        QTest::newRow("closing the RUN window") << true;
    }

    void stopInTheMiddleOfALongImport() {
        QFETCH(bool, closeTheWindow);
        QTemporaryDir dir;
        const QString gif = dir.filePath(QStringLiteral("long.gif"));
        fixtures::WriteFile(gif.toStdString(), fixtures::MakeLongGif(600, 3300));
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Import \"p\", \"%1\"\n:done = 1\n").arg(gif));
        QPointer<ZR_RunView> run = frame->Go(view);
        QTRY_VERIFY(run->Run() && run->State() == RunStatus::Running);
        QTest::qWait(100); // well inside the Import
        QCOMPARE(run->State(), RunStatus::Running);
        if (closeTheWindow) {
            run->parentWidget()->close();
            QTRY_VERIFY(run.isNull());
            QVERIFY(RunControl::WaitForReleasedRuns(10000));
        } else {
            frame->Action(ID_STOP)->trigger();
            QTRY_COMPARE(run->State(), RunStatus::Finished);
            frame->PollRuns();
            QVERIFY(!frame->Action(ID_STOP)->isEnabled());
        }
        QVERIFY(errors.isEmpty());
    }

    // A RUN window's session holds one highlight request at a time; flushing shows it.
    void highlightRequestsHaveOneSlot() {
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Up\nDown\n"));
        const QString name = view->CompileName();
        ZR_RunSession *session = ZR_RunSession::Of(frame->Go(view));
        QVERIFY(session);
        QVERIFY(session->PostHighlight({name, 3, 7, false}));
        QVERIFY(!session->PostHighlight({name, 0, 2, false})); // dropped
        session->FlushHighlight();
        QCOMPARE(view->extraSelections().size(), 2); // the line, then the statement
        QCOMPARE(MarkedStatement(view), QStringLiteral("Down"));
        QVERIFY(!session->HighlightPending());
        // A name that starts with ">" finds the unsaved program by its title and opens nothing.
        QVERIFY(session->PostHighlight({QStringLiteral(">nosuch"), 0, 2, false}));
        session->FlushHighlight();
        QCOMPARE(frame->Views().size(), 1);
        QVERIFY(messages.isEmpty());
    }

private:
    QAction *SaveAnimationAction() const {
        for (QAction *action : frame->findChildren<QAction *>())
            if (action->text() == QStringLiteral("Save &Animation As...")) return action;
        return nullptr;
    }
    bool RecordingMarkShown() const {
        for (const QLabel *label : frame->statusBar()->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("\u25CF REC")) return !label->isHidden();
        return false;
    }

    // Made anew by init and destroyed by cleanup, so no window, run or breakpoint passes from one
    // test to the next.
    std::unique_ptr<ZR_MainFrame> frame;
    QStringList messages;
    QStringList errors;
};

// The macro supplies main() with the application object that the windows in these tests need. The
// moc output is included below because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(RunViewTest)
#include "run_view_test.moc"
