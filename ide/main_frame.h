// ZR_MainFrame: the main window. A multiple-document area of edit windows, the menus and the
// three tool bars built from the command table, and the status bar with its prompts.
//
// The frame owns its documents (one per edit window, freed with the window). Every way of
// opening a file passes the path rules of open_path.h.
#pragma once

#include "ide/q9_file.h"

#include <QMainWindow>
#include <QMap>

#include <optional>
#include <string>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QTimer;
class QToolBar;

namespace q9 {

class ZR_EditDoc;
class ZR_EditView;
class ZR_FindDialog;
class ZR_ExamplesMenu;
class ZR_HelpMenus;
class ZR_RunDoc;
class ZR_RunView;
class ZR_Eval;
class ZR_VariablesPanel;

// A request to show a statement in its edit window: the file (a path, or ">" and the title of
// an unsaved program) and the character range; in error mode it is only selected.
struct ZR_Highlight {
    QString File;
    int Start = 0;
    int End = 0;
    bool ErrorMode = false;
};

class ZR_MainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit ZR_MainFrame(QWidget *parent = nullptr);
    ~ZR_MainFrame() override;

    // Opens a file by the path rules; false when nothing was opened (the message was shown).
    bool OpenPath(const QString &path);
    // Plays a published archive (.Q9A) in a RUN window of its own.
    ZR_RunView *OpenArchive(const QString &path);
    ZR_EditView *NewDocument();
    bool SaveView(ZR_EditView *view, bool askName);

    ZR_EditView *ActiveView() const;
    QList<ZR_EditView *> Views() const;
    QAction *Action(int id) const { return actions.value(id); }
    QToolBar *ToolBar(int toggleId) const { return toolBars.value(toggleId); }
    QMdiArea *MdiArea() const { return mdiArea; }
    QPrinter *Printer() const { return printer; } // the settings of Print Setup

    // True while start-up opens the command line's files: a file opened then sets the main
    // window's size exactly as it was saved.
    bool StartingUp = true;
    void SetWorkArea(const Q9_FileRect &area) { workArea = area; }

    // Shows a text in the status bar for 10 seconds.
    void ShowStatus(const QString &text);
    void PrintPreview(ZR_EditView *view);

    // The free part of the MDI client area, in the area's coordinates.
    QRect FreeArea() const;

    // Go on an edit view: the syntax check (a compile error is shown and its statement
    // selected; nothing else happens), a "//RunMe: " command, or a new RUN window in place of
    // the view's last one. The new RUN view, or none.
    ZR_RunView *Go(ZR_EditView *view);
    // The RUN view the debugger commands act on: the active RUN window, or the RUN window of
    // the active edit window.
    ZR_RunView *ActiveRunView() const;

    // The single slot of highlight requests: false (the request dropped) while one is pending.
    bool PostHighlight(const ZR_Highlight &request);
    bool HighlightPending() const { return highlightRequest.has_value(); }
    // One round of watching the runs: errors, Halt texts, pauses at Debug statements, then the
    // pending highlight and the debugger commands' states. A timer calls it while runs exist.
    void PollRuns();

    // The task chosen in the Debug Task menu, and the task last chosen at a pause.
    const std::optional<std::string> &DebugTask() const { return debugTask; }
    void SetDebugTask(const std::optional<std::string> &task);
    const std::optional<std::string> &PausedTask() const { return pausedTask; }
    QMenu *DebugTaskMenu() const { return debugTaskMenu; }
    void RebuildDebugTaskMenu();
    // The Variables panel (a dock, shown at the first pause).
    ZR_VariablesPanel *VariablesPanel() const { return variablesPanel; }
    // The evaluator window, once Evaluate opened it.
    ZR_Eval *Evaluator() const { return evaluator; }
    // The reference submenus of the Help menu and the pages they open.
    ZR_HelpMenus *HelpMenus() const { return helpMenus; }
    // File > Examples.
    ZR_ExamplesMenu *ExamplesMenu() const { return examplesMenu; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A RUN window in the MDI area at 'place'; it starts its run at its first paint.
    ZR_RunView *AddRunWindow(ZR_RunDoc *runDoc, const QRect &place);
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreateStatusBar();
    QAction *MakeAction(int id);
    void Connect(int id, void (ZR_MainFrame::*slot)());
    void ConnectView(int id, void (ZR_EditView::*slot)());

    ZR_EditView *AddView(ZR_EditDoc *doc);
    void PlaceWindows(ZR_EditDoc *doc, QMdiSubWindow *window);
    bool MaySave(ZR_EditView *view);
    void UpdateCommands();
    void UpdateRecentFiles();
    void AddRecentFile(const QString &path);

    void OnNew();
    void OnOpen();
    void OnClose();
    void OnSave();
    void OnSaveAs();
    void OnPrint();
    void OnPrintPreview();
    void OnPrintSetup();
    void OnFind();
    void OnFindNext();
    void OnReplace();
    void OnAbout();
    void OnPenTracer();
    void OnProductSite();
    void OnMakerSite();
    void OnNoAction() {}
    void OnGo();
    void OnEvaluate();
    void TellEvaluator(const std::optional<std::string> &task);
    void OnPause();
    void OnContinue();
    void OnStep();
    void OnStop();
    void OnSavePicture();
    void UpdateDebugCommands();
    void RefreshVariables();
    void OnToggleBreakpoint();
    void ReportRunEnd(ZR_RunView *view);
    void HighlightTask(ZR_RunView *view, const std::string &task);
    void ApplyHighlight();
    ZR_EditView *ViewOfFile(const QString &file);
    void RunMe(ZR_EditView *view, const QString &line);

    QMdiArea *mdiArea;
    QMap<int, QAction *> actions;
    QMap<int, QToolBar *> toolBars;
    QList<QMenu *> documentMenus; // shown only while an edit window is open
    QList<QAction *> documentFileItems;
    QMenu *viewMenu = nullptr;
    QMenu *recentMenu = nullptr;
    QList<QAction *> recentActions;
    QLabel *idleLabel = nullptr;
    QLabel *positionLabel = nullptr;
    QLabel *readOnlyLabel = nullptr;
    ZR_FindDialog *findDialog = nullptr;
    QPrinter *printer;
    Q9_FileRect workArea;
    bool destroying = false;
    bool polling = false;
    QTimer *pollTimer = nullptr;
    ZR_Eval *evaluator = nullptr; // a child window of the frame
    QMenu *debugTaskMenu = nullptr;
    ZR_HelpMenus *helpMenus = nullptr;
    ZR_ExamplesMenu *examplesMenu = nullptr;
    QAction *savePictureAction = nullptr;
    std::optional<ZR_Highlight> highlightRequest;
    std::optional<ZR_Highlight> currentHighlight;
    std::optional<std::string> debugTask;
    std::optional<std::string> pausedTask;
    QString haltText; // shown after the pending highlight
    ZR_VariablesPanel *variablesPanel = nullptr;
    // The pause the Variables panel shows (task and statement), so that a pause is listed once.
    std::optional<std::string> variablesShownFor;
};

} // namespace q9
