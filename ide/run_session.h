// ZR_RunSession: the debugger's side of one RUN window. It holds what the debugger knows of
// that window's run: the task being debugged, the task last chosen at a pause, the statement
// waiting to be shown, and which pause the Variables panel lists. The debugger commands act on
// the session of the active RUN window; the session tells the main window and the panels what
// to show through its signals and never reaches into them.
//
// A session is a child of its RUN view and is destroyed with it (after the run has stopped).
// The main window's poll timer calls Poll() for every session; a session never polls by itself.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>
#include <string>

class QMdiArea;

namespace q9 {

class ZR_EditView;
class ZR_RunDoc;
class ZR_RunView;
struct ZR_DebugState;

// A request to show a statement in its edit window: the file (a path, or ">" and the title of
// an unsaved program) and the character range; in error mode it is only selected. A Start
// below 0 only takes the mark of the last shown statement away.
struct ZR_Highlight {
    QString File;
    int Start = 0;
    int End = 0;
    bool ErrorMode = false;
};

// What the Variables panel is to show for a session.
enum class ZR_VariablesShown {
    None,    // no run (not yet made, or ended): nothing
    Running, // the program runs, or the task is not paused: the last list, greyed
    Paused,  // the task is paused at a statement not listed yet: its variables
};

class ZR_RunSession : public QObject {
    Q_OBJECT
public:
    explicit ZR_RunSession(ZR_RunView *view);

    // A RUN window in 'area' with its view and session, not placed nor shown yet (the document
    // manager places it); the run starts at the view's first paint. The window closes its run
    // when it closes.
    static ZR_RunSession *OpenWindow(QMdiArea *area, ZR_RunDoc *runDoc);
    // The session of a RUN view, or none for a view made without one.
    static ZR_RunSession *Of(const ZR_RunView *view);

    ZR_RunView *View() const { return view; }

    // The task chosen in the Debug Task menu (or by a Debug statement, a breakpoint, an
    // evaluation), and the task last chosen at a pause.
    const std::optional<std::string> &DebugTask() const { return debugTask; }
    void SetDebugTask(const std::optional<std::string> &task);
    const std::optional<std::string> &PausedTask() const { return pausedTask; }
    // What the enabling of the debugger commands depends on (debug_rules.h).
    ZR_DebugState DebugState() const;

    // The single slot of highlight requests: false (the request dropped) while one is pending.
    // FlushHighlight hands the pending request on (HighlightRequested) and empties the slot.
    bool PostHighlight(const ZR_Highlight &request);
    bool HighlightPending() const { return highlightRequest.has_value(); }
    void FlushHighlight();

    // The debugger commands. Each returns false when the run is not in a state to take it
    // (nothing was done). Pause makes the task it chooses the debug task; Step shows the next
    // statement once the task has paused there (at once, or at a later round of polling).
    bool Pause();
    bool Continue();
    bool Step();
    void Stop();
    // The RUN window closes (or a new Go replaces it): the run stops, and the statement marked
    // for it loses its mark.
    void Close();
    // Shows the statement where 'task' is paused (nothing when it is not paused).
    void ShowTaskStatement(const std::string &task);

    // One round of watching the run: its error or Halt text (shown once), a pause at a Debug
    // statement or a breakpoint, the end of a long single step, then the pending highlight. May
    // open the error dialog; the session may be gone when it returns (its window closed meanwhile).
    void Poll();

    // Tells the Variables panel what to show (VariablesChanged): a pause is listed once.
    void RefreshVariables();
    // The next RefreshVariables lists the pause again (the panel showed something else).
    void ForgetVariablesShown() { variablesShownFor.reset(); }

signals:
    // The run paused (Pause, a Debug statement or a breakpoint); 'task' is the one to inspect.
    void Paused(const std::optional<std::string> &task);
    // The run ended (with or without error); sent once.
    void Ended();
    // A run-time error was shown to the user in the error dialog.
    void ErrorShown(const QString &message, const QString &task);
    // A statement to show in its edit window, or (Start < 0) the mark to take away.
    void HighlightRequested(const ZR_Highlight &request);
    void DebugTaskChanged(const std::optional<std::string> &task);
    // For the Variables panel: with Paused, the task whose variables to list.
    void VariablesChanged(ZR_VariablesShown shown, const std::string &task);
    // A text for the status bar (a Halt statement's text).
    void StatusText(const QString &text);

private:
    void ReportRunEnd();
    void PostTaskStatement(const std::string &task);
    void NoteStepOver();
    void NoteEnd();
    void Unmark(); // takes this session's mark away, if the last statement shown was one

    ZR_RunView *view;
    std::optional<ZR_Highlight> highlightRequest;
    std::optional<std::string> debugTask;
    std::optional<std::string> pausedTask;
    // The task of a single step still running (a statement that takes its time): its next
    // statement is shown once the polling finds it paused there.
    std::optional<std::string> stepping;
    QString haltText; // shown after the pending highlight
    // The pause the Variables panel shows (task and statement), so that a pause is listed once.
    std::optional<std::string> variablesShownFor;
    bool ended = false;
    bool marked = false; // the last statement this session showed is marked
};

struct ZR_CompileError;

// The syntax check before a run, with libraries resolved into a scratch table so that their
// errors show too. False with the compile error (its text, line and a suggestion) in 'error'
// and, when the error names one, the statement to select in 'statement'.
bool ProgramCompiles(const QString &text, const QString &compileName, ZR_CompileError *error,
                     std::optional<ZR_Highlight> *statement);

} // namespace q9
