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

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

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
    // Where the RUN window of a program goes: its saved place fitted into the free area, or
    // (a program that never ran) the first place, which is then remembered in the document.
    QRect RunWindowPlace(ZR_EditDoc *doc);
    // The place of a program's first RUN window: the right half of the free area.
    QRect FirstRunPlace() const;

    // The File menu the recent files are listed in, before 'placeholder' (shown while the
    // list is empty).
    void SetRecentFilesMenu(QMenu *menu, QAction *placeholder);
    void AddRecentFile(const QString &path);

    // Files dropped on the main window open as File > Open opens them.
    void DragEnter(QDragEnterEvent *event);
    void Drop(QDropEvent *event);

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
    void UpdateRecentFiles();

    ZR_MainFrame *frame;
    QMdiArea *area;
    QMenu *recentMenu = nullptr;
    QAction *recentPlaceholder = nullptr;
    QList<QAction *> recentActions;
    std::optional<ZR_Highlight> currentHighlight; // the statement marked last
};

} // namespace q9
