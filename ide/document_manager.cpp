#include "ide/document_manager.h"

#include "core/message_keys.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/icons.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/open_path.h"
#include "ide/placement.h"
#include "ide/run_view.h"
#include "ide/settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <utility>

namespace q9 {

namespace {

// The recent-file list keeps this many files.
constexpr int kRecentFiles = 4;
// The free part of the MDI area keeps these margins (pixels).
constexpr int kFreeMarginTopLeft = 2;
constexpr int kFreeMarginBottomRight = 5;

// The edit window's frame: closing it asks to save a changed program first, and its RUN
// window (which could no longer rerun or show its statements) closes with it.
class ZR_ChildFrameEdit : public QMdiSubWindow {
public:
    ZR_ChildFrameEdit(std::function<bool()> maySave, QWidget *parent)
        : QMdiSubWindow(parent), askToSave(std::move(maySave)) {
        setAttribute(Qt::WA_DeleteOnClose);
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

} // namespace

ZR_DocumentManager::ZR_DocumentManager(ZR_MainFrame *mainFrame, QMdiArea *mdiArea)
    : QObject(mainFrame), frame(mainFrame), area(mdiArea) {
    connect(area, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *window) {
        // File names in programs resolve in the folder of the program being edited.
        auto *view = window ? qobject_cast<ZR_EditView *>(window->widget()) : nullptr;
        if (view && !view->Doc()->PathName().isEmpty())
            QDir::setCurrent(QFileInfo(view->Doc()->PathName()).absolutePath());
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
        if (!hint.isEmpty()) emit StatusText(hint);
    });
    connect(view, &ZR_EditView::EditRefused, this, &ZR_DocumentManager::StatusText);
    connect(view, &QPlainTextEdit::cursorPositionChanged, this,
            &ZR_DocumentManager::CommandsChanged);
    connect(view, &QPlainTextEdit::selectionChanged, this, &ZR_DocumentManager::CommandsChanged);
    connect(view, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { emit CommandsChanged(); }, Qt::QueuedConnection);
    });
    area->addSubWindow(window);
    window->resize(area->width() * 2 / 3, area->height() * 2 / 3);
    PlaceWindows(doc, window);
    window->show();
    view->setFocus();
    emit CommandsChanged();
    return view;
}

ZR_EditView *ZR_DocumentManager::NewDocument() {
    return AddView(new ZR_EditDoc());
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
    ZR_RunSession *session = ZR_RunSession::OpenWindow(area, new ZR_RunDoc(path), FirstRunPlace());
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
    if (!request.ErrorMode) currentHighlight = request;
}

// ---- placement

QRect ZR_DocumentManager::FreeArea() const {
    const QSize size = area->viewport()->size();
    return QRect(kFreeMarginTopLeft, kFreeMarginTopLeft,
                 size.width() - kFreeMarginTopLeft - kFreeMarginBottomRight,
                 size.height() - kFreeMarginTopLeft - kFreeMarginBottomRight);
}

void ZR_DocumentManager::PlaceWindows(ZR_EditDoc *doc, QMdiSubWindow *window) {
    const Q9_FileHeader &header = doc->LoadedHeader();
    if (header.Main) {
        const Q9_FileRect placed = PlaceMainWindow(*header.Main, ToFileRect(frame->frameGeometry()),
                                                   frame->WorkArea(), !frame->StartingUp);
        const QSize extra = frame->frameGeometry().size() - frame->geometry().size();
        frame->move(placed.Left, placed.Top);
        frame->resize(std::max(200, placed.Width() - extra.width()),
                      std::max(150, placed.Height() - extra.height()));
    }
    if (!header.Edit || header.Edit->Width() <= 0 || header.Edit->Height() <= 0) return;
    const QRect free = FreeArea();
    const Q9_FileRect edit = FitIntoArea(*header.Edit, free.width(), free.height());
    if (header.Run && header.Run->Width() > 0 && header.Run->Height() > 0)
        doc->RunRect = FitIntoArea(*header.Run, free.width(), free.height());
    window->setGeometry(ToQRect(edit).translated(free.topLeft()));
}

QRect ZR_DocumentManager::FirstRunPlace() const {
    const QRect free = FreeArea();
    return QRect(free.left() + free.width() / 2, free.top(), free.width() / 2,
                 free.height() * 3 / 4);
}

QRect ZR_DocumentManager::RunWindowPlace(ZR_EditDoc *doc) {
    const QRect free = FreeArea();
    if (doc->RunRect.Width() > 0 && doc->RunRect.Height() > 0) {
        doc->RunRect = FitIntoArea(doc->RunRect, free.width(), free.height());
        return ToQRect(doc->RunRect).translated(free.topLeft());
    }
    // A program that never ran: beside its edit window.
    const QRect place = FirstRunPlace();
    doc->RunRect = ToFileRect(place.translated(-free.topLeft()));
    return place;
}

// ---- saving

QString ZR_DocumentManager::ProposedSaveName(const ZR_EditDoc &doc) {
    return doc.PathName().isEmpty() ? doc.Title() + QStringLiteral(".Q9") : doc.PathName();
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

void ZR_DocumentManager::DragEnter(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ZR_DocumentManager::Drop(QDropEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    frame->activateWindow();
    for (const QUrl &url : urls)
        if (url.isLocalFile()) OpenPath(url.toLocalFile());
}

} // namespace q9
