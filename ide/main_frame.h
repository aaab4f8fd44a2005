// ZR_MainFrame: the main window. A multiple-document area of edit windows, the menus and the
// three tool bars built from the command table, the status bar with its prompts, and the
// commands' enabling.
//
// The documents are the document manager's (document_manager.h): the frame forwards opening,
// saving and the recent files to it. The debugger commands act on the ZR_RunSession of the
// active RUN window (run_session.h).
#pragma once

#include "ide/document_manager.h"
#include "ide/q9_file.h"
#include "ide/run_session.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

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

class ZR_MainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit ZR_MainFrame(QWidget *parent = nullptr);
    ~ZR_MainFrame() override;

    // The documents: opening, saving, recent files, drops, placement.
    ZR_DocumentManager *Documents() const { return docs; }
    // Opens a file by the path rules; false when nothing was opened (the message was shown).
    bool OpenPath(const QString &path) { return docs->OpenPath(path); }
    // Plays a published archive (.Q9A) in a RUN window of its own.
    ZR_RunView *OpenArchive(const QString &path) { return docs->OpenArchive(path); }
    ZR_EditView *NewDocument() { return docs->NewDocument(); }
    bool SaveView(ZR_EditView *view, bool askName) { return docs->SaveView(view, askName); }

    ZR_EditView *ActiveView() const { return docs->ActiveView(); }
    QList<ZR_EditView *> Views() const { return docs->Views(); }
    QAction *Action(int id) const { return actions.value(id); }
    QToolBar *ToolBar(int toggleId) const { return toolBars.value(toggleId); }
    QMdiArea *MdiArea() const { return mdiArea; }
    QPrinter *Printer() const { return printer; } // the settings of Print Setup

    // True while start-up opens the command line's files: a file opened then sets the main
    // window's size exactly as it was saved.
    bool StartingUp = true;
    void SetWorkArea(const Q9_FileRect &area) { workArea = area; }
    const Q9_FileRect &WorkArea() const { return workArea; }

    // Shows a text in the status bar for 10 seconds.
    void ShowStatus(const QString &text);
    void PrintPreview(ZR_EditView *view);

    // The free part of the MDI client area, in the area's coordinates.
    QRect FreeArea() const { return docs->FreeArea(); }

    // Go on an edit view: the syntax check (a compile error is shown and its statement
    // selected; nothing else happens), a "//RunMe: " command, or a new RUN window in place of
    // the view's last one. The new RUN view, or none.
    ZR_RunView *Go(ZR_EditView *view);
    // The RUN view the debugger commands act on: the active RUN window, or the RUN window of
    // the active edit window; and its session.
    ZR_RunView *ActiveRunView() const;
    ZR_RunSession *ActiveSession() const { return ZR_RunSession::Of(ActiveRunView()); }

    // One round of watching the runs (ZR_RunSession::Poll for each RUN window), then the
    // debugger commands' states. A timer calls it while runs exist.
    void PollRuns();

    // The debug task and the task last chosen at a pause, of the active session (none without
    // one); SetDebugTask sets the active session's.
    const std::optional<std::string> &DebugTask() const;
    void SetDebugTask(const std::optional<std::string> &task);
    const std::optional<std::string> &PausedTask() const;
    QMenu *DebugTaskMenu() const { return debugTaskMenu; }
    // Lists the active run's tasks in the Debug Task submenu (or the menu bar's "no tasks" item).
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
    // Connects a new RUN window's session to the frame and the panels, starts the polling and
    // shows the window (its run starts at its first paint).
    void ShowRunWindow(ZR_RunSession *session);
    void ShowVariables(ZR_RunSession *session, ZR_VariablesShown shown, const std::string &task);
    void ShowVariablesPanel(ZR_RunSession *session);
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreateStatusBar();
    QAction *MakeAction(int id);
    QAction *MakeRunMenuItem(int id, const char *text);
    QAction *RunMenuItem(int id) const { return runMenuItems.value(id, Action(id)); }
    QMenu *AddBarMenu(const QString &title, int bars);
    void AddItems(QMenu *menu, std::initializer_list<int> ids); // 0: a separator
    void ShowMenuBar(int bar);
    void FillFileMenu(int bar);
    void FillDebugMenu(int bar);
    void ShowNoTasks();
    void Connect(int id, void (ZR_MainFrame::*slot)());
    void ConnectView(int id, void (ZR_EditView::*slot)());

    void UpdateCommands();
    void UpdateTitle(const QMdiSubWindow *shown);

    void OnClose();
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
    void OnSaveAnimation();
    void UpdateRecordingItems();
    void UpdateDebugCommands();
    void RefreshVariables();
    void OnToggleBreakpoint();
    void RunMe(ZR_EditView *view, const QString &line);

    QMdiArea *mdiArea;
    ZR_DocumentManager *docs;
    QMap<int, QAction *> actions;
    QMap<int, QToolBar *> toolBars;
    // The menu bar shows one of three sets of popups: the bare main window's, an edit window's
    // or a RUN window's (a bit each). They share the actions; the File and Debug popups are
    // filled anew for the set shown, the other popups (and the Help menu's web submenu) show in
    // the sets listed with them.
    enum : int { kNoDocumentBar = 1, kEditBar = 2, kRunBar = 4, kEveryBar = 7 };
    int shownBar = 0;
    QList<std::pair<QAction *, int>> barItems;
    QMap<int, QAction *> runMenuItems; // the commands the RUN windows' menus name in their own way
    QMenu *fileMenu = nullptr;
    QMenu *publishMenu = nullptr;
    QMenu *debugMenu = nullptr;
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
    QAction *saveAnimationAction = nullptr; // checked while the active RUN window records
    QLabel *recordingLabel = nullptr;       // shows while any RUN window records
    ZR_VariablesPanel *variablesPanel = nullptr;
    QPointer<ZR_RunSession> variablesSession; // the session whose variables the panel lists
};

} // namespace q9
