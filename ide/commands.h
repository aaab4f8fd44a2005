// The environment's commands: their numbers (kept as the data of their actions, and the same
// numbers in menus, tool bars and accelerators), menu texts, status-bar prompts, tool tips,
// icons and extra keys. One table; the main frame builds its menus and tool bars from it.
#pragma once

namespace q9 {

enum ZR_CommandId : int {
    ID_CLOSE_RUN = 8,
    ID_GO = 32772,
    ID_EVALUATE = 32773,
    ID_BEAUTIFY = 32775,
    ID_INDENT_RIGHT = 32778,
    ID_INDENT_LEFT = 32779,
    ID_INSERT_PI = 32781,
    ID_SELECT_FONT = 32782,
    ID_SELECT_COLOR = 32783,
    ID_STOP = 32788,
    ID_WIZARD = 32791,
    ID_EXT_PRINT = 32792,
    ID_EXT_PRINT_PREVIEW = 32793,
    ID_PAUSE = 32794,
    ID_CONTINUE = 32795,
    ID_STEP = 32796,
    ID_COMMENT = 32834,
    ID_TOOLBAR_FILE = 32841,
    ID_TOOLBAR_TOOLS = 32842,
    ID_TOOLBAR_GO = 32843,
    ID_PEN_TRACER = 32847,
    ID_PUBLISH = 32852,
    ID_QUICK_PUBLISH = 32855,
    ID_DEBUG_TASK = 32857,
    ID_NO_TASKS = 32858,
    ID_NO_TASKS_RUN = 32859,
    ID_SAVE_HTML = 32860,
    ID_QUICK_PUBLISH_HTML = 32863,
    ID_WEB_Q9 = 32865,
    ID_WEB_KORVEL = 32866,
    // Breakpoints, beside the commands of the menus above.
    ID_TOGGLE_BREAKPOINT = 32900,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU = 57616,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_FIND = 57636,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_PASTE_SPECIAL = 57639,
    ID_EDIT_FIND_NEXT = 57640,
    ID_EDIT_REPLACE = 57641,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_UNDO = 57643,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP = 57670, // F1: the page of the word at the caret
    ID_VIEW_STATUS_BAR = 59393,
    // Keys without a menu item of their own.
    ID_NEXT_PANE = 59394,
    ID_PREV_PANE = 59395,
    ID_EDIT_REDO = 57644,
};

struct ZR_Command {
    int Id;
    const char *MenuText; // with "&" and "\t" keys as the menu shows them
    const char *Prompt;   // status-bar prompt, then "\n" and the tool tip (may lack either)
    const char *Icon;     // name of the SVG in ide/icons, or none
    const char *Keys;     // the accelerators, separated by ";" (Qt's portable key names)
};

// The command of a number, or none.
const ZR_Command *FindCommand(int id);

// The text a command has in the RUN windows' menus where it differs from the edit windows'
// ("&Go (Rerun)\tCtrl+G"), else none. Marked for translation like the menu texts.
const char *RunMenuText(int id);

// The two parts of a prompt.
const char *PromptOf(const ZR_Command &command, char *buffer, int size);
const char *ToolTipOf(const ZR_Command &command, char *buffer, int size);

} // namespace q9
