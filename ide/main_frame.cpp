#include "ide/main_frame.h"

#include "core/message_keys.h"
#include "ide/commands.h"
#include "ide/debug_rules.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/editor_settings.h"
#include "ide/error_dialog.h"
#include "ide/evaluator.h"
#include "ide/examples_menu.h"
#include "ide/find_dialog.h"
#include "ide/help_menu.h"
#include "ide/icons.h"
#include "ide/messages_ui.h"
#include "ide/open_path.h"
#include "ide/placement.h"
#include "ide/publish_commands.h"
#include "ide/run_view.h"
#include "ide/settings.h"
#include "ide/splash.h"
#include "ide/text_codec.h"
#include "ide/variables_panel.h"

#include "core/program.h"
#include "core/statement.h"
#include "core/var.h"
#include "engine/run_control.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <utility>

namespace q9 {

namespace {

// Status texts stay this long (milliseconds), then the idle text comes back.
constexpr int kStatusMilliseconds = 10000;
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

// Commands of later parts: present in the menus, not yet enabled.
// The debugger's commands, enabled by the state of the run (debug_rules.h).
constexpr int kDebugCommands[] = {ID_PAUSE, ID_CONTINUE, ID_STEP, ID_STOP};

// The runs are watched this often (milliseconds) while a RUN window exists.
constexpr int kPollMilliseconds = 20;
// The items of the Debug Task menu have the command numbers from this one on.
constexpr int kFirstTaskCommand = 3700;
// After a single step the task is given this long (steps of 2 ms) to reach its next statement
// before the highlight is asked for: a statement that takes longer is shown at the next pause.
constexpr int kStepWaitRounds = 50;

// The Variables panel's width when it first shows (pixels).
constexpr int kVariablesPanelWidth = 340;

// Commands that change the text: enabled only while the program may change.
constexpr int kChangingCommands[] = {ID_EDIT_CUT,       ID_EDIT_PASTE,   ID_EDIT_PASTE_SPECIAL,
                                     ID_EDIT_FIND_NEXT, ID_EDIT_REPLACE, ID_BEAUTIFY,
                                     ID_COMMENT,        ID_INDENT_LEFT,  ID_INDENT_RIGHT,
                                     ID_SELECT_FONT,    ID_SELECT_COLOR, ID_INSERT_PI,
                                     ID_WIZARD,         ID_EDIT_UNDO,    ID_EDIT_REDO};

} // namespace

ZR_MainFrame::ZR_MainFrame(QWidget *parent)
    : QMainWindow(parent), mdiArea(new QMdiArea(this)), printer(new QPrinter()) {
    setWindowTitle(QStringLiteral("Q9"));
    // Half an inch on every side of the page.
    printer->setPageMargins(QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch);
    setWindowIcon(SvgIcon(QStringLiteral("q9studio")));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);
    findDialog = new ZR_FindDialog([this] { return ActiveView(); }, this);
    variablesPanel = new ZR_VariablesPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, variablesPanel);
    variablesPanel->hide();
    CreateActions();
    CreateMenus();
    CreateToolBars();
    CreateStatusBar();
    setAcceptDrops(true);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
        // File names in programs resolve in the folder of the program being edited.
        auto *view = window ? qobject_cast<ZR_EditView *>(window->widget()) : nullptr;
        if (view && !ProgramFolder(view->Doc()).isEmpty())
            QDir::setCurrent(ProgramFolder(view->Doc()));
        UpdateCommands();
    });
    pollTimer = new QTimer(this);
    pollTimer->setInterval(kPollMilliseconds);
    connect(pollTimer, &QTimer::timeout, this, &ZR_MainFrame::PollRuns);
    ZR_EditView::SetRunningProbe(&AnyProgramRunning);
    UpdateRecentFiles();
    UpdateCommands();
}

ZR_MainFrame::~ZR_MainFrame() {
    // The MDI area and the views outlive this object's members while QWidget destroys its
    // children; nothing of theirs may call back into the frame from now on.
    destroying = true;
    mdiArea->disconnect(this);
    pollTimer->stop();
    if (evaluator) {
        evaluator->disconnect(this);
        delete evaluator; // its own run ends with it
        evaluator = nullptr;
    }
    for (ZR_EditView *view : Views())
        view->disconnect(this);
    // The runs end before the windows go: no task draws into a window being destroyed.
    for (ZR_RunView *run : AllRunViews()) {
        run->disconnect(this); // its end may not call back into the frame being destroyed
        if (isAncestorOf(run)) run->StopRun();
    }
    delete printer;
}

// ---- building

QAction *ZR_MainFrame::MakeAction(int id) {
    const ZR_Command *command = FindCommand(id);
    auto *action = new QAction(this);
    action->setData(id);
    if (!command) return action;
    action->setText(QString::fromLatin1(command->MenuText));
    char buffer[256];
    action->setStatusTip(QString::fromLatin1(PromptOf(*command, buffer, sizeof buffer)));
    const QString tip = QString::fromLatin1(ToolTipOf(*command, buffer, sizeof buffer));
    if (!tip.isEmpty()) action->setToolTip(tip);
    if (command->Icon) action->setIcon(SvgIcon(QString::fromLatin1(command->Icon)));
    if (command->Keys) {
        QList<QKeySequence> keys;
        for (const QString &key : QString::fromLatin1(command->Keys).split(u';'))
            keys << QKeySequence(key);
        action->setShortcuts(keys);
    }
    actions.insert(id, action);
    addAction(action); // keys work while no menu shows the action
    return action;
}

void ZR_MainFrame::Connect(int id, void (ZR_MainFrame::*slot)()) {
    connect(MakeAction(id), &QAction::triggered, this, slot);
}

void ZR_MainFrame::ConnectView(int id, void (ZR_EditView::*slot)()) {
    connect(MakeAction(id), &QAction::triggered, this, [this, slot] {
        if (ZR_EditView *view = ActiveView()) (view->*slot)();
    });
}

void ZR_MainFrame::CreateActions() {
    Connect(ID_FILE_NEW, &ZR_MainFrame::OnNew);
    Connect(ID_FILE_OPEN, &ZR_MainFrame::OnOpen);
    Connect(ID_FILE_CLOSE, &ZR_MainFrame::OnClose);
    Connect(ID_FILE_SAVE, &ZR_MainFrame::OnSave);
    Connect(ID_FILE_SAVE_AS, &ZR_MainFrame::OnSaveAs);
    Connect(ID_FILE_PRINT, &ZR_MainFrame::OnPrint);
    Connect(ID_FILE_PRINT_PREVIEW, &ZR_MainFrame::OnPrintPreview);
    Connect(ID_FILE_PRINT_SETUP, &ZR_MainFrame::OnPrintSetup);
    connect(MakeAction(ID_APP_EXIT), &QAction::triggered, this, &QWidget::close);
    ConnectView(ID_EDIT_UNDO, &ZR_EditView::GuardedUndo);
    ConnectView(ID_EDIT_REDO, &ZR_EditView::GuardedRedo);
    ConnectView(ID_EDIT_CUT, &ZR_EditView::GuardedCut);
    ConnectView(ID_EDIT_COPY, &QPlainTextEdit::copy);
    ConnectView(ID_EDIT_PASTE, &ZR_EditView::GuardedPaste);
    ConnectView(ID_EDIT_PASTE_SPECIAL, &ZR_EditView::GuardedPaste);
    ConnectView(ID_EDIT_SELECT_ALL, &QPlainTextEdit::selectAll);
    Connect(ID_EDIT_FIND, &ZR_MainFrame::OnFind);
    Connect(ID_EDIT_FIND_NEXT, &ZR_MainFrame::OnFindNext);
    Connect(ID_EDIT_REPLACE, &ZR_MainFrame::OnReplace);
    ConnectView(ID_BEAUTIFY, &ZR_EditView::Beautify);
    ConnectView(ID_INDENT_RIGHT, &ZR_EditView::IndentRight);
    ConnectView(ID_INDENT_LEFT, &ZR_EditView::IndentLeft);
    ConnectView(ID_COMMENT, &ZR_EditView::CommentUncomment);
    ConnectView(ID_SELECT_FONT, &ZR_EditView::SelectFont);
    ConnectView(ID_SELECT_COLOR, &ZR_EditView::SelectColor);
    Connect(ID_GO, &ZR_MainFrame::OnGo);
    Connect(ID_EVALUATE, &ZR_MainFrame::OnEvaluate);
    Connect(ID_PAUSE, &ZR_MainFrame::OnPause);
    Connect(ID_CONTINUE, &ZR_MainFrame::OnContinue);
    Connect(ID_STEP, &ZR_MainFrame::OnStep);
    Connect(ID_STOP, &ZR_MainFrame::OnStop);
    Connect(ID_TOGGLE_BREAKPOINT, &ZR_MainFrame::OnToggleBreakpoint);
    MakeAction(ID_NO_TASKS)->setEnabled(false);
    savePictureAction = new QAction(QStringLiteral("Save &Picture As..."), this);
    savePictureAction->setStatusTip(
        QStringLiteral("Save the picture of the RUN window as a PNG file"));
    connect(savePictureAction, &QAction::triggered, this, &ZR_MainFrame::OnSavePicture);
    Connect(ID_INSERT_PI, &ZR_MainFrame::OnNoAction);
    Connect(ID_WIZARD, &ZR_MainFrame::OnNoAction);
    connect(MakeAction(ID_SAVE_HTML), &QAction::triggered, this,
            [this] { SaveAsHtml(*this, ActiveView()); });
    const std::pair<int, PublishKind> publishing[] = {
        {ID_QUICK_PUBLISH, PublishKind::Quick},
        {ID_QUICK_PUBLISH_HTML, PublishKind::QuickWithPage},
        {ID_PUBLISH, PublishKind::Chosen}};
    for (const auto &[id, kind] : publishing)
        connect(MakeAction(id), &QAction::triggered, this,
                [this, kind] { PublishView(*this, ActiveView(), kind); });
    Connect(ID_PEN_TRACER, &ZR_MainFrame::OnPenTracer);
    Action(ID_PEN_TRACER)->setCheckable(true);
    Action(ID_PEN_TRACER)->setChecked(ReadSetting(kKeyPenTracer).toInt() != 0);
    connect(MakeAction(ID_WINDOW_CASCADE), &QAction::triggered, mdiArea,
            &QMdiArea::cascadeSubWindows);
    connect(MakeAction(ID_WINDOW_TILE), &QAction::triggered, mdiArea, &QMdiArea::tileSubWindows);
    connect(MakeAction(ID_WINDOW_ARRANGE), &QAction::triggered, mdiArea, [this] {
        for (QMdiSubWindow *window : mdiArea->subWindowList())
            if (window->isMinimized()) window->showMinimized(); // lines them up again
    });
    connect(MakeAction(ID_NEXT_PANE), &QAction::triggered, mdiArea,
            &QMdiArea::activateNextSubWindow);
    connect(MakeAction(ID_PREV_PANE), &QAction::triggered, mdiArea,
            &QMdiArea::activatePreviousSubWindow);
    Connect(ID_APP_ABOUT, &ZR_MainFrame::OnAbout);
    connect(MakeAction(ID_HELP), &QAction::triggered, this,
            [this] { helpMenus->OpenForCaret(ActiveView()); });
    Connect(ID_WEB_Q9, &ZR_MainFrame::OnProductSite);
    Connect(ID_WEB_KORVEL, &ZR_MainFrame::OnMakerSite);
    MakeAction(ID_FILE_MRU)->setEnabled(false);
}

void ZR_MainFrame::CreateMenus() {
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(Action(ID_FILE_NEW));
    file->addAction(Action(ID_FILE_OPEN));
    examplesMenu = new ZR_ExamplesMenu(file, nullptr, this);
    documentFileItems << Action(ID_FILE_CLOSE) << Action(ID_FILE_SAVE) << Action(ID_FILE_SAVE_AS)
                      << Action(ID_SAVE_HTML);
    for (QAction *action : documentFileItems)
        file->addAction(action);
    file->addAction(savePictureAction);
    documentFileItems << file->addSeparator();
    QMenu *publish = file->addMenu(QStringLiteral("P&ublish"));
    publish->addAction(Action(ID_QUICK_PUBLISH));
    publish->addAction(Action(ID_QUICK_PUBLISH_HTML));
    publish->addSeparator();
    publish->addAction(Action(ID_PUBLISH));
    connect(publish, &QMenu::aboutToShow, this, &ZR_MainFrame::UpdateCommands);
    documentFileItems << publish->menuAction() << file->addSeparator();
    file->addAction(Action(ID_FILE_PRINT));
    file->addAction(Action(ID_FILE_PRINT_PREVIEW));
    documentFileItems << Action(ID_FILE_PRINT) << Action(ID_FILE_PRINT_PREVIEW);
    file->addAction(Action(ID_FILE_PRINT_SETUP));
    file->addSeparator();
    recentMenu = file; // the recent files follow the separator
    file->addAction(Action(ID_FILE_MRU));
    file->addSeparator();
    file->addAction(Action(ID_APP_EXIT));

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(Action(ID_EDIT_UNDO));
    edit->addAction(Action(ID_EDIT_REDO));
    edit->addSeparator();
    for (int id :
         {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_PASTE_SPECIAL, ID_EDIT_SELECT_ALL})
        edit->addAction(Action(id));
    edit->addSeparator();
    for (int id : {ID_EDIT_FIND, ID_EDIT_FIND_NEXT, ID_EDIT_REPLACE})
        edit->addAction(Action(id));

    QMenu *run = menuBar()->addMenu(QStringLiteral("&Run"));
    run->addAction(Action(ID_GO));
    run->addAction(Action(ID_EVALUATE));
    run->addSeparator();
    run->addAction(Action(ID_PEN_TRACER));

    QMenu *tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    for (int id : {ID_BEAUTIFY, ID_INDENT_RIGHT, ID_INDENT_LEFT, ID_COMMENT})
        tools->addAction(Action(id));
    tools->addSeparator();
    tools->addAction(Action(ID_SELECT_FONT));
    tools->addAction(Action(ID_SELECT_COLOR));
    tools->addSeparator();
    tools->addAction(Action(ID_WIZARD));
    tools->addSeparator();
    ZR_EditorSettings::AddMenuItems(tools, this);

    QMenu *debug = menuBar()->addMenu(QStringLiteral("&Debug"));
    debugTaskMenu = debug->addMenu(QStringLiteral("Debug Task"));
    debugTaskMenu->menuAction()->setStatusTip(Action(ID_NO_TASKS)->statusTip());
    debugTaskMenu->addAction(Action(ID_NO_TASKS));
    connect(debug, &QMenu::aboutToShow, this, &ZR_MainFrame::RebuildDebugTaskMenu);
    debug->addSeparator();
    debug->addAction(Action(ID_GO));
    debug->addSeparator();
    for (int id : {ID_PAUSE, ID_STEP, ID_CONTINUE})
        debug->addAction(Action(id));
    debug->addSeparator();
    debug->addAction(Action(ID_TOGGLE_BREAKPOINT));
    debug->addAction(variablesPanel->toggleViewAction());
    debug->addSeparator();
    debug->addAction(Action(ID_STOP));
    debug->addSeparator();
    debug->addAction(Action(ID_EVALUATE));

    viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    QMenu *window = menuBar()->addMenu(QStringLiteral("&Window"));
    for (int id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE, ID_WINDOW_ARRANGE})
        window->addAction(Action(id));
    window->addSeparator();
    for (int id : {ID_TOOLBAR_FILE, ID_TOOLBAR_TOOLS, ID_TOOLBAR_GO, ID_VIEW_STATUS_BAR}) {
        QAction *toggle = MakeAction(id);
        toggle->setCheckable(true);
        toggle->setChecked(true);
        viewMenu->addAction(toggle);
        window->addAction(toggle);
    }

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(Action(ID_HELP));
    help->addAction(Action(ID_APP_ABOUT));
    QMenu *web = help->addMenu(QStringLiteral("Q9 on the &Web"));
    web->addAction(Action(ID_WEB_Q9));
    web->addSeparator();
    web->addAction(Action(ID_WEB_KORVEL));
    helpMenus = new ZR_HelpMenus(help, this);
    helpMenus->SetFolder(LocateHelpFolder(QCoreApplication::applicationDirPath()));
    helpMenus->SetExampleOpener([this](const QString &path) { OpenExampleCopy(*this, path); });
    documentMenus << edit << run << tools << debug << window;
}

void ZR_MainFrame::CreateToolBars() {
    struct Bar {
        int Toggle;
        const char *Name;
        std::initializer_list<int> Buttons; // 0: a separator
    };
    const Bar bars[] = {
        {ID_TOOLBAR_FILE,
         "File/Edit",
         {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
          ID_FILE_PRINT}},
        {ID_TOOLBAR_TOOLS,
         "Tools",
         {ID_COMMENT, ID_INDENT_RIGHT, ID_INDENT_LEFT, ID_BEAUTIFY, 0, ID_WIZARD, ID_SELECT_FONT,
          ID_SELECT_COLOR}},
        {ID_TOOLBAR_GO,
         "Go/Debug",
         {ID_GO, ID_PAUSE, ID_STOP, ID_CONTINUE, ID_STEP, 0, ID_EVALUATE, 0, ID_APP_ABOUT}},
    };
    for (const Bar &bar : bars) {
        QToolBar *toolBar = addToolBar(QString::fromLatin1(bar.Name));
        toolBar->setObjectName(QString::fromLatin1(bar.Name));
        toolBar->setIconSize(QSize(20, 20));
        for (int id : bar.Buttons) {
            if (id == 0)
                toolBar->addSeparator();
            else
                toolBar->addAction(Action(id));
        }
        toolBars.insert(bar.Toggle, toolBar);
        QAction *toggle = Action(bar.Toggle);
        connect(toggle, &QAction::triggered, toolBar, &QWidget::setVisible);
        connect(toolBar, &QToolBar::visibilityChanged, toggle, [this, toggle, toolBar](bool) {
            // A bar hidden with its window (minimised) keeps its check mark.
            if (!isMinimized()) toggle->setChecked(!toolBar->isHidden());
        });
    }
}

void ZR_MainFrame::CreateStatusBar() {
    idleLabel = new QLabel(EdiText(kMsgIdleHelp), this);
    positionLabel = new QLabel(this);
    readOnlyLabel = new QLabel(this);
    auto *spare = new QLabel(this);
    statusBar()->addWidget(idleLabel, 1);
    statusBar()->addPermanentWidget(readOnlyLabel);
    statusBar()->addPermanentWidget(positionLabel);
    statusBar()->addPermanentWidget(spare);
    QAction *toggle = Action(ID_VIEW_STATUS_BAR);
    connect(toggle, &QAction::triggered, statusBar(), &QWidget::setVisible);
}

void ZR_MainFrame::ShowStatus(const QString &text) {
    statusBar()->showMessage(text, kStatusMilliseconds);
}

// ---- documents and views

ZR_EditView *ZR_MainFrame::ActiveView() const {
    QMdiSubWindow *window = mdiArea->activeSubWindow();
    if (!window) {
        const QList<QMdiSubWindow *> windows = mdiArea->subWindowList();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (auto *view = qobject_cast<ZR_EditView *>((*it)->widget())) return view;
        return nullptr;
    }
    return qobject_cast<ZR_EditView *>(window->widget());
}

QList<ZR_EditView *> ZR_MainFrame::Views() const {
    QList<ZR_EditView *> views;
    for (QMdiSubWindow *window : mdiArea->subWindowList())
        if (auto *view = qobject_cast<ZR_EditView *>(window->widget())) views << view;
    return views;
}

ZR_EditView *ZR_MainFrame::AddView(ZR_EditDoc *doc) {
    auto *view = new ZR_EditView(doc);
    doc->setParent(view); // the document lives as long as its window
    doc->SetMessageParent(this);
    ZR_EditView *viewPtr = view;
    auto *window = new ZR_ChildFrameEdit([this, viewPtr] { return MaySave(viewPtr); }, mdiArea);
    window->setWidget(view);
    window->setWindowIcon(SvgIcon(QStringLiteral("q9studio")));
    window->setWindowTitle(doc->Title());
    connect(doc, &ZR_EditDoc::TitleChanged, window, [this, window](const QString &title) {
        window->setWindowTitle(title);
        UpdateCommands();
    });
    connect(view, &ZR_EditView::HintChanged, this, [this](const QString &hint) {
        ShowSyntaxHint(statusBar(), hint, kStatusMilliseconds);
    });
    connect(view, &QPlainTextEdit::cursorPositionChanged, this, [this] { UpdateCommands(); });
    connect(view, &QPlainTextEdit::selectionChanged, this, [this] { UpdateCommands(); });
    connect(view, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { UpdateCommands(); }, Qt::QueuedConnection);
    });
    mdiArea->addSubWindow(window);
    window->resize(mdiArea->width() * 2 / 3, mdiArea->height() * 2 / 3);
    PlaceWindows(doc, window);
    window->show();
    view->setFocus();
    UpdateCommands();
    return view;
}

ZR_EditView *ZR_MainFrame::NewDocument() {
    return AddView(new ZR_EditDoc());
}

bool ZR_MainFrame::OpenPath(const QString &path) {
    const OpenDecision decision = DecideOpen(path);
    if (!decision.Open) {
        const QByteArray extension = decision.Extension.toLocal8Bit();
        ShowMessage(this, decision.Message, EdiText(decision.Message, extension.constData()));
        update();
        return false;
    }
    const QString full = QFileInfo(decision.Path).absoluteFilePath();
    if (decision.Archive) return OpenArchive(full) != nullptr;
    for (QMdiSubWindow *window : mdiArea->subWindowList()) {
        auto *view = qobject_cast<ZR_EditView *>(window->widget());
        if (view && view->Doc()->PathName() == full) {
            mdiArea->setActiveSubWindow(window);
            return true;
        }
    }
    auto *doc = new ZR_EditDoc();
    doc->SetMessageParent(this);
    QString error;
    if (!doc->Load(full, &error)) {
        delete doc;
        const QByteArray name = full.toLocal8Bit(), why = error.toLocal8Bit();
        ShowMessage(this, kMsgOpenError, EdiText(kMsgOpenError, name.constData(), why.constData()));
        return false;
    }
    AddView(doc);
    doc->CheckStoredChecksum();
    AddRecentFile(full);
    QDir::setCurrent(QFileInfo(full).absolutePath());
    return true;
}

QRect ZR_MainFrame::FreeArea() const {
    const QSize size = mdiArea->viewport()->size();
    return QRect(kFreeMarginTopLeft, kFreeMarginTopLeft,
                 size.width() - kFreeMarginTopLeft - kFreeMarginBottomRight,
                 size.height() - kFreeMarginTopLeft - kFreeMarginBottomRight);
}

void ZR_MainFrame::PlaceWindows(ZR_EditDoc *doc, QMdiSubWindow *window) {
    const Q9_FileHeader &header = doc->LoadedHeader();
    if (header.Main) {
        const Q9_FileRect placed =
            PlaceMainWindow(*header.Main, ToFileRect(frameGeometry()), workArea, !StartingUp);
        const QSize extra = frameGeometry().size() - geometry().size();
        move(placed.Left, placed.Top);
        resize(std::max(200, placed.Width() - extra.width()),
               std::max(150, placed.Height() - extra.height()));
    }
    if (!header.Edit || header.Edit->Width() <= 0 || header.Edit->Height() <= 0) return;
    const QRect free = FreeArea();
    const Q9_FileRect edit = FitIntoArea(*header.Edit, free.width(), free.height());
    if (header.Run && header.Run->Width() > 0 && header.Run->Height() > 0)
        doc->RunRect = FitIntoArea(*header.Run, free.width(), free.height());
    window->setGeometry(ToQRect(edit).translated(free.topLeft()));
}

bool ZR_MainFrame::SaveView(ZR_EditView *view, bool askName) {
    ZR_EditDoc *doc = view->Doc();
    QString path = doc->PathName();
    if (askName || path.isEmpty()) {
        const QString start = path.isEmpty() ? doc->Title() + QStringLiteral(".Q9") : path;
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), start,
                                            QStringLiteral("Q9 Files (*.Q9)"));
        if (path.isEmpty()) return false;
        if (FileExtension(path).isEmpty()) path += QStringLiteral(".Q9");
    }
    QRect frame = view->parentWidget() ? view->parentWidget()->geometry() : QRect();
    frame.translate(-FreeArea().topLeft());
    QString error;
    if (!doc->Save(path, ToFileRect(frame), ToFileRect(frameGeometry()), &error)) {
        const QByteArray name = path.toLocal8Bit(), why = error.toLocal8Bit();
        ShowMessage(this, kMsgSaveError, EdiText(kMsgSaveError, name.constData(), why.constData()));
        return false;
    }
    AddRecentFile(doc->PathName());
    return true;
}

bool ZR_MainFrame::MaySave(ZR_EditView *view) {
    if (!view->Doc()->IsModified()) return true;
    const QByteArray name = view->Doc()->Title().remove(QStringLiteral(" *")).toLocal8Bit();
    switch (AskSaveChanges(this, EdiText(kMsgSaveChanges, name.constData()))) {
    case SaveAnswer::Save:
        return SaveView(view, false);
    case SaveAnswer::Discard:
        return true;
    case SaveAnswer::Cancel:
        break;
    }
    return false;
}

// ---- command states

void ZR_MainFrame::UpdateCommands() {
    if (destroying) return;
    ZR_EditView *view = ActiveView();
    const bool hasView = view != nullptr;
    QMdiSubWindow *active = mdiArea->activeSubWindow();
    auto *runActive = active ? qobject_cast<ZR_RunView *>(active->widget()) : nullptr;
    const bool anyWindow = hasView || runActive;
    const bool mayChange = hasView && !view->Doc()->IsReadOnly();
    for (QMenu *menu : documentMenus)
        menu->menuAction()->setVisible(anyWindow);
    for (QAction *action : documentFileItems)
        action->setVisible(anyWindow);
    savePictureAction->setVisible(runActive != nullptr);
    helpMenus->SetVisible(hasView);
    viewMenu->menuAction()->setVisible(!anyWindow);
    for (int id : kChangingCommands)
        Action(id)->setEnabled(mayChange);
    Action(ID_FILE_SAVE)->setEnabled(mayChange);
    for (int id : {ID_FILE_CLOSE, ID_FILE_SAVE_AS, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW,
                   ID_EDIT_COPY, ID_EDIT_SELECT_ALL, ID_EDIT_FIND, ID_WINDOW_CASCADE,
                   ID_WINDOW_TILE, ID_WINDOW_ARRANGE, ID_NEXT_PANE, ID_PREV_PANE})
        Action(id)->setEnabled(hasView);
    if (hasView) Action(ID_EDIT_COPY)->setEnabled(view->textCursor().hasSelection());
    Action(ID_FILE_CLOSE)->setEnabled(anyWindow);
    Action(ID_EVALUATE)->setEnabled(true);
    Action(ID_GO)->setEnabled(hasView || (runActive && runActive->Doc()->LaunchingView()));
    UpdateDebugCommands();
    Action(ID_SAVE_HTML)->setEnabled(hasView);
    UpdatePublishItems(Action(ID_QUICK_PUBLISH), Action(ID_QUICK_PUBLISH_HTML), Action(ID_PUBLISH),
                       hasView ? view->Doc() : nullptr);
    setWindowTitle(hasView ? QStringLiteral("Q9 - ") + view->Doc()->Title() : QStringLiteral("Q9"));
    if (hasView) {
        const QTextCursor cursor = view->textCursor();
        positionLabel->setText(QStringLiteral(" Ln %1, Col %2 ")
                                   .arg(cursor.blockNumber() + 1)
                                   .arg(cursor.positionInBlock() + 1));
        readOnlyLabel->setText(view->Doc()->IsReadOnly() ? QStringLiteral(" READ ONLY ")
                                                         : QString());
    } else {
        positionLabel->clear();
        readOnlyLabel->clear();
    }
}

// ---- recent files

void ZR_MainFrame::AddRecentFile(const QString &path) {
    QStringList files = ReadSetting(kKeyRecentFiles).toStringList();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentFiles)
        files.removeLast();
    WriteSetting(kKeyRecentFiles, files);
    UpdateRecentFiles();
}

void ZR_MainFrame::UpdateRecentFiles() {
    for (QAction *action : recentActions) {
        recentMenu->removeAction(action);
        delete action;
    }
    recentActions.clear();
    const QStringList files = ReadSetting(kKeyRecentFiles).toStringList();
    QAction *placeholder = Action(ID_FILE_MRU);
    placeholder->setVisible(files.isEmpty());
    for (int i = 0; i < files.size() && i < kRecentFiles; ++i) {
        auto *action = new QAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])), this);
        action->setData(ID_FILE_MRU + i);
        action->setStatusTip(Action(ID_FILE_MRU)->statusTip());
        const QString file = files[i];
        connect(action, &QAction::triggered, this, [this, file] { OpenPath(file); });
        recentMenu->insertAction(placeholder, action);
        recentActions << action;
    }
}

// ---- commands

void ZR_MainFrame::OnNew() {
    NewDocument();
}

void ZR_MainFrame::OnOpen() {
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Open"), QString(),
                                      QStringLiteral("Q9 Files (*.Q9 *.q9);;Q9 Archives (*.Q9A "
                                                     "*.q9a);;All Files (*)"));
    for (const QString &path : paths)
        OpenPath(path);
}

void ZR_MainFrame::OnClose() {
    if (QMdiSubWindow *window = mdiArea->activeSubWindow()) window->close();
}

void ZR_MainFrame::OnSave() {
    if (ZR_EditView *view = ActiveView()) SaveView(view, false);
}

void ZR_MainFrame::OnSaveAs() {
    if (ZR_EditView *view = ActiveView()) SaveView(view, true);
}

void ZR_MainFrame::OnPrint() {
    ZR_EditView *view = ActiveView();
    if (!view) return;
    QPrintDialog dialog(printer, this);
    if (dialog.exec() == QDialog::Accepted) view->Print(printer);
}

void ZR_MainFrame::PrintPreview(ZR_EditView *view) {
    QPrintPreviewDialog preview(printer, this);
    preview.resize(900, 760);
    connect(&preview, &QPrintPreviewDialog::paintRequested, view, &ZR_EditView::Print);
    preview.exec();
}

void ZR_MainFrame::OnPrintPreview() {
    if (ZR_EditView *view = ActiveView()) PrintPreview(view);
}

void ZR_MainFrame::OnPrintSetup() {
    QPageSetupDialog dialog(printer, this);
    dialog.exec();
}

void ZR_MainFrame::OnFind() {
    ZR_EditView *view = ActiveView();
    findDialog->ShowFind(false, view ? view->textCursor().selectedText() : QString());
}

void ZR_MainFrame::OnFindNext() {
    if (findDialog->SearchText().isEmpty())
        OnFind();
    else
        findDialog->FindNext();
}

void ZR_MainFrame::OnReplace() {
    ZR_EditView *view = ActiveView();
    if (view && !view->PassGuards()) return;
    findDialog->ShowFind(true, view ? view->textCursor().selectedText() : QString());
}

void ZR_MainFrame::OnAbout() {
    ZR_Splash::Show(this, 0);
}

void ZR_MainFrame::OnPenTracer() {
    const bool shown = ReadSetting(kKeyPenTracer).toInt() == 0;
    WriteSetting(kKeyPenTracer, shown ? 1 : 0);
    Action(ID_PEN_TRACER)->setChecked(shown);
}

void ZR_MainFrame::OnProductSite() {
    QDesktopServices::openUrl(QUrl(ReadSetting(kKeyProductSite).toString()));
}

void ZR_MainFrame::OnMakerSite() {
    QDesktopServices::openUrl(QUrl(ReadSetting(kKeyMakerSite).toString()));
}

// ---- closing and drops

void ZR_MainFrame::closeEvent(QCloseEvent *event) {
    for (ZR_EditView *view : Views()) {
        if (!MaySave(view)) {
            event->ignore();
            return;
        }
    }
    for (ZR_EditView *view : Views())
        view->Doc()->SetModifiedFlag(false);
    event->accept();
}

void ZR_MainFrame::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ZR_MainFrame::dropEvent(QDropEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    activateWindow();
    for (const QUrl &url : urls)
        if (url.isLocalFile()) OpenPath(url.toLocalFile());
}

// ---- Go and the RUN windows

namespace {

// The RUN window's frame; closing it ends the run at once.
class ZR_ChildFrameRun : public QMdiSubWindow {
public:
    explicit ZR_ChildFrameRun(QWidget *parent) : QMdiSubWindow(parent) {
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void closeEvent(QCloseEvent *event) override {
        if (auto *view = qobject_cast<ZR_RunView *>(widget())) view->StopRun();
        QMdiSubWindow::closeEvent(event);
    }
};

} // namespace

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
    if (ZR_RunView *run = ActiveRunView()) {
        highlightRequest.reset();
        if (ZR_EditView *launching = run->Doc()->LaunchingView()) Go(launching);
    }
}

ZR_RunView *ZR_MainFrame::Go(ZR_EditView *view) {
    ZR_EditDoc *doc = view->Doc();
    if (!ProgramFolder(doc).isEmpty()) QDir::setCurrent(ProgramFolder(doc));
    // The syntax check, with libraries resolved into a scratch table so their errors show too.
    const QString text = PlainText(view->document());
    const QByteArray bytes = EncodeProgramText(text, "\n");
    const QByteArray name = view->CompileName().toLocal8Bit();
    {
        Q9_VarTable functions(16);
        Q9_Program program(name.constData(), bytes.constData(), static_cast<size_t>(bytes.size()),
                           true, &functions);
        if (program.Status != Q9_ProgramStatus::Ready) {
            Q9_Statement *statement = nullptr;
            const std::string message = program.ErrorText(&statement);
            ShowCompileError(this,
                             CompileErrorOf(message, statement, name.toStdString(),
                                            std::string_view(bytes.constData(), bytes.size())));
            if (statement && statement->Program && statement->Program->FileName) {
                highlightRequest.reset();
                PostHighlight({QString::fromLocal8Bit(statement->Program->FileName->c_str()),
                               statement->SrcStart, statement->SrcStart + statement->SrcLen, true});
                ApplyHighlight();
            }
            return nullptr;
        }
    }
    if (const std::optional<QString> line = RunMeLine(text)) {
        RunMe(view, *line);
        return nullptr;
    }
    if (ZR_RunView *old = view->RunView()) {
        old->StopRun();
        delete old->parentWidget(); // the frame, at once: the new window takes its place
    }
    const QRect free = FreeArea();
    QRect place;
    if (doc->RunRect.Width() > 0 && doc->RunRect.Height() > 0) {
        doc->RunRect = FitIntoArea(doc->RunRect, free.width(), free.height());
        place = ToQRect(doc->RunRect).translated(free.topLeft());
    } else {
        // A program that never ran: the right half of the free area, beside its edit window.
        place = QRect(free.left() + free.width() / 2, free.top(), free.width() / 2,
                      free.height() * 3 / 4);
        doc->RunRect = ToFileRect(place.translated(-free.topLeft()));
    }
    ZR_RunView *run = AddRunWindow(new ZR_RunDoc(view), place);
    view->SetRunView(run);
    UpdateCommands();
    return run;
}

ZR_RunView *ZR_MainFrame::AddRunWindow(ZR_RunDoc *runDoc, const QRect &place) {
    auto *run = new ZR_RunView(runDoc);
    auto *frame = new ZR_ChildFrameRun(mdiArea);
    frame->setWidget(run);
    frame->setWindowIcon(SvgIcon(QStringLiteral("q9studio")));
    frame->setWindowTitle(runDoc->Title());
    mdiArea->addSubWindow(frame);
    frame->setGeometry(place);
    connect(run, &QObject::destroyed, this, [this] {
        if (destroying) return;
        highlightRequest.reset();
        QMetaObject::invokeMethod(
            this, [this] { UpdateCommands(); }, Qt::QueuedConnection);
    });
    frame->show();
    run->setFocus();
    pollTimer->start();
    return run;
}

ZR_RunView *ZR_MainFrame::OpenArchive(const QString &path) {
    if (!QFileInfo(path).isFile()) {
        const QByteArray name = path.toLocal8Bit();
        ShowMessage(this, kMsgOpenError,
                    EdiText(kMsgOpenError, name.constData(), "the file does not exist"));
        return nullptr;
    }
    AddRecentFile(path);
    // Where a program's first RUN window goes: the right half of the free area.
    const QRect free = FreeArea();
    const QRect place(free.left() + free.width() / 2, free.top(), free.width() / 2,
                      free.height() * 3 / 4);
    ZR_RunView *run = AddRunWindow(new ZR_RunDoc(path), place);
    UpdateCommands();
    return run;
}

void ZR_MainFrame::RunMe(ZR_EditView *view, const QString &line) {
    ZR_EditDoc *doc = view->Doc();
    if (doc->PathName().isEmpty()) {
        ShowMessage(this, "RunMe",
                    QStringLiteral("You cannot use //RunMe mode for unsaved buffers.  Save the "
                                   "buffer and re-run."));
        return;
    }
    if (doc->IsModified() && !SaveView(view, false)) {
        ShowMessage(this, "RunMe",
                    QStringLiteral("Could not save the document; //RunMe mode aborted"));
        return;
    }
    // A command that cannot be started is not reported.
    SpawnDetached(RunMeArguments(line, doc->PathName()));
}

void ZR_MainFrame::OnSavePicture() {
    ZR_RunView *run = ActiveRunView();
    if (!run) return;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Picture As"),
                                                QStringLiteral("picture.png"),
                                                QStringLiteral("PNG Pictures (*.png)"));
    if (path.isEmpty()) return;
    if (FileExtension(path).isEmpty()) path += QStringLiteral(".png");
    QString error;
    if (!run->SavePicture(path, &error)) {
        const QByteArray file = path.toLocal8Bit(), why = error.toLocal8Bit();
        ShowMessage(this, kMsgSaveError, EdiText(kMsgSaveError, file.constData(), why.constData()));
    }
}

// ---- the debugger

void ZR_MainFrame::UpdateDebugCommands() {
    ZR_RunView *run = ActiveRunView();
    ZR_DebugState state;
    if (run) {
        state.RunState = run->State();
        state.DebugTaskChosen = debugTask.has_value();
        if (debugTask && run->Run()) {
            TaskContext::PausePosition where;
            state.DebugTaskPosition = run->Run()->TaskPosition(*debugTask, where);
        }
    }
    for (int id : kDebugCommands)
        Action(id)->setEnabled(run && DebugCommandEnabled(id, state));
    RefreshVariables();
}

// The panel lists the variables of the task being debugged once per pause: while the task
// stays paused at the same statement the list is not asked for again.
void ZR_MainFrame::RefreshVariables() {
    ZR_RunView *view = ActiveRunView();
    const int state = view ? view->State() : 0;
    if (!view || !view->Run() || (state != RC_RUNNING && state != RC_PAUSED)) {
        variablesShownFor.reset();
        variablesPanel->Clear();
        return;
    }
    const std::optional<std::string> &task = debugTask ? debugTask : pausedTask;
    TaskContext::PausePosition where;
    if (!task || view->Run()->TaskPosition(*task, where) != RC_POS_PAUSED) {
        variablesShownFor.reset();
        variablesPanel->SetRunning();
        return;
    }
    const std::string shown = *task + '\n' + where.File + '\n' + std::to_string(where.Start);
    if (variablesShownFor == shown) return;
    variablesShownFor = shown;
    variablesPanel->ShowTask(view->Run(), *task);
    if (!variablesPanel->isVisible()) {
        variablesPanel->show();
        resizeDocks({variablesPanel}, {kVariablesPanelWidth}, Qt::Horizontal);
    }
}

void ZR_MainFrame::OnToggleBreakpoint() {
    if (ZR_EditView *view = ActiveView()) view->ToggleBreakpointAtCaret();
}

void ZR_MainFrame::SetDebugTask(const std::optional<std::string> &task) {
    debugTask = task;
    UpdateDebugCommands();
}

void ZR_MainFrame::HighlightTask(ZR_RunView *view, const std::string &task) {
    if (!view->Run()) return;
    TaskContext::PausePosition where;
    if (view->Run()->TaskPosition(task, where) != RC_POS_PAUSED || where.File.empty()) return;
    PostHighlight({QString::fromLocal8Bit(where.File.c_str()), where.Start, where.End, false});
}

void ZR_MainFrame::OnPause() {
    ZR_RunView *view = ActiveRunView();
    if (!view || !view->Run() || view->State() != RC_RUNNING) return;
    view->Run()->Pause();
    pausedTask = ChooseTaskAtPause(view->TaskNames(), debugTask);
    TellEvaluator(pausedTask);
    if (debugTask && pausedTask == debugTask) HighlightTask(view, *debugTask);
    ApplyHighlight();
    ShowStatus(QStringLiteral("Paused"));
    UpdateDebugCommands();
}

void ZR_MainFrame::OnContinue() {
    ZR_RunView *view = ActiveRunView();
    if (!view || !view->Run()) return;
    view->Run()->Continue();
    variablesShownFor.reset();
    highlightRequest.reset();
    PostHighlight({currentHighlight ? currentHighlight->File : QString(), -1, -1, false});
    ApplyHighlight();
    UpdateDebugCommands();
}

void ZR_MainFrame::OnStep() {
    ZR_RunView *view = ActiveRunView();
    if (!view || !view->Run() || !debugTask) return;
    TaskContext::PausePosition before, where;
    view->Run()->TaskPosition(*debugTask, before);
    if (view->Run()->Step(*debugTask) != RC_OK) return;
    variablesShownFor.reset();
    // The task takes the request when it wakes: until then it still reports its old place.
    bool left = false;
    for (int i = 0; i < kStepWaitRounds; ++i) {
        const bool paused = view->Run()->TaskPosition(*debugTask, where) == RC_POS_PAUSED;
        if (paused && (left || where.Start != before.Start || where.File != before.File)) break;
        left = left || !paused;
        QThread::msleep(2);
    }
    HighlightTask(view, *debugTask);
    ApplyHighlight();
    UpdateDebugCommands();
}

void ZR_MainFrame::OnStop() {
    ZR_RunView *view = ActiveRunView();
    if (!view) return;
    view->StopRun();
    highlightRequest.reset();
    PostHighlight({currentHighlight ? currentHighlight->File : QString(), -1, -1, false});
    ApplyHighlight();
    UpdateDebugCommands();
}

void ZR_MainFrame::RebuildDebugTaskMenu() {
    debugTaskMenu->clear();
    ZR_RunView *view = ActiveRunView();
    const std::vector<std::string> names = view ? view->TaskNames() : std::vector<std::string>();
    if (names.empty()) {
        debugTaskMenu->addAction(Action(ID_NO_TASKS));
        debugTaskMenu->menuAction()->setEnabled(false);
        debugTask.reset();
        return;
    }
    debugTaskMenu->menuAction()->setEnabled(true);
    int id = kFirstTaskCommand;
    for (const std::string &name : names) {
        QAction *item = debugTaskMenu->addAction(QString::fromLocal8Bit(name.c_str()));
        item->setData(id++);
        item->setCheckable(true);
        item->setChecked(debugTask == name);
        connect(item, &QAction::triggered, this, [this, name] {
            SetDebugTask(name);
            TellEvaluator(name);
            ZR_RunView *run = ActiveRunView();
            if (run && ActiveView()) {
                HighlightTask(run, name);
                ApplyHighlight();
            }
        });
    }
}

// ---- the evaluator

void ZR_MainFrame::OnEvaluate() {
    if (!evaluator) {
        evaluator = new ZR_Eval(this);
        evaluator->setAttribute(Qt::WA_DeleteOnClose);
        connect(evaluator, &QObject::destroyed, this, [this] { evaluator = nullptr; });
        connect(evaluator, &ZR_Eval::TaskAnswered, this, [this](const QString &task) {
            const std::string name = task.toLocal8Bit().toStdString();
            if (debugTask != name) SetDebugTask(name);
        });
    }
    evaluator->Attach(ActiveRunView());
    TellEvaluator(debugTask);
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

void ZR_MainFrame::ReportRunEnd(ZR_RunView *view) {
    Q9_ErrorRecord record;
    if (view->Run()->Error(record) != RC_ERROR) return;
    const ZR_Highlight statement{QString::fromLocal8Bit(record.FileName.c_str()), record.Start,
                                 record.End, true};
    if (record.HaltKind == HALT_STOPPED) return; // the user stopped it
    if (record.HaltKind == HALT_STATEMENT) {
        // The Halt is shown like any error without text; its text goes to the status bar once
        // the statement is selected (the selection shows the statement's syntax there first).
        if (record.HaltMessage) haltText = QString::fromLocal8Bit(record.HaltMessage->c_str());
        PostHighlight(statement);
        return;
    }
    if (record.Message.empty() || AskRunError(this, QString::fromLocal8Bit(record.Message.c_str()),
                                              QString::fromLocal8Bit(record.TaskName.c_str())))
        PostHighlight(statement);
}

void ZR_MainFrame::PollRuns() {
    if (polling || destroying) return; // an error dialog is open
    polling = true;
    const QList<ZR_RunView *> runs = AllRunViews();
    for (ZR_RunView *view : runs) {
        if (!AllRunViews().contains(view) || !view->Run()) continue;
        if (view->TakeErrorToReport()) ReportRunEnd(view);
        if (!AllRunViews().contains(view)) continue;
        if (std::optional<std::string> task = view->Run()->TakeDebugTask()) {
            // A task that stopped at a Debug statement or a breakpoint is the one to step.
            pausedTask = task;
            debugTask = task;
            variablesShownFor.reset();
            TellEvaluator(task);
            HighlightTask(view, *task);
        }
    }
    polling = false;
    ApplyHighlight();
    if (!haltText.isEmpty()) ShowStatus(std::exchange(haltText, QString()));
    UpdateDebugCommands();
    if (AllRunViews().isEmpty()) pollTimer->stop();
}

bool ZR_MainFrame::PostHighlight(const ZR_Highlight &request) {
    if (highlightRequest) return false;
    highlightRequest = request;
    return true;
}

ZR_EditView *ZR_MainFrame::ViewOfFile(const QString &file) {
    if (file.isEmpty()) return nullptr;
    for (ZR_EditView *view : Views()) {
        if (file.startsWith(u'>')) {
            if (view->Doc()->PathName().isEmpty() && view->CompileName() == file) return view;
        } else if (view->Doc()->PathName() == file) {
            return view;
        }
    }
    if (file.startsWith(u'>') || !OpenPath(file)) return nullptr;
    return ViewOfFile(file);
}

void ZR_MainFrame::ApplyHighlight() {
    if (!highlightRequest) return;
    const ZR_Highlight request = *highlightRequest;
    highlightRequest.reset();
    if (currentHighlight) {
        if (ZR_EditView *view = ViewOfFile(currentHighlight->File)) {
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
        mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(view->parentWidget()));
    view->setFocus();
    view->ShowStatement(request.Start, request.End, !request.ErrorMode);
    if (!request.ErrorMode) currentHighlight = request;
}

} // namespace q9
