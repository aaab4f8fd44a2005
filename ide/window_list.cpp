/*
 * Rebuilds a menu's window items whenever the menu is about to open, so changes to the windows in
 * between need no tracking. RebuildList deletes the items it marked last time, then adds a marked
 * separator and one item per window in creation order.
 */
#include "ide/window_list.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

namespace q9 {

namespace {

// Marks the menu's items that list windows, so that a rebuild finds them.
constexpr char kWindowItem[] = "q9WindowItem";
// The first windows get a number the keyboard reaches.
constexpr int kNumberedWindows = 9;

void RebuildList(QMenu *menu, QMdiArea *area) {
    for (QAction *action : menu->actions())
        if (action->property(kWindowItem).toBool()) {
            menu->removeAction(action);
            delete action;
        }
    const QList<QMdiSubWindow *> windows = area->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    menu->addSeparator()->setProperty(kWindowItem, true);
    int number = 0;
    for (QMdiSubWindow *window : windows) {
        ++number;
        QString title = window->windowTitle();
        // Doubled, an ampersand shows as itself instead of marking a shortcut key: "R&D" becomes
        // "R&&D".
        title.replace(u'&', QStringLiteral("&&"));
        const QString text =
            number <= kNumberedWindows ? QStringLiteral("&%1 %2").arg(number).arg(title) : title;
        QAction *item = menu->addAction(text);
        item->setProperty(kWindowItem, true);
        item->setCheckable(true);
        item->setChecked(window == area->activeSubWindow());
        // The window may be gone by the time its item is chosen; the pointer is then null.
        QPointer<QMdiSubWindow> target(window);
        QObject::connect(item, &QAction::triggered, area, [area, target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            area->setActiveSubWindow(target);
        });
    }
}

} // namespace

void ListWindowsIn(QMenu *menu, QMdiArea *area) {
    // With 'area' as context the connection ends when the area is destroyed, so the lambda is not
    // called with a dead one.
    QObject::connect(menu, &QMenu::aboutToShow, area, [menu, area] { RebuildList(menu, area); });
}

} // namespace q9
