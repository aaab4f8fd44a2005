// What the edit and RUN windows' frames share.
#pragma once

class QMdiSubWindow;

namespace q9 {

// Takes the keys off the frame's system menu. Its Close item answers to Ctrl+W as File > Close
// does, and two actions on one key make Qt refuse both ("Ambiguous shortcut overload"); the
// main window's commands own the keys.
void LeaveKeysToCommands(QMdiSubWindow *frame);

} // namespace q9
