#include "ide/run_session.h"

#include "engine/compile_check.h"
#include "engine/run_control.h"
#include "ide/child_frame.h"
#include "ide/debug_rules.h"
#include "ide/error_dialog.h"
#include "ide/icons.h"
#include "ide/run_view.h"
#include "ide/text_codec.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>

#include <utility>

namespace q9 {

namespace {

// After a single step the task is given this long (steps of 2 ms) to reach its next statement
// before the highlight is asked for: a statement that takes longer is shown at the next pause.
constexpr int kStepWaitRounds = 50;

// The RUN window's frame; closing it ends the run at once.
class ZR_ChildFrameRun : public QMdiSubWindow {
public:
    explicit ZR_ChildFrameRun(QWidget *parent) : QMdiSubWindow(parent) {
        setAttribute(Qt::WA_DeleteOnClose);
        LeaveKeysToCommands(this);
    }

protected:
    void closeEvent(QCloseEvent *event) override {
        if (auto *view = qobject_cast<ZR_RunView *>(widget())) {
            if (ZR_RunSession *session = ZR_RunSession::Of(view))
                session->Close();
            else
                view->StopRun();
            view->FinishRecording(); // the run has stopped: its last picture ends the animation
        }
        QMdiSubWindow::closeEvent(event);
    }
};

} // namespace

ZR_RunSession::ZR_RunSession(ZR_RunView *runView) : QObject(runView), view(runView) {}

ZR_RunSession *ZR_RunSession::OpenWindow(QMdiArea *area, ZR_RunDoc *runDoc) {
    auto *run = new ZR_RunView(runDoc);
    auto *session = new ZR_RunSession(run);
    auto *frame = new ZR_ChildFrameRun(area);
    frame->setWidget(run);
    frame->setWindowIcon(SvgIcon(QStringLiteral("q9studio")));
    frame->setWindowTitle(runDoc->Title());
    area->addSubWindow(frame);
    return session;
}

ZR_RunSession *ZR_RunSession::Of(const ZR_RunView *view) {
    return view ? view->findChild<ZR_RunSession *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// ---- the debug task

void ZR_RunSession::SetDebugTask(const std::optional<std::string> &task) {
    debugTask = task;
    emit DebugTaskChanged(debugTask);
}

ZR_DebugState ZR_RunSession::DebugState() const {
    ZR_DebugState state;
    state.RunState = view->State();
    state.DebugTaskChosen = debugTask.has_value();
    if (debugTask && view->Run()) {
        TaskContext::PausePosition where;
        state.DebugTaskPosition = view->Run()->TaskPosition(*debugTask, where);
    }
    return state;
}

// ---- the highlight

bool ZR_RunSession::PostHighlight(const ZR_Highlight &request) {
    if (highlightRequest) return false;
    highlightRequest = request;
    return true;
}

void ZR_RunSession::FlushHighlight() {
    if (!highlightRequest) return;
    const ZR_Highlight request = *std::exchange(highlightRequest, std::nullopt);
    if (request.Start < 0)
        marked = false;
    else if (!request.ErrorMode)
        marked = true;
    emit HighlightRequested(request);
}

void ZR_RunSession::Unmark() {
    if (!marked) return;
    highlightRequest.reset();
    PostHighlight({QString(), -1, -1, false});
    FlushHighlight();
}

void ZR_RunSession::PostTaskStatement(const std::string &task) {
    if (!view->Run()) return;
    TaskContext::PausePosition where;
    if (view->Run()->TaskPosition(task, where) != PositionResult::Paused || where.File.empty())
        return;
    PostHighlight({QString::fromLocal8Bit(where.File.c_str()), where.Start, where.End, false});
}

void ZR_RunSession::ShowTaskStatement(const std::string &task) {
    PostTaskStatement(task);
    FlushHighlight();
}

// ---- the debugger commands

// The task chosen at a pause becomes the one to step at once (with one task, that task), so
// that Single Step works right after Pause without a visit to the Debug Task menu.
bool ZR_RunSession::Pause() {
    if (!view->Run() || view->State() != RunStatus::Running) return false;
    view->Run()->Pause();
    stepping.reset();
    pausedTask = ChooseTaskAtPause(view->TaskNames(), debugTask);
    if (pausedTask && pausedTask != debugTask) SetDebugTask(pausedTask);
    emit Paused(pausedTask);
    if (debugTask && pausedTask == debugTask) PostTaskStatement(*debugTask);
    FlushHighlight();
    return true;
}

bool ZR_RunSession::Continue() {
    if (!view->Run()) return false;
    view->Run()->Continue();
    stepping.reset();
    variablesShownFor.reset();
    highlightRequest.reset();
    PostHighlight({QString(), -1, -1, false}); // the mark goes
    FlushHighlight();
    return true;
}

bool ZR_RunSession::Step() {
    if (!view->Run() || !debugTask) return false;
    TaskContext::PausePosition before, where;
    view->Run()->TaskPosition(*debugTask, before);
    if (view->Run()->Step(*debugTask) != ResumeResult::Resumed) return false;
    variablesShownFor.reset();
    // The task takes the request when it wakes: until then it still reports its old place.
    // Most statements take a moment: wait for it, so that the next one shows at once.
    bool left = false, over = false;
    for (int i = 0; i < kStepWaitRounds && !over; ++i) {
        const bool paused = view->Run()->TaskPosition(*debugTask, where) == PositionResult::Paused;
        over = paused && (left || where.Start != before.Start || where.File != before.File);
        left = left || !paused;
        if (!over) QThread::msleep(2);
    }
    if (over) {
        ShowTaskStatement(*debugTask);
    } else {
        // A statement that takes its time (a Pause, a glide): the polling shows where the
        // task pauses once it has run.
        stepping = debugTask;
    }
    return true;
}

void ZR_RunSession::NoteStepOver() {
    if (!stepping || !view->Run()) return;
    TaskContext::PausePosition where;
    const PositionResult position = view->Run()->TaskPosition(*stepping, where);
    if (position == PositionResult::Running || position == PositionResult::Other) return;
    const std::string task = *std::exchange(stepping, std::nullopt);
    if (position != PositionResult::Paused) return; // the task has ended
    variablesShownFor.reset();
    PostTaskStatement(task);
}

void ZR_RunSession::Stop() {
    stepping.reset();
    view->StopRun();
    highlightRequest.reset();
    PostHighlight({QString(), -1, -1, false}); // the mark goes
    FlushHighlight();
}

void ZR_RunSession::Close() {
    stepping.reset();
    view->StopRun();
    Unmark();
}

// ---- watching the run

void ZR_RunSession::ReportRunEnd() {
    Q9_ErrorRecord record;
    if (view->Run()->Error(record) != ErrorResult::Recorded) return;
    const ZR_Highlight statement{QString::fromLocal8Bit(record.FileName.c_str()), record.Start,
                                 record.End, true};
    if (record.HaltKind == HALT_STOPPED) return; // the user stopped it
    const QString message = QString::fromLocal8Bit(record.Message.c_str());
    const QString task = QString::fromLocal8Bit(record.TaskName.c_str());
    if (record.HaltKind == HALT_STATEMENT) {
        // The Halt is shown like any error without text; its text goes to the status bar once
        // the statement is selected (the selection shows the statement's syntax there first).
        if (record.HaltMessage) haltText = QString::fromLocal8Bit(record.HaltMessage->c_str());
        PostHighlight(statement);
        return;
    }
    if (record.Message.empty()) {
        PostHighlight(statement);
        return;
    }
    QPointer<ZR_RunSession> alive(this);
    const bool goToSource = AskRunError(view->window(), message, task);
    if (!alive) return; // the window closed while the dialog was open
    emit ErrorShown(message, task);
    if (alive && goToSource) PostHighlight(statement);
}

// The mark of a paused statement goes when the run ends (an error's selection, made before,
// stays).
void ZR_RunSession::NoteEnd() {
    const RunStatus state = view->State();
    if (ended || (state != RunStatus::Finished && state != RunStatus::Error)) return;
    ended = true;
    stepping.reset();
    Unmark();
    emit Ended();
}

void ZR_RunSession::Poll() {
    if (!view->Run()) return;
    QPointer<ZR_RunSession> alive(this);
    if (view->TakeErrorToReport()) ReportRunEnd();
    if (!alive || !view->Run()) return;
    if (std::optional<std::string> task = view->Run()->TakeDebugTask()) {
        // A task that stopped at a Debug statement or a breakpoint is the one to step.
        pausedTask = task;
        variablesShownFor.reset();
        SetDebugTask(task);
        emit Paused(task);
        PostTaskStatement(*task);
    }
    if (!alive) return;
    NoteStepOver();
    FlushHighlight();
    if (alive && !haltText.isEmpty()) emit StatusText(std::exchange(haltText, QString()));
    if (alive) NoteEnd();
}

// ---- the Variables panel

// The panel lists the variables of the task being debugged once per pause: while the task
// stays paused at the same statement the list is not asked for again.
void ZR_RunSession::RefreshVariables() {
    const RunStatus state = view->State();
    if (!view->Run() || (state != RunStatus::Running && state != RunStatus::Paused)) {
        variablesShownFor.reset();
        emit VariablesChanged(ZR_VariablesShown::None, std::string());
        return;
    }
    const std::optional<std::string> &task = debugTask ? debugTask : pausedTask;
    TaskContext::PausePosition where;
    if (!task || view->Run()->TaskPosition(*task, where) != PositionResult::Paused) {
        variablesShownFor.reset();
        emit VariablesChanged(ZR_VariablesShown::Running, std::string());
        return;
    }
    const std::string shown = *task + '\n' + where.File + '\n' + std::to_string(where.Start);
    if (variablesShownFor == shown) return;
    variablesShownFor = shown;
    emit VariablesChanged(ZR_VariablesShown::Paused, *task);
}

// ---- before a run

bool ProgramCompiles(const QString &text, const QString &compileName, ZR_CompileError *error,
                     std::optional<ZR_Highlight> *statement) {
    const QByteArray bytes = EncodeProgramText(text, "\n");
    const std::string name = compileName.toLocal8Bit().toStdString();
    const std::string_view compiled(bytes.constData(), static_cast<size_t>(bytes.size()));
    const std::optional<CompileErrorInfo> failed = FindCompileError(compiled, name);
    if (!failed) return true;
    *error = CompileErrorOf(*failed, name, compiled);
    statement->reset();
    if (failed->Line > 0)
        *statement = ZR_Highlight{QString::fromLocal8Bit(failed->FileName.c_str()), failed->Start,
                                  failed->Start + failed->Length, true};
    return false;
}

} // namespace q9
