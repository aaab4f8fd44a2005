/*
 * Empties the shortcuts of an MDI window's system menu, leaving its items still clickable.
 */
#include "ide/child_frame.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>

namespace q9 {

void LeaveKeysToCommands(QMdiSubWindow *frame) {
    if (QMenu *menu = frame->systemMenu())
        for (QAction *action : menu->actions())
            action->setShortcuts({});
}

} // namespace q9
