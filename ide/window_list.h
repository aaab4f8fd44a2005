// The Window menu's list of the open windows, as multiple-document programs show it: after a
// separator, one item per edit and RUN window ("&1 flower.Q9"), the active one checked;
// choosing an item activates its window.
#pragma once

class QMdiArea;
class QMenu;

namespace q9 {

// Keeps the list at the end of 'menu', rebuilt each time the menu opens. The items belong to
// the menu.
void ListWindowsIn(QMenu *menu, QMdiArea *area);

} // namespace q9
