// The main window: which paths open and which get a message, dropped files, the menus with
// their texts and command numbers, the tool-bar toggles, the recent files, and where the
// windows of a file go.
#include "engine/run_control.h"
#include "ide/app.h"
#include "ide/commands.h"
#include "ide/document_manager.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/open_path.h"
#include "ide/placement.h"
#include "ide/progress.h"
#include "ide/run_view.h"
#include "ide/settings.h"
#include "private_settings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>

#include <iterator>
#include <memory>
#include <tuple>
#include <utility>

using namespace q9;

// Each row runs against its own frame, made in init and destroyed in cleanup, while the files in
// the temporary folder and the private settings last for the whole run. A test that changes either
// has to restore it or write it anew. The helpers at the end of the class bring up a window of a
// given kind and read the menus as they show.
class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    // Lays out the files for the tests of opening by path. They are written once, so the tests
    // that change a file use names of their own.
    void initTestCase() {
        UsePrivateSettings();
        WriteFile("prog.Q9", "Up\r\n");
        WriteFile("LOWER.q9", "Down\r\n");
        WriteFile("sound.WAV", "RIFF");
        // Two ways to have no extension: no dot at all, and a dot with nothing behind it.
        WriteFile("noext", "x");
        WriteFile("dotlast.", "x");
        // A folder whose name ends almost like a program's, to show that it is judged by the same
        // rule as a file.
        QDir(dir.path()).mkpath(QStringLiteral("folder.Q9d"));
        QFile::link(dir.filePath(QStringLiteral("prog.Q9")),
                    dir.filePath(QStringLiteral("prog.LNK")));
        QFile::link(dir.filePath(QStringLiteral("sound.WAV")),
                    dir.filePath(QStringLiteral("sound.lnk")));
        // A link to a link: following it once leads to prog.LNK, and only the second step reaches
        // the program.
        QFile::link(dir.filePath(QStringLiteral("prog.LNK")),
                    dir.filePath(QStringLiteral("twice.lnk")));
        // The target is not created, so this link leads nowhere.
        QFile::link(dir.filePath(QStringLiteral("absent.Q9")),
                    dir.filePath(QStringLiteral("broken.lnk")));
    }

    void init() {
        messages.clear();
        // Key and text go into two lists that grow together. Most tests compare the keys alone,
        // and one looks at the wording.
        SetMessageRecorder([this](const char *key, const QString &text) {
            messages << QString::fromLatin1(key);
            texts << text;
        });
        // The list of recent files is kept in the settings and outlives a frame. It is emptied
        // before the new frame is made, so that files opened by earlier tests do not appear in it.
        WriteSetting(kKeyRecentFiles, QStringList());
        frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
        frame->resize(900, 700);
        frame->show();
    }
    void cleanup() {
        frame.reset();
        SetMessageRecorder(nullptr);
        texts.clear();
    }

    // The last column has two meanings. Where the path opens, it is the name of the file finally
    // opened; where it does not, it is the extension the message names.
    void openByPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("target");
        QTest::newRow("a .Q9 file") << "prog.Q9" << true << ""
                                    << "prog.Q9";
        QTest::newRow("extension in any case") << "LOWER.q9" << true << ""
                                               << "LOWER.q9";
        QTest::newRow("shortcut to a .Q9 file") << "prog.LNK" << true << ""
                                                << "prog.Q9";
        // Links are followed to the end, so the program behind two of them opens under its own
        // name.
        QTest::newRow("shortcut to a shortcut") << "twice.lnk" << true << ""
                                                << "prog.Q9";
        QTest::newRow("sound file") << "sound.WAV" << false << "6"
                                    << "WAV";
        // The extension reported is that of the file the link leads to, not "lnk".
        QTest::newRow("shortcut to a sound file") << "sound.lnk" << false << "6"
                                                  << "WAV";
        // With no target to follow, the link is judged by its own extension.
        QTest::newRow("shortcut to nothing") << "broken.lnk" << false << "6"
                                             << "lnk";
        // Without an extension there is nothing for message 6 to name, so message 5 is used and
        // the extension stays empty.
        QTest::newRow("no extension") << "noext" << false << "5"
                                      << "";
        QTest::newRow("dot last") << "dotlast." << false << "5"
                                  << "";
        QTest::newRow("folder") << "folder.Q9d" << false << "6"
                                << "Q9d";
    }
    // Asks twice for the same path: first the decision by itself, then the frame, which has to act
    // on it. The second part shows that a refused path leaves no window and exactly one message.
    void openByPath() {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        QFETCH(QString, target);
        const OpenDecision decision = DecideOpen(dir.filePath(path));
        QCOMPARE(decision.Open, opens);
        if (opens) {
            // Only the file name is compared, since the row gives the target without its folder.
            QCOMPARE(QFileInfo(decision.Path).fileName(), target);
        } else {
            QCOMPARE(QString::fromLatin1(decision.Message), message);
            QCOMPARE(decision.Extension, target);
        }
        QCOMPARE(frame->OpenPath(dir.filePath(path)), opens);
        QCOMPARE(frame->Views().size(), opens ? 1 : 0);
        QCOMPARE(messages, opens ? QStringList() : QStringList{message});
    }

    // Points HOME at the temporary folder so that "~" leads to a known program.
    void homeFolderInThePath() {
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(dir.path()));
        const OpenDecision decision = DecideOpen(QStringLiteral("~/prog.Q9"));
        // Put back before the checks: a failing one returns at once, and the tests after it would
        // run with the wrong home folder.
        qputenv("HOME", oldHome);
        QVERIFY(decision.Open);
        QCOMPARE(decision.Path, dir.filePath(QStringLiteral("prog.Q9")));
    }

    void messageSixNamesTheExtension() {
        frame->OpenPath(dir.filePath(QStringLiteral("sound.WAV")));
        // value(0) gives an empty string when nothing was recorded, so a missing message shows as
        // a failed comparison and not as an access beyond the list.
        QCOMPARE(texts.value(0), QStringLiteral("Q9 can open only Q9 programs (*.Q9) and published "
                                                "Q9 archives (*.Q9A) -- it cannot open *.WAV "
                                                "files."));
    }

    // The second path is a link to the first. One window for both means that documents are matched
    // by the file they lead to and not by the path given.
    void openingTwiceShowsTheOpenWindow() {
        QVERIFY(frame->OpenPath(dir.filePath(QStringLiteral("prog.Q9"))));
        QVERIFY(frame->OpenPath(dir.filePath(QStringLiteral("prog.LNK"))));
        QCOMPARE(frame->Views().size(), 1);
    }

    // The sound file stands between two programs, so the test also shows that a refused file does
    // not keep the next one from opening.
    void droppedFilesOpenOneByOne() {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("prog.Q9"))),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("sound.WAV"))),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("LOWER.q9")))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        // The events are sent straight to the frame, so no real drag is needed. Accepting the
        // first one is what allows a drop to follow in a real drag.
        QApplication::sendEvent(frame.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame.get(), &drop);
        // Two of the three files open, and the one in the middle gives message 6.
        QCOMPARE(frame->Views().size(), 2);
        QCOMPARE(messages, QStringList{"6"});
    }

    // A file manager proposes a move; taken as one, it may delete the file it handed over.
    void dropsAreTakenAsCopies() {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("prog.Q9")))});
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(10, 10), offered, &data, Qt::LeftButton, Qt::NoModifier);
        // The source proposes a move but also offers a copy, so the frame has to choose the copy
        // itself. Both events start from the move, because each one carries its own action.
        enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(frame.get(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(10, 10), offered, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(frame.get(), &drop);
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QCOMPARE(frame->Views().size(), 1);
    }

    // Save proposes the bare name, never the title with its modified mark, and the numbering
    // of new programs is not used up by the files opened before them.
    void saveProposesTheBareName() {
        QVERIFY(frame->OpenPath(dir.filePath(QStringLiteral("prog.Q9"))));
        ZR_EditView *view = frame->NewDocument();
        // The program opened just before has not taken a number.
        QCOMPARE(view->Doc()->Title(), QStringLiteral("Untitled1"));
        view->insertPlainText(QStringLiteral("Forward 10"));
        // The change adds " *" to the title. The two names checked next have to come out without
        // it.
        QCOMPARE(view->Doc()->Title(), QStringLiteral("Untitled1 *"));
        QCOMPARE(ZR_DocumentManager::ProposedSaveName(*view->Doc()),
                 QStringLiteral("Untitled1.Q9"));
        QCOMPARE(view->CompileName(), QStringLiteral(">Untitled1"));
    }

    // The accelerators act while the editor has the focus: a key whose command is enabled is
    // left to it (the editor does not claim it first); Ctrl+Right moves the caret by a word
    // only while Single Step is disabled.
    void keysOfEnabledCommandsAreLeftToThem_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("editorKeepsIt");
        QTest::newRow("Ctrl+W, Close")
            << int(ID_FILE_CLOSE) << QKeySequence(QStringLiteral("Ctrl+W")) << true << false;
        QTest::newRow("Ctrl+Right, Step enabled")
            << int(ID_STEP) << QKeySequence(QStringLiteral("Ctrl+Right")) << true << false;
        QTest::newRow("Ctrl+Right, Step disabled")
            << int(ID_STEP) << QKeySequence(QStringLiteral("Ctrl+Right")) << false << true;
        QTest::newRow("Ctrl+B, Beautify")
            << int(ID_BEAUTIFY) << QKeySequence(QStringLiteral("Ctrl+B")) << true << false;
    }
    void keysOfEnabledCommandsAreLeftToThem() {
        QFETCH(int, id);
        QFETCH(QKeySequence, keys);
        QFETCH(bool, enabled);
        QFETCH(bool, editorKeepsIt);
        ZR_EditView *view = frame->NewDocument();
        QAction *action = frame->Action(id);
        QVERIFY(action);
        QVERIFY(action->shortcuts().contains(keys));
        // Set by hand, because without a running program Step would be disabled and its first row
        // could not be tested.
        action->setEnabled(enabled);
        // Before a shortcut acts, Qt asks the focused widget with this event whether it wants the
        // key for itself. Accepting it claims the key, and the shortcut does not run.
        QKeyEvent override(QEvent::ShortcutOverride, keys[0].key(), keys[0].keyboardModifiers());
        // Events start out accepted. Without this call an editor that does nothing would look as
        // if it had claimed the key.
        override.ignore();
        QApplication::sendEvent(view, &override);
        QCOMPARE(override.isAccepted(), editorKeepsIt);
    }

    // Ctrl+W belongs to File > Close alone: no system menu of a window answers to it too.
    void noWindowClaimsTheCloseKey() {
        // Two windows, because an MDI window brings a system menu of its own, whose Close entry
        // may carry the standard key. Qt runs neither command when two enabled actions in reach
        // share a key.
        frame->NewDocument();
        frame->NewDocument();
        const QKeySequence close(QStringLiteral("Ctrl+W"));
        int owners = 0;
        // Searches all the actions below the frame at any depth, those of the MDI windows
        // included.
        for (const QAction *action : frame->findChildren<QAction *>())
            if (action->shortcuts().contains(close)) ++owners;
        QCOMPARE(owners, 1);
    }

    // The text holds a label for the key behind the tab, which is for reading only; the last
    // column lists the keys that really act. The two may differ, as in Stop, labelled "Ctrl+Break"
    // and bound to Ctrl+Pause. An empty status tip means that the tip is not checked.
    void menuTextsAndCommandNumbers_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("statusTip");
        QTest::addColumn<QString>("keys");
        QTest::newRow("New") << int(ID_FILE_NEW) << "&New\tCtrl+N"
                             << ""
                             << "Ctrl+N";
        QTest::newRow("Go") << int(ID_GO) << "&Go\tCtrl+G"
                            << "Run or Rerun this Q9 Program"
                            << "Ctrl+G, F5";
        QTest::newRow("Beautify") << int(ID_BEAUTIFY) << "&Beautify\tCtrl+B"
                                  << "Beautify the selected lines in the Q9 program"
                                  << "Ctrl+B";
        QTest::newRow("Indent Right") << int(ID_INDENT_RIGHT) << "Indent &Right\tCtrl+]"
                                      << "Indent one more more Q9 lines one tab to the right"
                                      << "Ctrl+]";
        QTest::newRow("Indent Left") << int(ID_INDENT_LEFT) << "Indent &Left\tCtrl+["
                                     << "Indent one more more Q9 lines one tab to the left"
                                     << "Ctrl+[";
        QTest::newRow("Comment") << int(ID_COMMENT) << "Comment/&Uncomment\tCtrl+U"
                                 << "Comment or un-comment the selected lines"
                                 << "Ctrl+U";
        QTest::newRow("Single Step") << int(ID_STEP) << "&Single Step\tCtrl+ ->"
                                     << "Execute the next Q9 statement, and pause"
                                     << "Ctrl+Right";
        QTest::newRow("Stop") << int(ID_STOP) << "Stop\tCtrl+Break"
                              << "Stop the program's execution"
                              << "Ctrl+Pause";
        QTest::newRow("Undo") << int(ID_EDIT_UNDO) << "&Undo\tCtrl+Z"
                              << ""
                              << "Ctrl+Z, Alt+Backspace";
        QTest::newRow("Cut") << int(ID_EDIT_CUT) << "Cu&t\tCtrl+X"
                             << ""
                             << "Ctrl+X, Shift+Del";
        QTest::newRow("Tools tool bar") << int(ID_TOOLBAR_TOOLS) << "&Tools ToolBar"
                                        << "Show or hide the Q9 Tools toolbar"
                                        << "";
        QTest::newRow("Korvel site") << int(ID_WEB_KORVEL) << "&Korvel Inc."
                                     << "visit Korvel Inc.'s web site"
                                     << "";
        QTest::newRow("Print Setup") << int(ID_FILE_PRINT_SETUP) << "P&rint Setup..."
                                     << ""
                                     << "";
        QTest::newRow("Extended Print") << int(ID_EXT_PRINT) << "&Extended Print..."
                                        << "Print the RUN window, using advanced printing settings"
                                        << "";
        QTest::newRow("Extended Print Preview")
            << int(ID_EXT_PRINT_PREVIEW) << "Extended Print Preview..."
            << "Preview the RUN window printing, using advanced printing settings"
            << "";
        QTest::newRow("no tasks, RUN window") << int(ID_NO_TASKS_RUN) << "no tasks1"
                                              << "Select the task to be debugged"
                                              << "";
    }
    void menuTextsAndCommandNumbers() {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QString, statusTip);
        QFETCH(QString, keys);
        QAction *action = frame->Action(id);
        QVERIFY(action);
        // The command number travels in the action's data, where the tool bars and the helpers of
        // this class read it.
        QCOMPARE(action->data().toInt(), id);
        QCOMPARE(action->text(), text);
        if (!statusTip.isEmpty()) QCOMPARE(action->statusTip(), statusTip);
        QStringList shortcuts;
        // The keys are joined in the order of the action, so the main key must come first:
        // "Ctrl+G, F5" for Go. toString() gives the portable form, which does not depend on the
        // language of the system.
        for (const QKeySequence &key : action->shortcuts())
            shortcuts << key.toString();
        QCOMPARE(shortcuts.join(QStringLiteral(", ")), keys);
    }

    // The buttons are given by command number from left to right, with 0 standing for a separator.
    void toolBarsHoldTheirButtons_data() {
        QTest::addColumn<int>("toggle");
        QTest::addColumn<QList<int>>("buttons");
        QTest::newRow("File/Edit")
            << int(ID_TOOLBAR_FILE)
            << QList<int>{57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607};
        QTest::newRow("Tools") << int(ID_TOOLBAR_TOOLS)
                               << QList<int>{32834, 32778, 32779, 32775, 0, 32791, 32782, 32783};
        QTest::newRow("Go/Debug") << int(ID_TOOLBAR_GO)
                                  << QList<int>{32772, 32794, 32788, 32795, 32796,
                                                0,     32773, 0,     57664};
    }
    // Reads the numbers back from the actions of the tool bar. A button without a number would
    // also read as 0, so commands have to carry their data to pass.
    void toolBarsHoldTheirButtons() {
        QFETCH(int, toggle);
        QFETCH(QList<int>, buttons);
        QList<int> found;
        for (QAction *action : frame->ToolBar(toggle)->actions())
            found << (action->isSeparator() ? 0 : action->data().toInt());
        QCOMPARE(found, buttons);
    }

    // Check mark and bar have to agree in both directions: the command hides and shows the bar,
    // and a bar hidden by other means takes the mark away.
    void toolBarToggleKeepsItsCheckMark() {
        QAction *toggle = frame->Action(ID_TOOLBAR_GO);
        QToolBar *bar = frame->ToolBar(ID_TOOLBAR_GO);
        QVERIFY(toggle->isChecked());
        toggle->trigger();
        // isHidden() tells whether the bar itself was hidden, whatever the state of the window
        // around it.
        QVERIFY(bar->isHidden());
        QVERIFY(!toggle->isChecked());
        toggle->trigger();
        QVERIFY(!bar->isHidden());
        QVERIFY(toggle->isChecked());
        bar->hide(); // hidden another way (its context menu)
        QVERIFY(!toggle->isChecked());
    }

    // Without a document the menu bar is File, View, Help; an edit window brings the rest; a
    // RUN window has its own.
    void menusFollowTheDocuments() {
        QCOMPARE(VisibleMenus(), (QStringList{"&File", "&View", "&Help"}));
        frame->NewDocument();
        QCOMPARE(VisibleMenus(),
                 (QStringList{"&File", "&Edit", "&Run", "&Tools", "&Debug", "&Window", "&Help"}));
        QVERIFY(frame->Action(ID_GO)->isEnabled());
        for (int id : {ID_PAUSE, ID_CONTINUE, ID_STEP, ID_STOP}) // nothing runs yet
            QVERIFY(!frame->Action(id)->isEnabled());
        QVERIFY(frame->Action(ID_EVALUATE)->isEnabled()); // also without a run
        QVERIFY(frame->Action(ID_BEAUTIFY)->isEnabled());
        // Makes a further edit window for the run, so two edit windows are open behind the RUN
        // window. The active one alone decides which menus show.
        ActivateWindowOfKind(QStringLiteral("run"));
        QCOMPARE(VisibleMenus(), (QStringList{"&File", "&Stop", "&Debug", "&Window", "&Help"}));
    }

    // The menu bar of the active window, popup by popup, as it shows: a command's number and
    // text, "-" for a separator, a submenu's title with ">". A RUN window has menu bar 134.
    void menuItems_data() {
        QTest::addColumn<QString>("window"); // none, edit or run: the kind of the active window
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QStringList>("items");
        // The end of the File menu, the same in all three states. It is appended to the rows that
        // test that menu.
        const QString recentAndExit[] = {"-", "57616 Recent File", "-", "57665 E&xit"};
        // The entries that show and hide the bars. Without a document they form the View menu; in
        // a RUN window, which has no View menu, they stand at the end of Window.
        const QStringList toggles{"32841 &File/Edit ToolBar", "32842 &Tools ToolBar",
                                  "32843 &Go/Debug ToolBar", "59393 &Status Bar"};
        QTest::newRow("no document, File")
            << "none"
            << "&File"
            << (QStringList{"57600 &New\tCtrl+N", "57601 &Open...\tCtrl+O", "&Examples >", "-",
                            "57606 P&rint Setup..."}
                << QStringList(std::begin(recentAndExit), std::end(recentAndExit)));
        QTest::newRow("no document, View") << "none"
                                           << "&View" << toggles;
        QTest::newRow("no document, Help") << "none"
                                           << "&Help" << QStringList{"57664 &About Q9..."};
        QTest::newRow("edit, File")
            << "edit"
            << "&File"
            << (QStringList{"57600 &New\tCtrl+N", "57601 &Open...\tCtrl+O", "&Examples >",
                            "57602 &Close", "57603 &Save\tCtrl+S", "57604 Save &As...",
                            "32860 Save As HTML...", "-", "P&ublish >", "-",
                            "57607 &Print...\tCtrl+P", "57609 Print Pre&view",
                            "57606 P&rint Setup..."}
                << QStringList(std::begin(recentAndExit), std::end(recentAndExit)));
        QTest::newRow("edit, Debug") << "edit"
                                     << "&Debug"
                                     << QStringList{"Debug Task >",
                                                    "-",
                                                    "32772 &Go\tCtrl+G",
                                                    "-",
                                                    "32794 &Pause",
                                                    "32796 &Single Step\tCtrl+ ->",
                                                    "32795 &Continue",
                                                    "-",
                                                    "32900 Toggle &Breakpoint\tF9",
                                                    "Variables",
                                                    "-",
                                                    "32788 Stop\tCtrl+Break",
                                                    "-",
                                                    "32773 &Evaluate\tCtrl+E"};
        // The edit and RUN windows have separate placeholders for an empty list of tasks, with
        // different numbers and texts.
        QTest::newRow("edit, Debug Task") << "edit"
                                          << "Debug Task" << QStringList{"32858 no tasks"};
        QTest::newRow("run, File")
            << "run"
            << "&File"
            << (QStringList{"57600 &New\tCtrl+N", "57601 &Open...\tCtrl+O", "&Examples >",
                            "57602 &Close", "Save &Picture As...", "Save &Animation As...", "-",
                            "57607 &Print...\tCtrl+P", "57609 Print Pre&view...", "-",
                            "32792 &Extended Print...", "32793 Extended Print Preview...", "-",
                            "57606 P&rint Setup..."}
                << QStringList(std::begin(recentAndExit), std::end(recentAndExit)));
        QTest::newRow("run, Stop")
            << "run"
            << "&Stop" << QStringList{"32788 &Stop\tCtrl+Break", "32772 &Go (Rerun)\tCtrl+G"};
        QTest::newRow("run, Debug") << "run"
                                    << "&Debug"
                                    << QStringList{"Debug Task >",
                                                   "-",
                                                   "32794 &Pause",
                                                   "32795 &Continue",
                                                   "-",
                                                   "32796 &Single Step\tCtrl+ ->",
                                                   "-",
                                                   "32788 Stop\tCtrl+Break",
                                                   "-",
                                                   "Variables"};
        QTest::newRow("run, Debug Task") << "run"
                                         << "Debug Task" << QStringList{"32859 no tasks1"};
        QTest::newRow("run, Window")
            << "run"
            << "&Window"
            << (QStringList{"57650 &Cascade", "57651 &Tile", "57649 &Arrange Icons", "-"}
                << toggles);
        // Without the reference submenus of the edit windows' Help menu.
        QTest::newRow("run, Help")
            << "run"
            << "&Help" << QStringList{"57664 &About Q9...", "Q9 on the &Web >"};
    }
    // Brings up the kind of window the row names, finds the popup and compares its items as
    // ShownItems lists them.
    void menuItems() {
        QFETCH(QString, window);
        QFETCH(QString, popup);
        QFETCH(QStringList, items);
        ActivateWindowOfKind(window);
        QMenu *menu = nullptr;
        if (popup == QStringLiteral("Debug Task")) {
            // Debug Task is a submenu, so it is not found among the entries of the bar, and its
            // list is out of date until it is rebuilt.
            frame->RebuildDebugTaskMenu(); // as the Debug popup does when it opens
            menu = frame->DebugTaskMenu();
        } else {
            // Entries that do not belong to the active window stay in the bar but hidden, so the
            // caption alone is not enough to pick the right popup.
            for (QAction *action : frame->menuBar()->actions())
                if (action->isVisible() && action->text() == popup) menu = action->menu();
        }
        QVERIFY2(menu, qPrintable(popup));
        QCOMPARE(ShownItems(menu), items);
    }

    // Which commands an edit window and a RUN window enable. A RUN window is neither saved nor
    // printed; closing, running again, exiting and arranging the windows are at hand in both.
    void commandsEnabledByTheActiveWindow_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("inEditWindow");
        QTest::addColumn<bool>("inRunWindow");
        const std::tuple<const char *, int, bool, bool> rows[] = {
            {"Save", ID_FILE_SAVE, true, false},
            {"Save As", ID_FILE_SAVE_AS, true, false},
            {"Print", ID_FILE_PRINT, true, false},
            {"Print Preview", ID_FILE_PRINT_PREVIEW, true, false},
            {"Print Setup", ID_FILE_PRINT_SETUP, true, false},
            {"Extended Print", ID_EXT_PRINT, false, false},
            {"Extended Print Preview", ID_EXT_PRINT_PREVIEW, false, false},
            {"Exit", ID_APP_EXIT, true, true},
            {"Cascade", ID_WINDOW_CASCADE, true, true},
            {"Tile", ID_WINDOW_TILE, true, true},
            {"Arrange Icons", ID_WINDOW_ARRANGE, true, true},
            {"Close", ID_FILE_CLOSE, true, true},
            {"New", ID_FILE_NEW, true, true},
            {"Go", ID_GO, true, true},
            {"Evaluate", ID_EVALUATE, true, true},
            {"Next Pane", ID_NEXT_PANE, true, true},
            {"Beautify", ID_BEAUTIFY, true, false},
        };
        // The table is typed once and turned into rows here; the name of a command becomes the
        // name of its row.
        for (const auto &[name, id, inEdit, inRun] : rows)
            QTest::newRow(name) << id << inEdit << inRun;
    }
    // One run supplies both windows to compare: the RUN window and the edit window it was started
    // from. Both belong to the same frame, so the state has to change with the activation alone.
    void commandsEnabledByTheActiveWindow() {
        QFETCH(int, id);
        QFETCH(bool, inEditWindow);
        QFETCH(bool, inRunWindow);
        ActivateWindowOfKind(QStringLiteral("run"));
        // The RUN window's document knows the view that launched it, so the edit window need not
        // be searched for.
        ZR_EditView *view = frame->ActiveRunView()->Doc()->LaunchingView();
        // The list is built before the first pass, while the RUN window is still active. Asked for
        // inside the loop, ActiveRunView() would be looked up after the edit window had been
        // activated.
        for (const auto &[window, enabled] : {std::pair<QWidget *, bool>{view, inEditWindow},
                                              {frame->ActiveRunView(), inRunWindow}}) {
            frame->MdiArea()->setActiveSubWindow(
                qobject_cast<QMdiSubWindow *>(window->parentWidget()));
            QCOMPARE(frame->Action(id)->isEnabled(), enabled);
            // The items of the menus that name the command their own way follow it.
            for (QAction *item : MenuItemsOf(id))
                QCOMPARE(item->isEnabled(), enabled);
        }
    }

    // A file without write permission opens, but the commands that would change it are disabled.
    // Save As stays, since it writes to another file.
    void readOnlyDocumentDisablesChanges() {
        const QString path = dir.filePath(QStringLiteral("locked.Q9"));
        WriteFile("locked.Q9", "Up\r\n");
        // The permission is taken away after the contents are written and before opening, so that
        // the document meets a file it can read but not write.
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        QVERIFY(frame->OpenPath(path));
        QVERIFY(!frame->Action(ID_FILE_SAVE)->isEnabled());
        QVERIFY(!frame->Action(ID_BEAUTIFY)->isEnabled());
        QVERIFY(frame->Action(ID_FILE_SAVE_AS)->isEnabled());
    }

    // Opens five programs one after the other. The newest comes first and the oldest drops out,
    // which leaves r5, r4, r3 and r2.
    void recentFilesKeepFour() {
        for (const char *name : {"r1.Q9", "r2.Q9", "r3.Q9", "r4.Q9", "r5.Q9"}) {
            WriteFile(name, "Up\r\n");
            QVERIFY(frame->OpenPath(dir.filePath(QString::fromLatin1(name))));
        }
        // Read while the frame is still open: the list is stored as files are opened, not when the
        // program ends.
        const QStringList recent = ReadSetting(kKeyRecentFiles).toStringList();
        QCOMPARE(recent.size(), 4);
        QCOMPARE(QFileInfo(recent.first()).fileName(), QStringLiteral("r5.Q9"));
        QCOMPARE(QFileInfo(recent.last()).fileName(), QStringLiteral("r2.Q9"));
    }

    // Checks values that hold when nothing has been stored, then that Pen Tracer is written to the
    // settings as soon as it is switched.
    void settingsDefaults() {
        QCOMPARE(ReadSetting(kKeyEvaluatorX).toInt(), -10000);
        QCOMPARE(ReadSetting(kKeyEvaluatorOptions).toInt(), 0);
        const int tracer = ReadSetting(kKeyPenTracer).toInt();
        frame->Action(ID_PEN_TRACER)->trigger();
        // The setting is 0 or 1, so 1 - tracer is the other value whichever it starts from.
        QCOMPARE(ReadSetting(kKeyPenTracer).toInt(), 1 - tracer);
        QCOMPARE(frame->Action(ID_PEN_TRACER)->isChecked(), tracer == 0);
        // Switched back, because the settings are shared by the tests that follow.
        frame->Action(ID_PEN_TRACER)->trigger();
    }

    // The edit window goes where the file says, fitted into the free part of the MDI area.
    void editWindowPlacement() {
        // Measured once, before a window opens. The positions in the file count from the corner of
        // this area and not from that of the MDI area.
        const QRect free = frame->FreeArea();
        // The header stores edges, not sizes: left 10, top 20, right 310 and bottom 220 make a
        // window 300 wide and 200 high.
        const std::string header =
            FormatQ9Header({10, 20, 310, 220}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0);
        WriteFile("placed.Q9", QByteArray::fromStdString(header) + "Up\r\n");
        QVERIFY(frame->OpenPath(dir.filePath(QStringLiteral("placed.Q9"))));
        // The list is in the order of creation, so the window opened last is at its end.
        QMdiSubWindow *window = frame->MdiArea()->subWindowList().last();
        QCOMPARE(window->geometry(), QRect(10, 20, 300, 200).translated(free.topLeft()));
        // This window would be 5050 wide and 4050 high, more than the free area in both
        // directions, so it ends up filling that area exactly.
        const std::string huge = FormatQ9Header({-50, -50, 5000, 4000}, {}, {}, 0);
        WriteFile("huge.Q9", QByteArray::fromStdString(huge) + "Up\r\n");
        QVERIFY(frame->OpenPath(dir.filePath(QStringLiteral("huge.Q9"))));
        window = frame->MdiArea()->subWindowList().last();
        QCOMPARE(window->geometry(), free);
    }

    // The area is 400 by 300 in all rows. A window that fits keeps its size and is only moved.
    void fitIntoArea_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("inside") << QRect(10, 10, 100, 100) << QRect(10, 10, 100, 100);
        // Larger than the area both ways: cut to 400 by 300 and moved to the corner.
        QTest::newRow("larger") << QRect(-5, -5, 900, 900) << QRect(0, 0, 400, 300);
        QTest::newRow("left of it") << QRect(-30, 10, 100, 100) << QRect(0, 10, 100, 100);
        // The right edge would be at 350 + 100 = 450, so the window moves left to 300; the lower
        // edge would be at 350, so it moves up to 200.
        QTest::newRow("right of it") << QRect(350, 250, 100, 100) << QRect(300, 200, 100, 100);
    }
    void fitIntoArea() {
        QFETCH(QRect, rect);
        QFETCH(QRect, fitted);
        // The far edges are left + width and top + height. QRect::right() and bottom() are one
        // less, and would make the window one pixel too small each way.
        const Q9_FileRect in{rect.left(), rect.top(), rect.left() + rect.width(),
                             rect.top() + rect.height()};
        const Q9_FileRect out = FitIntoArea(in, 400, 300);
        QCOMPARE(QRect(out.Left, out.Top, out.Width(), out.Height()), fitted);
    }

    // In all rows the window stands at 100, 100 with 800 by 600 before the call, and the work area
    // is 1280 by 800.
    void placeMainWindow_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<bool>("afterStartup");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("start-up takes it exactly")
            << QRect(50, 50, 400, 300) << false << QRect(50, 50, 400, 300);
        // After start-up, a saved size below the present one changes nothing, not even the
        // position.
        QTest::newRow("later: smaller keeps the size")
            << QRect(50, 50, 400, 300) << true << QRect(100, 100, 800, 600);
        // 1000 by 700 exceeds 800 by 600 both ways, so the saved position and size are taken over.
        QTest::newRow("later: larger enlarges")
            << QRect(10, 10, 1000, 700) << true << QRect(10, 10, 1000, 700);
        // The width of 2000 is cut to the 1280 of the work area and starts at 0. The height of 500
        // fits and is centred: (800 - 500) / 2 = 150.
        QTest::newRow("beyond the work area: shrunk and centred")
            << QRect(-100, 0, 2000, 500) << false << QRect(0, 150, 1280, 500);
        // With a width of -100 the right edge lies left of the left one. Such a rectangle is
        // dropped, and the window stays where it was.
        QTest::newRow("inside-out ignored")
            << QRect(500, 500, -100, 300) << false << QRect(100, 100, 800, 600);
    }
    void placeMainWindow() {
        QFETCH(QRect, saved);
        QFETCH(bool, afterStartup);
        QFETCH(QRect, placed);
        // Turns position and size into the four edges the function works with, with right and
        // bottom just outside the window.
        auto toFile = [](const QRect &r) {
            return Q9_FileRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        };
        const Q9_FileRect out = PlaceMainWindow(toFile(saved), toFile(QRect(100, 100, 800, 600)),
                                                {0, 0, 1280, 800}, afterStartup);
        QCOMPARE(QRect(out.Left, out.Top, out.Width(), out.Height()), placed);
    }

    // Closing a changed program asks first; only Save and Discard close the window, and Save
    // writes the file before it goes.
    void closingAChangedProgram_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QByteArray>("onDisk");
        // "Down" follows the last line break and gets none of its own: the text is saved as it
        // stands in the editor.
        QTest::newRow("save") << int(SaveAnswer::Save) << true << QByteArray("Up\r\nDown");
        QTest::newRow("discard") << int(SaveAnswer::Discard) << true << QByteArray("Up\r\n");
        QTest::newRow("cancel") << int(SaveAnswer::Cancel) << false << QByteArray("Up\r\n");
    }
    // Adds a word to an opened program, closes it with a prepared answer, and looks at the
    // question asked, the window and the file.
    void closingAChangedProgram() {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QByteArray, onDisk);
        // Written anew for each row, since the row that saves leaves a changed file behind.
        WriteFile("changed.Q9", "Up\r\n");
        const QString path = dir.filePath(QStringLiteral("changed.Q9"));
        QVERIFY(frame->OpenPath(path));
        ZR_EditView *view = frame->Views().first();
        QTextCursor cursor(view->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("Down"));
        QStringList asked;
        // Stands in for the dialog. It refers to local variables of this function, so it has to be
        // taken out again before the function ends.
        SetSaveQuestion([&](const QString &text) {
            asked << text;
            return SaveAnswer(answer);
        });
        frame->Action(ID_FILE_CLOSE)->trigger();
        // Gives the event loop a moment, because a window being closed may be deleted only when
        // events are next handled.
        QTest::qWait(10);
        SetSaveQuestion(nullptr);
        // Comparing the whole list also proves that the question came exactly once. It names the
        // file without its folder or the mark of a change.
        QCOMPARE(asked, QStringList{"Save the changes to changed.Q9?"});
        QCOMPARE(frame->Views().isEmpty(), closed);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the end is compared, because saving puts header lines in front of the text.
        QVERIFY(file.readAll().endsWith(onDisk));
    }

    // The first argument is the name of the program and does not count as a file to open.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("splash");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("nothing") << QStringList{"q9studio"} << true << QStringList();
        QTest::newRow("files") << QStringList{"q9studio", "a.Q9", "b.Q9"} << true
                               << QStringList{"a.Q9", "b.Q9"};
        // An option is taken out of the list, so only the real file name is left.
        QTest::newRow("no splash")
            << QStringList{"q9studio", "--no-splash", "a.Q9"} << false << QStringList{"a.Q9"};
        // The older form begins with a slash, as a path may. It must be recognised as an option
        // and not land among the files.
        QTest::newRow("old spelling")
            << QStringList{"q9studio", "/NOLOGO"} << false << QStringList();
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, splash);
        QFETCH(QStringList, files);
        const ZR_StartOptions options = ParseCommandLine(arguments);
        QCOMPARE(options.Splash, splash);
        QCOMPARE(options.Files, files);
    }

    void answersWithoutAWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::newRow("neither") << QStringList{"q9studio", "a.Q9"} << false << false;
        QTest::newRow("help") << QStringList{"q9studio", "--help"} << true << false;
        // The option counts wherever it stands, also behind a file name.
        QTest::newRow("version among files")
            << QStringList{"q9studio", "a.Q9", "--version"} << false << true;
    }
    void answersWithoutAWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(bool, version);
        const ZR_StartOptions options = ParseCommandLine(arguments);
        QCOMPARE(options.Help, help);
        QCOMPARE(options.Version, version);
    }

    // --help names the folders an installation is checked by: the installation's, else none.
    void usageNamesTheFolders() {
        QTemporaryDir root;
        const QDir bin(root.filePath(QStringLiteral("bin")));
        QVERIFY(QDir().mkpath(bin.path()));
        const QString none = UsageText(bin.path());
        QVERIFY(none.contains(QStringLiteral("Help pages: (none)\n")));
        QVERIFY(none.contains(QStringLiteral("Examples:   (none)\n")));
        // Both folders are made in the place an installation has them, seen from the folder of the
        // program.
        for (const char *name : {"help", "examples"})
            QVERIFY(bin.mkpath(QStringLiteral(Q9_INSTALLED_DATA "/") + QLatin1String(name)));
        // Cleaned, since the path is searched for as text and any ".." in it would keep it from
        // matching.
        const QString data = QDir::cleanPath(bin.filePath(QStringLiteral(Q9_INSTALLED_DATA)));
        const QString found = UsageText(bin.path());
        // Shows the whole usage text on failure, as a missing line alone would not tell which
        // folder was found.
        QVERIFY2(found.contains(QStringLiteral("Help pages: %1/help\n").arg(data)),
                 qPrintable(found));
        QVERIFY2(found.contains(QStringLiteral("Examples:   %1/examples\n").arg(data)),
                 qPrintable(found));
    }

    // The bar is 400 by 40 where the window has room to spare. In a direction where it has not,
    // the bar takes the window's size less 10 and starts at 0.
    void progressBarGeometry_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("bar");
        // Centred: (1000 - 400) / 2 = 300 across and (700 - 40) / 2 = 330 down.
        QTest::newRow("large window: centred") << QSize(1000, 700) << QRect(300, 330, 400, 40);
        // Only the width is short, so it becomes 300 - 10 = 290; the height is still centred.
        QTest::newRow("narrow window") << QSize(300, 700) << QRect(0, 330, 290, 40);
        QTest::newRow("low window") << QSize(1000, 30) << QRect(300, 0, 400, 20);
        // A window exactly as large as the bar counts as too small, so both directions shrink, to
        // 390 and 30.
        QTest::newRow("exactly the bar") << QSize(400, 40) << QRect(0, 0, 390, 30);
    }
    void progressBarGeometry() {
        QFETCH(QSize, window);
        QFETCH(QRect, bar);
        QCOMPARE(ProgressGeometry(window), bar);
    }

    // Places an edit window, saves it, and reads the file back to see the window's place in the
    // header.
    void saveWritesTheWindowsIntoTheHeader() {
        ZR_EditView *view = frame->NewDocument();
        view->Doc()->Document()->setPlainText(QStringLiteral("Up"));
        // Placed relative to the free area, because the header counts from there. Moving the
        // window by the corner of the area makes the expected numbers independent of the tool
        // bars.
        view->parentWidget()->setGeometry(
            QRect(30, 40, 300, 200).translated(frame->FreeArea().topLeft()));
        const QString path = dir.filePath(QStringLiteral("saved.Q9"));
        QFile::remove(path);
        // SaveView asks for a name only for an untitled document: give it one first.
        QString error;
        // Saved here without any windows, so the rectangles found below must come from SaveView.
        QVERIFY(view->Doc()->Save(path, {}, {}, &error));
        QVERIFY(frame->SaveView(view, false));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The view refers to the bytes without copying them, so the array has to exist while the
        // file is parsed.
        const Q9_FileContents read = ReadQ9File(std::string_view(bytes.constData(), bytes.size()));
        // Position 30, 40 with a size of 300 by 200 gives the edges 330 and 240.
        QCOMPARE(read.Header.Edit.value(), (Q9_FileRect{30, 40, 330, 240}));
        QVERIFY(read.Header.Main.has_value());
        // The text comes back without the header and without an added line break.
        QCOMPARE(read.Text, std::string("Up"));
    }

private:
    // Writes to the temporary folder and replaces a file already there. A file that cannot be
    // opened is passed over in silence, and shows up when the test tries to use it.
    void WriteFile(const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    }
    // Makes a window of this kind the active one: none, an edit window, or the RUN window of
    // an edit window's finished run.
    void ActivateWindowOfKind(const QString &kind) {
        // Relies on the frame being new from init, with no window open yet.
        if (kind == QStringLiteral("none")) return;
        ZR_EditView *view = frame->NewDocument();
        // A new document's window is already the active one.
        if (kind == QStringLiteral("edit")) return;
        view->setPlainText(QStringLiteral("Forward 10\n"));
        ZR_RunView *run = frame->Go(view);
        // In a helper, a failing check returns from the helper only. The test is marked as failed
        // but goes on in the calling function.
        QVERIFY(run);
        // Waits for the run to exist before asking for its state, as the window may be there
        // earlier than the run.
        QTRY_VERIFY(run->Run() && run->State() == RunStatus::Finished);
        // Activated explicitly, so the result does not depend on which window is in front after
        // the run.
        frame->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(run->parentWidget()));
        QCOMPARE(frame->ActiveRunView(), run);
    }
    // The items of a menu as a user sees them: hidden ones left out, runs of separators as one,
    // none at either end.
    static QStringList ShownItems(QMenu *menu) {
        QStringList items;
        for (QAction *action : menu->actions()) {
            // Skipped before separators are considered, so the two separators around a hidden
            // group become neighbours and merge.
            if (!action->isVisible()) continue;
            if (action->isSeparator()) {
                // Left out at the beginning and after another separator.
                if (!items.isEmpty() && items.last() != QStringLiteral("-")) items << "-";
            } else if (action->menu()) {
                items << action->text() + QStringLiteral(" >");
            } else if (action->data().isValid()) {
                items << QString::number(action->data().toInt()) + u' ' + action->text();
            } else {
                items << action->text();
            }
        }
        // At most one can be left at the end, because repeated ones were merged above.
        if (!items.isEmpty() && items.last() == QStringLiteral("-")) items.removeLast();
        return items;
    }
    // Every item of the menu bar's popups (and their submenus) with this command number.
    QList<QAction *> MenuItemsOf(int id) const {
        QList<QAction *> found;
        QList<QMenu *> menus;
        for (QAction *action : frame->menuBar()->actions())
            if (action->menu()) menus << action->menu();
        while (!menus.isEmpty()) {
            QMenu *menu = menus.takeFirst();
            for (QAction *action : menu->actions()) {
                if (action->menu()) menus << action->menu();
                // An action without data would read as 0, so the data has to be there before the
                // numbers are compared.
                if (action->data().isValid() && action->data().toInt() == id) found << action;
            }
        }
        return found;
    }
    // The captions of the bar from left to right, without the entries hidden for the active
    // window.
    QStringList VisibleMenus() const {
        QStringList names;
        for (QAction *action : frame->menuBar()->actions())
            if (action->isVisible()) names << action->text();
        return names;
    }

    // Outlives the frame, being declared before it, so documents are closed while their files
    // still exist.
    QTemporaryDir dir;
    std::unique_ptr<ZR_MainFrame> frame;
    // The keys alone, emptied in init.
    QStringList messages;
    // The wording of the same messages, at the same positions as their keys. It is emptied in
    // cleanup.
    QStringList texts;
};

QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
