#include "ide/commands.h"

#include <cstring>
#include <iterator>

namespace q9 {

namespace {

// The environment's own prompts are its fixed texts; the prompts of the standard commands say
// what the command does in the same manner.
constexpr ZR_Command kCommands[] = {
    {ID_CLOSE_RUN, "", "Close the RUN Window", nullptr, nullptr},
    {ID_GO, "&Go\tCtrl+G", "Run or Rerun this Q9 Program\nRun or Rerun this Q9 Program", "go",
     "Ctrl+G;F5"},
    {ID_EVALUATE, "&Evaluate\tCtrl+E", "Evaluate a Q9 expression\nEvaluate", "evaluate", "Ctrl+E"},
    {ID_BEAUTIFY, "&Beautify\tCtrl+B", "Beautify the selected lines in the Q9 program\nBeautify",
     "beautify", "Ctrl+B"},
    {ID_INDENT_RIGHT, "Indent &Right\tCtrl+]",
     "Indent one more more Q9 lines one tab to the right\nIndent right", "indent_right", "Ctrl+]"},
    {ID_INDENT_LEFT, "Indent &Left\tCtrl+[",
     "Indent one more more Q9 lines one tab to the left\nIndent left", "indent_left", "Ctrl+["},
    {ID_INSERT_PI, "Insert Pi", "Insert the Greek letter \"Pi\" into the text", nullptr,
     "Ctrl+Shift+P"},
    {ID_SELECT_FONT, "Select the &Font",
     "Type a TEXT statement with font selection arguments\nSelect the font", "font", nullptr},
    {ID_SELECT_COLOR, "Select a &Color",
     "Type a selected color as R, G, B numbers\nSelect color R,G,B", "colour", nullptr},
    // Ctrl+Break: the Break key is Ctrl with the Pause key.
    {ID_STOP, "Stop\tCtrl+Break", "Stop the program's execution\nStop", "stop", "Ctrl+Pause"},
    {ID_WIZARD, "Q9 Statement Wizard", "An aid to type in Q9 statements\nStatement typing aid",
     "wizard", nullptr},
    {ID_EXT_PRINT, "&Extended Print...",
     "Print the RUN window, using advanced printing settings\nExtended Print", nullptr, nullptr},
    {ID_EXT_PRINT_PREVIEW, "Extended Print Preview...",
     "Preview the RUN window printing, using advanced printing settings\nExtended PrintPreview",
     nullptr, nullptr},
    {ID_PAUSE, "&Pause", "Pause the program's execution\nPause the program", "pause", nullptr},
    {ID_CONTINUE, "&Continue", "Continue a paused program's execution\ncontinue", "continue",
     nullptr},
    {ID_STEP, "&Single Step\tCtrl+ ->", "Execute the next Q9 statement, and pause\nSingle Step",
     "step", "Ctrl+Right"},
    {ID_COMMENT, "Comment/&Uncomment\tCtrl+U",
     "Comment or un-comment the selected lines\nComment or Un-Comment", "comment", "Ctrl+U"},
    {ID_TOOLBAR_FILE, "&File/Edit ToolBar",
     "Show or hide the File/Edit toolbar\nToggle File/Edit toolbar", nullptr, nullptr},
    {ID_TOOLBAR_TOOLS, "&Tools ToolBar",
     "Show or hide the Q9 Tools toolbar\nToggle Q9 tools toolbar", nullptr, nullptr},
    {ID_TOOLBAR_GO, "&Go/Debug ToolBar",
     "Show or hide the Go/Debug toolbar\nToggle Go/Debug  toolbar", nullptr, nullptr},
    {ID_PEN_TRACER, "Pen Tracer",
     "Show/hide a pen tracer; when shown, it also slows down drawings\nShow/hide a tracer at the "
     "pen's location",
     nullptr, nullptr},
    {ID_PUBLISH, "P&ublish ...", "Full Publish", nullptr, nullptr},
    {ID_QUICK_PUBLISH, "Quick Publish",
     "Publish an Q9A file, to be used by Q9 readers e.g., on the Internet", nullptr, nullptr},
    {ID_DEBUG_TASK, "Debug Task", "Select the task to be debugged", nullptr, nullptr},
    {ID_NO_TASKS, "no tasks", "Select the task to be debugged", nullptr, nullptr},
    {ID_NO_TASKS_RUN, "no tasks1", "Select the task to be debugged", nullptr, nullptr},
    {ID_SAVE_HTML, "Save As HTML...",
     "Save the edit buffer as an HTML file, for displaying on the web", nullptr, nullptr},
    {ID_QUICK_PUBLISH_HTML, "Quick Publish", "Publish Q9 and create a template HTML file", nullptr,
     nullptr},
    {ID_WEB_Q9, "&Q9's Site", "browse the Q9 web site", nullptr, nullptr},
    {ID_WEB_KORVEL, "&Korvel Inc.", "visit Korvel Inc.'s web site", nullptr, nullptr},
    {ID_TOGGLE_BREAKPOINT, "Toggle &Breakpoint\tF9",
     "Set or remove a breakpoint on the caret's line: the program pauses there\nToggle "
     "Breakpoint",
     nullptr, "F9"},
    {ID_FILE_NEW, "&New\tCtrl+N", "Create a new Q9 program\nNew", "new", "Ctrl+N"},
    {ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing Q9 program\nOpen", "open", "Ctrl+O"},
    {ID_FILE_CLOSE, "&Close", "Close the active program\nClose", nullptr, "Ctrl+W"},
    {ID_FILE_SAVE, "&Save\tCtrl+S", "Save the active program\nSave", "save", "Ctrl+S"},
    {ID_FILE_SAVE_AS, "Save &As...", "Save the active program under a new name\nSave As", nullptr,
     nullptr},
    {ID_FILE_PRINT_SETUP, "P&rint Setup...", "Choose the printer and its options\nPrint Setup",
     nullptr, nullptr},
    {ID_FILE_PRINT, "&Print...\tCtrl+P", "Print the active program\nPrint", "print", "Ctrl+P"},
    {ID_FILE_PRINT_PREVIEW, "Print Pre&view", "Show the printed pages\nPrint Preview", nullptr,
     nullptr},
    {ID_FILE_MRU, "Recent File", "Open this program", nullptr, nullptr},
    {ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection to the clipboard\nCopy", "copy",
     "Ctrl+C;Ctrl+Ins"},
    {ID_EDIT_CUT, "Cu&t\tCtrl+X", "Cut the selection to the clipboard\nCut", "cut",
     "Ctrl+X;Shift+Del"},
    {ID_EDIT_FIND, "&Find...\tCtrl+F", "Find a text\nFind", nullptr, "Ctrl+F"},
    {ID_EDIT_PASTE, "&Paste\tCtrl+V", "Insert the clipboard's text\nPaste", "paste",
     "Ctrl+V;Shift+Ins"},
    {ID_EDIT_PASTE_SPECIAL, "Paste &Special...",
     "Insert the clipboard's text as plain text\nPaste Special", nullptr, nullptr},
    {ID_EDIT_FIND_NEXT, "F&ind Next\tF3", "Find the next occurrence of the text\nFind Next",
     nullptr, "F3"},
    {ID_EDIT_REPLACE, "R&eplace\tCtrl+H", "Replace a text with another\nReplace", nullptr,
     "Ctrl+H"},
    {ID_EDIT_SELECT_ALL, "Select A&ll\tCtrl+A", "Select the whole program\nSelect All", nullptr,
     "Ctrl+A"},
    {ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Undo the last change\nUndo", nullptr, "Ctrl+Z;Alt+Backspace"},
    {ID_EDIT_REDO, "&Redo\tCtrl+Y", "Redo the change undone last\nRedo", nullptr,
     "Ctrl+Y;Ctrl+Shift+Z"},
    {ID_WINDOW_ARRANGE, "&Arrange Icons", "Line up the minimised windows\nArrange Icons", nullptr,
     nullptr},
    {ID_WINDOW_CASCADE, "&Cascade", "Arrange the windows so that they overlap\nCascade", nullptr,
     nullptr},
    {ID_WINDOW_TILE, "&Tile", "Arrange the windows side by side\nTile", nullptr, nullptr},
    {ID_APP_ABOUT, "&About Q9...", "Show the version of Q9\nAbout", "about", nullptr},
    {ID_HELP, "&Help on the Word at the Caret\tF1",
     "Open the help page of the statement or built-in function at the caret\nHelp", nullptr, "F1"},
    {ID_APP_EXIT, "E&xit", "Quit Q9; asks to save changed programs\nExit", nullptr, nullptr},
    {ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar\nToggle status bar", nullptr,
     nullptr},
    {ID_NEXT_PANE, "Next Pane", "Go to the next window\nNext Pane", nullptr, "F6"},
    {ID_PREV_PANE, "Previous Pane", "Go to the previous window\nPrevious Pane", nullptr,
     "Shift+F6"},
};

const char *Part(const char *prompt, bool second, char *buffer, int size) {
    if (!prompt || size <= 0) return "";
    const char *newline = std::strchr(prompt, '\n');
    const char *from = second ? (newline ? newline + 1 : prompt + std::strlen(prompt)) : prompt;
    const char *to = second || !newline ? prompt + std::strlen(prompt) : newline;
    const size_t length = std::min(static_cast<size_t>(to - from), static_cast<size_t>(size - 1));
    std::memcpy(buffer, from, length);
    buffer[length] = '\0';
    return buffer;
}

} // namespace

const ZR_Command *FindCommand(int id) {
    for (const ZR_Command &command : kCommands)
        if (command.Id == id) return &command;
    return nullptr;
}

const char *PromptOf(const ZR_Command &command, char *buffer, int size) {
    return Part(command.Prompt, false, buffer, size);
}

const char *ToolTipOf(const ZR_Command &command, char *buffer, int size) {
    return Part(command.Prompt, true, buffer, size);
}

} // namespace q9
