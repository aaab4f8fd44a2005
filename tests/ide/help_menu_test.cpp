// The reference in the Help menu: its submenus in order with the registry's items, the pages
// the items open, message "46" without a help folder, no reference while a RUN window is
// active, and where the help folder is found.
#include "core/cmd_table.h"
#include "core/messages.h"
#include "ide/commands.h"
#include "ide/edit_doc.h"
#include "ide/edit_view.h"
#include "ide/examples_menu.h"
#include "ide/help_browser.h"
#include "ide/help_menu.h"
#include "ide/main_frame.h"
#include "ide/messages_ui.h"
#include "ide/run_view.h"
#include "ide/settings.h"
#include "private_settings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>

using namespace q9;

namespace {

// Finds the menu by its caption, ampersand included, and gives null when no such menu is in the
// bar.
QMenu *HelpMenu(ZR_MainFrame &frame) {
    for (QAction *action : frame.menuBar()->actions())
        if (action->text() == QStringLiteral("&Help")) return action->menu();
    return nullptr;
}

// Looks a name up in the registry, with exact case, and returns its command number. An unknown
// name gives 0, so a misspelt row fails at the menu lookup and not here.
int CommandOf(const char *name) {
    for (const Q9_MenuItem &item : Q9_CmdTable::Instance().MenuItems())
        if (QLatin1String(item.Name) == QLatin1String(name)) return item.Command;
    return 0;
}

// True only if all the bytes were accepted. The file is closed when the function returns, so a
// page can be read right after the call.
bool WriteText(const QString &path, const QByteArray &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

class HelpMenuTest : public QObject {
    Q_OBJECT

private slots:
    // Builds the help folder once, since the tests only read it. It holds an index and the pages
    // of Forward and abs, and no others; the test of message 46 relies on Circle having none.
    void initTestCase() {
        UsePrivateSettings();
        // A small help folder of real pages that link to each other.
        QDir help(dir.filePath(QStringLiteral("help")));
        // mkpath also makes the missing parent, so "help" itself comes into being here.
        QVERIFY(help.mkpath(QStringLiteral("ST")) && help.mkpath(QStringLiteral("BI")));
        QVERIFY(WriteText(help.filePath(QStringLiteral("index.htm")),
                          "<html><head><title>Index</title></head><body>"
                          "<a href=\"ST/Forward.htm\">Forward</a></body></html>"));
        // The links lead out of ST with "..", so they work only when resolved against the page
        // that holds them. The titles are what the browser tests recognise a page by.
        QVERIFY(WriteText(help.filePath(QStringLiteral("ST/Forward.htm")),
                          "<html><head><title>Forward</title></head><body>"
                          "<a href=\"../BI/abs.htm\">abs</a>"
                          "<p><a href=\"../examples/statements/Forward.Q9\">Open this example</a>"
                          "<p><img src=\"../examples/statements/Forward.png\"></body></html>"));
        // The example and its picture, as the build writes them.
        QVERIFY(help.mkpath(QStringLiteral("examples/statements")));
        QVERIFY(WriteText(help.filePath(QStringLiteral("examples/statements/Forward.Q9")),
                          "Repeat 4\n  Forward 100\n  Left 90\n"));
        // A real image, because the test of the example link asks the browser for the decoded
        // picture and not just for the name of the file.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QVERIFY(picture.save(help.filePath(QStringLiteral("examples/statements/Forward.png"))));
        QVERIFY(WriteText(help.filePath(QStringLiteral("BI/abs.htm")),
                          "<html><head><title>abs</title></head><body>abs</body></html>"));
    }

    void init() {
        messages.clear();
        SetMessageRecorder([this](const char *key, const QString &text) {
            messages << QString::fromLatin1(key) + QStringLiteral(": ") + text;
        });
        // Both settings are emptied before the frame is made, so that it starts without a help
        // folder or browser choice left by an earlier test.
        WriteSetting(kKeyHelpFolder, QString());
        WriteSetting(kKeyHelpBrowser, QString());
        frame = std::make_unique<ZR_MainFrame>();
        frame->StartingUp = false;
        frame->resize(1000, 700);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }

    void cleanup() {
        frame.reset();
        SetMessageRecorder(nullptr);
    }

    // Compares the Help menu with the registry in three steps: the order of the submenus, one item
    // for each registered name, and the nested groups at the end of State.
    void submenusFollowTheRegistry() {
        QMenu *help = HelpMenu(*frame);
        QVERIFY(help);
        QStringList layout;
        for (QAction *action : help->actions())
            layout << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // Message keys in the order the submenus must have. The captions themselves are fetched
        // from the message table, so a reworded caption needs no change here.
        const char *captions[] = {"bdrawMenu", "adrawMenu", "progMenu",  "otherMenu",
                                  "mathMenu",  "strMenu",   "stateMenu", "varMenu",
                                  "listMenu",  "ioMenu",    "miscMenu"};
        // Help on the word at the caret, About and Q9 on the Web come first.
        QStringList expected = layout.mid(0, 3);
        expected << QStringLiteral("-");
        for (const char *key : captions) {
            if (QLatin1String(key) == QLatin1String("mathMenu")) expected << QStringLiteral("-");
            expected << QString::fromLatin1(GetMsg(MSG_EDI, key));
        }
        QCOMPARE(layout, expected);

        // Every registered name is an item of its group's menu with its command number.
        const QList<QMenu *> &menus = frame->HelpMenus()->Menus();
        // One menu for each of the eleven captions above. The index used for State below counts in
        // that same order.
        QCOMPARE(menus.size(), 11);
        for (const Q9_MenuItem &item : Q9_CmdTable::Instance().MenuItems()) {
            // Looked up by command number, then checked for the name. Two names sharing a number
            // would show up as a wrong text.
            QAction *action = frame->HelpMenus()->Item(item.Command);
            QVERIFY2(action, item.Name);
            QCOMPARE(action->text(), QString::fromLatin1(item.Name));
            QCOMPARE(action->data().toInt(), item.Command);
        }
        // State ends with a separator and its two nested groups.
        const QList<QAction *> state = menus.at(6)->actions();
        // More than three entries: the separator and the two groups are taken from the end, and at
        // least one plain item must stand before them.
        QVERIFY(state.size() > 3);
        QVERIFY(state.at(state.size() - 3)->isSeparator());
        QCOMPARE(state.at(state.size() - 2)->text(),
                 QString::fromLatin1(GetMsg(MSG_EDI, "pStateMenu")));
        QCOMPARE(state.last()->text(), QString::fromLatin1(GetMsg(MSG_EDI, "tStateMenu")));
        // The first item of the last group shows that the group holds its own names and is not
        // just a caption.
        QCOMPARE(state.last()->menu()->actions().first()->data().toInt(), CommandOf("textBold"));
    }

    // The summary serves twice, as the tip beside the item and as the prompt in the status bar. A
    // QMenu does not show tool tips unless told to, hence the check of the menu's own flag.
    void summaryIsToolTipAndPrompt() {
        QAction *forward = frame->HelpMenus()->Item(CommandOf("Forward"));
        QVERIFY(forward->toolTip().startsWith(QStringLiteral("Moves the pen forward")));
        QCOMPARE(forward->statusTip(), forward->toolTip());
        QVERIFY(frame->HelpMenus()->Menus().first()->toolTipsVisible());
    }

    void itemOpensItsPage_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("page");
        QTest::newRow("a statement") << "Forward"
                                     << "ST/Forward.htm";
        QTest::newRow("a function") << "abs"
                                    << "BI/abs.htm";
    }
    // Goes the way of a click: the name gives the command number, the number gives the item, and
    // triggering the item opens the browser on the page in the folder set just before.
    void itemOpensItsPage() {
        QFETCH(QString, name);
        QFETCH(QString, page);
        const QString folder = dir.filePath(QStringLiteral("help"));
        frame->HelpMenus()->SetFolder(folder);
        // The temporary byte array lives until the end of the whole statement, so the pointer
        // handed to CommandOf stays valid during the lookup.
        frame->HelpMenus()->Item(CommandOf(name.toLatin1().constData()))->trigger();
        QVERIFY(messages.isEmpty());
        ZR_HelpBrowser *browser = frame->HelpMenus()->Browser();
        // The browser is made on demand. It is null until a page has been opened, which the tests
        // without help rely on.
        QVERIFY(browser && browser->isVisible());
        QCOMPARE(browser->Source(), QUrl::fromLocalFile(QDir(folder).filePath(page)));
    }

    // Opens Forward by command number, follows its link to abs and returns. The page titles tell
    // which page is shown after each step.
    void browserFollowsLinksAndGoesBack() {
        const QString folder = dir.filePath(QStringLiteral("help"));
        frame->HelpMenus()->SetFolder(folder);
        frame->HelpMenus()->Open(CommandOf("Forward"));
        ZR_HelpBrowser *browser = frame->HelpMenus()->Browser();
        QVERIFY(browser);
        QCOMPARE(browser->View()->documentTitle(), QStringLiteral("Forward"));
        // The page's link, as a click follows it: relative to the page shown.
        browser->View()->setSource(QUrl(QStringLiteral("../BI/abs.htm")));
        QCOMPARE(browser->View()->documentTitle(), QStringLiteral("abs"));
        // Following the link has added to the history. Without that, backward() would do nothing
        // and the title would stay "abs".
        QVERIFY(browser->View()->isBackwardAvailable());
        browser->View()->backward();
        QCOMPARE(browser->View()->documentTitle(), QStringLiteral("Forward"));
    }

    // F1 in the editor opens the page of the name at the caret, the index on any other word;
    // the key acts while the editor has the focus.
    void f1OpensThePageOfTheWordAtTheCaret_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("page");
        // Column 3 lies inside the word, after the tab, "f" and "o". The small "f" shows that the
        // name is found whatever its case.
        QTest::newRow("a statement") << "\tforward 10" << 3 << "ST/Forward.htm";
        // Column 9 is between "a" and "b" of abs. The first word of the line is a registered name
        // too, so the row proves that the caret decides.
        QTest::newRow("a function") << "Forward abs(-3)" << 9 << "BI/abs.htm";
        QTest::newRow("a variable: the index") << "x = 12" << 0 << "index.htm";
        // An empty line has no word to look up, and F1 still opens something useful.
        QTest::newRow("no name at all: the index") << "" << 0 << "index.htm";
    }
    // Sends a real key press and does not trigger the action, so the path from the focused editor
    // through the shortcut to the help page is covered as well.
    void f1OpensThePageOfTheWordAtTheCaret() {
        QFETCH(QString, line);
        QFETCH(int, column);
        QFETCH(QString, page);
        const QString folder = dir.filePath(QStringLiteral("help"));
        frame->HelpMenus()->SetFolder(folder);
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(line);
        QTextCursor caret = view->textCursor();
        // The text is a single line, so a column is also a position in the document.
        caret.setPosition(column);
        view->setTextCursor(caret);
        // The shortcut reaches its command only in the active window, so the test gives the editor
        // the focus and waits for the frame to become active before pressing the key.
        view->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        QTest::keyClick(view, Qt::Key_F1);
        // Prints the recorded messages on failure, which tells a missing help folder from a wrong
        // page.
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        ZR_HelpBrowser *browser = frame->HelpMenus()->Browser();
        QVERIFY(browser && browser->isVisible());
        QCOMPARE(browser->Source(), QUrl::fromLocalFile(QDir(folder).filePath(page)));
    }

    // Without a folder, F1 reports the missing help even on a word that has a page. The action is
    // triggered directly, so neither focus nor an active window is needed.
    void f1WithoutHelpShowsMessage46() {
        frame->HelpMenus()->SetFolder(QString());
        ZR_EditView *view = frame->NewDocument();
        view->setPlainText(QStringLiteral("Forward 10"));
        frame->Action(ID_HELP)->trigger();
        QCOMPARE(messages, QStringList(QStringLiteral("46: The on-line help system is not properly "
                                                      "installed.  Please re-install it.")));
    }

    // The page's "Open this example" opens the program as an untitled copy ready to Go, whose
    // files are those beside the example; the page shows the example's picture.
    void openThisExampleOpensACopy() {
        const QString folder = dir.filePath(QStringLiteral("help"));
        frame->HelpMenus()->SetFolder(folder);
        frame->HelpMenus()->Open(CommandOf("Forward"));
        ZR_HelpBrowser *browser = frame->HelpMenus()->Browser();
        QVERIFY(browser);
        // The document asks the browser to load the picture, which is found relative to the page
        // shown. A null image would mean that the path did not lead to a readable picture.
        QVERIFY(!browser->View()
                     ->document()
                     ->resource(QTextDocument::ImageResource,
                                QUrl(QStringLiteral("../examples/statements/Forward.png")))
                     .value<QImage>()
                     .isNull());
        // FollowLink tells the two kinds of link apart: a program opens in the editor, while a
        // page, as at the end of this test, replaces the one shown.
        browser->FollowLink(QUrl(QStringLiteral("../examples/statements/Forward.Q9")));
        ZR_EditView *view = frame->ActiveView();
        QVERIFY(view);
        QCOMPARE(PlainText(view->Doc()->Document()),
                 QStringLiteral("Repeat 4\n  Forward 100\n  Left 90\n"));
        QVERIFY(view->Doc()->PathName().isEmpty());
        QVERIFY(!view->Doc()->IsModified());
        // The copy has no path, but its folder is the example's, so files lying beside the example
        // can be found from it.
        QCOMPARE(ProgramFolder(view->Doc()),
                 QDir(folder).filePath(QStringLiteral("examples/statements")));
        // The page stays where it was; a link to another page is followed in the window.
        QCOMPARE(browser->View()->documentTitle(), QStringLiteral("Forward"));
        browser->FollowLink(QUrl(QStringLiteral("../BI/abs.htm")));
        QCOMPARE(browser->View()->documentTitle(), QStringLiteral("abs"));
    }

    void withoutHelpEveryItemShowsMessage46_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("no folder, a statement") << ""
                                                << "Forward";
        QTest::newRow("no folder, a function") << ""
                                               << "abs";
        // penUp sits in a submenu of State. The row shows that items of nested groups are
        // connected like the others.
        QTest::newRow("no folder, a nested group's function") << ""
                                                              << "penUp";
        // The folder exists but has no page for Circle. A missing page is reported just like a
        // missing folder.
        QTest::newRow("a folder without the page") << "help"
                                                   << "Circle";
    }
    void withoutHelpEveryItemShowsMessage46() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        // An empty name must become a null folder. Joined to the temporary folder, it would name
        // that folder itself, which exists.
        frame->HelpMenus()->SetFolder(folder.isEmpty() ? QString() : dir.filePath(folder));
        frame->HelpMenus()->Item(CommandOf(name.toLatin1().constData()))->trigger();
        QCOMPARE(messages, QStringList(QStringLiteral("46: The on-line help system is not properly "
                                                      "installed.  Please re-install it.")));
        // The failure is found before a browser is made, so no empty window appears beside the
        // message.
        QVERIFY(!frame->HelpMenus()->Browser());
    }

    // Switches from an edit window to a RUN window and back, and expects the eleven reference
    // menus to disappear and return.
    void runWindowHasNoReference() {
        ZR_EditView *view = frame->NewDocument();
        // The menus follow the active window with some delay, so the checks here keep processing
        // events until the state is reached or the time is up.
        QTRY_VERIFY(frame->HelpMenus()->Menus().first()->menuAction()->isVisible());
        view->setPlainText(QStringLiteral("Forward 10\n"));
        ZR_RunView *run = frame->Go(view);
        QVERIFY(run);
        // A view is the direct child of its MDI window. The area activates that window, not the
        // view.
        frame->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(run->parentWidget()));
        for (QMenu *menu : frame->HelpMenus()->Menus())
            QTRY_VERIFY(!menu->menuAction()->isVisible());
        frame->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(view->parentWidget()));
        for (QMenu *menu : frame->HelpMenus()->Menus())
            QTRY_VERIFY(menu->menuAction()->isVisible());
    }

    // The word in "layout" steers what the test builds: "link" is followed by the name of the
    // link, and "installed folder" makes both the installation's folder and the build's.
    void locatesTheHelpFolder_data() {
        QTest::addColumn<QString>("layout"); // what the program folder's parent holds
        QTest::addColumn<QString>("found");
        QTest::newRow("a folder help") << "folder"
                                       << "help";
        QTest::newRow("a link named help") << "link help"
                                           << "pages";
        QTest::newRow("a link help.lnk") << "link help.lnk"
                                         << "pages";
        // A plain file of the right name is not accepted as the help folder.
        QTest::newRow("a file named help") << "file"
                                           << "";
        QTest::newRow("nothing") << ""
                                 << "";
        QTest::newRow("the setting first") << "setting"
                                           << "chosen";
        QTest::newRow("an installation's share/q9studio/help") << "installed"
                                                               << "installed";
        QTest::newRow("the installation's before the build's") << "installed folder"
                                                               << "installed";
    }
    // Builds one layout around a program folder release/ide, asks for the help folder and compares
    // the answer. The folder release, one level up, is where the build's help lies.
    void locatesTheHelpFolder() {
        QFETCH(QString, layout);
        QFETCH(QString, found);
        QTemporaryDir root;
        QDir top(root.path());
        // "pages" is the target of the links and "chosen" that of the setting. Both exist in all
        // rows but matter only where a link or the setting points to them.
        QVERIFY(top.mkpath(QStringLiteral("release/ide")) && top.mkpath(QStringLiteral("pages")) &&
                top.mkpath(QStringLiteral("chosen")));
        QDir parent(top.filePath(QStringLiteral("release")));
        // The setting's row gets a usable help folder as well, so the setting has to win over it.
        if (layout == QStringLiteral("folder") || layout == QStringLiteral("setting"))
            QVERIFY(parent.mkdir(QStringLiteral("help")));
        // The name of the link is what follows the five characters of "link ": from "link
        // help.lnk" comes "help.lnk".
        if (layout.startsWith(QStringLiteral("link ")))
            QVERIFY(
                QFile::link(top.filePath(QStringLiteral("pages")), parent.filePath(layout.mid(5))));
        if (layout == QStringLiteral("file"))
            QVERIFY(WriteText(parent.filePath(QStringLiteral("help")), "x"));
        // Both installed rows make the installation's folder. The one ending in " folder" adds the
        // build's, to see which is preferred.
        if (layout.startsWith(QStringLiteral("installed"))) {
            QVERIFY(parent.mkpath(QStringLiteral("ide/" Q9_INSTALLED_DATA "/help")));
            if (layout.endsWith(QStringLiteral(" folder")))
                QVERIFY(parent.mkdir(QStringLiteral("help")));
        }
        if (layout == QStringLiteral("setting"))
            WriteSetting(kKeyHelpFolder, top.filePath(QStringLiteral("chosen")));
        const QString located = LocateHelpFolder(parent.filePath(QStringLiteral("ide")));
        // Emptied before the checks, since a failing one leaves the function and the setting would
        // then decide the following rows too.
        WriteSetting(kKeyHelpFolder, QString());
        if (found.isEmpty()) {
            QCOMPARE(located, QString());
            return;
        }
        // The short word of the row becomes a full path: "help" lies beside the program folder,
        // "installed" in the installation's data folder, and "pages" or "chosen" directly under
        // the root.
        const QString expected =
            found == QStringLiteral("help") ? parent.filePath(found)
            : found == QStringLiteral("installed")
                ? parent.filePath(QStringLiteral("ide/" Q9_INSTALLED_DATA "/help"))
                : top.filePath(found);
        // Links are resolved on both sides, so a link row passes whether the link or its target is
        // returned. It also evens out a temporary folder that is itself reached through a link.
        QCOMPARE(QFileInfo(located).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
    }

private:
    // Holds the help pages for the whole run. Declared before the frame, it is removed after the
    // frame is gone.
    QTemporaryDir dir;
    std::unique_ptr<ZR_MainFrame> frame;
    // The messages of the current test, as "key: text".
    QStringList messages;
};

QTEST_MAIN(HelpMenuTest)
#include "help_menu_test.moc"
