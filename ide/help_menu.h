// The language reference in the Help menu: one submenu per group of statements and built-in
// functions, one item per name (command numbers from the registry, 2001... and 2501...), each
// with its one-sentence summary as tool tip and status-bar prompt, and the help pages the
// items open.
//
// The summaries are read from the reference entries built into the program (the same text the
// help pages are made from), so the menus tell the same story as the pages even when the help
// folder is missing. The pages open in the environment's own help window, or in the browser
// named in the settings, or in the desktop's browser.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QTextBrowser;
class QWidget;

namespace q9 {

class ZR_EditView;
class ZR_HelpBrowser;

// The help folder for a program in 'programFolder': the settings' "helpDir" when it names a
// folder; else the installation's (share/q9studio/help, see InstalledDataFolder); else the
// folder "help" in the program folder's parent, where the build puts it (a symbolic link to a
// folder counts), else the folder a shortcut "help.lnk" there leads to; else none (empty).
QString LocateHelpFolder(const QString &programFolder);

class ZR_HelpMenus : public QObject {
    Q_OBJECT
public:
    // Appends to 'help' a separator, the four statement submenus, a separator and the seven
    // function submenus (State with its two nested ones). 'window' is the parent of messages
    // and of the help window.
    ZR_HelpMenus(QMenu *help, QWidget *window);
    ~ZR_HelpMenus() override;

    // The help folder; empty while help is not installed.
    QString Folder() const { return folder; }
    void SetFolder(const QString &helpFolder) { folder = helpFolder; }

    // Edit windows show the reference; RUN windows and the bare main window do not.
    void SetVisible(bool visible);
    // The eleven submenus in menu order (not the two nested ones).
    const QList<QMenu *> &Menus() const { return menus; }
    // The item with this command number, or none.
    QAction *Item(int command) const;

    // Opens the page of the item with this command number: message "46" when the help folder
    // (or the page) is missing, else the page in the chosen browser.
    void Open(int command);
    // The index page, the same way.
    void OpenIndex();
    // F1: the page of the statement or built-in function at the caret of 'view' (see
    // reference/help_topic.h), or the index when the caret is on no such name (or no view).
    void OpenForCaret(const ZR_EditView *view);
    // What "Open this example" in the help window does with the program's path.
    void SetExampleOpener(std::function<void(const QString &path)> opener);
    // The environment's help window, once a page was shown in it: a window of its own (not
    // held above the main window), so that an example opened from it comes to the front.
    ZR_HelpBrowser *Browser() const { return browser; }

private:
    QMenu *AddGroupMenu(QMenu *parent, int group);
    void ShowPage(const QString &page);
    bool HelpMissing(const QString &page);

    QWidget *window;
    QString folder;
    QList<QMenu *> menus;
    QList<QAction *> separators;
    QMap<int, QAction *> items; // by command number
    ZR_HelpBrowser *browser = nullptr;
    std::function<void(const QString &path)> exampleOpener;
};

} // namespace q9
