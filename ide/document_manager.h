// ZR_DocumentManager: the main window's documents. It opens files by the path rules of
// open_path.h (programs in edit windows, published archives in RUN windows), makes new
// programs, saves them (Save, Save As with the proposed name, the question before closing a
// changed one), keeps the recent-file list, takes files dropped on the main window, places
// the windows a file's header describes, and shows statements in their edit windows.
//
// The manager owns no window: the edit windows live in the main window's MDI area, each
// owning its document (freed with the window). Failures are shown as messages from the
// catalogue with the main window as parent; the functions then return false or none.
#pragma once

#include "ide/run_session.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace q9 {

class ZR_EditDoc;
class ZR_EditView;
class ZR_MainFrame;
class ZR_RunView;

class ZR_DocumentManager : public QObject {
    Q_OBJECT
public:
    // 'frame' is the parent, the messages' parent and the window a file's header may place;
    // 'area' holds the windows.
    ZR_DocumentManager(ZR_MainFrame *frame, QMdiArea *area);

    // Opens a file by the path rules; false when nothing was opened (the message was shown).
    bool OpenPath(const QString &path);
    // Plays a published archive (.Q9A) in a RUN window of its own.
    ZR_RunView *OpenArchive(const QString &path);
    // File > Open: the files chosen in the dialog.
    void OpenChosen();
    ZR_EditView *NewDocument();

    // Saves the program of 'view' (asking for a name for Save As or an unnamed program);
    // false when it was not saved.
    bool SaveView(ZR_EditView *view, bool askName);
    // The name Save As proposes for a program.
    static QString ProposedSaveName(const ZR_EditDoc &doc);
    // Asks to save a changed program; false when the user cancelled (or the save failed).
    bool MaySave(ZR_EditView *view);
    // Asks for every changed program before the main window closes; true when all may close
    // (their changes are then no longer counted).
    bool MayCloseAll();

    // The active edit view (or the topmost while a RUN window is active), and all of them.
    ZR_EditView *ActiveView() const;
    QList<ZR_EditView *> Views() const;
    // The edit view of a file (a path, or ">" and an unsaved program's title), opening a path
    // not open yet; none when it cannot be found or opened.
    ZR_EditView *ViewOfFile(const QString &file);
    // Shows a statement in its edit window (or takes the last mark away, Start < 0).
    void ShowHighlight(const ZR_Highlight &request);

    // The free part of the MDI client area, in the area's coordinates.
    QRect FreeArea() const;
    // Places a new RUN window (its frame made, not shown yet) and gives its view the drawing
    // size: the program's saved RUN window, or one that shows a drawing of the default size
    // whole, beside the program's edit window (a published program's on the right). The place
    // is fitted into the free area (the view scrolls where the window is smaller than its
    // drawing) and remembered in the program's document, which then follows the user's moves
    // and resizes of the window.
    void PlaceRunWindow(ZR_RunView *run);
    // Fits every window back into the free area after it shrank (a panel docked): windows are
    // shifted and, where they must, made smaller; a RUN window's drawing keeps its size.
    void RefitWindows();
    // Moves and sizes the main window so that its frame, the window manager's decoration
    // included, takes 'frameRect'. A decoration that becomes known only once the window is
    // shown is taken into account when it does.
    void SetMainWindowFrame(const QRect &frameRect);
    // Runs 'opening' once the main window is shown and laid out: its decoration is known (or
    // no window manager gave one in time), so the windows of the files it opens are fitted
    // into the MDI area's final size.
    void WhenLaidOut(std::function<void()> opening);

    // The File menu the recent files are listed in, before 'placeholder' (shown while the
    // list is empty).
    void SetRecentFilesMenu(QMenu *menu, QAction *placeholder);
    void AddRecentFile(const QString &path);

    // Files dropped on the main window open as File > Open opens them.
    void DragEnter(QDragEnterEvent *event);
    void Drop(QDropEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The title, the selection or the set of windows changed: the commands' states may have.
    void CommandsChanged();
    // A text for the status bar (the editor's syntax hint).
    void StatusText(const QString &text);
    // An archive's RUN window was made; it is not shown yet.
    void RunWindowOpened(ZR_RunSession *session);

private:
    ZR_EditView *AddView(ZR_EditDoc *doc);
    ZR_EditView *OpenViewOfFile(const QString &file) const; // none when not open
    void PlaceWindows(ZR_EditDoc *doc, QMdiSubWindow *window);
    void ApplyMainWindowFrame();
    void UpdateRecentFiles();

    ZR_MainFrame *frame;
    QMdiArea *area;
    QMenu *recentMenu = nullptr;
    QAction *recentPlaceholder = nullptr;
    QList<QAction *> recentActions;
    std::optional<ZR_Highlight> currentHighlight; // the statement marked last
    // The main window's frame asked for, while its decoration may still change, and the
    // decoration it was applied with.
    std::optional<QRect> wantedMainFrame;
    QMargins appliedDecoration;
    QDeadlineTimer mainFrameDeadline;
    bool placing = false; // the windows are being placed: their moves are not the user's

public:
    // True while the manager itself moves windows (their documents keep the size they ask for).
    bool Placing() const { return placing; }
};

} // namespace q9
