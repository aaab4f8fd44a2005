// The one value the interpreter hands on: the result of an expression, an operand of an
// operator, what a call or a built-in returns. A small tagged value passed by value (move
// only): a number, a text, a list or an associative array, either borrowed from a variable or
// owned (and then freed with the value); or no value, with the status that says why.
//
// Only variables live in heap cells (Q9_Var); a value becomes one through TakeCell.
#pragma once

#include <cassert>
#include <string_view>

namespace q9 {

class Q9_List;
class Q9_Var;
class Q9_VarTable;

// The result kind: which value a Q9_Value holds and whether it owns it. Kinds 10 and above
// are failures: RK_PENDING (an error is recorded in the task) or an evaluation status.
enum Q9_ResultKind : int {
    RK_NONE = 0,
    RK_NUMBER = 1,
    RK_STRING = 2,       // borrowed
    RK_STRING_OWNED = 3, // from Q9_StrDup, freed with Q9_StrFree
    RK_LIST = 5,         // borrowed
    RK_LIST_OWNED = 6,
    RK_AARRAY = 7, // borrowed
    RK_AARRAY_OWNED = 8,
    RK_PENDING = 10, // an error was already pending (or was recorded by a nested evaluation)
};

// Why an evaluation gave no value: statuses 11..34 (the evaluator turns each into its
// catalogue message, named beside it where the code names one).
enum Q9_EvalStatus : int {
    ES_VARLU = 11,
    ES_VARCU = 12,
    ES_VARGU = 13,
    ES_NOT_AARRAY_ARG = 14, // "80"
    ES_VARLAU = 15,
    ES_VARCAU = 16,
    ES_VARGAU = 17,
    ES_AARRAY_IN_EXPR = 18, // "74"
    ES_DIV0 = 19,
    ES_ASSIGN_IN_EXPR = 20, // "illegASGN"
    ES_CALL_FAILED = 21,    // "37"
    ES_INDIRECT = 22,       // "fcallBI"
    ES_COMMA = 23,          // "5"
    ES_NOT_LIST_ARG = 24,   // "79"
    ES_LIST_IN_EXPR = 25,   // "70"
    ES_VARLLU = 26,
    ES_VARCLU = 27,
    ES_VARGLU = 28,
    ES_AABI = 29,
    ES_LISTBI = 30,
    ES_LISTNI = 31,
    ES_AABN = 32,
    ES_LISTBA = 33,
    ES_ILLEGOP = 34,
};

inline bool IsValueKind(int kind) {
    return kind >= RK_NUMBER && kind <= RK_AARRAY_OWNED;
}
inline bool IsOwnedKind(int kind) {
    return kind == RK_STRING_OWNED || kind == RK_LIST_OWNED || kind == RK_AARRAY_OWNED;
}

class Q9_Value {
public:
    Q9_Value() noexcept { slot.Num = 0; }
    ~Q9_Value() {
        if (IsOwnedKind(kind)) FreeOwned();
    }
    Q9_Value(Q9_Value &&other) noexcept : kind(other.kind), slot(other.slot) {
        other.kind = RK_NONE;
    }
    Q9_Value &operator=(Q9_Value &&other) noexcept {
        if (this != &other) {
            Reset();
            kind = other.kind;
            slot = other.slot;
            other.kind = RK_NONE;
        }
        return *this;
    }
    Q9_Value(const Q9_Value &) = delete;
    Q9_Value &operator=(const Q9_Value &) = delete;

    static Q9_Value OfNumber(double n) { return Q9_Value(RK_NUMBER, Slot{.Num = n}); }
    static Q9_Value OfText(const char *text) { return Q9_Value(RK_STRING, Slot{.Str = text}); }
    // Takes over a text made by Q9_StrDup or Q9_StrAlloc.
    static Q9_Value OwningText(char *text) { return Q9_Value(RK_STRING_OWNED, Slot{.Str = text}); }
    static Q9_Value CopyOfText(std::string_view text);
    static Q9_Value OfList(Q9_List *list) { return Q9_Value(RK_LIST, Slot{.List = list}); }
    static Q9_Value OwningList(Q9_List *list) {
        return Q9_Value(RK_LIST_OWNED, Slot{.List = list});
    }
    static Q9_Value OfArray(Q9_VarTable *table) {
        return Q9_Value(RK_AARRAY, Slot{.Table = table});
    }
    static Q9_Value OwningArray(Q9_VarTable *table) {
        return Q9_Value(RK_AARRAY_OWNED, Slot{.Table = table});
    }
    // No value: RK_PENDING after an error has been recorded, or an evaluation status.
    static Q9_Value Failure(int status = RK_PENDING) { return Q9_Value(status, Slot{.Num = 0}); }

    int Kind() const { return kind; }
    bool Ok() const { return IsValueKind(kind); }
    bool IsNumber() const { return kind == RK_NUMBER; }
    bool IsString() const { return kind == RK_STRING || kind == RK_STRING_OWNED; }
    bool IsList() const { return kind == RK_LIST || kind == RK_LIST_OWNED; }
    bool IsAArray() const { return kind == RK_AARRAY || kind == RK_AARRAY_OWNED; }
    bool IsScalar() const { return kind >= RK_NUMBER && kind <= RK_STRING_OWNED; }
    bool IsBorrowed() const { return kind == RK_STRING || kind == RK_LIST || kind == RK_AARRAY; }

    double Num() const {
        assert(IsNumber());
        return slot.Num;
    }
    const char *Str() const {
        assert(IsString());
        return slot.Str;
    }
    Q9_List *List() const {
        assert(IsList());
        return slot.List;
    }
    Q9_VarTable *Table() const {
        assert(IsAArray());
        return slot.Table;
    }
    // A number as it is, a text by the decimal rule of StrToNum; a scalar only.
    double AsNumber() const;

    // Frees what the value owns; it holds nothing afterwards.
    void Reset() {
        if (IsOwnedKind(kind)) FreeOwned();
        kind = RK_NONE;
    }
    // A borrowed text, list or array becomes an owned copy (for a value that must outlive
    // an evaluation that may change the variable it came from).
    void MakeOwned();
    // The owned text of a text value (a borrowed one is copied); the value is empty afterwards.
    char *TakeText();
    // The owned list of a list value (a borrowed one is copied); the value is empty afterwards.
    Q9_List *TakeList();

    // A new cell holding the value: borrowed texts, lists and arrays are copied, owned ones
    // are taken over; the value is empty afterwards. None unless Ok().
    Q9_Var *TakeCell();

private:
    union Slot {
        double Num;
        const char *Str;
        Q9_List *List;
        Q9_VarTable *Table;
    };
    Q9_Value(int k, Slot s) : kind(k), slot(s) {}
    void FreeOwned();

    int kind = RK_NONE;
    Slot slot;
};

} // namespace q9
