// Takes the pictures of docs/screenshots: the main window with a coloured program open, a menu
// opened, the print preview, a RUN window with a drawing and sprites beside its program, the
// debugger paused at a breakpoint with the Variables panel, the evaluator, the debugger paused
// by Pause and a help page. Run it under an X server (for example xvfb-run) with the folder to
// write to:
//   screenshots OUTDIR [PROGRAM.Q9]
#include "core/cmd_table.h"
#include "engine/run_control.h"
#include "ide/app.h"
#include "ide/commands.h"
#include "ide/edit_view.h"
#include "ide/evaluator.h"
#include "ide/help_browser.h"
#include "ide/help_menu.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/run_view.h"
#include "ide/splash.h"
#include "ide/variables_panel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTest>
#include <QTextBlock>

#include <cstdio>

using namespace q9;

namespace {

bool SaveScreen(const QString &file) {
    QScreen *screen = QGuiApplication::primaryScreen();
    const bool ok = screen && screen->grabWindow(0).save(file);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshots OUTDIR [PROGRAM.Q9]\n");
        return 3;
    }
    // Absolute: opening a program makes its folder the current one.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    ZR_StartOptions options;
    options.Splash = false;
    options.Files << (argc > 2 ? QString::fromLocal8Bit(argv[2])
                               : QStringLiteral(Q9_EXAMPLES_DIR "/flower.Q9"));
    SetMessageRecorder([](const char *key, const QString &text) {
        std::printf("message %s: %s\n", key, qPrintable(text));
    });
    // The main window fills the screen (of "xvfb-run -s '-screen 0 1280x800x24'"), and the
    // windows go where a user's would: the program on the left, its RUN window beside it.
    ZR_MainFrame *frame = StartEnvironment(app, options);
    QTest::qWait(800);
    if (ZR_EditView *view = frame->ActiveView()) {
        QTextCursor cursor = view->textCursor();
        cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 23);
        cursor.movePosition(QTextCursor::EndOfLine);
        view->setTextCursor(cursor);
        view->setFocus();
    }
    QTest::qWait(400);
    int status = SaveScreen(out + QStringLiteral("/main-window.png")) ? 0 : 1;

    // The Tools menu, opened as a user opens it.
    QMenu *tools = nullptr;
    for (QAction *action : frame->menuBar()->actions())
        if (action->text() == QStringLiteral("&Tools")) tools = action->menu();
    if (tools) {
        frame->menuBar()->setActiveAction(tools->menuAction());
        QTest::qWait(600);
        status |= SaveScreen(out + QStringLiteral("/tools-menu.png")) ? 0 : 1;
        tools->hide();
        QTest::qWait(200);
    }

    // The About window (the splash without a time limit).
    if (ZR_Splash *splash = ZR_Splash::Show(frame, 0)) {
        QTest::qWait(700);
        status |= SaveScreen(out + QStringLiteral("/about.png")) ? 0 : 1;
        splash->close();
        QTest::qWait(100);
    }

    // The print preview, as File > Print Preview shows it.
    if (ZR_EditView *view = frame->ActiveView()) {
        QPrintPreviewDialog preview(frame->Printer(), frame);
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, view, &ZR_EditView::Print);
        preview.resize(900, 780);
        preview.move(120, 10);
        preview.show();
        QTest::qWait(1500);
        const QString file = out + QStringLiteral("/print-preview.png");
        const bool ok = preview.grab().save(file);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
        status |= ok ? 0 : 1;
    }
    // Go: the program draws and its sprites fly in its RUN window beside the editor.
    if (ZR_EditView *first = frame->ActiveView()) first->parentWidget()->close();
    if (frame->OpenPath(QStringLiteral(Q9_EXAMPLES_DIR "/garden.Q9"))) {
        ZR_EditView *view = frame->ActiveView();
        if (ZR_RunView *run = frame->Go(view)) {
            QTest::qWait(2500);
            status |= SaveScreen(out + QStringLiteral("/run-window.png")) ? 0 : 1;
            run->StopRun();
            QTest::qWait(200);
        }
        // A breakpoint in fly(): a bee's task pauses there, its statement is marked and the
        // Variables panel lists its variables. The evaluator then works on the same task.
        QTextCursor line(view->document());
        while (!line.block().text().trimmed().startsWith(QStringLiteral("Forward 12")) &&
               line.movePosition(QTextCursor::NextBlock)) {
        }
        view->ToggleBreakpoint(line.blockNumber());
        if (ZR_RunView *run = frame->Go(view)) {
            // Stops until a bee has noted a flight, so that every scope shows.
            const auto noted = [frame] {
                return frame->VariablesPanel()->Rows().filter(QStringLiteral("Common")).size() > 0;
            };
            for (int stop = 0; stop < 8 && !noted(); ++stop) {
                if (stop > 0) {
                    QTest::qWait(300);
                    frame->Action(ID_CONTINUE)->trigger();
                }
                for (int i = 0; i < 100 && run->State() != RunStatus::Paused; ++i)
                    QTest::qWait(50);
            }
            // A few rounds of the debugger's polling: the pause, the mark, the variables.
            QTest::qWait(600);
            status |= SaveScreen(out + QStringLiteral("/debugger-breakpoint.png")) ? 0 : 1;
            frame->Action(ID_EVALUATE)->trigger();
            if (ZR_Eval *eval = frame->Evaluator()) {
                if (!eval->ExtendedView()) eval->ToggleExtendedView();
                eval->SetExpression(QStringLiteral("turn * 2 + i"));
                QTest::qWait(800);
                status |= SaveScreen(out + QStringLiteral("/evaluator.png")) ? 0 : 1;
                eval->close();
            }
            run->StopRun();
            QTest::qWait(200);
        }
        view->ToggleBreakpoint(line.blockNumber());
    }
    // Sprites, paused in the debugger with the statement of the task marked.
    if (frame->OpenPath(QStringLiteral(Q9_EXAMPLES_DIR "/bounce.Q9"))) {
        ZR_EditView *view = frame->ActiveView();
        if (ZR_RunView *run = frame->Go(view)) {
            QTest::qWait(1500);
            const std::vector<std::string> tasks = run->TaskNames();
            if (!tasks.empty()) frame->SetDebugTask(tasks.back());
            frame->Action(ID_PAUSE)->trigger();
            QTest::qWait(500);
            status |= SaveScreen(out + QStringLiteral("/debugger-paused.png")) ? 0 : 1;
            run->StopRun();
        }
    }
    // A page of the reference, chosen from the Help menu, in the help window.
    if (ZR_HelpMenus *help = frame->HelpMenus()) {
        for (const Q9_MenuItem &item : Q9_CmdTable::Instance().MenuItems())
            if (QLatin1String(item.Name) == QLatin1String("Forward")) help->Open(item.Command);
        if (ZR_HelpBrowser *browser = help->Browser()) {
            browser->setGeometry(420, 40, 780, 720);
            QTest::qWait(800);
            status |= SaveScreen(out + QStringLiteral("/help-page.png")) ? 0 : 1;
        }
    }
    delete frame;
    return status;
}
