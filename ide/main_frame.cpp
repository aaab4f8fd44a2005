/*
 * Builds the main window round one map of actions, keyed by command number, from which the menus,
 * the tool bars and the RUN windows' items are filled. A chosen command goes to a method of the
 * frame, to the edit view active at that moment, or to the document manager. Window activations
 * and the document manager's signals lead to UpdateCommands, which reads the active window anew
 * and from it sets the popups, the enabled commands, the title and the position labels. Actions
 * have to be made before a bar looks them up, and the destructor cuts the signals before it takes
 * the runs down.
 */
#include "ide/main_frame.h"

#include "core/message_keys.h"
#include "ide/commands.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/editor_settings.h"
#include "ide/evaluator.h"
#include "ide/examples_menu.h"
#include "ide/find_dialog.h"
#include "ide/help_menu.h"
#include "ide/icons.h"
#include "ide/messages_ui.h"
#include "ide/publish_commands.h"
#include "ide/run_view.h"
#include "ide/settings.h"
#include "ide/splash.h"
#include "ide/variables_panel.h"
#include "ide/window_list.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <utility>

namespace q9 {

namespace {

// Status texts stay this long (milliseconds), then the idle text comes back.
constexpr int kStatusMilliseconds = 10000;

// The runs are watched this often (milliseconds) while a RUN window exists.
constexpr int kPollMilliseconds = 20;

// Commands that change the text: enabled only while the program may change.
constexpr int kChangingCommands[] = {ID_EDIT_CUT,       ID_EDIT_PASTE,   ID_EDIT_PASTE_SPECIAL,
                                     ID_EDIT_FIND_NEXT, ID_EDIT_REPLACE, ID_BEAUTIFY,
                                     ID_COMMENT,        ID_INDENT_LEFT,  ID_INDENT_RIGHT,
                                     ID_SELECT_FONT,    ID_SELECT_COLOR, ID_INSERT_PI,
                                     ID_WIZARD,         ID_EDIT_UNDO,    ID_EDIT_REDO};

} // namespace

// Members are initialised in the order the class declares them, so mdiArea has to stay declared
// before docs, whose constructor is handed it.
ZR_MainFrame::ZR_MainFrame(QWidget *parent)
    : QMainWindow(parent), mdiArea(new QMdiArea(this)), docs(new ZR_DocumentManager(this, mdiArea)),
      printer(new QPrinter()) {
    setWindowTitle(QStringLiteral("Q9"));
    // Half an inch on every side of the page.
    printer->setPageMargins(QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch);
    setWindowIcon(SvgIcon(QStringLiteral("q9studio")));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);
    // The dialog gets a function instead of a view, so it can ask for the view that is active when
    // it searches; a stored pointer would go stale when windows change.
    findDialog = new ZR_FindDialog([this] { return ActiveView(); }, this);
    variablesPanel = new ZR_VariablesPanel(this);
    // Below the windows: beside them it would narrow the edit and RUN windows too much.
    addDockWidget(Qt::BottomDockWidgetArea, variablesPanel);
    variablesPanel->hide();
    // The order of these four matters. Menus and tool bars look actions up by number, the tool
    // bars and the status bar need the toggles that CreateMenus makes, and CreateMenus fills the
    // Debug popup with the panel's toggle, so variablesPanel has to exist by now.
    CreateActions();
    CreateMenus();
    CreateToolBars();
    CreateStatusBar();
    setAcceptDrops(true);
    // Connected only once the bars exist: UpdateCommands uses the actions, the Help menus and the
    // status bar's labels without testing them for null.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &ZR_MainFrame::UpdateCommands);
    connect(docs, &ZR_DocumentManager::CommandsChanged, this, &ZR_MainFrame::UpdateCommands);
    connect(docs, &ZR_DocumentManager::StatusText, this, &ZR_MainFrame::ShowStatus);
    connect(docs, &ZR_DocumentManager::RunWindowOpened, this, &ZR_MainFrame::ShowRunWindow);
    // The timer is only prepared here; it does not run until it is started.
    pollTimer = new QTimer(this);
    pollTimer->setInterval(kPollMilliseconds);
    connect(pollTimer, &QTimer::timeout, this, &ZR_MainFrame::PollRuns);
    ZR_EditView::SetRunningProbe(&AnyProgramRunning);
    UpdateCommands();
}

// Takes the frame apart in a fixed order: signals first, then the evaluator, then the runs. The
// child widgets themselves go later, in the base class's destructor.
ZR_MainFrame::~ZR_MainFrame() {
    // The MDI area and the views outlive this object's members while QWidget destroys its
    // children; nothing of theirs may call back into the frame from now on.
    destroying = true;
    // Removes just the connections that end in the frame, then those that end in the document
    // manager; the area's other connections stay.
    mdiArea->disconnect(this);
    mdiArea->disconnect(docs);
    docs->disconnect(this);
    pollTimer->stop();
    if (evaluator) {
        evaluator->disconnect(this);
        // A child of the frame would be deleted with the other children, but only after this
        // destructor; deleting it here ends its run while the frame's members still exist.
        delete evaluator; // its own run ends with it
        evaluator = nullptr;
    }
    for (ZR_EditView *view : Views())
        view->disconnect(docs);
    // The runs end before the windows go: no task draws into a window being destroyed.
    for (ZR_RunView *run : AllRunViews()) {
        run->disconnect(this); // its end may not call back into the frame being destroyed
        if (ZR_RunSession *session = ZR_RunSession::Of(run)) session->disconnect(this);
        // Only a RUN view inside this window is stopped; one that lies elsewhere is merely
        // disconnected.
        if (isAncestorOf(run)) run->StopRun();
    }
    // A QPrinter is no QObject and so has no parent to delete it.
    delete printer;
}

// ---- building

QAction *ZR_MainFrame::MakeAction(int id) {
    const ZR_Command *command = FindCommand(id);
    auto *action = new QAction(this);
    action->setData(id);
    // A number the command table does not know gives a bare action that is never entered in the
    // map, so Action(id) stays null for it.
    if (!command) return action;
    action->setText(QCoreApplication::translate("ZR_Command", command->MenuText));
    // The prompt, then after a line break the tool tip (either may be missing).
    const QString prompt = QCoreApplication::translate("ZR_Command", command->Prompt);
    action->setStatusTip(prompt.section(u'\n', 0, 0));
    // Everything after the first line break is the tip: "Save the file\nSave" gives the prompt
    // "Save the file" and the tip "Save". Without a break no tip is set, and Qt makes one from the
    // menu text.
    const QString tip = prompt.contains(u'\n') ? prompt.section(u'\n', 1) : QString();
    if (!tip.isEmpty()) action->setToolTip(tip);
    if (command->Icon) action->setIcon(SvgIcon(QString::fromLatin1(command->Icon)));
    if (command->Keys) {
        // The table parts alternative keys with semicolons, so "Ctrl+Z;Alt+Backspace" becomes two
        // shortcuts. The first is the primary one, which menus show beside the item.
        QList<QKeySequence> keys;
        for (const QString &key : QString::fromLatin1(command->Keys).split(u';'))
            keys << QKeySequence(key);
        action->setShortcuts(keys);
    }
    // Call MakeAction once for a number: a second call would replace the map's entry, while the
    // first action lived on as a child of the frame with the same keys.
    actions.insert(id, action);
    addAction(action); // keys work while no menu shows the action
    return action;
}

// Makes the action as well as connecting it, so a number passed here must not go through
// MakeAction again.
void ZR_MainFrame::Connect(int id, void (ZR_MainFrame::*slot)()) {
    connect(MakeAction(id), &QAction::triggered, this, slot);
}

// The view is looked up when the command is triggered, not when it is connected, so one action
// serves whichever edit window is active. Without one the command does nothing.
void ZR_MainFrame::ConnectView(int id, void (ZR_EditView::*slot)()) {
    connect(MakeAction(id), &QAction::triggered, this, [this, slot] {
        if (ZR_EditView *view = ActiveView()) (view->*slot)();
    });
}

void ZR_MainFrame::CreateActions() {
    connect(MakeAction(ID_FILE_NEW), &QAction::triggered, docs, [this] { docs->NewDocument(); });
    connect(MakeAction(ID_FILE_OPEN), &QAction::triggered, docs, &ZR_DocumentManager::OpenChosen);
    Connect(ID_FILE_CLOSE, &ZR_MainFrame::OnClose);
    // Save and Save As differ only in askName. The capture copies the value under its own name,
    // because a C++17 lambda cannot capture a structured binding directly and a reference would
    // outlive the loop.
    for (const auto &[id, askName] : {std::pair{ID_FILE_SAVE, false}, {ID_FILE_SAVE_AS, true}})
        connect(MakeAction(id), &QAction::triggered, docs, [this, askName = askName] {
            if (ZR_EditView *view = ActiveView()) docs->SaveView(view, askName);
        });
    Connect(ID_FILE_PRINT, &ZR_MainFrame::OnPrint);
    Connect(ID_FILE_PRINT_PREVIEW, &ZR_MainFrame::OnPrintPreview);
    Connect(ID_FILE_PRINT_SETUP, &ZR_MainFrame::OnPrintSetup);
    connect(MakeAction(ID_APP_EXIT), &QAction::triggered, this, &QWidget::close);
    ConnectView(ID_EDIT_UNDO, &ZR_EditView::GuardedUndo);
    ConnectView(ID_EDIT_REDO, &ZR_EditView::GuardedRedo);
    ConnectView(ID_EDIT_CUT, &ZR_EditView::GuardedCut);
    // A member pointer of the base class converts to one of ZR_EditView, so inherited editor slots
    // fit here too. Copying and selecting change no text and need no guarded version.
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
    MakeAction(ID_NO_TASKS_RUN)->setEnabled(false);
    // Printing with advanced settings is offered in the RUN windows' File menu only, and the
    // RUN windows print nothing: the two items stay grey.
    MakeAction(ID_EXT_PRINT)->setEnabled(false);
    MakeAction(ID_EXT_PRINT_PREVIEW)->setEnabled(false);
    savePictureAction = new QAction(tr("Save &Picture As..."), this);
    savePictureAction->setStatusTip(tr("Save the picture of the RUN window as a PNG file"));
    connect(savePictureAction, &QAction::triggered, this, &ZR_MainFrame::OnSavePicture);
    saveAnimationAction = new QAction(tr("Save &Animation As..."), this);
    saveAnimationAction->setStatusTip(
        tr("Record the RUN window as an animated GIF until the program ends or is stopped; "
           "choose it again to stop recording"));
    // Qt flips the mark of a checkable action before it emits triggered, so OnSaveAnimation starts
    // with the mark already changed.
    saveAnimationAction->setCheckable(true);
    connect(saveAnimationAction, &QAction::triggered, this, &ZR_MainFrame::OnSaveAnimation);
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
                [this, kind = kind] { PublishView(*this, ActiveView(), kind); });
    Connect(ID_PEN_TRACER, &ZR_MainFrame::OnPenTracer);
    Action(ID_PEN_TRACER)->setCheckable(true);
    // The mark starts from the stored setting, which OnPenTracer later flips; a value that is no
    // number counts as 0, unchecked.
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
    // Comes last because it walks the map of the actions made so far. The toggles that CreateMenus
    // adds afterwards are not seen, and for a number without an entry RunMenuItem falls back to
    // the command itself.
    for (const int id : actions.keys())
        if (const char *text = RunMenuText(id)) runMenuItems.insert(id, MakeRunMenuItem(id, text));
}

// An item of the RUN windows' menus that names command 'id' in its own way: it has the command's
// number and prompt, is enabled with it and runs it. The keys stay the command's alone.
QAction *ZR_MainFrame::MakeRunMenuItem(int id, const char *text) {
    QAction *command = Action(id);
    auto *item = new QAction(QCoreApplication::translate("ZR_Command", text), this);
    item->setData(id);
    item->setStatusTip(command->statusTip());
    // Copies the state once by hand, since the changed signal connected below reports later
    // changes only.
    item->setEnabled(command->isEnabled());
    connect(command, &QAction::changed, item,
            [item, command] { item->setEnabled(command->isEnabled()); });
    // Goes through the command instead of its slot, so whatever is connected to the command runs
    // for the item too.
    connect(item, &QAction::triggered, command, &QAction::trigger);
    return item;
}

// The bars are a sum of bits. A popup for kEditBar | kRunBar has 6: ShowMenuBar(4) shows it, as 6
// & 4 is 4, and ShowMenuBar(1) hides it, as 6 & 1 is 0.
QMenu *ZR_MainFrame::AddBarMenu(const QString &title, int bars) {
    QMenu *menu = menuBar()->addMenu(title);
    barItems.append({menu->menuAction(), bars});
    return menu;
}

// Numbers other than 0 must have been through MakeAction already, for Action answers null for one
// it does not know.
void ZR_MainFrame::AddItems(QMenu *menu, std::initializer_list<int> ids) {
    for (int id : ids) {
        if (id == 0)
            menu->addSeparator();
        else
            menu->addAction(Action(id));
    }
}

void ZR_MainFrame::CreateMenus() {
    // Stays empty until ShowMenuBar fills it at the end of this method; the same goes for the
    // Debug popup.
    fileMenu = AddBarMenu(tr("&File"), kEveryBar);
    examplesMenu = new ZR_ExamplesMenu(fileMenu, nullptr, this); // placed by FillFileMenu
    publishMenu = new QMenu(tr("P&ublish"), this);
    AddItems(publishMenu, {ID_QUICK_PUBLISH, ID_QUICK_PUBLISH_HTML, 0, ID_PUBLISH});
    // Brings the publishing items up to date at the moment they are about to be seen.
    connect(publishMenu, &QMenu::aboutToShow, this, &ZR_MainFrame::UpdateCommands);

    QMenu *edit = AddBarMenu(tr("&Edit"), kEditBar);
    AddItems(edit, {ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
                    ID_EDIT_PASTE_SPECIAL, ID_EDIT_SELECT_ALL, 0, ID_EDIT_FIND, ID_EDIT_FIND_NEXT,
                    ID_EDIT_REPLACE});

    QMenu *run = AddBarMenu(tr("&Run"), kEditBar);
    AddItems(run, {ID_GO, ID_EVALUATE, 0, ID_PEN_TRACER});

    QMenu *tools = AddBarMenu(tr("&Tools"), kEditBar);
    AddItems(tools, {ID_BEAUTIFY, ID_INDENT_RIGHT, ID_INDENT_LEFT, ID_COMMENT, 0, ID_SELECT_FONT,
                     ID_SELECT_COLOR, 0, ID_WIZARD});
    tools->addSeparator();
    ZR_EditorSettings::AddMenuItems(tools, this);

    QMenu *stop = AddBarMenu(tr("&Stop"), kRunBar);
    stop->addAction(RunMenuItem(ID_STOP));
    stop->addAction(RunMenuItem(ID_GO));

    debugMenu = AddBarMenu(tr("&Debug"), kEditBar | kRunBar);
    debugTaskMenu = new QMenu(tr("Debug Task"), this);
    debugTaskMenu->menuAction()->setStatusTip(Action(ID_NO_TASKS)->statusTip());
    // The tasks change while a program runs, so they are listed when the popup opens and not when
    // it is filled.
    connect(debugMenu, &QMenu::aboutToShow, this, &ZR_MainFrame::RebuildDebugTaskMenu);

    QMenu *view = AddBarMenu(tr("&View"), kNoDocumentBar);
    QMenu *window = AddBarMenu(tr("&Window"), kEditBar | kRunBar);
    AddItems(window, {ID_WINDOW_CASCADE, ID_WINDOW_TILE, ID_WINDOW_ARRANGE, 0});
    // The four toggles are made here and not in CreateActions. Each is a single action placed in
    // two popups, so its check mark agrees in View and Window.
    for (int id : {ID_TOOLBAR_FILE, ID_TOOLBAR_TOOLS, ID_TOOLBAR_GO, ID_VIEW_STATUS_BAR}) {
        QAction *toggle = MakeAction(id);
        toggle->setCheckable(true);
        toggle->setChecked(true);
        view->addAction(toggle);
        window->addAction(toggle);
    }
    ListWindowsIn(window, mdiArea);

    QMenu *help = AddBarMenu(tr("&Help"), kEveryBar);
    help->addAction(Action(ID_HELP));
    // The list takes single items as well as popups: Help itself shows in every set, but this item
    // only with an edit window.
    barItems.append({Action(ID_HELP), kEditBar}); // help on the editor's word
    help->addAction(Action(ID_APP_ABOUT));
    QMenu *web = help->addMenu(tr("Q9 on the &Web"));
    barItems.append({web->menuAction(), kEditBar | kRunBar});
    web->addAction(Action(ID_WEB_Q9));
    web->addSeparator();
    web->addAction(Action(ID_WEB_KORVEL));
    helpMenus = new ZR_HelpMenus(help, this);
    helpMenus->SetFolder(LocateHelpFolder(QCoreApplication::applicationDirPath()));
    helpMenus->SetExampleOpener([this](const QString &path) { OpenExampleCopy(*this, path); });
    // Has to come last, as it fills popups with the submenus made above and calls helpMenus. It is
    // not skipped as already shown, because shownBar starts at 0, which is none of the sets.
    ShowMenuBar(kNoDocumentBar);
}

// UpdateCommands calls this on every round, so the popups are cleared and filled again only when
// the set really changes.
void ZR_MainFrame::ShowMenuBar(int bar) {
    if (bar == shownBar) return;
    shownBar = bar;
    for (const auto &[item, bars] : barItems)
        item->setVisible((bars & bar) != 0);
    helpMenus->SetVisible(bar == kEditBar);
    FillFileMenu(bar);
    FillDebugMenu(bar);
}

// The File menu of each menu bar. Without a document it is New, Open / Print Setup / the
// recent files / Exit.
void ZR_MainFrame::FillFileMenu(int bar) {
    fileMenu->clear(); // the separators go; the actions are the frame's
    AddItems(fileMenu, {ID_FILE_NEW, ID_FILE_OPEN});
    fileMenu->addMenu(examplesMenu->Menu());
    if (bar == kEditBar) {
        AddItems(fileMenu, {ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_SAVE_HTML, 0});
        fileMenu->addMenu(publishMenu);
        AddItems(fileMenu, {0, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW});
    } else if (bar == kRunBar) {
        AddItems(fileMenu, {ID_FILE_CLOSE});
        fileMenu->addAction(savePictureAction);
        fileMenu->addAction(saveAnimationAction);
        AddItems(fileMenu, {0, ID_FILE_PRINT});
        fileMenu->addAction(RunMenuItem(ID_FILE_PRINT_PREVIEW));
        AddItems(fileMenu, {0, ID_EXT_PRINT, ID_EXT_PRINT_PREVIEW, 0});
    } else {
        fileMenu->addSeparator();
    }
    AddItems(fileMenu, {ID_FILE_PRINT_SETUP, 0, ID_FILE_MRU, 0, ID_APP_EXIT});
    // Told again after each filling, because clear() above took the recent files out of the menu
    // with everything else.
    docs->SetRecentFilesMenu(fileMenu, Action(ID_FILE_MRU)); // the recent files go before it
}

void ZR_MainFrame::FillDebugMenu(int bar) {
    debugMenu->clear();
    debugMenu->addMenu(debugTaskMenu);
    debugMenu->addSeparator();
    if (bar == kRunBar) {
        AddItems(debugMenu, {ID_PAUSE, ID_CONTINUE, 0, ID_STEP, 0, ID_STOP, 0});
        debugMenu->addAction(variablesPanel->toggleViewAction());
    } else {
        // The set without a document lands here too, but the Debug popup is then hidden by its
        // bits.
        AddItems(debugMenu, {ID_GO, 0, ID_PAUSE, ID_STEP, ID_CONTINUE, 0, ID_TOGGLE_BREAKPOINT});
        debugMenu->addAction(variablesPanel->toggleViewAction());
        AddItems(debugMenu, {0, ID_STOP, 0, ID_EVALUATE});
    }
    ShowNoTasks(); // the tasks are listed when the popup opens
}

void ZR_MainFrame::CreateToolBars() {
    struct Bar {
        int Toggle;
        const char *Name;
        std::initializer_list<int> Buttons; // 0: a separator
    };
    // The arrays behind the Buttons lists live as long as bars does, because the lists are
    // initialised directly in this aggregate. Assigning such a list later would leave it pointing
    // at a dead array.
    const Bar bars[] = {
        {ID_TOOLBAR_FILE,
         QT_TR_NOOP("File/Edit"),
         {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
          ID_FILE_PRINT}},
        {ID_TOOLBAR_TOOLS,
         QT_TR_NOOP("Tools"),
         {ID_COMMENT, ID_INDENT_RIGHT, ID_INDENT_LEFT, ID_BEAUTIFY, 0, ID_WIZARD, ID_SELECT_FONT,
          ID_SELECT_COLOR}},
        {ID_TOOLBAR_GO,
         QT_TR_NOOP("Go/Debug"),
         {ID_GO, ID_PAUSE, ID_STOP, ID_CONTINUE, ID_STEP, 0, ID_EVALUATE, 0, ID_APP_ABOUT}},
    };
    for (const Bar &bar : bars) {
        QToolBar *toolBar = addToolBar(tr(bar.Name));
        // The object name stays untranslated: Qt identifies a tool bar by it when window states
        // are saved and restored, so it must not vary with the language.
        toolBar->setObjectName(QString::fromLatin1(bar.Name));
        toolBar->setIconSize(QSize(20, 20));
        for (int id : bar.Buttons) {
            if (id == 0)
                toolBar->addSeparator();
            else
                toolBar->addAction(Action(id));
        }
        // Filed under the number of the toggle, which is what ToolBar() is asked with.
        toolBars.insert(bar.Toggle, toolBar);
        QAction *toggle = Action(bar.Toggle);
        // Listens to triggered and not to toggled: setChecked in the connection below emits no
        // triggered, so the bar and its mark cannot set each other off in a circle.
        connect(toggle, &QAction::triggered, toolBar, &QWidget::setVisible);
        // The way back, for a bar shown or hidden by other means, such as Qt's own context menu.
        // isHidden tells a bar that was itself hidden from one that is merely out of sight.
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
    recordingLabel = new QLabel(tr("\u25CF REC"), this);
    recordingLabel->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    recordingLabel->setToolTip(tr("A RUN window is recording an animation"));
    recordingLabel->hide();
    // An ordinary widget is covered while a message shows and returns afterwards, which is how the
    // idle text comes back. The permanent widgets below stay in sight beside a message.
    statusBar()->addWidget(idleLabel, 1);
    statusBar()->addPermanentWidget(recordingLabel);
    statusBar()->addPermanentWidget(readOnlyLabel);
    statusBar()->addPermanentWidget(positionLabel);
    statusBar()->addPermanentWidget(spare);
    QAction *toggle = Action(ID_VIEW_STATUS_BAR);
    connect(toggle, &QAction::triggered, statusBar(), &QWidget::setVisible);
}

void ZR_MainFrame::ShowStatus(const QString &text) {
    // A newer message, a menu item's prompt included, replaces this one before its time is up.
    statusBar()->showMessage(text, kStatusMilliseconds);
}

// ---- command states

void ZR_MainFrame::UpdateCommands() {
    // Signals may still arrive while the child widgets are being destroyed, when the views and
    // actions read below may be gone.
    if (destroying) return;
    ZR_EditView *view = ActiveView();
    const bool hasView = view != nullptr;
    QMdiSubWindow *active = mdiArea->activeSubWindow();
    auto *runActive = active ? qobject_cast<ZR_RunView *>(active->widget()) : nullptr;
    const bool anyWindow = hasView || runActive;
    const bool mayChange = hasView && !view->Doc()->IsReadOnly();
    // A RUN window takes precedence, then an edit view; the bare set remains when there is
    // neither.
    ShowMenuBar(runActive ? kRunBar : hasView ? kEditBar : kNoDocumentBar);
    for (int id : kChangingCommands)
        Action(id)->setEnabled(mayChange);
    Action(ID_FILE_SAVE)->setEnabled(mayChange);
    // A RUN window is neither saved nor printed.
    for (int id : {ID_FILE_SAVE_AS, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_EDIT_COPY,
                   ID_EDIT_SELECT_ALL, ID_EDIT_FIND})
        Action(id)->setEnabled(hasView);
    // Narrows what the loop above has just set, so it must stay after it: Copy needs a selection
    // as well as a view.
    if (hasView) Action(ID_EDIT_COPY)->setEnabled(view->textCursor().hasSelection());
    Action(ID_FILE_PRINT_SETUP)->setEnabled(!runActive);
    for (int id : {ID_FILE_CLOSE, ID_NEXT_PANE, ID_PREV_PANE})
        Action(id)->setEnabled(anyWindow);
    // Exit and arranging the windows are at hand in every window, a RUN window too.
    for (int id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE, ID_WINDOW_ARRANGE, ID_APP_EXIT})
        Action(id)->setEnabled(true);
    Action(ID_EVALUATE)->setEnabled(true);
    // From a RUN window a program can be started again only through the edit view that launched
    // it; Go is grey when there is none.
    Action(ID_GO)->setEnabled(hasView || (runActive && runActive->Doc()->LaunchingView()));
    UpdateDebugCommands();
    Action(ID_SAVE_HTML)->setEnabled(hasView);
    UpdatePublishItems(Action(ID_QUICK_PUBLISH), Action(ID_QUICK_PUBLISH_HTML), Action(ID_PUBLISH),
                       hasView ? view->Doc() : nullptr);
    // Should the MDI area report no active window while there is an active view, the window
    // holding that view gives the title.
    UpdateTitle(active ? active
                       : (hasView ? qobject_cast<QMdiSubWindow *>(view->parentWidget()) : nullptr));
    if (hasView) {
        const QTextCursor cursor = view->textCursor();
        // Qt counts both from 0 and people from 1: block 4, position 7 shows as "Ln 5, Col 8". The
        // column counts characters, so a tab is one.
        positionLabel->setText(
            tr(" Ln %1, Col %2 ").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
        readOnlyLabel->setText(view->Doc()->IsReadOnly() ? tr(" READ ONLY ") : QString());
    } else {
        positionLabel->clear();
        readOnlyLabel->clear();
    }
}

// "Q9 - flower.Q9"; while the window is maximised the MDI area names it itself
// ("Q9 - [flower.Q9]"), so the name is not given twice.
void ZR_MainFrame::UpdateTitle(const QMdiSubWindow *shown) {
    const QString name = shown ? shown->windowTitle() : QString();
    // Without a window, or with one that has no name, the title is the bare program name.
    if (!shown || name.isEmpty()) {
        if (windowTitle() != QStringLiteral("Q9")) setWindowTitle(QStringLiteral("Q9"));
        return;
    }
    // For flower.Q9 the title "Q9 - [flower.Q9]" passes both tests and is left alone. After a
    // change to tree.Q9 the end no longer matches, and setting the bare "Q9" lets the area add the
    // new name.
    if (shown->isMaximized()) {
        // Setting the title makes the MDI area add the window's name again: only when needed.
        if (!windowTitle().startsWith(QStringLiteral("Q9 - [")) ||
            !windowTitle().endsWith(QStringLiteral("[%1]").arg(name)))
            setWindowTitle(QStringLiteral("Q9"));
        return;
    }
    const QString title = tr("Q9 - %1").arg(name);
    if (windowTitle() != title) setWindowTitle(title);
}

// ---- commands

void ZR_MainFrame::OnClose() {
    // Closes the window and not the view, so it serves edit and RUN windows alike.
    if (QMdiSubWindow *window = mdiArea->activeSubWindow()) window->close();
}

void ZR_MainFrame::OnPrint() {
    ZR_EditView *view = ActiveView();
    if (!view) return;
    // The dialogs work on the frame's one printer, so what is chosen here or in Print Setup still
    // holds for the next print or preview.
    QPrintDialog dialog(printer, this);
    if (dialog.exec() == QDialog::Accepted) view->Print(printer);
}

void ZR_MainFrame::PrintPreview(ZR_EditView *view) {
    QPrintPreviewDialog preview(printer, this);
    // Room to read a page, inside the screen with the dialog's frame.
    const QSize room = screen()->availableGeometry().size() - QSize(40, 80);
    // Never larger than the room: a free screen of 1024 by 768 leaves 984 by 688, and the dialog
    // becomes 900 by 688.
    preview.resize(QSize(900, 760).boundedTo(room));
    // The preview asks for the pages again whenever its layout changes, and the view draws them on
    // the printer it is handed. The connection ends with the dialog.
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
    // Without an edit view the dialog still opens, with an empty text.
    findDialog->ShowFind(false, view ? view->textCursor().selectedText() : QString());
}

void ZR_MainFrame::OnFindNext() {
    // With nothing to search for yet, the command opens the dialog instead.
    if (findDialog->SearchText().isEmpty())
        OnFind();
    else
        findDialog->FindNext();
}

void ZR_MainFrame::OnReplace() {
    ZR_EditView *view = ActiveView();
    // The guards are asked before the dialog opens, so a refusal ends the command at once. Without
    // a view there is nothing to guard.
    if (view && !view->PassGuards()) return;
    findDialog->ShowFind(true, view ? view->textCursor().selectedText() : QString());
}

void ZR_MainFrame::OnAbout() {
    ZR_Splash::Show(this, 0);
}

void ZR_MainFrame::OnPenTracer() {
    // Reads the setting and not the check mark, which Qt has already flipped by now. A stored 0
    // turns into 1, and any other number into 0; setChecked then brings the mark into line with
    // what was stored.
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
    // The Exit command comes through here as well, since its action calls close(). Ignoring the
    // event keeps the window open.
    if (docs->MayCloseAll())
        event->accept();
    else
        event->ignore();
}

// Qt delivers a drop only after the drag has been accepted, so what DragEnter turns down never
// reaches dropEvent. Both rest on the setAcceptDrops call in the constructor.
void ZR_MainFrame::dragEnterEvent(QDragEnterEvent *event) {
    docs->DragEnter(event);
}

void ZR_MainFrame::dropEvent(QDropEvent *event) {
    docs->Drop(event);
}

} // namespace q9
