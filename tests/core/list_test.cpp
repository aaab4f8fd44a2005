/*
 * Checks a list of owned cells that keeps its elements in a block of slots starting at a movable
 * front. The table cases fix how Set grows the slots, moves elements down or leaves holes, and the
 * later tests cover reading, removing, copying and joining lists. Peek looks without changing
 * anything, while Get may create the cell it returns, so the choice between them matters in these
 * checks. Cells that come out of a removal belong to the test, which deletes them.
 */
#include "core/var.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace q9;

namespace {

// Element values as the test sees them: numbers as their value, holes as -1 (read with Peek,
// so that looking does not fill them).
std::vector<double> Contents(const Q9_List &list) {
    // A hole and a stored -1 look the same in the result, so lists compared this way should hold
    // no negative numbers.
    std::vector<double> values;
    for (int i = 0; i < list.Length(); ++i) {
        const Q9_Var *cell = list.Peek(i);
        values.push_back(cell ? cell->Num : -1);
    }
    return values;
}

// The range is half open: from 0 to 3 appends 0, 1 and 2.
void AppendNumbers(Q9_List &list, int from, int to) {
    for (int n = from; n < to; ++n)
        list.Append(Q9_Var::MakeNumber(n));
}

void RemoveFirst(Q9_List &list, int count) {
    for (int k = 0; k < count; ++k)
        delete list.RemoveFirst();
}

struct SetCase {
    const char *Name;
    int Appended; // elements 0..Appended-1 first
    int Removed;  // then this many RemoveFirst
    int Index;    // then Set(Index, Index + 1000)
    int Capacity; // expected afterwards
    int Front;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const SetCase &c, std::ostream *out) {
    *out << c.Name;
}

class ListSet : public testing::TestWithParam<SetCase> {};

TEST_P(ListSet, PlacesTheCellAndKeepsTheOtherElementsInOrder) {
    const SetCase &c = GetParam();
    Q9_List list;
    AppendNumbers(list, 0, c.Appended);
    RemoveFirst(list, c.Removed);
    // Adding 1000 makes the stored value differ from the number an append would have left at that
    // index.
    list.Set(c.Index, Q9_Var::MakeNumber(c.Index + 1000));

    EXPECT_EQ(list.Capacity(), c.Capacity);
    EXPECT_EQ(list.Front(), c.Front);
    const int kept = c.Appended - c.Removed;
    // Set never shortens the list. With 10 appended, 3 removed and index 2, the length stays 7;
    // with 50, 20 and 40 it becomes 41, and elements 30 to 39 are holes.
    ASSERT_EQ(list.Length(), std::max(kept, c.Index + 1));
    std::vector<double> expected;
    for (int i = 0; i < list.Length(); ++i) {
        // Appended numbers equal their original positions, so after the removals element i holds
        // Removed + i. For 10, 3 and 2 the list reads 3, 4, 1002, 6, 7, 8, 9.
        expected.push_back(i == c.Index ? c.Index + 1000 : i < kept ? c.Removed + i : -1);
    }
    EXPECT_EQ(Contents(list), expected);
}

// The slot needed is Front + Index. With front 20, index 30 lands in slot 50 and fits. With front
// 10, index 90 would need slot 100 of 100, so the elements move to the start and the capacity
// stays. Index 100 does not fit even then, and the capacity becomes 100 + 100 = 200. From index
// 300 on it is 1.3 times the index, rounded down.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListSet,
    testing::Values(SetCase{"FirstElementAllocatesAHundredSlots", 0, 0, 0, 100, 0},
                    SetCase{"IndexUpTo299GrowsByAHundred", 0, 0, 299, 399, 0},
                    SetCase{"IndexFrom300GrowsByThirtyPercent", 0, 0, 300, 390, 0},
                    SetCase{"ReplacingAnElementKeepsTheSlots", 10, 3, 2, 100, 3},
                    SetCase{"RoomBehindTheEndIsUsedInPlace", 50, 20, 30, 100, 20},
                    SetCase{"StoringPastTheEndLeavesHoles", 50, 20, 40, 100, 20},
                    SetCase{"NoRoomBehindMovesElementsToTheStart", 100, 10, 90, 100, 0},
                    SetCase{"MovingDownAlsoLeavesHoles", 100, 10, 95, 100, 0},
                    SetCase{"BeyondTheCapacityGrowsFromTheIndex", 100, 10, 100, 200, 0},
                    // Capacities on the way: 100, 200, 300, 390, 507, 659, 856, 1112.
                    SetCase{"ThousandAppendsGrowInSteps", 1000, 0, 1000, 1112, 0}),
    [](const testing::TestParamInfo<SetCase> &p) { return std::string(p.param.Name); });

TEST(List, ExtendingAfterManyRemoveFirstKeepsOrder) {
    Q9_List list;
    AppendNumbers(list, 0, 1000);
    for (int k = 0; k < 990; ++k) {
        Q9_Var *cell = list.RemoveFirst();
        ASSERT_EQ(cell->Num, k);
        delete cell;
    }
    AppendNumbers(list, 1000, 3000);
    // Ten elements, 990 to 999, survive the removals and 2000 follow them, so element i must be
    // 990 + i throughout.
    ASSERT_EQ(list.Length(), 2010);
    for (int i = 0; i < list.Length(); ++i)
        ASSERT_EQ(list.Get(i)->Num, 990 + i) << i;
}

TEST(List, HolesReadAsEmptyStringsFilledOnFirstAccess) {
    Q9_List list;
    list.Set(3, Q9_Var::MakeNumber(7));
    ASSERT_EQ(list.Length(), 4);
    EXPECT_EQ(list.Peek(1), nullptr);
    Q9_Var *hole = list.Get(1);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->Type, Q9T_STRING);
    EXPECT_STREQ(hole->Str, "");
    // Get stored the cell it made, so Peek now sees it and a second Get returns the same one.
    EXPECT_EQ(list.Peek(1), hole);
    EXPECT_EQ(list.Get(1), hole);

    // Removing a hole also hands over an empty string, never nothing.
    list.Set(5, Q9_Var::MakeNumber(8));
    delete list.RemoveLast();
    Q9_Var *last = list.RemoveLast();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Type, Q9T_STRING);
    delete last;
    Q9_Var *first = list.RemoveFirst();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Str, "");
    delete first;
}

TEST(List, OutsideTheListThereIsNothing) {
    Q9_List list;
    EXPECT_EQ(list.RemoveFirst(), nullptr);
    EXPECT_EQ(list.RemoveLast(), nullptr);
    AppendNumbers(list, 0, 3);
    // Index 3 is just past the end but still within the hundred slots; 100 is beyond the slots as
    // well.
    for (int i : {-1, 3, 100}) {
        EXPECT_EQ(list.Get(i), nullptr) << i;
        EXPECT_EQ(list.Peek(i), nullptr) << i;
    }
    EXPECT_EQ(list.Length(), 3);
}

TEST(List, StoringTheSameCellAgainKeepsIt) {
    Q9_List list;
    Q9_Var *cell = Q9_Var::MakeString("kept");
    list.Append(cell);
    // Old and new cell are the same here, so freeing the replaced one would leave the slot
    // pointing at freed memory.
    list.Set(0, cell);
    EXPECT_STREQ(list.Get(0)->Str, "kept");
}

TEST(List, CopyIsDeepAndKeepsHoles) {
    Q9_List list;
    auto *inner = new Q9_List;
    inner->Append(Q9_Var::MakeNumber(1));
    list.Append(Q9_Var::MakeList(inner));
    list.Set(2, Q9_Var::MakeNumber(2));
    // The list is now a hole and 2, with its front no longer at slot 0.
    delete list.RemoveFirst(); // copies start from the front, wherever it is
    list.Append(Q9_Var::MakeList(new Q9_List));
    list.Get(2)->List->Append(Q9_Var::MakeNumber(5));

    Q9_List *copy = list.Copy();
    ASSERT_EQ(copy->Length(), 3);
    EXPECT_EQ(copy->Peek(0), nullptr);
    EXPECT_EQ(copy->Peek(1)->Num, 2);
    ASSERT_EQ(copy->Peek(2)->Type, Q9T_LIST);
    EXPECT_NE(copy->Peek(2)->List, list.Peek(2)->List);
    // Writing through the copy's inner list must leave the 5 in the original, which a shared inner
    // list would not.
    copy->Get(2)->List->Get(0)->SetNumber(9);
    EXPECT_EQ(list.Get(2)->List->Get(0)->Num, 5);
    delete copy;

    Q9_List empty;
    Q9_List *emptyCopy = empty.Copy();
    EXPECT_EQ(emptyCopy->Length(), 0);
    delete emptyCopy;
}

TEST(List, AppendAllCopiesOrMovesAndKeepsHoles) {
    struct Case {
        const char *Name;
        bool Take;
    };
    for (const Case &c : {Case{"copy", false}, Case{"take", true}}) {
        Q9_List left;
        AppendNumbers(left, 0, 2);
        Q9_List right;
        right.Append(Q9_Var::MakeNumber(10));
        right.Set(2, Q9_Var::MakeNumber(12));
        const Q9_Var *firstOfRight = right.Peek(0);

        left.AppendAll(right, c.Take);
        EXPECT_EQ(Contents(left), (std::vector<double>{0, 1, 10, -1, 12})) << c.Name;
        // The same address means the cell itself moved; a copy must have a new one while right
        // still owns the old.
        EXPECT_EQ(left.Peek(2) == firstOfRight, c.Take) << c.Name;
        EXPECT_EQ(right.Length(), c.Take ? 0 : 3) << c.Name;
        right.Append(Q9_Var::MakeNumber(20)); // a taken-from list stays usable
        EXPECT_EQ(right.Get(right.Length() - 1)->Num, 20);
    }
}

TEST(List, AppendAllToItselfDoublesTheList) {
    Q9_List list;
    AppendNumbers(list, 0, 100); // full: the append must grow the slots it reads from
    // The number of elements to add has to be settled before the first append, since the source
    // grows along with the target.
    list.AppendAll(list, false);
    std::vector<double> expected;
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < 100; ++n)
            expected.push_back(n);
    }
    EXPECT_EQ(Contents(list), expected);
}

// Numbers appended in place get a cell of their own only when one is asked for, and that cell
// then stays put while the list grows and shrinks around it (an indirect parameter holds it).
TEST(List, NumbersHeldInPlaceMoveIntoCellsThatStay) {
    Q9_List list;
    for (int n = 0; n < 10; ++n)
        list.AppendNumber(n);
    // Get gives the number a cell of its own, at index 3 for now; one RemoveFirst later the same
    // cell is at index 2.
    Q9_Var *cell = list.Get(3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Num, 3);
    for (int n = 10; n < 5000; ++n) // grows the slots several times
        list.AppendNumber(n);
    delete list.RemoveFirst();
    EXPECT_EQ(list.Get(2), cell);
    EXPECT_EQ(list.Peek(2), cell);
    cell->SetNumber(-3);
    EXPECT_EQ(list.Peek(2)->Num, -3);

    Q9_Var *last = list.RemoveLast(); // the caller owns what comes out, in place or not
    EXPECT_EQ(last->Num, 4999);
    delete last;
    Q9_Var *first = list.RemoveFirst();
    EXPECT_EQ(first->Num, 1);
    delete first;
    // Of 5000 numbers, 0, 4999 and 1 are gone. The list starts at 2, followed by the cell that was
    // set to -3.
    ASSERT_EQ(list.Length(), 4997);
    EXPECT_EQ(list.Peek(0)->Num, 2);
    EXPECT_EQ(list.Peek(1)->Num, -3);
}

TEST(List, CopiesOfNumbersHeldInPlaceAreTheirOwn) {
    // The list mixes a number held in place, a number in a cell, a hole at index 2 and a string.
    Q9_List list;
    list.AppendNumber(1);
    list.Append(Q9_Var::MakeNumber(2));
    list.Set(3, Q9_Var::MakeString("s"));
    Q9_List *copy = list.Copy();
    Q9_List range;
    for (int i = 0; i < list.Length(); ++i)
        range.AppendCopy(list.Peek(i));
    list.Get(0)->SetNumber(10);
    list.Get(1)->SetNumber(20);
    for (Q9_List *other : {copy, &range}) {
        ASSERT_EQ(other->Length(), 4);
        EXPECT_EQ(other->Peek(0)->Num, 1);
        EXPECT_EQ(other->Peek(1)->Num, 2);
        EXPECT_STREQ(other->Get(3)->Str, "s");
    }
    EXPECT_EQ(copy->Peek(2), nullptr);    // a copy keeps the hole
    EXPECT_STREQ(range.Peek(2)->Str, ""); // a copied element reads the hole as it is read
    delete copy;

    Q9_List taken;
    taken.AppendAll(list, true);
    EXPECT_EQ(list.Length(), 0);
    EXPECT_EQ(taken.Peek(0)->Num, 10);
    EXPECT_EQ(taken.Peek(1)->Num, 20);
}

TEST(ListDeathTest, NegativeIndexIsAnInternalError) {
    // The threadsafe style runs the test binary anew for the child process instead of continuing
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Q9_List list;
    EXPECT_EXIT(list.Set(-1, nullptr), testing::ExitedWithCode(70), "Q9_List::Set: index -1");
}

} // namespace
