// The main window's side of the RUN windows: Go, each RUN window's session wired to the
// frame and the panels, the debugger commands (acting on the session of the active RUN
// window), the Debug Task menu, the evaluator's task, and the polling round. The members are
// ZR_MainFrame's (main_frame.h); this file keeps them apart from the building of the menus.
#include "ide/main_frame.h"

#include "core/message_keys.h"
#include "engine/run_control.h"
#include "ide/commands.h"
#include "ide/debug_rules.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/error_dialog.h"
#include "ide/evaluator.h"
#include "ide/examples_menu.h"
#include "ide/messages_ui.h"
#include "ide/open_path.h"
#include "ide/publish_commands.h"
#include "ide/run_view.h"
#include "ide/settings.h"
#include "ide/variables_panel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace q9 {

namespace {

// The debugger's commands, enabled by the state of the run (debug_rules.h).
constexpr int kDebugCommands[] = {ID_PAUSE, ID_CONTINUE, ID_STEP, ID_STOP};
// The items of the Debug Task menu have the command numbers from this one on.
constexpr int kFirstTaskCommand = 3700;
// The Variables panel's height when it first shows, whatever room the RUN window leaves
// (pixels).
constexpr int kVariablesPanelMinHeight = 140;
constexpr int kVariablesPanelMaxHeight = 260;
// The debug task without a RUN window.
const std::optional<std::string> kNoTask;

} // namespace

// ---- Go and the RUN windows

ZR_RunView *ZR_MainFrame::ActiveRunView() const {
    QMdiSubWindow *active = mdiArea->activeSubWindow();
    if (active)
        if (auto *run = qobject_cast<ZR_RunView *>(active->widget())) return run;
    ZR_EditView *view = ActiveView();
    return view ? view->RunView() : nullptr;
}

void ZR_MainFrame::OnGo() {
    if (ZR_EditView *view = ActiveView()) {
        Go(view);
        return;
    }
    if (ZR_RunView *run = ActiveRunView())
        if (ZR_EditView *launching = run->Doc()->LaunchingView()) Go(launching);
}

ZR_RunView *ZR_MainFrame::Go(ZR_EditView *view) {
    ZR_EditDoc *doc = view->Doc();
    if (!ProgramFolder(doc).isEmpty()) QDir::setCurrent(ProgramFolder(doc));
    const QString text = PlainText(view->document());
    ZR_CompileError error;
    std::optional<ZR_Highlight> statement;
    if (!ProgramCompiles(text, view->CompileName(), &error, &statement)) {
        ShowCompileError(this, error);
        if (statement) docs->ShowHighlight(*statement);
        return nullptr;
    }
    if (const std::optional<QString> line = RunMeLine(text)) {
        RunMe(view, *line);
        return nullptr;
    }
    // A rerun keeps the task being debugged.
    std::optional<std::string> debugTask;
    if (ZR_RunView *old = view->RunView()) {
        if (ZR_RunSession *session = ZR_RunSession::Of(old)) {
            debugTask = session->DebugTask();
            session->Close();
        } else {
            old->StopRun();
        }
        old->FinishRecording();     // what it recorded up to the rerun
        delete old->parentWidget(); // the frame, at once: the new window takes its place
    }
    ZR_RunSession *session = ZR_RunSession::OpenWindow(mdiArea, new ZR_RunDoc(view));
    docs->PlaceRunWindow(session->View());
    ShowRunWindow(session);
    if (debugTask) session->SetDebugTask(debugTask);
    ZR_RunView *run = session->View();
    view->SetRunView(run);
    UpdateCommands();
    return run;
}

void ZR_MainFrame::ShowRunWindow(ZR_RunSession *session) {
    connect(session->View(), &QObject::destroyed, this, [this] {
        if (destroying) return;
        QMetaObject::invokeMethod(
            this, [this] { UpdateCommands(); }, Qt::QueuedConnection);
    });
    connect(session, &ZR_RunSession::HighlightRequested, docs, &ZR_DocumentManager::ShowHighlight);
    connect(session, &ZR_RunSession::Paused, this, &ZR_MainFrame::TellEvaluator);
    connect(session, &ZR_RunSession::StatusText, this, &ZR_MainFrame::ShowStatus);
    connect(session, &ZR_RunSession::DebugTaskChanged, this, [this] {
        if (!polling) UpdateDebugCommands(); // a round of polling ends with it
    });
    connect(session, &ZR_RunSession::Ended, this, [this] {
        if (!polling) UpdateDebugCommands();
    });
    connect(session->View(), &ZR_RunView::RecordingChanged, this, [this] {
        if (!destroying) UpdateCommands();
    });
    connect(session->View(), &ZR_RunView::RecordingWritten, this,
            [this](const QString &path, const QString &error) {
                if (destroying) return;
                if (error.isEmpty()) {
                    ShowStatus(tr("The animation was saved as %1").arg(path));
                    return;
                }
                const QByteArray file = path.toLocal8Bit(), why = error.toLocal8Bit();
                ShowMessage(this, kMsgSaveError,
                            EdiText(kMsgSaveError, file.constData(), why.constData()));
            });
    connect(session, &ZR_RunSession::VariablesChanged, this,
            [this, session](ZR_VariablesShown shown, const std::string &task) {
                ShowVariables(session, shown, task);
            });
    pollTimer->start();
    session->View()->parentWidget()->show();
    session->View()->setFocus();
}

void ZR_MainFrame::RunMe(ZR_EditView *view, const QString &line) {
    ZR_EditDoc *doc = view->Doc();
    if (doc->PathName().isEmpty()) {
        ShowMessage(this, "RunMe",
                    tr("You cannot use //RunMe mode for unsaved buffers.  Save the "
                       "buffer and re-run."));
        return;
    }
    if (doc->IsModified() && !SaveView(view, false)) {
        ShowMessage(this, "RunMe", tr("Could not save the document; //RunMe mode aborted"));
        return;
    }
    // A command that cannot be started is not reported.
    SpawnDetached(RunMeArguments(line, doc->PathName()));
}

void ZR_MainFrame::OnSavePicture() {
    ZR_RunView *run = ActiveRunView();
    if (!run) return;
    QString path = QFileDialog::getSaveFileName(
        this, tr("Save Picture As"), QStringLiteral("picture.png"), tr("PNG Pictures (*.png)"));
    if (path.isEmpty()) return;
    if (FileExtension(path).isEmpty()) path += QStringLiteral(".png");
    QString error;
    if (!run->SavePicture(path, &error)) {
        const QByteArray file = path.toLocal8Bit(), why = error.toLocal8Bit();
        ShowMessage(this, kMsgSaveError, EdiText(kMsgSaveError, file.constData(), why.constData()));
    }
}

// The animation is recorded from now until the run ends or is stopped, or the command is
// chosen again; the file is written then (and a failure told by the view's RecordingWritten).
void ZR_MainFrame::OnSaveAnimation() {
    ZR_RunView *run = ActiveRunView();
    if (!run) return;
    if (run->Recording()) {
        run->FinishRecording();
        return;
    }
    QString proposed = QStringLiteral("animation.gif");
    if (const ZR_EditDoc *source = run->Doc()->SourceDoc(); source && !source->PathName().isEmpty())
        proposed = QFileInfo(source->PathName()).completeBaseName() + QStringLiteral(".gif");
    QString path = AskSaveName(this, proposed, QStringLiteral("GIF"), tr("Save Animation As"));
    UpdateRecordingItems(); // the item checked itself when chosen
    if (path.isEmpty()) return;
    if (FileExtension(path).isEmpty()) path += QStringLiteral(".gif");
    QString error;
    if (!run->StartRecording(path, &error)) ShowMessage(this, "record", error);
}

// Save Animation As is at hand while the active RUN window's program runs (or records), and
// checked while it records; the status bar's mark shows while any RUN window records.
void ZR_MainFrame::UpdateRecordingItems() {
    ZR_RunView *run = nullptr;
    if (QMdiSubWindow *active = mdiArea->activeSubWindow())
        run = qobject_cast<ZR_RunView *>(active->widget());
    const RunStatus state = run ? run->State() : RunStatus::NoRun;
    saveAnimationAction->setEnabled(
        run && (run->Recording() || state == RunStatus::Running || state == RunStatus::Paused));
    saveAnimationAction->setChecked(run && run->Recording());
    bool anyRecording = false;
    for (const ZR_RunView *view : AllRunViews())
        anyRecording = anyRecording || view->Recording();
    recordingLabel->setVisible(anyRecording);
}

// ---- the debugger

const std::optional<std::string> &ZR_MainFrame::DebugTask() const {
    const ZR_RunSession *session = ActiveSession();
    return session ? session->DebugTask() : kNoTask;
}

const std::optional<std::string> &ZR_MainFrame::PausedTask() const {
    const ZR_RunSession *session = ActiveSession();
    return session ? session->PausedTask() : kNoTask;
}

void ZR_MainFrame::SetDebugTask(const std::optional<std::string> &task) {
    if (ZR_RunSession *session = ActiveSession()) session->SetDebugTask(task);
}

void ZR_MainFrame::UpdateDebugCommands() {
    ZR_RunSession *session = ActiveSession();
    const ZR_DebugState state = session ? session->DebugState() : ZR_DebugState();
    for (int id : kDebugCommands)
        Action(id)->setEnabled(session && DebugCommandEnabled(id, state));
    UpdateRecordingItems();
    RefreshVariables();
}

// The panel lists the variables of the active RUN window's session.
void ZR_MainFrame::RefreshVariables() {
    ZR_RunSession *session = ActiveSession();
    if (session != variablesSession) {
        variablesSession = session;
        if (session) session->ForgetVariablesShown(); // the panel showed another run
    }
    if (!session) {
        variablesPanel->Clear();
        return;
    }
    session->RefreshVariables();
}

void ZR_MainFrame::ShowVariables(ZR_RunSession *session, ZR_VariablesShown shown,
                                 const std::string &task) {
    if (session != ActiveSession()) return;
    switch (shown) {
    case ZR_VariablesShown::None:
        variablesPanel->Clear();
        return;
    case ZR_VariablesShown::Running:
        variablesPanel->SetRunning();
        return;
    case ZR_VariablesShown::Paused:
        break;
    }
    variablesPanel->ShowTask(session->View()->Run(), task);
    if (!variablesPanel->isVisible()) ShowVariablesPanel(session);
}

// The panel docks below the windows, taking the height the RUN window leaves (within bounds);
// the windows are then fitted into what remains, so the drawing stays in view.
void ZR_MainFrame::ShowVariablesPanel(ZR_RunSession *session) {
    // The RUN window's height that shows the whole drawing, and the line between the windows
    // and the panel.
    const int runHeight = session->View()->parentWidget()->sizeHint().height();
    const int room = docs->FreeArea().height() - runHeight -
                     style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    variablesPanel->show();
    if (dockWidgetArea(variablesPanel) == Qt::BottomDockWidgetArea && !variablesPanel->isFloating())
        resizeDocks({variablesPanel},
                    {std::clamp(room, kVariablesPanelMinHeight, kVariablesPanelMaxHeight)},
                    Qt::Vertical);
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    docs->RefitWindows();
}

void ZR_MainFrame::OnToggleBreakpoint() {
    if (ZR_EditView *view = ActiveView()) view->ToggleBreakpointAtCaret();
}

void ZR_MainFrame::OnPause() {
    ZR_RunSession *session = ActiveSession();
    if (!session || !session->Pause()) return;
    ShowStatus(tr("Paused"));
    UpdateDebugCommands();
}

void ZR_MainFrame::OnContinue() {
    ZR_RunSession *session = ActiveSession();
    if (session && session->Continue()) UpdateDebugCommands();
}

void ZR_MainFrame::OnStep() {
    ZR_RunSession *session = ActiveSession();
    if (session && session->Step()) UpdateDebugCommands();
}

void ZR_MainFrame::OnStop() {
    ZR_RunSession *session = ActiveSession();
    if (!session) return;
    session->Stop();
    UpdateDebugCommands();
}

// The grey item of an empty Debug Task submenu: each menu bar has its own.
void ZR_MainFrame::ShowNoTasks() {
    debugTaskMenu->clear();
    debugTaskMenu->addAction(Action(shownBar == kRunBar ? ID_NO_TASKS_RUN : ID_NO_TASKS));
    debugTaskMenu->menuAction()->setEnabled(false);
}

void ZR_MainFrame::RebuildDebugTaskMenu() {
    ZR_RunSession *session = ActiveSession();
    const std::vector<std::string> names =
        session ? session->View()->TaskNames() : std::vector<std::string>();
    if (names.empty()) {
        ShowNoTasks();
        if (session && session->DebugTask()) session->SetDebugTask(std::nullopt);
        return;
    }
    debugTaskMenu->clear();
    debugTaskMenu->menuAction()->setEnabled(true);
    int id = kFirstTaskCommand;
    for (const std::string &name : names) {
        QAction *item = debugTaskMenu->addAction(QString::fromLocal8Bit(name.c_str()));
        item->setData(id++);
        item->setCheckable(true);
        item->setChecked(session->DebugTask() == name);
        connect(item, &QAction::triggered, this, [this, name] {
            ZR_RunSession *chosenFor = ActiveSession();
            if (!chosenFor) return;
            chosenFor->SetDebugTask(name);
            TellEvaluator(name);
            if (ActiveView()) chosenFor->ShowTaskStatement(name);
        });
    }
}

// ---- the evaluator

void ZR_MainFrame::OnEvaluate() {
    if (!evaluator) {
        evaluator = new ZR_Eval(this);
        evaluator->setAttribute(Qt::WA_DeleteOnClose);
        connect(evaluator, &QObject::destroyed, this, [this] { evaluator = nullptr; });
        // A window never placed opens over the lower left of the windows' area, where the edit
        // window is: in the middle of the screen it would hide the drawing it is asked about.
        const QScreen *screen = mdiArea->screen();
        if (screen &&
            (ReadSetting(kKeyEvaluatorX).toInt() < 0 || ReadSetting(kKeyEvaluatorY).toInt() < 0)) {
            const QSize size = evaluator->sizeHint();
            const QPoint corner = mdiArea->mapToGlobal(QPoint(0, mdiArea->height()));
            // The title bar the window manager adds is not in the hint.
            constexpr int kTitleAllowance = 40;
            evaluator->PlaceAt(corner - QPoint(0, size.height() + kTitleAllowance),
                               screen->availableGeometry());
        }
        connect(evaluator, &ZR_Eval::TaskAnswered, this, [this](const QString &task) {
            // The answer came from the run the window is attached to.
            ZR_RunSession *session = ZR_RunSession::Of(evaluator->AttachedView());
            const std::string name = task.toLocal8Bit().toStdString();
            if (session && session->DebugTask() != name) session->SetDebugTask(name);
        });
    }
    evaluator->Attach(ActiveRunView());
    TellEvaluator(DebugTask());
    if (ZR_EditView *view = ActiveView())
        if (view->textCursor().hasSelection())
            evaluator->SetExpression(view->textCursor().selectedText());
    evaluator->show();
    evaluator->raise();
}

void ZR_MainFrame::TellEvaluator(const std::optional<std::string> &task) {
    if (evaluator && task) evaluator->SetTask(QString::fromLocal8Bit(task->c_str()));
}

// ---- watching the runs

void ZR_MainFrame::PollRuns() {
    if (polling || destroying) return; // an error dialog is open
    polling = true;
    const QList<ZR_RunView *> runs = AllRunViews();
    for (ZR_RunView *view : runs)
        if (AllRunViews().contains(view))
            if (ZR_RunSession *session = ZR_RunSession::Of(view)) session->Poll();
    polling = false;
    UpdateDebugCommands();
    if (AllRunViews().isEmpty()) pollTimer->stop();
}

} // namespace q9
