/*
 * Builds the Help menu's submenus from the command table and opens the help page that belongs to a
 * command. A click, or the name at the caret, leads to a command number; Open turns it into a page
 * path under the help folder, HelpMissing checks that the file exists, and ShowPage picks the
 * browser. The folder starts empty, so SetFolder has to be called before a page can open; until
 * then the requests end in the message. Tool tips come from the built-in entries and do not need
 * the folder.
 */
#include "ide/help_menu.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "ide/edit_view.h"
#include "ide/help_browser.h"
#include "ide/installed_data.h"
#include "ide/messages_ui.h"
#include "ide/settings.h"
#include "ide/text_codec.h"
#include "reference/help_pages.h"
#include "reference/help_source.h"
#include "reference/help_topic.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include <vector>

// Resources of a static library are registered by hand, once, outside any namespace.
static void InitHelpResources() {
    Q_INIT_RESOURCE(help_data);
}

namespace q9 {

namespace {

// The reference entries built into the program (help/*.txt, under ":/help"). The build has
// already refused faulty entries, so a fault here can only mean a damaged resource: the items
// then go without tool tips.
const std::vector<Q9_HelpEntry> &BuiltInEntries() {
    // Read once, at the first call; later calls get the same list. The resources must be
    // registered before the folder is listed, or it would look empty.
    static const std::vector<Q9_HelpEntry> entries = [] {
        InitHelpResources();
        std::vector<Q9_HelpEntry> read;
        const QDir dir(QStringLiteral(":/help"));
        for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QByteArray text = file.readAll();
            std::string error;
            ReadHelpSource(std::string_view(text.constData(), static_cast<size_t>(text.size())),
                           name.toStdString(), read, error);
        }
        return read;
    }();
    return entries;
}

QString FolderIfAny(const QFileInfo &info) {
    // isDir looks through a link at its target, and the canonical path names that target, so page
    // paths are built under the real folder.
    return info.isDir() ? info.canonicalFilePath() : QString();
}

} // namespace

QString LocateHelpFolder(const QString &programFolder) {
    const QString chosen = ReadSetting(kKeyHelpFolder).toString();
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir()) return QFileInfo(chosen).absoluteFilePath();
    const QString installed = InstalledDataFolder(programFolder, QStringLiteral("help"));
    if (!installed.isEmpty()) return installed;
    // The parent is found by dropping the last part of the name: "/opt/q9/bin" gives
    // "/opt/q9/help". A closing slash on the program folder would break this.
    const QDir parent(QFileInfo(programFolder).absolutePath());
    const QString help = FolderIfAny(QFileInfo(parent.filePath(QStringLiteral("help"))));
    if (!help.isEmpty()) return help;
    return FolderIfAny(QFileInfo(parent.filePath(QStringLiteral("help.lnk"))));
}

ZR_HelpMenus::ZR_HelpMenus(QMenu *help, QWidget *parentWindow)
    : QObject(parentWindow), window(parentWindow) {
    separators << help->addSeparator();
    // The loop runs in the order of the enumeration, so that order is the order of the submenus,
    // and a group placed after MiscFunctions would get none.
    for (int g = 0; g <= static_cast<int>(Q9_MenuGroup::MiscFunctions); ++g) {
        const auto group = static_cast<Q9_MenuGroup>(g);
        if (group == Q9_MenuGroup::PenState || group == Q9_MenuGroup::TextState) continue;
        if (group == Q9_MenuGroup::Math) separators << help->addSeparator();
        menus << AddGroupMenu(help, g);
    }
    // State ends with its two nested groups.
    QMenu *state = menus.at(static_cast<int>(Q9_MenuGroup::State));
    state->addSeparator();
    AddGroupMenu(state, static_cast<int>(Q9_MenuGroup::PenState));
    AddGroupMenu(state, static_cast<int>(Q9_MenuGroup::TextState));
}

QMenu *ZR_HelpMenus::AddGroupMenu(QMenu *parent, int groupNumber) {
    const auto group = static_cast<Q9_MenuGroup>(groupNumber);
    QMenu *menu = parent->addMenu(QString::fromLatin1(GetMsg(MSG_EDI, MenuCaptionKey(group))));
    menu->setToolTipsVisible(true);
    for (const Q9_MenuItem &item : Q9_CmdTable::Instance().MenuItems()) {
        if (item.Group != group) continue;
        QAction *action = menu->addAction(QString::fromLatin1(item.Name));
        // The number travels with the action, and the handler below reads it back to find the
        // page.
        action->setData(item.Command);
        items.insert(item.Command, action);
        if (const Q9_HelpEntry *entry = FindHelpEntry(BuiltInEntries(), item.Name)) {
            const QString summary = QString::fromStdString(entry->Summary);
            action->setToolTip(summary);
            action->setStatusTip(summary);
        }
    }
    // The test relies on addAction making the menu the parent of its action. An item chosen in the
    // PenState menu is reported by that menu and by State; only the first passes, so the page
    // opens once.
    connect(menu, &QMenu::triggered, this, [this, menu](QAction *action) {
        // Only this menu's own items: a nested menu reports its items to its parents too.
        if (action->parent() == menu) Open(action->data().toInt());
    });
    return menu;
}

ZR_HelpMenus::~ZR_HelpMenus() {
    // The help window was made without a parent, so nothing else deletes it. Closing it merely
    // hides it, which keeps the pointer valid; if no page was shown in it, the pointer is null and
    // delete does nothing.
    delete browser;
}

void ZR_HelpMenus::SetVisible(bool visible) {
    for (QAction *separator : separators)
        separator->setVisible(visible);
    for (QMenu *menu : menus)
        menu->menuAction()->setVisible(visible);
}

QAction *ZR_HelpMenus::Item(int command) const {
    // An unknown number gives a null pointer, the map's default value.
    return items.value(command);
}

void ZR_HelpMenus::Open(int command) {
    const Q9_MenuItem *item = nullptr;
    for (const Q9_MenuItem &candidate : Q9_CmdTable::Instance().MenuItems())
        if (candidate.Command == command) item = &candidate;
    // A number that is not in the table is ignored without a message.
    if (!item) return;
    // With no folder the path stays empty, which HelpMissing treats like a page that does not
    // exist.
    const QString page = folder.isEmpty()
                             ? QString()
                             : QDir(folder).filePath(QString::fromStdString(HelpPagePath(*item)));
    if (!HelpMissing(page)) ShowPage(page);
}

void ZR_HelpMenus::OpenIndex() {
    const QString page =
        folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("index.htm"));
    if (!HelpMissing(page)) ShowPage(page);
}

// A folder without the page is as broken as no folder: the reader would meet a blank page.
bool ZR_HelpMenus::HelpMissing(const QString &page) {
    if (!page.isEmpty() && QFileInfo(page).isFile()) return false;
    ShowMessage(window, kMsgHelpMissing, EdiText(kMsgHelpMissing));
    return true;
}

void ZR_HelpMenus::OpenForCaret(const ZR_EditView *view) {
    // Stays null without a view or a known name, and then the index opens. Only the caret's own
    // line is searched.
    const Q9_MenuItem *item = nullptr;
    if (view) {
        const QTextCursor caret = view->textCursor();
        const QByteArray line = EncodeProgramText(caret.block().text(), "\n");
        item = HelpItemAt(std::string_view(line.constData(), static_cast<size_t>(line.size())),
                          static_cast<size_t>(caret.positionInBlock()),
                          Q9_CmdTable::Instance().MenuItems());
    }
    if (item)
        Open(item->Command);
    else
        OpenIndex();
}

void ZR_HelpMenus::SetExampleOpener(std::function<void(const QString &path)> opener) {
    exampleOpener = std::move(opener);
}

void ZR_HelpMenus::ShowPage(const QString &page) {
    const QString program = ReadSetting(kKeyHelpBrowser).toString();
    // A program named in the settings comes first, and the desktop's browser is tried only when
    // none is named. If the chosen one fails to start, control falls through to the built-in
    // window, so the page is still shown.
    if (!program.isEmpty()) {
        // The browser and the page as two arguments: no shell reads the names.
        if (QProcess::startDetached(program, {page})) return;
    } else if (ReadSetting(kKeyHelpInDesktopBrowser).toInt() != 0) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(page))) return;
    }
    if (!browser) {
        browser = new ZR_HelpBrowser(folder);
        browser->setWindowIcon(window->windowIcon());
        browser->setAttribute(Qt::WA_QuitOnClose, false); // Exit still ends the environment
        // The opener is looked up at the click, so it may be set or replaced after the window was
        // made.
        connect(browser, &ZR_HelpBrowser::ExampleRequested, this, [this](const QString &path) {
            if (exampleOpener) exampleOpener(path);
        });
    }
    // The window is kept between pages, so it is given the folder again in case SetFolder changed
    // it; its Index button uses it.
    browser->SetHelpFolder(folder);
    browser->ShowPage(page);
}

} // namespace q9
