/*
 * Handles ownership for Q9_Value: freeing held data, turning borrowed data into owned copies and
 * handing data out. The kind tag alone decides who frees the slot, so it must change together with
 * the pointer. The Take methods call MakeOwned first and set RK_NONE last, which keeps the
 * destructor from freeing what was handed out.
 */
#include "core/value.h"

#include "core/list.h"
#include "core/value_ops.h"
#include "core/var.h"

namespace q9 {

Q9_Value Q9_Value::CopyOfText(std::string_view text) {
    return OwningText(Q9_StrDup(text));
}

double Q9_Value::AsNumber() const {
    return kind == RK_NUMBER ? slot.Num : StrToNum(Str());
}

void Q9_Value::FreeOwned() {
    switch (kind) {
    case RK_STRING_OWNED:
        Q9_StrFree(const_cast<char *>(slot.Str));
        break;
    case RK_LIST_OWNED:
        delete slot.List;
        break;
    case RK_AARRAY_OWNED:
        delete slot.Table;
        break;
    default:
        break;
    }
    kind = RK_NONE;
}

// Numbers, failures and already owned values stay as they are, so a second call makes no further
// copy.
void Q9_Value::MakeOwned() {
    switch (kind) {
    case RK_STRING:
        // Overwriting the pointer leaks nothing, as a borrowed text is not this value's to free.
        slot.Str = Q9_StrDup(slot.Str);
        kind = RK_STRING_OWNED;
        break;
    case RK_LIST:
        slot.List = slot.List->Copy();
        kind = RK_LIST_OWNED;
        break;
    case RK_AARRAY:
        slot.Table = slot.Table->Copy();
        kind = RK_AARRAY_OWNED;
        break;
    default:
        break;
    }
}

char *Q9_Value::TakeText() {
    MakeOwned();
    char *text = const_cast<char *>(Str());
    kind = RK_NONE;
    return text;
}

Q9_List *Q9_Value::TakeList() {
    MakeOwned();
    Q9_List *list = List();
    kind = RK_NONE;
    return list;
}

Q9_Var *Q9_Value::TakeCell() {
    if (!Ok()) return nullptr;
    MakeOwned();
    Q9_Var *cell = nullptr;
    switch (kind) {
    case RK_NUMBER:
        cell = Q9_Var::MakeNumber(slot.Num);
        break;
    case RK_STRING_OWNED:
        cell = Q9_Var::MakeTakenString(const_cast<char *>(slot.Str));
        break;
    case RK_LIST_OWNED:
        cell = Q9_Var::MakeList(slot.List);
        break;
    // After Ok() and MakeOwned only RK_AARRAY_OWNED is left for this branch.
    default:
        cell = Q9_Var::MakeAArray(slot.Table);
        break;
    }
    kind = RK_NONE;
    return cell;
}

} // namespace q9
