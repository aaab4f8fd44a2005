// The keyword table and the built-in registry are plain data below; the class only turns the
// data into its lookup structures once, so adding a keyword or a built-in is one table row.
#include "core/cmd_table.h"
#include "core/message_keys.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

namespace q9 {

namespace {

using Group = Q9_MenuGroup;

// Bit n of an argument-count set allows n arguments.
constexpr uint32_t CountSet(std::initializer_list<int> counts) {
    uint32_t bits = 0;
    // CountSet({1, 3}) sets bits 1 and 3, giving 10. A count must stay below 32: a larger shift is
    // no constant expression, so such a row in the constexpr table would not compile.
    for (int n : counts)
        bits |= uint32_t{1} << n;
    return bits;
}

// Both ends are included: CountRange(1, 9) sets bits 1 to 9, which is 1022.
constexpr uint32_t CountRange(int low, int high) {
    uint32_t bits = 0;
    for (int n = low; n <= high; ++n)
        bits |= uint32_t{1} << n;
    return bits;
}

// One row of the keyword table. RegisterKeyword copies it into a lookup entry, a menu item and the
// arrays indexed by op code, so Op must be a valid index there.
struct KeywordSpec {
    const char *Name;
    int Op;
    bool Compound;
    uint32_t ArgCounts;
    Q9_MenuGroup Menu;
    const char *Syntax;
};

// Registration order. It decides the order in which lookup meets the keywords of one letter
// (newest first), and so which two names an ambiguity reports, and the menu order.
constexpr KeywordSpec kKeywords[] = {
    {"Background", OP_BACKGROUND, false, CountSet({1, 3}), Group::BasicDrawing,
     "Background RGBlist   |   Background r, g, b"},
    {"Backward", OP_BACKWARD, false, CountSet({1}), Group::BasicDrawing, "Backward distance"},
    {"Break", OP_BREAK, false, CountSet({0}), Group::ProgramControl, "Break"},
    {"Canvas", OP_CANVAS, false, CountRange(1, 9), Group::AdvancedDrawing,
     "Canvas Z [,option=value,...]"},
    {"Circle", OP_CIRCLE, false, CountSet({1}), Group::BasicDrawing, "Circle radius"},
    {"Color", OP_COLOR, false, CountSet({1, 3}), Group::BasicDrawing,
     "Color RGBlist   |   Color r, g, b"},
    {"Debug", OP_DEBUG, false, CountSet({0}), Group::ProgramControl, "Debug"},
    {"Down", OP_DOWN, false, CountRange(0, 3), Group::BasicDrawing,
     "Down   |   Down [x, y]   |   Down [x, y, direction]   |   Down x, y   |   Down x, y, "
     "direction"},
    {"Else", OP_ELSE, true, CountSet({0}), Group::ProgramControl, "Else"},
    {"Elsif", OP_ELSIF, true, CountSet({1}), Group::ProgramControl, "ElsIf bool"},
    {"Fill", OP_FILL, true, CountRange(0, 4), Group::BasicDrawing,
     "Fill |  Fill RGBlist |   Fill RGBlist, patt | Fill r, g, b  | Fill r, g, b, patt"},
    {"Forward", OP_FORWARD, false, CountSet({1}), Group::BasicDrawing, "Forward distance"},
    {"Function", OP_FUNCTION, true, CountSet({1}), Group::ProgramControl,
     "Function name([arg1, ...])"},
    {"Goto", OP_GOTO, false, CountRange(1, 3), Group::BasicDrawing,
     "Goto [x, y]   |   Goto [x, y, direction]   |   Goto x, y   |   Goto x, y, direction"},
    {"Halt", OP_HALT, false, CountSet({0, 1}), Group::ProgramControl, "Halt   |   Halt msg"},
    {"If", OP_IF, true, CountSet({1}), Group::ProgramControl, "If bool"},
    {"Import", OP_IMPORT, false, CountRange(2, 9), Group::OtherStatements,
     "Import name,file[,optional args]"},
    {"Left", OP_LEFT, false, CountSet({1}), Group::BasicDrawing, "Left degrees"},
    {"Library", OP_LIBRARY, false, CountRange(1, 9), Group::OtherStatements, "Library filename"},
    {"Local", OP_LOCAL, false, CountSet({1}), Group::OtherStatements, "Local var1[=val1], ..."},
    {"Pause", OP_PAUSE, false, CountSet({1}), Group::OtherStatements, "Pause nSeconds"},
    {"Pen", OP_PEN, false, CountRange(1, 9), Group::AdvancedDrawing, "Pen <many options>"},
    {"Picture", OP_PICTURE, true, CountRange(1, 5), Group::AdvancedDrawing,
     "Picture picName[,dir=<dir>, frame=<n>]"},
    {"Print", OP_PRINT, false, CountSet({1, 2}), Group::BasicDrawing,
     "Print num_or_string [, move]"},
    {"Randomize", OP_RANDOMIZE, false, CountSet({0}), Group::OtherStatements, "Randomize"},
    {"Repeat", OP_REPEAT, true, CountSet({0, 1, 3, 4}), Group::ProgramControl,
     "Repeat   |   Repeat n   |   Repeat var, from, to [, step]"},
    {"Return", OP_RETURN, false, CountSet({0, 1}), Group::ProgramControl,
     "Return   |   Return val"},
    {"Right", OP_RIGHT, false, CountSet({1}), Group::BasicDrawing, "Right degrees"},
    {"Text", OP_TEXT, false, CountRange(1, 9), Group::AdvancedDrawing, "Text <many options>"},
    {"Sound", OP_SOUND, false, CountSet({1, 2}), Group::OtherStatements,
     "Sound sndName   |   Sound sndName, waitOption"},
    {"Stamp", OP_STAMP, false, CountSet({1, 2}), Group::BasicDrawing,
     "Stamp pictureName   |   Stamp pictureName, frame=n"},
    {"Sprite", OP_SPRITE, false, CountRange(1, 9), Group::AdvancedDrawing,
     "Sprite spriteName, GraphicModel [, others]"},
    {"Straight", OP_STRAIGHT, false, CountSet({0}), Group::BasicDrawing, "Straight"},
    {"Task", OP_TASK, false, CountSet({2}), Group::OtherStatements, "Task name, functionCall"},
    {"Up", OP_UP, false, CountRange(0, 3), Group::BasicDrawing,
     "Up   |   Up [x, y]   |   Up [x, y, direction]   |   Up x, y   |   Up x, y, direction"},
    {"While", OP_WHILE, true, CountSet({1}), Group::ProgramControl, "While condition"},
    {"Width", OP_WIDTH, false, CountSet({1}), Group::BasicDrawing, "Width width"},
};

// One row of the built-in table. The handler itself is not part of the row: SlotOf works out a
// slot number from the row's position, and SetHandler fills that slot later.
struct BuiltInSpec {
    const char *Name; // as shown in the menus; stored and looked up in lower case
    int Arity;
    bool Variadic; // takes Arity or more arguments
    Q9_MenuGroup Menu;
    const char *SharesHandlerOf = nullptr; // another built-in whose handler slot this one uses
};

// Registration order, which is also the order of the items within each function menu.
constexpr BuiltInSpec kBuiltIns[] = {
    {"abs", 1, false, Group::Math},
    {"acos", 1, false, Group::Math},
    {"ascii", 1, false, Group::Strings},
    {"asin", 1, false, Group::Math},
    {"at", 0, false, Group::State},
    {"atan", 1, false, Group::Math},
    {"atan2", 2, false, Group::Math},
    {"bg_rgb", 0, false, Group::State},
    {"browserStatus", 1, false, Group::InputOutput},
    {"char", 1, false, Group::Strings},
    {"clickURL", 2, false, Group::InputOutput},
    {"closeFile", 1, false, Group::InputOutput},
    {"cos", 1, false, Group::Math},
    {"d", 2, false, Group::Variables},
    {"defined", 1, false, Group::Variables},
    {"dir", 0, false, Group::State},
    {"dirTo", 2, false, Group::State},
    {"distanceTo", 2, false, Group::State},
    {"exec", 1, false, Group::MiscFunctions},
    {"exp", 1, false, Group::Math},
    {"format", 1, true, Group::Strings},
    {"hdc", 0, false, Group::InputOutput},
    {"height", 0, false, Group::State},
    {"hi", 1, false, Group::Lists},
    {"HI_ComboCreate", 4, false, Group::MiscFunctions},
    {"HI_ComboAdd", 1, false, Group::MiscFunctions},
    {"HI_ComboSelect", 1, false, Group::MiscFunctions},
    {"HI_ComboSelected", 0, false, Group::MiscFunctions},
    {"hwnd", 0, false, Group::InputOutput},
    {"get_char", 1, false, Group::InputOutput},
    {"indices", 1, false, Group::Variables},
    {"int", 1, false, Group::Math},
    {"join", 2, false, Group::Lists},
    {"length", 1, false, Group::Strings},
    {"listlen", 1, false, Group::Lists},
    {"log", 1, false, Group::Math},
    {"max", 2, false, Group::Math},
    {"mci", 1, false, Group::InputOutput},
    {"min", 2, false, Group::Math},
    {"mouse", 0, false, Group::MiscFunctions},
    {"mouseAt", 0, false, Group::MiscFunctions},
    {"mouseButton", 0, false, Group::MiscFunctions},
    {"mouseCursor", 1, false, Group::MiscFunctions},
    {"openFile", 2, false, Group::InputOutput},
    {"penBoundary", 0, false, Group::PenState},
    {"penCanvas", 0, false, Group::PenState},
    {"penCollision", 0, false, Group::PenState},
    {"penDuration", 0, false, Group::PenState},
    {"penMouse", 0, false, Group::PenState},
    {"penName", 0, false, Group::PenState},
    {"penRadius", 0, false, Group::PenState},
    {"penSFactor", 0, false, Group::PenState},
    {"penSpeed", 0, false, Group::PenState},
    {"penSprites", 0, false, Group::PenState},
    {"penUp", 0, false, Group::PenState},
    {"penWidth", 0, false, Group::PenState},
    {"pop", 1, false, Group::Lists},
    {"push", 2, false, Group::Lists},
    {"random", 2, false, Group::MiscFunctions},
    {"readFile", 1, false, Group::InputOutput},
    {"recoilDir", 1, false, Group::MiscFunctions},
    {"rgb", 0, false, Group::State},
    {"round", 1, false, Group::Math},
    {"sWidth", 1, false, Group::Strings},
    {"seconds", 0, false, Group::MiscFunctions},
    {"seconds1", 0, false, Group::MiscFunctions},
    {"shift", 1, false, Group::Lists},
    {"sin", 1, false, Group::Math},
    {"split", 2, false, Group::Lists},
    {"sprintf", 1, true, Group::Strings, "format"},
    {"spriteAt", 1, false, Group::State},
    {"spritePen", 1, false, Group::State},
    {"sqrt", 1, false, Group::Math},
    {"sublist", 3, false, Group::Lists},
    {"substr", 3, false, Group::Strings},
    {"tail", 1, false, Group::Lists},
    {"tan", 1, false, Group::Math},
    {"taskName", 0, false, Group::State},
    {"textBold", 0, false, Group::TextState},
    {"textItalic", 0, false, Group::TextState},
    {"textDir", 0, false, Group::TextState},
    {"textFont", 0, false, Group::TextState},
    {"textSize", 0, false, Group::TextState},
    {"textUnderline", 0, false, Group::TextState},
    {"textBB", 1, false, Group::Strings},
    {"this", 0, false, Group::MiscFunctions},
    {"this0", 0, false, Group::MiscFunctions},
    {"this1", 0, false, Group::MiscFunctions},
    {"toLower", 1, false, Group::Strings},
    {"toUpper", 1, false, Group::Strings},
    {"type", 1, false, Group::Variables},
    {"wait", 2, false, Group::MiscFunctions},
    {"width", 0, false, Group::State},
    {"writeFile", 2, false, Group::InputOutput},
    {"writeFileNow", 2, false, Group::InputOutput},
    {"x", 0, false, Group::State},
    {"y", 0, false, Group::State},
    {"xy", 0, false, Group::State},
};

constexpr bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
constexpr char ToUpper(char c) {
    return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char ToLower(char c) {
    return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lookup normalises words to this spelling, so a name written otherwise could never be found.
constexpr bool IsKeywordSpelling(std::string_view name) {
    // The length limit is the one LookupKeyword applies to words, and the capital first letter is
    // what selects the bucket in RegisterKeyword and LookupKeyword.
    if (name.empty() || name.size() > Q9_CmdTable::MaxKeywordLength || !IsUpper(name[0]))
        return false;
    // Only capitals are refused after the first letter: "Elsif" passes, while "ElsIf" fails
    // because a looked-up word has its later letters lowered.
    return std::none_of(name.begin() + 1, name.end(), IsUpper);
}

// Runs at compile time. RegisterKeyword indexes its buckets and op arrays without checks of its
// own and relies on this test of the first letter and the op range.
constexpr bool KeywordTableIsSound() {
    for (const KeywordSpec &k : kKeywords) {
        if (!IsKeywordSpelling(k.Name) || k.Op <= OP_EMPTY || k.Op >= OP_COUNT) return false;
    }
    return true;
}
static_assert(KeywordTableIsSound(), "keyword names must be Xxxx and op codes in range");

// The match is exact, case included, so SharesHandlerOf has to repeat the other row's Name as
// written in the table. Gives -1 when there is no such row.
constexpr int IndexOfBuiltIn(std::string_view name) {
    for (size_t i = 0; i < std::size(kBuiltIns); ++i) {
        if (name == kBuiltIns[i].Name) return static_cast<int>(i);
    }
    return -1;
}

// Handler slots are numbered in registration order; a built-in that shares a handler takes the
// slot of the one it names, which must come earlier.
constexpr int SlotOf(size_t index) {
    const BuiltInSpec &b = kBuiltIns[index];
    // "sprintf" names "format", the row at index 20, and so gets slot 20. SharingIsSound ensures
    // that the named row has a slot of its own, so the recursion goes one level deep.
    if (b.SharesHandlerOf != nullptr)
        return SlotOf(static_cast<size_t>(IndexOfBuiltIn(b.SharesHandlerOf)));
    int slot = 0;
    for (size_t i = 0; i < index; ++i) {
        // Rows that borrow a slot use up no number, so the rows after them move down by one:
        // "spriteAt" is at index 70 but has slot 69, because "sprintf" before it shares.
        if (kBuiltIns[i].SharesHandlerOf == nullptr) ++slot;
    }
    return slot;
}

// Counts by the same rule as SlotOf, so the slots run from 0 to this count minus 1 and each fits
// in g_handlerSlots.
constexpr int CountHandlerSlots() {
    int n = 0;
    for (const BuiltInSpec &b : kBuiltIns) {
        if (b.SharesHandlerOf == nullptr) ++n;
    }
    return n;
}

constexpr bool SharingIsSound() {
    for (size_t i = 0; i < std::size(kBuiltIns); ++i) {
        const char *other = kBuiltIns[i].SharesHandlerOf;
        if (other == nullptr) continue;
        const int j = IndexOfBuiltIn(other);
        // Three conditions: the name exists, its row comes earlier, and that row does not share in
        // turn. The first must be tested before j is used as an index; the last rules out chains
        // and cycles in SlotOf.
        if (j < 0 || static_cast<size_t>(j) >= i || kBuiltIns[j].SharesHandlerOf != nullptr)
            return false;
    }
    return true;
}

constexpr int kNumHandlerSlots = CountHandlerSlots();
// Both totals are pinned, so adding or removing a built-in row stops the build until they are
// adjusted. A row that shares a handler changes only the first number.
static_assert(std::size(kBuiltIns) == 98 && kNumHandlerSlots == 97);
static_assert(SharingIsSound(), "a shared handler must name an earlier built-in of its own");

// Filled by the runtime through SetHandler before any run starts, then only read. Process-wide
// so that every table instance (interpreter and environment) hands out the same handlers.
std::array<Q9_BuiltInHandler, kNumHandlerSlots> g_handlerSlots{};

// Indexed by the numeric value of Q9_MenuGroup, so the keys must stand in the order of the
// enumerators. The assertion below checks the length only: two swapped keys would still compile
// and give two menus each other's caption.
constexpr const char *kMenuCaptionKeys[] = {
    kMsgBdrawMenu, kMsgAdrawMenu, kMsgProgMenu,   kMsgOtherMenu,  kMsgMathMenu,
    kMsgStrMenu,   kMsgStateMenu, kMsgPStateMenu, kMsgTStateMenu, kMsgVarMenu,
    kMsgListMenu,  kMsgIoMenu,    kMsgMiscMenu,
};
static_assert(std::size(kMenuCaptionKeys) == static_cast<size_t>(Q9_MenuGroup::MiscFunctions) + 1);

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), ToLower);
    return lower;
}

// Guards the arrays indexed by op code. Zero is a valid op here, although the keyword table has to
// start above OP_EMPTY.
bool IsValidOp(int op) {
    return op >= 0 && op < OP_COUNT;
}

} // namespace

// A negative group value turns into a very large index through the cast, so the single comparison
// covers both ends. Out of range gives an empty string, not null.
const char *MenuCaptionKey(Q9_MenuGroup group) {
    const auto index = static_cast<size_t>(group);
    return index < std::size(kMenuCaptionKeys) ? kMenuCaptionKeys[index] : "";
}

Q9_CmdTable::Q9_CmdTable() {
    std::fill(std::begin(opNames), std::end(opNames), "???");
    std::fill(std::begin(opCompound), std::end(opCompound), false);
    std::fill(std::begin(opSyntax), std::end(opSyntax), "");
    RegisterAll();
}

Q9_CmdTable::~Q9_CmdTable() {
    // 'head' is a reference to the bucket, so each bucket ends up null once its chain is freed.
    // Next has to be read before the entry is deleted.
    for (Q9_KeywordEntry *&head : keywordBuckets) {
        while (head != nullptr) {
            Q9_KeywordEntry *next = head->Next;
            delete head;
            head = next;
        }
    }
}

// The table is built on the first call, and the language makes that initialisation happen once
// even when threads race for it. Later calls return the same object.
Q9_CmdTable &Q9_CmdTable::Instance() {
    static Q9_CmdTable table;
    return table;
}

// Keywords go in before built-ins, so menuItems lists all statements first. Within each kind the
// table order is kept, and the command numbers depend on that order.
void Q9_CmdTable::RegisterAll() {
    menuItems.reserve(std::size(kKeywords) + std::size(kBuiltIns));
    for (const KeywordSpec &k : kKeywords)
        RegisterKeyword(k.Op, k.Syntax, k.Compound, k.Name, k.Menu, k.ArgCounts);
    for (size_t i = 0; i < std::size(kBuiltIns); ++i) {
        const BuiltInSpec &b = kBuiltIns[i];
        RegisterBuiltIn(b.Name, SlotOf(i), b.Arity, b.Variadic, b.Menu);
    }
}

void Q9_CmdTable::RegisterKeyword(int op, const char *syntax, bool compound, const char *name,
                                  Q9_MenuGroup menu, uint32_t argCounts) {
    // Counted before the new item is added, so the first keyword gets FirstStatementCommand + 0
    // and the second + 1. Inserting a row in the middle of the table therefore shifts the command
    // numbers of all statements after it.
    const int statementIndex = static_cast<int>(std::count_if(
        menuItems.begin(), menuItems.end(), [](const Q9_MenuItem &m) { return !m.IsFunction; }));
    menuItems.push_back({menu, name, false, FirstStatementCommand + statementIndex});

    // The reference lets the new entry become the bucket's head while the old head becomes its
    // Next. The keywords in P are registered as Pause, Pen, Picture, Print and so are met as
    // Print, Picture, Pen, Pause.
    Q9_KeywordEntry *&head = keywordBuckets[name[0] - 'A'];
    head = new Q9_KeywordEntry{name, op, compound, argCounts, menu, syntax, head};
    opNames[op] = name;
    opCompound[op] = compound;
    opSyntax[op] = syntax;
}

// Menus keep the name as written, while the lookup table stores it in lower case: "browserStatus"
// is found as "browserstatus". The slot comes from SlotOf and must be below kNumHandlerSlots, as
// it indexes g_handlerSlots unchecked.
void Q9_CmdTable::RegisterBuiltIn(const char *name, int slot, int arity, bool variadic,
                                  Q9_MenuGroup menu) {
    // Functions have a numbering of their own, starting at FirstFunctionCommand, so adding a
    // keyword does not move the command numbers of built-ins.
    const int functionIndex = static_cast<int>(std::count_if(
        menuItems.begin(), menuItems.end(), [](const Q9_MenuItem &m) { return m.IsFunction; }));
    menuItems.push_back({menu, name, true, FirstFunctionCommand + functionIndex});

    // The record holds the address of the slot, not a copy of the handler, so a handler set after
    // registration is seen through records that already exist. The records of "format" and
    // "sprintf" point to the same slot.
    auto *record = new Q9_BuiltIn{arity, variadic, slot, &g_handlerSlots[slot]};
    Q9_Var *value = Q9_Var::MakeCleared();
    value->SetObject(Q9T_BUILTIN, record);
    builtIns.Set(LowerCase(name), value, true, true);
}

// Accepts any unambiguous beginning of a keyword, in any case. "fo" becomes "Fo" and matches only
// Forward; "p" matches Print and then Picture, and is reported as ambiguous with those two names.
// A full spelling gets no preference, so a keyword that begins another one would be ambiguous even
// when written out.
Q9_KeywordLookup Q9_CmdTable::LookupKeyword(std::string_view word) const {
    Q9_KeywordLookup result;
    // The upper limit also keeps the copy within 'spelled'. A longer word could not match in any
    // case, since no keyword exceeds MaxKeywordLength.
    if (word.empty() || word.size() > MaxKeywordLength) return result;

    char spelled[MaxKeywordLength];
    spelled[0] = ToUpper(word[0]);
    // The first character chooses the bucket, so anything but a letter has to stop here, before it
    // becomes an index outside the array.
    if (!IsUpper(spelled[0])) return result;
    std::transform(word.begin() + 1, word.end(), spelled + 1, ToLower);
    // The buffer has no terminating zero; the length has to travel with it in the view.
    const std::string_view wanted(spelled, word.size());

    for (const Q9_KeywordEntry *e = keywordBuckets[spelled[0] - 'A']; e != nullptr; e = e->Next) {
        if (!std::string_view(e->Name).starts_with(wanted)) continue;
        if (result.FirstMatch != nullptr) {
            // The second match ends the search, so further candidates are not reported. Clearing
            // LastEntry makes ArgCountAllowed refuse this result, while FirstMatch stays for the
            // message.
            result.ErrCode = 1;
            result.SecondMatch = e->Name;
            result.LastEntry = nullptr;
            return result;
        }
        result.FirstMatch = e->Name;
        result.LastEntry = e;
    }
    // LastEntry is set here only when exactly one keyword matched. With no match the result keeps
    // its initial ErrCode and Op.
    if (result.LastEntry != nullptr) {
        result.ErrCode = 0;
        result.Op = result.LastEntry->Op;
    }
    return result;
}

// Tests one bit of the set. Repeat allows 0, 1, 3 and 4 arguments, stored as 27: for count 2, 27
// >> 2 is 6, whose lowest bit is 0, so two arguments are refused. Counts outside 0 to 31 are
// turned away first, because shifting a 32-bit value by them is undefined.
bool Q9_CmdTable::ArgCountAllowed(const Q9_KeywordLookup &result, int count) {
    if (result.LastEntry == nullptr || count < 0 || count >= 32) return false;
    return (result.LastEntry->ArgCounts >> count) & 1U;
}

// Either output pointer may be null. Those given are written for an invalid op too, with false and
// an empty string, so the caller need not preset them.
const char *Q9_CmdTable::OpName(int op, bool *compound, const char **syntax) const {
    const bool valid = IsValidOp(op);
    if (compound != nullptr) *compound = valid && opCompound[op];
    if (syntax != nullptr) *syntax = valid ? opSyntax[op] : "";
    return valid ? opNames[op] : "???";
}

bool Q9_CmdTable::IsCompound(int op) const {
    return IsValidOp(op) && opCompound[op];
}

// The name is not folded here: a caller passing "toLower" instead of "tolower" finds nothing. The
// type is checked before the BuiltIn member is read, and an unknown name gives null.
const Q9_BuiltIn *Q9_CmdTable::LookupBuiltIn(std::string_view lowerName) const {
    const Q9_Var *value = builtIns.Peek(lowerName);
    if (value == nullptr || value->Type != Q9T_BUILTIN) return nullptr;
    return value->BuiltIn;
}

// Finds the record through the process-wide table but writes into the shared slot, so other table
// instances see the handler as well. Setting "sprintf" also replaces the handler of "format".
// False means that the name is unknown and nothing was stored.
bool Q9_CmdTable::SetHandler(std::string_view lowerName, Q9_BuiltInHandler handler) {
    const Q9_BuiltIn *builtIn = Instance().LookupBuiltIn(lowerName);
    if (builtIn == nullptr) return false;
    *builtIn->Handler = handler;
    return true;
}

} // namespace q9
