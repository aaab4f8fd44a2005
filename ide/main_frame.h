// ZR_MainFrame: the main window. A multiple-document area of edit windows, the menus and the
// three tool bars built from the command table, and the status bar with its prompts.
//
// The frame owns its documents (one per edit window, freed with the window). Every way of
// opening a file passes the path rules of open_path.h.
#pragma once

#include "ide/q9_file.h"

#include <QMainWindow>
#include <QMap>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QToolBar;

namespace q9 {

class ZR_EditDoc;
class ZR_EditView;
class ZR_FindDialog;

class ZR_MainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit ZR_MainFrame(QWidget *parent = nullptr);
    ~ZR_MainFrame() override;

    // Opens a file by the path rules; false when nothing was opened (the message was shown).
    bool OpenPath(const QString &path);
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

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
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
    void ShowLater();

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
};

} // namespace q9
