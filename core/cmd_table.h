// The vocabulary of the language: statement keywords with op codes, compound flags, allowed
// argument counts and syntax texts, and the built-in functions with arity and handler.
//
// Built once and only read afterwards, so lookups from several threads need no lock. The
// handlers of built-in functions belong to the runtime: the table keeps one function-pointer
// slot per built-in that the runtime fills (Q9_CmdTable::SetHandler), so the core carries no
// runtime code.
#pragma once

#include "core/value.h"

#include "core/var.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace q9 {

class Q9_ObjNode;
class TaskContext;

// A built-in handler takes the argument nodes, their number and the calling task; it returns its
// value (a number, an owned text, list or array, or a constant text), or a failure after it has
// set the task's error.
using Q9_BuiltInHandler = Q9_Value (*)(Q9_ObjNode **args, int numArgs, TaskContext *task);

// Handler slot: one per handler; format and sprintf share one.
struct Q9_BuiltIn {
    int Arity = 0; // 0..4; format and sprintf take this many or more
    bool Variadic = false;
    int Slot = 0;                         // index of the handler slot
    Q9_BuiltInHandler *Handler = nullptr; // points at the slot the runtime fills
};

enum Q9_OpCode : int {
    OP_NOTCOMPILED = 1,
    OP_EMPTY = 2,
    OP_ASSIGN = 4,
    OP_ASSIGN_COMMON = 5,
    OP_ASSIGN_GLOBAL = 6,
    OP_BACKGROUND = 7,
    OP_BACKWARD = 8,
    OP_BREAK = 9,
    OP_CALL = 10,
    OP_CANVAS = 11,
    OP_CIRCLE = 12,
    OP_COLOR = 13,
    OP_DEBUG = 14,
    OP_DOWN = 15,
    OP_ELSE = 16,
    OP_ELSIF = 17,
    OP_FILL = 18,
    OP_FORWARD = 19,
    OP_FUNCTION = 20,
    OP_GOTO = 21,
    OP_HALT = 22,
    OP_IF = 23,
    OP_IMPORT = 24,
    OP_LEFT = 25,
    OP_LIBRARY = 26,
    OP_LOCAL = 27,
    OP_PAUSE = 28,
    OP_PEN = 29,
    OP_PICTURE = 30,
    OP_PRINT = 31,
    OP_REPEAT = 32,
    OP_RETURN = 33,
    OP_RIGHT = 34,
    OP_SOUND = 35,
    OP_STAMP = 36,
    OP_SPRITE = 37,
    OP_RANDOMIZE = 38,
    OP_STRAIGHT = 40,
    OP_TEXT = 41,
    OP_TASK = 42,
    OP_UP = 43,
    OP_WHILE = 44,
    OP_WIDTH = 45,
    OP_COUNT = 46,
};

// Menu groups, in the order of the environment's menu bar construction.
enum class Q9_MenuGroup : int {
    BasicDrawing,    // "bdrawMenu"
    AdvancedDrawing, // "adrawMenu"
    ProgramControl,  // "progMenu"
    OtherStatements, // "otherMenu" (statements: Miscellaneous)
    Math,            // "mathMenu"
    Strings,         // "strMenu"
    State,           // "stateMenu"
    PenState,        // "pStateMenu", a sub-menu of State
    TextState,       // "tStateMenu", a sub-menu of State
    Variables,       // "varMenu"
    Lists,           // "listMenu"
    InputOutput,     // "ioMenu"
    MiscFunctions,   // "miscMenu"
};
const char *MenuCaptionKey(Q9_MenuGroup group); // EDI key of the group's caption

// One menu item, in registration order; the environment builds its menus from these.
struct Q9_MenuItem {
    Q9_MenuGroup Group;
    const char *Name; // as registered: "Elsif", "sWidth", "HI_ComboAdd"
    bool IsFunction;  // false: statement keyword
    int Command;      // 2001... for statements, 2501... for functions
};

struct Q9_KeywordEntry {
    const char *Name; // upper-case first letter, rest lower case
    int Op;
    bool Compound;
    uint32_t ArgCounts; // bit n set: n arguments allowed
    Q9_MenuGroup Menu;
    const char *Syntax;
    Q9_KeywordEntry *Next;
};

struct Q9_KeywordLookup {
    int ErrCode = 2; // 0 found, 1 ambiguous, 2 not found
    const char *FirstMatch = nullptr;
    const char *SecondMatch = nullptr;
    const Q9_KeywordEntry *LastEntry = nullptr;
    int Op = 0;
};

class Q9_CmdTable {
public:
    Q9_CmdTable();
    ~Q9_CmdTable();
    Q9_CmdTable(const Q9_CmdTable &) = delete;
    Q9_CmdTable &operator=(const Q9_CmdTable &) = delete;

    // The process-wide table, built on first use (thread-safe).
    static Q9_CmdTable &Instance();

    Q9_KeywordLookup LookupKeyword(std::string_view word) const;
    static bool ArgCountAllowed(const Q9_KeywordLookup &result, int count);

    // Keyword name of an op code ("???" for op codes without one and for out-of-range codes).
    const char *OpName(int op, bool *compound = nullptr, const char **syntax = nullptr) const;
    bool IsCompound(int op) const;

    // Built-in lookup by lower-case name (the caller lowers it, as the parser does); none when
    // there is no such built-in. The record belongs to the table.
    const Q9_BuiltIn *LookupBuiltIn(std::string_view lowerName) const;

    // The menu items of statements and functions in registration order.
    const std::vector<Q9_MenuItem> &MenuItems() const { return menuItems; }

    // The handler slots the runtime fills, by built-in name (lower case). Returns false when
    // the name is unknown. The slots are process-wide and read without a lock, so the runtime
    // must fill them before any run starts, never while other threads look built-ins up.
    static bool SetHandler(std::string_view lowerName, Q9_BuiltInHandler handler);

    static constexpr int FirstStatementCommand = 2001;
    static constexpr int FirstFunctionCommand = 2501;
    static constexpr int MaxKeywordLength = 19; // words of 20 or more are never keywords

private:
    void RegisterKeyword(int op, const char *syntax, bool compound, const char *name,
                         Q9_MenuGroup menu, uint32_t argCounts);
    void RegisterBuiltIn(const char *name, int slot, int arity, bool variadic, Q9_MenuGroup menu);
    void RegisterAll();

    Q9_KeywordEntry *keywordBuckets[26] = {};
    const char *opNames[OP_COUNT];
    bool opCompound[OP_COUNT];
    const char *opSyntax[OP_COUNT];
    Q9_VarTable builtIns{16}; // read with Peek, which leaves the cache alone: safe to share
    std::vector<Q9_MenuItem> menuItems;
};

} // namespace q9
