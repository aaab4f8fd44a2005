#include "ide/document_manager.h"

#include "core/message_keys.h"
#include "ide/child_frame.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/examples_menu.h"
#include "ide/icons.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/open_path.h"
#include "ide/placement.h"
#include "ide/run_view.h"
#include "ide/settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace q9 {

namespace {

// The recent-file list keeps this many files.
constexpr int kRecentFiles = 4;
// A syntax hint stays in the status bar as long as the frame's other notes (10 s).
constexpr int kHintMilliseconds = 10000;

// The free part of the MDI area keeps these margins (pixels).
constexpr int kFreeMarginTopLeft = 2;
constexpr int kFreeMarginBottomRight = 5;
// A window manager decorates a new window soon after it shows, or never (milliseconds).
constexpr int kDecorationWait = 600;
// Until then, and a little longer, the main window's frame is kept where it was asked for.
constexpr int kDecorationKept = 3000;
// The start-up opening looks this often whether the main window is laid out (milliseconds).
constexpr int kLayoutPoll = 10;

// The edit window's frame: closing it asks to save a changed program first, and its RUN
// window (which could no longer rerun or show its statements) closes with it.
class ZR_ChildFrameEdit : public QMdiSubWindow {
public:
    ZR_ChildFrameEdit(std::function<bool()> maySave, QWidget *parent)
        : QMdiSubWindow(parent), askToSave(std::move(maySave)) {
        setAttribute(Qt::WA_DeleteOnClose);
        LeaveKeysToCommands(this);
    }

protected:
    void closeEvent(QCloseEvent *event) override {
        if (askToSave && !askToSave()) {
            event->ignore();
            return;
        }
        if (auto *view = qobject_cast<ZR_EditView *>(widget()))
            if (ZR_RunView *run = view->RunView())
                if (QWidget *runFrame = run->parentWidget()) runFrame->close();
        QMdiSubWindow::closeEvent(event);
    }

private:
    std::function<bool()> askToSave;
};

Q9_FileRect ToFileRect(const QRect &r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect ToQRect(const Q9_FileRect &r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

Q9_FileRect Sized(int32_t left, int32_t top, QSize size) {
    return {left, top, left + size.width(), top + size.height()};
}

// What an MDI window's frame (title bar and edges) adds around its widget.
QSize FrameExtra(const QMdiSubWindow *window) {
    const QMargins margins = window->contentsMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// The window manager's decoration around a top-level window (none before it is shown).
QMargins Decoration(const QWidget *window) {
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

bool NormalState(const QMdiSubWindow *window) {
    return !window->isMaximized() && !window->isMinimized();
}

// A RUN window's size for a drawing frame of 'wanted' in a free area of 'free': where it must
// scroll one way, wider or higher by that scroll bar, so that it need not scroll the other way.
QSize WithScrollBars(QSize wanted, QSize free, const QWidget *window) {
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    QSize size = wanted;
    if (wanted.height() > free.height()) size.rwidth() += bar;
    if (wanted.width() > free.width()) size.rheight() += bar;
    return size;
}

} // namespace

// Keeps a program's RUN window rectangle in step with its window: where the window goes, and
// the size the user gives it. Sizes the manager gives (a window fitted into a smaller area) are
// not taken, so the drawing of the next run keeps its size; nor are the maximised window's.
class ZR_RunPlaceKeeper : public QObject {
public:
    ZR_RunPlaceKeeper(QMdiSubWindow *runWindow, ZR_EditDoc *document,
                      const ZR_DocumentManager *documents)
        : QObject(runWindow), window(runWindow), doc(document), manager(documents),
          known(runWindow->geometry()) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::Move && event->type() != QEvent::Resize) return false;
        if (!NormalState(window)) return false; // a restore brings back the known rectangle
        const QRect now = window->geometry();
        if (now == known || !doc) {
            known = now;
            return false;
        }
        const bool users = !manager->Placing() && window->isVisible();
        const QPoint origin = manager->FreeArea().topLeft();
        const QSize size = users && now.size() != known.size()
                               ? now.size()
                               : QSize(doc->RunRect.Width(), doc->RunRect.Height());
        doc->RunRect = Sized(now.left() - origin.x(), now.top() - origin.y(), size);
        known = now;
        return false;
    }

private:
    QMdiSubWindow *window;
    QPointer<ZR_EditDoc> doc;
    const ZR_DocumentManager *manager;
    QRect known; // the window's last rectangle in its normal state
};

ZR_DocumentManager::ZR_DocumentManager(ZR_MainFrame *mainFrame, QMdiArea *mdiArea)
    : QObject(mainFrame), frame(mainFrame), area(mdiArea) {
    connect(area, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *window) {
        // File names in programs resolve in the folder of the program being edited.
        auto *view = window ? qobject_cast<ZR_EditView *>(window->widget()) : nullptr;
        if (view && !ProgramFolder(view->Doc()).isEmpty())
            QDir::setCurrent(ProgramFolder(view->Doc()));
    });
}

// ---- the views

ZR_EditView *ZR_DocumentManager::ActiveView() const {
    QMdiSubWindow *window = area->activeSubWindow();
    if (!window) {
        const QList<QMdiSubWindow *> windows = area->subWindowList();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (auto *view = qobject_cast<ZR_EditView *>((*it)->widget())) return view;
        return nullptr;
    }
    return qobject_cast<ZR_EditView *>(window->widget());
}

QList<ZR_EditView *> ZR_DocumentManager::Views() const {
    QList<ZR_EditView *> views;
    for (QMdiSubWindow *window : area->subWindowList())
        if (auto *view = qobject_cast<ZR_EditView *>(window->widget())) views << view;
    return views;
}

ZR_EditView *ZR_DocumentManager::AddView(ZR_EditDoc *doc) {
    auto *view = new ZR_EditView(doc);
    doc->setParent(view); // the document lives as long as its window
    doc->SetMessageParent(frame);
    ZR_EditView *viewPtr = view;
    auto *window = new ZR_ChildFrameEdit([this, viewPtr] { return MaySave(viewPtr); }, area);
    window->setWidget(view);
    window->setWindowIcon(SvgIcon(QStringLiteral("q9studio")));
    window->setWindowTitle(doc->Title());
    connect(doc, &ZR_EditDoc::TitleChanged, window, [this, window](const QString &title) {
        window->setWindowTitle(title);
        emit CommandsChanged();
    });
    connect(view, &ZR_EditView::HintChanged, this, [this](const QString &hint) {
        ShowSyntaxHint(frame->statusBar(), hint, kHintMilliseconds);
    });
    connect(view, &ZR_EditView::EditRefused, this, &ZR_DocumentManager::StatusText);
    connect(view, &QPlainTextEdit::cursorPositionChanged, this,
            &ZR_DocumentManager::CommandsChanged);
    connect(view, &QPlainTextEdit::selectionChanged, this, &ZR_DocumentManager::CommandsChanged);
    connect(view, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { emit CommandsChanged(); }, Qt::QueuedConnection);
    });
    connect(window, &QMdiSubWindow::windowStateChanged, this,
            &ZR_DocumentManager::CommandsChanged); // the main window's title follows
    area->addSubWindow(window);
    PlaceWindows(doc, window);
    window->show();
    view->setFocus();
    emit CommandsChanged();
    return view;
}

ZR_EditView *ZR_DocumentManager::NewDocument() {
    auto *doc = new ZR_EditDoc();
    doc->NameUntitled();
    return AddView(doc);
}

// ---- opening

bool ZR_DocumentManager::OpenPath(const QString &path) {
    const OpenDecision decision = DecideOpen(path);
    if (!decision.Open) {
        const QByteArray extension = decision.Extension.toLocal8Bit();
        ShowMessage(frame, decision.Message, EdiText(decision.Message, extension.constData()));
        frame->update();
        return false;
    }
    const QString full = QFileInfo(decision.Path).absoluteFilePath();
    if (decision.Archive) return OpenArchive(full) != nullptr;
    for (QMdiSubWindow *window : area->subWindowList()) {
        auto *view = qobject_cast<ZR_EditView *>(window->widget());
        if (view && view->Doc()->PathName() == full) {
            area->setActiveSubWindow(window);
            return true;
        }
    }
    auto *doc = new ZR_EditDoc();
    doc->SetMessageParent(frame);
    QString error;
    if (!doc->Load(full, &error)) {
        delete doc;
        const QByteArray name = full.toLocal8Bit(), why = error.toLocal8Bit();
        ShowMessage(frame, kMsgOpenError,
                    EdiText(kMsgOpenError, name.constData(), why.constData()));
        return false;
    }
    AddView(doc);
    doc->CheckStoredChecksum();
    AddRecentFile(full);
    QDir::setCurrent(QFileInfo(full).absolutePath());
    return true;
}

ZR_RunView *ZR_DocumentManager::OpenArchive(const QString &path) {
    if (!QFileInfo(path).isFile()) {
        const QByteArray name = path.toLocal8Bit();
        ShowMessage(frame, kMsgOpenError,
                    EdiText(kMsgOpenError, name.constData(), "the file does not exist"));
        return nullptr;
    }
    AddRecentFile(path);
    ZR_RunSession *session = ZR_RunSession::OpenWindow(area, new ZR_RunDoc(path));
    PlaceRunWindow(session->View());
    emit RunWindowOpened(session);
    emit CommandsChanged();
    return session->View();
}

void ZR_DocumentManager::OpenChosen() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        frame, tr("Open"), QString(),
        tr("Q9 Files (*.Q9 *.q9);;Q9 Archives (*.Q9A *.q9a);;All Files (*)"));
    for (const QString &path : paths)
        OpenPath(path);
}

ZR_EditView *ZR_DocumentManager::OpenViewOfFile(const QString &file) const {
    if (file.isEmpty()) return nullptr;
    for (ZR_EditView *view : Views()) {
        if (file.startsWith(u'>')) {
            if (view->Doc()->PathName().isEmpty() && view->CompileName() == file) return view;
        } else if (view->Doc()->PathName() == file) {
            return view;
        }
    }
    return nullptr;
}

ZR_EditView *ZR_DocumentManager::ViewOfFile(const QString &file) {
    if (ZR_EditView *view = OpenViewOfFile(file)) return view;
    if (file.isEmpty() || file.startsWith(u'>') || !OpenPath(file)) return nullptr;
    return OpenViewOfFile(file);
}

void ZR_DocumentManager::ShowHighlight(const ZR_Highlight &request) {
    if (currentHighlight) {
        // A mark in a window closed meanwhile went with it: the file is not opened for it.
        if (ZR_EditView *view = OpenViewOfFile(currentHighlight->File)) {
            view->setExtraSelections({});
            QTextCursor caret = view->textCursor();
            caret.setPosition(std::min(currentHighlight->Start,
                                       std::max(0, view->document()->characterCount() - 1)));
            view->setTextCursor(caret);
        }
        currentHighlight.reset();
    }
    if (request.Start < 0) return;
    ZR_EditView *view = ViewOfFile(request.File);
    if (!view) return;
    if (view->parentWidget())
        area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(view->parentWidget()));
    view->setFocus();
    view->ShowStatement(request.Start, request.End, !request.ErrorMode);
    if (request.ErrorMode) return;
    currentHighlight = request;
    // While the program is debugged its drawing stays in view: the edit window has the focus
    // but does not cover its RUN window.
    if (ZR_RunView *run = view->RunView())
        if (QWidget *runWindow = run->parentWidget(); runWindow && runWindow->isVisible())
            runWindow->raise();
}

// ---- placement

QRect ZR_DocumentManager::FreeArea() const {
    // The area's scroll bars come and go with the windows placed in it: they are not counted.
    const QSize size = area->maximumViewportSize();
    return QRect(kFreeMarginTopLeft, kFreeMarginTopLeft,
                 size.width() - kFreeMarginTopLeft - kFreeMarginBottomRight,
                 size.height() - kFreeMarginTopLeft - kFreeMarginBottomRight);
}

void ZR_DocumentManager::PlaceWindows(ZR_EditDoc *doc, QMdiSubWindow *window) {
    const Q9_FileHeader &header = doc->LoadedHeader();
    if (header.Main) {
        const Q9_FileRect placed = PlaceMainWindow(*header.Main, ToFileRect(frame->frameGeometry()),
                                                   frame->WorkArea(), !frame->StartingUp);
        SetMainWindowFrame(ToQRect(placed));
    }
    // The document keeps the RUN window's saved rectangle as it is: it is fitted when the
    // window opens, so a smaller screen neither shrinks the drawing nor the file's header.
    const QRect free = FreeArea();
    Q9_FileRect edit;
    if (header.Edit && header.Edit->Width() > 0 && header.Edit->Height() > 0) {
        edit = *header.Edit;
    } else {
        const QSize run =
            FrameExtra(window) +
            ZR_RunView::SizeFor(ZR_RunView::kDefaultDrawing, ZR_RunView::PixelRatioFor(window));
        const int runWidth = WithScrollBars(run, free.size(), window).width();
        edit = DefaultEditPlace(free.width(), free.height(), runWidth,
                                static_cast<int>(Views().size()) - 1);
    }
    edit = FitIntoArea(edit, free.width(), free.height());
    window->setGeometry(ToQRect(edit).translated(free.topLeft()));
}

void ZR_DocumentManager::PlaceRunWindow(ZR_RunView *run) {
    auto *window = qobject_cast<QMdiSubWindow *>(run->parentWidget());
    if (!window) return;
    ZR_EditDoc *doc = run->Doc()->SourceDoc();
    const QRect free = FreeArea();
    const QSize extra = FrameExtra(window);
    const QSize border(2 * ZR_RunView::kBorder, 2 * ZR_RunView::kBorder);
    const qreal ratio = ZR_RunView::PixelRatioFor(window);
    QSize wanted = extra + ZR_RunView::SizeFor(ZR_RunView::kDefaultDrawing, ratio);
    QSize drawing = ZR_RunView::kDefaultDrawing;
    const bool saved = doc && doc->RunRect.Width() > 0 && doc->RunRect.Height() > 0;
    if (saved) {
        // The drawing that the saved window shows whole.
        wanted = QSize(doc->RunRect.Width(), doc->RunRect.Height());
        const QSize shown = (wanted - extra - border).expandedTo(QSize(20, 20));
        drawing = QSize(static_cast<int>(std::floor(shown.width() * ratio + 0.01)),
                        static_cast<int>(std::floor(shown.height() * ratio + 0.01)));
    }
    run->SetDrawingSize(drawing);
    const QSize size = WithScrollBars(wanted, free.size(), window);
    Q9_FileRect place;
    if (saved) {
        place = Sized(doc->RunRect.Left, doc->RunRect.Top, size);
    } else {
        std::optional<Q9_FileRect> edit;
        if (ZR_EditView *source = run->Doc()->LaunchingView())
            if (auto *editWindow = qobject_cast<QMdiSubWindow *>(source->parentWidget()))
                if (NormalState(editWindow))
                    edit = ToFileRect(editWindow->geometry().translated(-free.topLeft()));
        place = BesideEditPlace(edit, free.width(), free.height(), size.width(), size.height());
    }
    place = FitIntoArea(place, free.width(), free.height());
    if (doc) doc->RunRect = Sized(place.Left, place.Top, wanted);
    placing = true;
    window->setGeometry(ToQRect(place).translated(free.topLeft()));
    placing = false;
    new ZR_RunPlaceKeeper(window, doc, this);
    connect(window, &QMdiSubWindow::windowStateChanged, this,
            &ZR_DocumentManager::CommandsChanged); // the main window's title follows
}

void ZR_DocumentManager::RefitWindows() {
    const QRect free = FreeArea();
    placing = true;
    for (QMdiSubWindow *window : area->subWindowList()) {
        if (!NormalState(window)) continue;
        const Q9_FileRect fitted =
            FitIntoArea(ToFileRect(window->geometry().translated(-free.topLeft())), free.width(),
                        free.height());
        window->setGeometry(ToQRect(fitted).translated(free.topLeft()));
    }
    placing = false;
}

// ---- the main window

void ZR_DocumentManager::SetMainWindowFrame(const QRect &frameRect) {
    wantedMainFrame = frameRect;
    mainFrameDeadline.setRemainingTime(kDecorationKept);
    frame->removeEventFilter(this);
    frame->installEventFilter(this);
    ApplyMainWindowFrame();
}

void ZR_DocumentManager::ApplyMainWindowFrame() {
    const QRect rect = *wantedMainFrame;
    appliedDecoration = Decoration(frame);
    const int width = rect.width() - appliedDecoration.left() - appliedDecoration.right();
    const int height = rect.height() - appliedDecoration.top() - appliedDecoration.bottom();
    frame->move(rect.topLeft()); // a window's position is its frame's
    frame->resize(std::max(200, width), std::max(150, height));
}

bool ZR_DocumentManager::eventFilter(QObject *watched, QEvent *event) {
    if (watched != frame || !wantedMainFrame) return false;
    if (mainFrameDeadline.hasExpired()) {
        wantedMainFrame.reset();
        return false;
    }
    const QEvent::Type type = event->type();
    // The window manager's decoration arrives with a move or resize of the shown window.
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) &&
        Decoration(frame) != appliedDecoration)
        ApplyMainWindowFrame();
    return false;
}

void ZR_DocumentManager::WhenLaidOut(std::function<void()> opening) {
    auto *poll = new QTimer(this);
    poll->setInterval(kLayoutPoll);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(poll, &QTimer::timeout, this, [this, poll, clock, opening = std::move(opening)] {
        const bool decorated = !Decoration(frame).isNull();
        const bool shown = frame->isVisible() && (decorated || clock->elapsed() >= kDecorationWait);
        // A window that does not show in time is not waited for any longer.
        if (!shown && clock->elapsed() < kDecorationKept) return;
        poll->stop();
        poll->deleteLater();
        // The main window's layout settles before the windows are fitted into it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        opening();
    });
    poll->start();
}

// ---- saving

QString ZR_DocumentManager::ProposedSaveName(const ZR_EditDoc &doc) {
    if (!doc.PathName().isEmpty()) return doc.PathName();
    // A copy of an example keeps the example's name, and goes to the pupil's own folder: the
    // examples' folder is the installation's, not a place for the pupil's work.
    const QString example = ExampleName(&doc);
    if (!example.isEmpty()) {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QDir folder(QDir(documents).exists() ? documents : QDir::homePath());
        return folder.filePath(example);
    }
    // The bare name: the title's modified mark is no part of it.
    return doc.BaseTitle() + QStringLiteral(".Q9");
}

bool ZR_DocumentManager::SaveView(ZR_EditView *view, bool askName) {
    ZR_EditDoc *doc = view->Doc();
    QString path = doc->PathName();
    if (askName || path.isEmpty()) {
        path = QFileDialog::getSaveFileName(frame, tr("Save As"), ProposedSaveName(*doc),
                                            tr("Q9 Files (*.Q9)"));
        if (path.isEmpty()) return false;
        if (FileExtension(path).isEmpty()) path += QStringLiteral(".Q9");
    }
    QRect window = view->parentWidget() ? view->parentWidget()->geometry() : QRect();
    window.translate(-FreeArea().topLeft());
    QString error;
    if (!doc->Save(path, ToFileRect(window), ToFileRect(frame->frameGeometry()), &error)) {
        const QByteArray name = path.toLocal8Bit(), why = error.toLocal8Bit();
        ShowMessage(frame, kMsgSaveError,
                    EdiText(kMsgSaveError, name.constData(), why.constData()));
        return false;
    }
    AddRecentFile(doc->PathName());
    return true;
}

bool ZR_DocumentManager::MaySave(ZR_EditView *view) {
    if (!view->Doc()->IsModified()) return true;
    const QByteArray name = view->Doc()->Title().remove(QStringLiteral(" *")).toLocal8Bit();
    switch (AskSaveChanges(frame, EdiText(kMsgSaveChanges, name.constData()))) {
    case SaveAnswer::Save:
        return SaveView(view, false);
    case SaveAnswer::Discard:
        return true;
    case SaveAnswer::Cancel:
        break;
    }
    return false;
}

bool ZR_DocumentManager::MayCloseAll() {
    for (ZR_EditView *view : Views())
        if (!MaySave(view)) return false;
    for (ZR_EditView *view : Views())
        view->Doc()->SetModifiedFlag(false);
    return true;
}

// ---- recent files

void ZR_DocumentManager::SetRecentFilesMenu(QMenu *menu, QAction *placeholder) {
    recentMenu = menu;
    recentPlaceholder = placeholder;
    UpdateRecentFiles();
}

void ZR_DocumentManager::AddRecentFile(const QString &path) {
    QStringList files = ReadSetting(kKeyRecentFiles).toStringList();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFiles)
        files.removeLast();
    WriteSetting(kKeyRecentFiles, files);
    UpdateRecentFiles();
}

void ZR_DocumentManager::UpdateRecentFiles() {
    if (!recentMenu) return;
    for (QAction *action : recentActions) {
        recentMenu->removeAction(action);
        delete action;
    }
    recentActions.clear();
    const QStringList files = ReadSetting(kKeyRecentFiles).toStringList();
    recentPlaceholder->setVisible(files.isEmpty());
    for (int i = 0; i < files.size() && i < kRecentFiles; ++i) {
        auto *action = new QAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])), frame);
        action->setData(recentPlaceholder->data().toInt() + i);
        action->setStatusTip(recentPlaceholder->statusTip());
        const QString file = files[i];
        connect(action, &QAction::triggered, this, [this, file] { OpenPath(file); });
        recentMenu->insertAction(recentPlaceholder, action);
        recentActions << action;
    }
}

// ---- drops

// A drop is taken as a copy whatever the file manager proposes: after a move it may delete the
// file that was just opened.
void ZR_DocumentManager::DragEnter(QDragEnterEvent *event) {
    if (!event->mimeData()->hasUrls() || !(event->possibleActions() & Qt::CopyAction)) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ZR_DocumentManager::Drop(QDropEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    frame->activateWindow();
    for (const QUrl &url : urls)
        if (url.isLocalFile()) OpenPath(url.toLocalFile());
}

} // namespace q9
