/*
 * Holds the table of the environment's commands and answers lookups in it by number. A caller
 * takes a row from FindCommand, then hands that row with a buffer of its own to PromptOf or
 * ToolTipOf, which share one splitter for the text before and behind the newline. RunMenuText is a
 * separate, smaller lookup: none from it means that the row's own MenuText holds in the RUN
 * windows too. Both tables are constant and live as long as the program, so the pointers into them
 * need no release and stay valid. The texts come out as written here, untranslated.
 */
#include "ide/commands.h"

#include <QtGlobal>

#include <cstring>
#include <iterator>

namespace q9 {

namespace {

// The environment's own prompts are its fixed texts; the prompts of the standard commands say
// what the command does in the same manner. Menu texts and prompts are marked for translation
// (context "ZR_Command"); the main window translates them when it makes the actions.
constexpr ZR_Command kCommands[] = {
    {ID_CLOSE_RUN, "", QT_TRANSLATE_NOOP("ZR_Command", "Close the RUN Window"), nullptr, nullptr},
    {ID_GO, QT_TRANSLATE_NOOP("ZR_Command", "&Go\tCtrl+G"),
     QT_TRANSLATE_NOOP("ZR_Command", "Run or Rerun this Q9 Program\nRun or Rerun this Q9 Program"),
     "go", "Ctrl+G;F5"},
    {ID_EVALUATE, QT_TRANSLATE_NOOP("ZR_Command", "&Evaluate\tCtrl+E"),
     QT_TRANSLATE_NOOP("ZR_Command", "Evaluate a Q9 expression\nEvaluate"), "evaluate", "Ctrl+E"},
    {ID_BEAUTIFY, QT_TRANSLATE_NOOP("ZR_Command", "&Beautify\tCtrl+B"),
     QT_TRANSLATE_NOOP("ZR_Command", "Beautify the selected lines in the Q9 program\nBeautify"),
     "beautify", "Ctrl+B"},
    {ID_INDENT_RIGHT, QT_TRANSLATE_NOOP("ZR_Command", "Indent &Right\tCtrl+]"),
     QT_TRANSLATE_NOOP("ZR_Command",
                       "Indent one more more Q9 lines one tab to the right\nIndent right"),
     "indent_right", "Ctrl+]"},
    {ID_INDENT_LEFT, QT_TRANSLATE_NOOP("ZR_Command", "Indent &Left\tCtrl+["),
     QT_TRANSLATE_NOOP("ZR_Command",
                       "Indent one more more Q9 lines one tab to the left\nIndent left"),
     "indent_left", "Ctrl+["},
    {ID_INSERT_PI, QT_TRANSLATE_NOOP("ZR_Command", "Insert Pi"),
     QT_TRANSLATE_NOOP("ZR_Command", "Insert the Greek letter \"Pi\" into the text"), nullptr,
     "Ctrl+Shift+P"},
    {ID_SELECT_FONT, QT_TRANSLATE_NOOP("ZR_Command", "Select the &Font"),
     QT_TRANSLATE_NOOP("ZR_Command",
                       "Type a TEXT statement with font selection arguments\nSelect the font"),
     "font", nullptr},
    {ID_SELECT_COLOR, QT_TRANSLATE_NOOP("ZR_Command", "Select a &Color"),
     QT_TRANSLATE_NOOP("ZR_Command",
                       "Type a selected color as R, G, B numbers\nSelect color R,G,B"),
     "colour", nullptr},
    // Ctrl+Break: the Break key is Ctrl with the Pause key.
    {ID_STOP, QT_TRANSLATE_NOOP("ZR_Command", "Stop\tCtrl+Break"),
     QT_TRANSLATE_NOOP("ZR_Command", "Stop the program's execution\nStop"), "stop", "Ctrl+Pause"},
    {ID_WIZARD, QT_TRANSLATE_NOOP("ZR_Command", "Q9 Statement Wizard"),
     QT_TRANSLATE_NOOP("ZR_Command", "An aid to type in Q9 statements\nStatement typing aid"),
     "wizard", nullptr},
    {ID_EXT_PRINT, QT_TRANSLATE_NOOP("ZR_Command", "&Extended Print..."),
     QT_TRANSLATE_NOOP("ZR_Command",
                       "Print the RUN window, using advanced printing settings\nExtended Print"),
     nullptr, nullptr},
    {ID_EXT_PRINT_PREVIEW, QT_TRANSLATE_NOOP("ZR_Command", "Extended Print Preview..."),
     QT_TRANSLATE_NOOP("ZR_Command", "Preview the RUN window printing, using advanced printing "
                                     "settings\nExtended PrintPreview"),
     nullptr, nullptr},
    {ID_PAUSE, QT_TRANSLATE_NOOP("ZR_Command", "&Pause"),
     QT_TRANSLATE_NOOP("ZR_Command", "Pause the program's execution\nPause the program"), "pause",
     nullptr},
    {ID_CONTINUE, QT_TRANSLATE_NOOP("ZR_Command", "&Continue"),
     QT_TRANSLATE_NOOP("ZR_Command", "Continue a paused program's execution\ncontinue"), "continue",
     nullptr},
    {ID_STEP, QT_TRANSLATE_NOOP("ZR_Command", "&Single Step\tCtrl+ ->"),
     QT_TRANSLATE_NOOP("ZR_Command", "Execute the next Q9 statement, and pause\nSingle Step"),
     "step", "Ctrl+Right"},
    {ID_COMMENT, QT_TRANSLATE_NOOP("ZR_Command", "Comment/&Uncomment\tCtrl+U"),
     QT_TRANSLATE_NOOP("ZR_Command",
                       "Comment or un-comment the selected lines\nComment or Un-Comment"),
     "comment", "Ctrl+U"},
    {ID_TOOLBAR_FILE, QT_TRANSLATE_NOOP("ZR_Command", "&File/Edit ToolBar"),
     QT_TRANSLATE_NOOP("ZR_Command",
                       "Show or hide the File/Edit toolbar\nToggle File/Edit toolbar"),
     nullptr, nullptr},
    {ID_TOOLBAR_TOOLS, QT_TRANSLATE_NOOP("ZR_Command", "&Tools ToolBar"),
     QT_TRANSLATE_NOOP("ZR_Command", "Show or hide the Q9 Tools toolbar\nToggle Q9 tools toolbar"),
     nullptr, nullptr},
    {ID_TOOLBAR_GO, QT_TRANSLATE_NOOP("ZR_Command", "&Go/Debug ToolBar"),
     QT_TRANSLATE_NOOP("ZR_Command", "Show or hide the Go/Debug toolbar\nToggle Go/Debug  toolbar"),
     nullptr, nullptr},
    {ID_PEN_TRACER, QT_TRANSLATE_NOOP("ZR_Command", "Pen Tracer"),
     QT_TRANSLATE_NOOP("ZR_Command", "Show/hide a pen tracer; when shown, it also slows down "
                                     "drawings\nShow/hide a tracer at the "
                                     "pen's location"),
     nullptr, nullptr},
    {ID_PUBLISH, QT_TRANSLATE_NOOP("ZR_Command", "P&ublish ..."),
     QT_TRANSLATE_NOOP("ZR_Command", "Full Publish"), nullptr, nullptr},
    {ID_QUICK_PUBLISH, QT_TRANSLATE_NOOP("ZR_Command", "Quick Publish"),
     QT_TRANSLATE_NOOP("ZR_Command",
                       "Publish an Q9A file, to be used by Q9 readers e.g., on the Internet"),
     nullptr, nullptr},
    {ID_DEBUG_TASK, QT_TRANSLATE_NOOP("ZR_Command", "Debug Task"),
     QT_TRANSLATE_NOOP("ZR_Command", "Select the task to be debugged"), nullptr, nullptr},
    {ID_NO_TASKS, QT_TRANSLATE_NOOP("ZR_Command", "no tasks"),
     QT_TRANSLATE_NOOP("ZR_Command", "Select the task to be debugged"), nullptr, nullptr},
    {ID_NO_TASKS_RUN, QT_TRANSLATE_NOOP("ZR_Command", "no tasks1"),
     QT_TRANSLATE_NOOP("ZR_Command", "Select the task to be debugged"), nullptr, nullptr},
    {ID_SAVE_HTML, QT_TRANSLATE_NOOP("ZR_Command", "Save As HTML..."),
     QT_TRANSLATE_NOOP("ZR_Command",
                       "Save the edit buffer as an HTML file, for displaying on the web"),
     nullptr, nullptr},
    {ID_QUICK_PUBLISH_HTML, QT_TRANSLATE_NOOP("ZR_Command", "Quick Publish"),
     QT_TRANSLATE_NOOP("ZR_Command", "Publish Q9 and create a template HTML file"), nullptr,
     nullptr},
    {ID_WEB_Q9, QT_TRANSLATE_NOOP("ZR_Command", "&Q9's Site"),
     QT_TRANSLATE_NOOP("ZR_Command", "browse the Q9 web site"), nullptr, nullptr},
    {ID_WEB_KORVEL, QT_TRANSLATE_NOOP("ZR_Command", "&Korvel Inc."),
     QT_TRANSLATE_NOOP("ZR_Command", "visit Korvel Inc.'s web site"), nullptr, nullptr},
    {ID_TOGGLE_BREAKPOINT, QT_TRANSLATE_NOOP("ZR_Command", "Toggle &Breakpoint\tF9"),
     QT_TRANSLATE_NOOP(
         "ZR_Command",
         "Set or remove a breakpoint on the caret's line: the program pauses there\nToggle "
         "Breakpoint"),
     nullptr, "F9"},
    {ID_FILE_NEW, QT_TRANSLATE_NOOP("ZR_Command", "&New\tCtrl+N"),
     QT_TRANSLATE_NOOP("ZR_Command", "Create a new Q9 program\nNew"), "new", "Ctrl+N"},
    {ID_FILE_OPEN, QT_TRANSLATE_NOOP("ZR_Command", "&Open...\tCtrl+O"),
     QT_TRANSLATE_NOOP("ZR_Command", "Open an existing Q9 program\nOpen"), "open", "Ctrl+O"},
    {ID_FILE_CLOSE, QT_TRANSLATE_NOOP("ZR_Command", "&Close"),
     QT_TRANSLATE_NOOP("ZR_Command", "Close the active program\nClose"), nullptr, "Ctrl+W"},
    {ID_FILE_SAVE, QT_TRANSLATE_NOOP("ZR_Command", "&Save\tCtrl+S"),
     QT_TRANSLATE_NOOP("ZR_Command", "Save the active program\nSave"), "save", "Ctrl+S"},
    {ID_FILE_SAVE_AS, QT_TRANSLATE_NOOP("ZR_Command", "Save &As..."),
     QT_TRANSLATE_NOOP("ZR_Command", "Save the active program under a new name\nSave As"), nullptr,
     nullptr},
    {ID_FILE_PRINT_SETUP, QT_TRANSLATE_NOOP("ZR_Command", "P&rint Setup..."),
     QT_TRANSLATE_NOOP("ZR_Command", "Choose the printer and its options\nPrint Setup"), nullptr,
     nullptr},
    {ID_FILE_PRINT, QT_TRANSLATE_NOOP("ZR_Command", "&Print...\tCtrl+P"),
     QT_TRANSLATE_NOOP("ZR_Command", "Print the active program\nPrint"), "print", "Ctrl+P"},
    {ID_FILE_PRINT_PREVIEW, QT_TRANSLATE_NOOP("ZR_Command", "Print Pre&view"),
     QT_TRANSLATE_NOOP("ZR_Command", "Show the printed pages\nPrint Preview"), nullptr, nullptr},
    {ID_FILE_MRU, QT_TRANSLATE_NOOP("ZR_Command", "Recent File"),
     QT_TRANSLATE_NOOP("ZR_Command", "Open this program"), nullptr, nullptr},
    {ID_EDIT_COPY, QT_TRANSLATE_NOOP("ZR_Command", "&Copy\tCtrl+C"),
     QT_TRANSLATE_NOOP("ZR_Command", "Copy the selection to the clipboard\nCopy"), "copy",
     "Ctrl+C;Ctrl+Ins"},
    {ID_EDIT_CUT, QT_TRANSLATE_NOOP("ZR_Command", "Cu&t\tCtrl+X"),
     QT_TRANSLATE_NOOP("ZR_Command", "Cut the selection to the clipboard\nCut"), "cut",
     "Ctrl+X;Shift+Del"},
    {ID_EDIT_FIND, QT_TRANSLATE_NOOP("ZR_Command", "&Find...\tCtrl+F"),
     QT_TRANSLATE_NOOP("ZR_Command", "Find a text\nFind"), nullptr, "Ctrl+F"},
    {ID_EDIT_PASTE, QT_TRANSLATE_NOOP("ZR_Command", "&Paste\tCtrl+V"),
     QT_TRANSLATE_NOOP("ZR_Command", "Insert the clipboard's text\nPaste"), "paste",
     "Ctrl+V;Shift+Ins"},
    {ID_EDIT_PASTE_SPECIAL, QT_TRANSLATE_NOOP("ZR_Command", "Paste &Special..."),
     QT_TRANSLATE_NOOP("ZR_Command", "Insert the clipboard's text as plain text\nPaste Special"),
     nullptr, nullptr},
    {ID_EDIT_FIND_NEXT, QT_TRANSLATE_NOOP("ZR_Command", "F&ind Next\tF3"),
     QT_TRANSLATE_NOOP("ZR_Command", "Find the next occurrence of the text\nFind Next"), nullptr,
     "F3"},
    {ID_EDIT_REPLACE, QT_TRANSLATE_NOOP("ZR_Command", "R&eplace\tCtrl+H"),
     QT_TRANSLATE_NOOP("ZR_Command", "Replace a text with another\nReplace"), nullptr, "Ctrl+H"},
    {ID_EDIT_SELECT_ALL, QT_TRANSLATE_NOOP("ZR_Command", "Select A&ll\tCtrl+A"),
     QT_TRANSLATE_NOOP("ZR_Command", "Select the whole program\nSelect All"), nullptr, "Ctrl+A"},
    {ID_EDIT_UNDO, QT_TRANSLATE_NOOP("ZR_Command", "&Undo\tCtrl+Z"),
     QT_TRANSLATE_NOOP("ZR_Command", "Undo the last change\nUndo"), nullptr,
     "Ctrl+Z;Alt+Backspace"},
    {ID_EDIT_REDO, QT_TRANSLATE_NOOP("ZR_Command", "&Redo\tCtrl+Y"),
     QT_TRANSLATE_NOOP("ZR_Command", "Redo the change undone last\nRedo"), nullptr,
     "Ctrl+Y;Ctrl+Shift+Z"},
    {ID_WINDOW_ARRANGE, QT_TRANSLATE_NOOP("ZR_Command", "&Arrange Icons"),
     QT_TRANSLATE_NOOP("ZR_Command", "Line up the minimised windows\nArrange Icons"), nullptr,
     nullptr},
    {ID_WINDOW_CASCADE, QT_TRANSLATE_NOOP("ZR_Command", "&Cascade"),
     QT_TRANSLATE_NOOP("ZR_Command", "Arrange the windows so that they overlap\nCascade"), nullptr,
     nullptr},
    {ID_WINDOW_TILE, QT_TRANSLATE_NOOP("ZR_Command", "&Tile"),
     QT_TRANSLATE_NOOP("ZR_Command", "Arrange the windows side by side\nTile"), nullptr, nullptr},
    {ID_APP_ABOUT, QT_TRANSLATE_NOOP("ZR_Command", "&About Q9..."),
     QT_TRANSLATE_NOOP("ZR_Command", "Show the version of Q9\nAbout"), "about", nullptr},
    {ID_HELP, QT_TRANSLATE_NOOP("ZR_Command", "&Help on the Word at the Caret\tF1"),
     QT_TRANSLATE_NOOP(
         "ZR_Command",
         "Open the help page of the statement or built-in function at the caret\nHelp"),
     nullptr, "F1"},
    {ID_APP_EXIT, QT_TRANSLATE_NOOP("ZR_Command", "E&xit"),
     QT_TRANSLATE_NOOP("ZR_Command", "Quit Q9; asks to save changed programs\nExit"), nullptr,
     nullptr},
    {ID_VIEW_STATUS_BAR, QT_TRANSLATE_NOOP("ZR_Command", "&Status Bar"),
     QT_TRANSLATE_NOOP("ZR_Command", "Show or hide the status bar\nToggle status bar"), nullptr,
     nullptr},
    {ID_NEXT_PANE, QT_TRANSLATE_NOOP("ZR_Command", "Next Pane"),
     QT_TRANSLATE_NOOP("ZR_Command", "Go to the next window\nNext Pane"), nullptr, "F6"},
    {ID_PREV_PANE, QT_TRANSLATE_NOOP("ZR_Command", "Previous Pane"),
     QT_TRANSLATE_NOOP("ZR_Command", "Go to the previous window\nPrevious Pane"), nullptr,
     "Shift+F6"},
};

// The RUN windows' menus name a few commands in their own way: Go reruns the program there, and
// Stop heads a popup of its own, with a key letter.
constexpr struct {
    // Matches the Id of a row in kCommands, which still gives the command's prompt, icon and keys;
    // an entry here replaces nothing but the menu text. The order of the entries does not matter
    // while each Id stands once.
    int Id;
    // Repeats the key behind the tab as the kCommands row spells it ("Ctrl+G" for ID_GO in both),
    // since this text replaces the whole menu text, key included. A key changed in one table must
    // be changed in the other, or the two menus show different keys.
    const char *MenuText;
} kRunMenuTexts[] = {
    {ID_GO, QT_TRANSLATE_NOOP("ZR_Command", "&Go (Rerun)\tCtrl+G")},
    {ID_STOP, QT_TRANSLATE_NOOP("ZR_Command", "&Stop\tCtrl+Break")},
    {ID_FILE_PRINT_PREVIEW, QT_TRANSLATE_NOOP("ZR_Command", "Print Pre&view...")},
};

// Copies one half of a prompt into 'buffer': the part before the first newline, or with 'second'
// the part behind it. The half is first marked by the pointers 'from' and 'to', then cut to the
// buffer's size. For "Undo the last change\nUndo" the newline is at offset 20 of 25 characters, so
// the first half is 0 to 20 and the second 21 to 25, "Undo". 'buffer' must have room for 'size'
// bytes.
const char *Part(const char *prompt, bool second, char *buffer, int size) {
    // The result here is a constant empty string and 'buffer' stays untouched, so callers must use
    // the returned pointer and not read the buffer. The test of 'size' also guards the subtraction
    // below: 0 - 1 turned into size_t would be a huge limit, and the copy would run past the
    // buffer.
    if (!prompt || size <= 0) return "";
    const char *newline = std::strchr(prompt, '\n');
    // Without a newline the second half starts at the end of the prompt, so it comes out empty:
    // "Full Publish" gives a prompt of 12 characters and no tool tip, not the same text twice.
    const char *from = second ? (newline ? newline + 1 : prompt + std::strlen(prompt)) : prompt;
    // The second half runs to the end of the text, and so does the first when there is no newline
    // to stop it. 'from' is never behind 'to', so their difference below cannot be negative.
    const char *to = second || !newline ? prompt + std::strlen(prompt) : newline;
    // Keeps one byte free for the terminator. With a 'size' of 10 the 20 characters of "Undo the
    // last change" are cut to 9, "Undo the " with its last blank; a 'size' of 1 leaves an empty
    // text. A cut is not reported.
    const size_t length = std::min(static_cast<size_t>(to - from), static_cast<size_t>(size - 1));
    std::memcpy(buffer, from, length);
    // memcpy brings no terminator along when the half ends at the newline or is cut short; without
    // this line the text would run on into whatever the buffer held.
    buffer[length] = '\0';
    return buffer;
}

} // namespace

// Looks through kCommands from the top and returns the address of the row itself, so the caller
// neither copies nor frees it. Were a number entered twice, the first row would win and the second
// could not be reached.
const ZR_Command *FindCommand(int id) {
    for (const ZR_Command &command : kCommands)
        if (command.Id == id) return &command;
    // A number without a row ends here, such as 32774, so callers that pass numbers from elsewhere
    // must test the result before they read a field.
    return nullptr;
}

// Searches the short table alone and does not fall back to kCommands, which lets a caller tell "no
// special text" from a text; the caller then takes the MenuText of FindCommand's row.
const char *RunMenuText(int id) {
    for (const auto &text : kRunMenuTexts)
        if (text.Id == id) return text.MenuText;
    return nullptr;
}

// Splits whatever Prompt the given row holds, so a copy of a row whose Prompt was translated as a
// whole works as well, provided the translation keeps the newline. The whole string is what is
// marked for translation; a half cut out here would not be found as a source text.
const char *PromptOf(const ZR_Command &command, char *buffer, int size) {
    return Part(command.Prompt, false, buffer, size);
}

// Works on the same Prompt as PromptOf and writes from the start of 'buffer', so a caller that
// wants both texts at once needs two buffers.
const char *ToolTipOf(const ZR_Command &command, char *buffer, int size) {
    return Part(command.Prompt, true, buffer, size);
}

} // namespace q9
