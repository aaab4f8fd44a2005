#include "core/cmd_table.h"
#include "core/var.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace q9;

namespace {

// A stand-in for an engine object: the registered destroyer counts how often it runs, which is
// how the tests see whether a value or a table destroyed its payload (and only once).
struct FakeObject {
    int Id = 0;
};
// Shared by the whole process, so a test that counts within a loop must set it back to 0 on each
// pass.
int g_destroyed = 0;

// Frees the payload as a FakeObject, so anything stored under a registered type while this is in
// place must come from new FakeObject.
void DestroyFake(void *object) {
    ++g_destroyed;
    delete static_cast<FakeObject *>(object);
}

// Setup, teardown and the destroyer test loop over this one list, so a type added here is
// registered, unregistered and checked together.
const int32_t kRegisteredTypes[] = {Q9T_SOUND,  Q9T_UFUNC,  Q9T_PEN, Q9T_PICTURE,
                                    Q9T_SPRITE, Q9T_GMODEL, Q9T_TASK};

class Values : public testing::Test {
protected:
    void SetUp() override {
        for (int32_t type : kRegisteredTypes)
            Q9_SetObjectDestroyer(type, DestroyFake);
        g_destroyed = 0;
    }
    void TearDown() override {
        // The registrations outlive a fixture object, so they are undone here; otherwise tests
        // that don't use the fixture would run with DestroyFake still in place.
        for (int32_t type : kRegisteredTypes)
            Q9_SetObjectDestroyer(type, nullptr);
    }

    // The caller owns the result: it must delete it or put it in a table with the owned flag set.
    static Q9_Var *MakeObject(int32_t type = Q9T_PEN) {
        Q9_Var *v = Q9_Var::MakeCleared();
        v->SetObject(type, new FakeObject);
        return v;
    }
};

// Null or a value of another type gives a marker text, so a wrong result shows up as a failed
// comparison instead of a crash.
std::string TextOf(const Q9_Var *v) {
    return v && v->Type == Q9T_STRING ? std::string(v->Str) : std::string("<not a string>");
}

// ---- Q9_Var ----

TEST_F(Values, EveryObjectTypeIsDestroyedThroughItsRegisteredDestroyer) {
    for (int32_t type : kRegisteredTypes) {
        g_destroyed = 0;
        delete MakeObject(type);
        EXPECT_EQ(g_destroyed, 1) << "type " << type;
    }
}

TEST_F(Values, ObjectWithoutDestroyerIsLeftToItsOwner) {
    // With the destroyer still registered, deleting the value would pass a stack address to
    // delete.
    Q9_SetObjectDestroyer(Q9T_SPRITE, nullptr);
    FakeObject object;
    Q9_Var *v = Q9_Var::MakeCleared();
    v->SetObject(Q9T_SPRITE, &object);
    delete v; // must not touch the stack object
    EXPECT_EQ(g_destroyed, 0);
}

TEST_F(Values, SettersReplaceThePayloadButKeepAPayloadStoredAgain) {
    Q9_Var v;
    auto *object = new FakeObject;
    v.SetObject(Q9T_PEN, object);
    // Storing the same pointer again must not destroy it first, or the value would keep a dangling
    // payload. The count stays 0 here and reaches 1 only when the number replaces the object.
    v.SetObject(Q9T_PEN, object);
    EXPECT_EQ(g_destroyed, 0);
    v.SetNumber(4);
    EXPECT_EQ(g_destroyed, 1);

    v.SetString("abc");
    // The source is the buffer being replaced, so the setter has to finish reading it before
    // freeing it.
    v.SetString(v.Str); // from its own text
    EXPECT_EQ(TextOf(&v), "abc");

    auto *list = new Q9_List;
    v.SetList(list);
    v.SetList(list);
    EXPECT_EQ(v.List, list);
    v.Clear();
    EXPECT_EQ(v.Type, Q9T_CLEARED);
}

TEST_F(Values, BuiltInRecordIsOwnedByItsValue) {
    Q9_Var *v = Q9_Var::MakeCleared();
    // This type is not in kRegisteredTypes, so the value has to free the record without help from
    // a registered destroyer.
    v->SetObject(Q9T_BUILTIN, new Q9_BuiltIn);
    delete v; // the leak checker of the sanitizer build sees a record left behind
}

TEST_F(Values, ReleaseHandsThePayloadOver) {
    Q9_Var *v = MakeObject();
    // Release empties the value as it returns the pointer, so deleting the value destroys nothing.
    // The object is then freed by a plain delete, which bypasses the counter.
    auto *object = static_cast<FakeObject *>(v->Release());
    EXPECT_EQ(v->Type, Q9T_CLEARED);
    delete v;
    EXPECT_EQ(g_destroyed, 0);
    delete object;
}

TEST_F(Values, CopyIsDeepForNumbersStringsArraysAndLists) {
    // An array holding a list holding a string: the shape nested containers take.
    auto *inner = new Q9_List;
    inner->Append(Q9_Var::MakeString("x"));
    auto *table = new Q9_VarTable;
    // Ownership nests: the list owns the string, the table owns the list value and the array value
    // owns the table. Deleting the outermost value at the end therefore frees the whole shape.
    table->Set("k", Q9_Var::MakeList(inner), true, false);
    Q9_Var *original = Q9_Var::MakeAArray(table);

    Q9_Var *copy = original->Copy();
    ASSERT_EQ(copy->Type, Q9T_AARRAY);
    ASSERT_NE(copy->Table, table);
    Q9_Var *copiedList = copy->Table->Find("k");
    ASSERT_NE(copiedList, nullptr);
    ASSERT_EQ(copiedList->Type, Q9T_LIST);
    ASSERT_NE(copiedList->List, inner);
    // Different list pointers alone would not prove a deep copy, since two lists could share their
    // elements. Changing the copied string and reading the original settles it.
    copiedList->List->Get(0)->SetString("changed");
    EXPECT_EQ(TextOf(inner->Get(0)), "x");

    Q9_Var *text = Q9_Var::MakeString("abc");
    Q9_Var *textCopy = text->Copy();
    EXPECT_NE(textCopy->Str, text->Str);
    EXPECT_EQ(TextOf(textCopy), "abc");

    Q9_Var number(2.5);
    Q9_Var *numberCopy = number.Copy();
    EXPECT_EQ(numberCopy->Type, Q9T_NUMBER);
    EXPECT_EQ(numberCopy->Num, 2.5);

    for (Q9_Var *v : {original, copy, text, textCopy, numberCopy})
        delete v;
}

// Appending to an owned text: in place while it has room, in a larger allocation otherwise,
// also when the piece is a part of the text itself; texts made from a view that holds a zero
// character end there, and appending goes on after it.
TEST(OwnedTexts, AppendGrowsTheTextAndKeepsItTerminated) {
    char *text = Q9_StrDup("ab");
    std::string expected = "ab";
    // The pieces add 10 + 180 + 2700 + 4000 = 6890 characters to the first two, so the text has to
    // outgrow its allocation. Growing may move it, so the append updates the pointer it is given.
    for (int i = 0; i < 2000; ++i) {
        const std::string piece = std::to_string(i);
        Q9_StrAppend(text, piece);
        expected += piece;
    }
    EXPECT_EQ(std::string(text), expected);
    // The view points into the buffer being extended. If growing freed the old buffer before
    // copying the piece, the five characters "ab012" would be read from freed memory.
    Q9_StrAppend(text, std::string_view(text, 5)); // a part of itself
    expected += expected.substr(0, 5);
    EXPECT_EQ(std::string(text), expected);
    Q9_StrAppend(text, "");
    EXPECT_EQ(std::string(text), expected);
    Q9_StrFree(text);

    char *cut = Q9_StrDup(std::string_view("xy\0z", 4));
    EXPECT_STREQ(cut, "xy");
    Q9_StrAppend(cut, "w");
    EXPECT_STREQ(cut, "xyw");
    Q9_StrFree(cut);

    char *empty = Q9_StrAlloc(0);
    Q9_StrAppend(empty, "abc");
    EXPECT_STREQ(empty, "abc");
    Q9_StrFree(empty);
    Q9_StrFree(nullptr);
}

// Setting a text reuses the room of the one the value holds: texts that fit, a part of its
// own text (which overlaps it), a view with a zero character (which ends there) and a longer
// text that does not fit, across the sizes of short and long texts.
TEST(OwnedTexts, SetStringInTheRoomItHasOrInANewText) {
    Q9_Var v;
    v.SetString("a fairly long word of forty characters..");
    const struct {
        std::string_view Text;
        const char *Expected;
    } cases[] = {
        {"short", "short"},
        {"", ""},
        {std::string_view("ab\0cd", 5), "ab"},
        {"a text longer than any it had room for before, so it moves", nullptr},
        {"k7", "k7"},
    };
    for (const auto &c : cases) {
        v.SetString(c.Text);
        EXPECT_STREQ(v.Str, c.Expected ? c.Expected : std::string(c.Text).c_str());
        Q9_StrAppend(v.Str, "+"); // its length was kept right
        EXPECT_EQ(std::string(v.Str).back(), '+');
    }
    v.SetString("overlapping");
    v.SetString(std::string_view(v.Str + 4, 7)); // "lapping", a part of its own text
    EXPECT_STREQ(v.Str, "lapping");
    v.SetString(std::string_view(v.Str, 3)); // its own beginning
    EXPECT_STREQ(v.Str, "lap");
}

TEST(ValuesDeathTest, CopyOfAnythingButDataIsAnInternalError) {
    // This style starts the test program anew for each death check instead of relying on a bare
    // fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int32_t Type;
        // A regular expression, hence the escaped asterisk and parentheses.
        const char *Message;
    };
    const Case cases[] = {
        {Q9T_CLEARED, "\\*Q9_Var::Copy\\(\\): Type=0x00000000"},
        {Q9T_UFUNC, "\\*Q9_Var::Copy\\(\\): Type=0x00000008"},
        {Q9T_PEN, "\\*Q9_Var::Copy\\(\\): Type=0x0000000C"},
    };
    for (const Case &c : cases) {
        Q9_Var v;
        v.Type = c.Type; // payload stays none: only the type decides
        EXPECT_EXIT(v.Copy(), testing::ExitedWithCode(70), c.Message);
        // Only the child process exits; this one goes on, so the type is reset before the
        // destructor of v meets a type without its payload.
        v.Type = Q9T_CLEARED;
    }
}

// ---- Q9_VarTable ----

TEST(VarTableHash, FollowsTheWeightedSignedByteSum) {
    struct Case {
        std::string_view Name;
        uint32_t Hash;
    };
    // Sums wrap at 32 bits: -23 * 61 = -1403 becomes 4294965893. Reading that byte as unsigned
    // would give 233 * 61 = 14213, so the signedness of char must not leak into the hash.
    const Case cases[] = {
        {"", 0u},
        {"a", 5917u},          // 97 * 61
        {"ab", 35367u},        // 97 * 61 * 5 + 98 * 59
        {"count", 4778863u},   //
        {"\xE9", 4294965893u}, // a signed byte: -23 * 61
        {"abcdefghijklmnop", 4106344814u},
        {"abcdefghijklmnopq", 3351854903u}, // 17 characters: length mixed in
        {"abcdefghijklmnopqr", 3351854900u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Q9_VarTable::Hash(c.Name.data(), c.Name.size()), c.Hash) << c.Name;
    }
}

class VarTable : public Values {
protected:
    // Destroyed after TearDown has removed the destroyers, so a fake object still owned by this
    // table at that point would leak. Tests remove such objects first or use a local table.
    Q9_VarTable table;

    // Expected NumEmpty, from the names' chains.
    int EmptyChains(const std::vector<std::string> &names) const {
        std::set<uint32_t> used;
        for (const std::string &n : names) {
            // The mask is the bucket count less one and picks the chain: "a" hashes to 5917, and
            // 5917 & 15 = 13. Names falling in the same chain count once in the set.
            used.insert(Q9_VarTable::Hash(n.data(), n.size()) & static_cast<uint32_t>(table.Mask));
        }
        return table.NumBuckets - static_cast<int>(used.size());
    }
};

TEST_F(VarTable, SetInsertsOnceThenUpdatesValueAndOwnedFlag) {
    Q9_Var *first = Q9_Var::MakeNumber(1);
    // Lives on the stack, so it may only be stored with the owned flag false; otherwise the table
    // would delete it.
    Q9_Var borrowed(2);
    EXPECT_TRUE(table.Set("x", first, true, false));
    bool owned = false;
    EXPECT_EQ(table.Find("x", &owned), first);
    EXPECT_TRUE(owned);

    EXPECT_FALSE(table.Set("x", &borrowed, false, false));
    EXPECT_EQ(table.Find("x", &owned), &borrowed);
    EXPECT_FALSE(owned);
    EXPECT_EQ(table.NumEntries, 1);
    delete first; // replace was clear: the old value is the caller's
}

TEST_F(VarTable, ReplaceDestroysAnOwnedOldValueOnlyIfItIsAnotherObject) {
    struct Case {
        bool Replace;
        bool OldOwned;
        bool SameObject;
        int Destroyed;
    };
    // Destruction needs three things at once: replace set, the old value owned, and a different
    // new object. In the fourth row the table owned the old value, yet a clear replace flag leaves
    // it to the caller.
    const Case cases[] = {
        {true, true, false, 1},  {true, true, true, 0},    {true, false, false, 0},
        {false, true, false, 0}, {false, false, false, 0},
    };
    for (const Case &c : cases) {
        Q9_VarTable t;
        Q9_Var *old = MakeObject();
        t.Set("pen", old, c.OldOwned, false);
        Q9_Var *fresh = c.SameObject ? old : MakeObject();
        // Reset after the setup, because the table of the previous pass destroyed its remaining
        // object when it went out of scope.
        g_destroyed = 0;
        t.Set("pen", fresh, true, c.Replace);
        EXPECT_EQ(g_destroyed, c.Destroyed)
            << "replace " << c.Replace << " owned " << c.OldOwned << " same " << c.SameObject;
        // The table owns the new value and frees it at the end of the pass. The old one is left to
        // the test unless the table destroyed it or it is the same object.
        if (old != fresh && c.Destroyed == 0) delete old;
        EXPECT_EQ(t.Find("pen"), fresh);
    }
}

TEST_F(VarTable, NamesAreComparedByteForByteOverTheirWholeLength) {
    // Names equal in their first 16 characters and their length share a hash and a chain.
    const std::string a = "position_of_sprite_1";
    const std::string b = "position_of_sprite_2";
    ASSERT_EQ(Q9_VarTable::Hash(a.data(), a.size()), Q9_VarTable::Hash(b.data(), b.size()));
    // The explicit length keeps the zero byte and what follows; built from the literal alone, the
    // view would end at "a".
    const std::string_view withZero("a\0b", 3);
    table.Set(a, Q9_Var::MakeNumber(1), true, false);
    table.Set(b, Q9_Var::MakeNumber(2), true, false);
    table.Set("a", Q9_Var::MakeNumber(3), true, false);
    table.Set(withZero, Q9_Var::MakeNumber(4), true, false);
    table.Set("", Q9_Var::MakeNumber(5), true, false);
    table.Set("abcdefghijklmnop", Q9_Var::MakeNumber(6), true, false); // exactly 16 hashed

    const std::pair<std::string_view, double> expected[] = {
        {a, 1}, {b, 2}, {"a", 3}, {withZero, 4}, {"", 5}, {"abcdefghijklmnop", 6}};
    for (const auto &[name, value] : expected) {
        ASSERT_NE(table.Find(name), nullptr) << name;
        EXPECT_EQ(table.Find(name)->Num, value) << name;
        EXPECT_EQ(table.Peek(name), table.Find(name));
    }
    // A lookup by C string measures and hashes the name in one pass when the cache misses:
    // first look up another name of the same cache slot.
    const std::pair<std::string, std::string> evictions[] = {
        {a, b}, {b, a}, {"a", "abcdefghijklmnop"}, {"abcdefghijklmnop", "a"}};
    for (const auto &[name, other] : evictions) {
        Q9_Var *expectedValue = table.Peek(name);
        // The first character picks the cache slot and both names share it, so this lookup
        // displaces the name and the next one has to search its chain.
        table.Find(other);
        EXPECT_EQ(table.Find(name.c_str()), expectedValue) << name;
    }
    EXPECT_EQ(table.Find("A"), nullptr); // case folding is the parser's business
    // Has the length and first 16 characters of the two stored names, so it reaches their chain
    // and is refused only by comparing the rest.
    EXPECT_EQ(table.Find("position_of_sprite_3"), nullptr);
    EXPECT_EQ(table.Peek("ab"), nullptr);
}

// Call bindings swap a name's value in and out: short names (kept inside the entry) and long
// ones alike, whether the name is in the Recent cache or not.
TEST_F(VarTable, ExchangeBindsTheNameAndHandsBackWhatItHad) {
    const std::string longName = "a_name_longer_than_twenty_four_characters";
    struct Case {
        std::string Name;
        bool Present;
        bool OldOwned;
        bool Evicted; // another name of the same cache slot was looked up last, else this one
    };
    const Case cases[] = {
        {"n", false, false, false},      {"n", true, true, false},     {"n", true, false, true},
        {longName, false, false, false}, {longName, true, true, true}, {"", true, true, false},
        {"", true, false, true},
    };
    for (const Case &c : cases) {
        Q9_VarTable t;
        Q9_Var *old = Q9_Var::MakeNumber(1);
        // The test keeps the old value unless the table owns it (and Exchange hands it over).
        std::unique_ptr<Q9_Var> kept(c.Present && c.OldOwned ? nullptr : old);
        if (c.Present) t.Set(c.Name, old, c.OldOwned, false);
        // The neighbour must start with the same character to share the cache slot. An empty name
        // has only its terminating zero there, so its neighbour starts with a zero byte.
        const std::string neighbour = c.Name.empty() ? std::string("\0x", 2) : c.Name + "_other";
        t.Set(neighbour, Q9_Var::MakeNumber(2), true, false);
        t.Find(c.Evicted ? std::string_view(neighbour) : std::string_view(c.Name));

        Q9_Var *bound = Q9_Var::MakeNumber(3);
        // Starts as the opposite of the expected answer, so an Exchange that forgets to write the
        // flag is caught.
        bool oldOwned = !(c.Present && c.OldOwned);
        std::unique_ptr<Q9_Var> handed(t.Exchange(c.Name.c_str(), bound, true, &oldOwned));
        EXPECT_EQ(handed.get(), c.Present ? old : nullptr) << c.Name;
        EXPECT_EQ(oldOwned, c.Present && c.OldOwned) << c.Name;
        if (!oldOwned) (void)handed.release(); // the test's own value, freed by 'kept'
        bool owned = false;
        EXPECT_EQ(t.Find(c.Name.c_str(), &owned), bound) << c.Name;
        EXPECT_TRUE(owned) << c.Name;
        EXPECT_EQ(t.Peek(c.Name), bound) << c.Name;
        // The name and its neighbour: an absent name gains an entry and a present one keeps its
        // own.
        EXPECT_EQ(t.NumEntries, 2) << c.Name;
    }
}

// Lookup caches keep entries: an entry stays (with its name) while values change and other
// names come and go by insertion and growth; only a removal counts.
TEST_F(VarTable, EntriesStayValidUntilARemoval) {
    table.Set("fib", Q9_Var::MakeNumber(1), true, false);
    const Q9_VarTable::Entry *entry = table.FindEntry("fib");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(table.PeekEntry("fib"), entry);
    EXPECT_EQ(table.FindEntry("fob"), nullptr);
    const uint64_t removals = table.Removals();
    table.Set("fib", Q9_Var::MakeNumber(2), true, true);
    // With "fib" this makes 101 entries, enough to grow the table, so the check below shows that
    // growing relinks entries instead of reallocating them.
    for (int i = 0; i < 100; ++i)
        table.Set("f" + std::to_string(i), Q9_Var::MakeNumber(i), true, false);
    ASSERT_EQ(table.NumBuckets, 256);
    EXPECT_EQ(table.FindEntry("fib"), entry);
    EXPECT_TRUE(Q9_VarTable::SameCName(entry, "fib"));
    EXPECT_FALSE(Q9_VarTable::SameCName(entry, "fi"));
    EXPECT_FALSE(Q9_VarTable::SameCName(entry, "fibs"));
    EXPECT_EQ(entry->Value->Num, 2);
    EXPECT_EQ(table.Removals(), removals);
    // Removing an unrelated name changes the count too. It covers the whole table, so a holder of
    // any entry must look it up again once the count differs.
    EXPECT_TRUE(table.Remove("f7"));
    EXPECT_NE(table.Removals(), removals);

    Q9_VarTable other;
    // Distinct ids let a cache tell two tables apart even when their removal counts agree.
    EXPECT_NE(other.Id(), table.Id());
}

TEST_F(VarTable, SixtyFifthInsertGrowsSixteenBucketsToTwoHundredFiftySix) {
    std::vector<std::string> names;
    for (int i = 0; i < 65; ++i) {
        names.push_back("v" + std::to_string(i));
        table.Set(names.back(), Q9_Var::MakeNumber(i), true, false);
        // Growth comes when entries exceed four per bucket: 4 * 16 = 64 still fit, and the next
        // insert multiplies the buckets by 16.
        EXPECT_EQ(table.NumBuckets, i < 64 ? 16 : 256) << "after insert " << i + 1;
        EXPECT_EQ(table.Mask, table.NumBuckets - 1);
        EXPECT_EQ(table.NumEmpty, EmptyChains(names)) << "after insert " << i + 1;
    }
    EXPECT_EQ(table.NumEntries, 65);
    for (int i = 0; i < 65; ++i) {
        ASSERT_NE(table.Find(names[i]), nullptr) << names[i];
        EXPECT_EQ(table.Find(names[i])->Num, i);
    }
}

TEST_F(VarTable, GrowthStopsAtSixtyFiveThousandFiveHundredThirtySixBuckets) {
    Q9_VarTable big(4096);
    Q9_Var shared(0);
    // Inserts 262146 names, two more than 4 * 65536, so the usual limit is passed and only the cap
    // keeps the bucket count where it is.
    for (int i = 0; i <= 4 * 65536 + 1; ++i)
        big.Set(std::to_string(i), &shared, false, false);
    EXPECT_EQ(big.NumBuckets, 65536);
    EXPECT_NE(big.Find("262145"), nullptr);
}

TEST_F(VarTable, RecentCacheFollowsRemoveAndGrowth) {
    // "count" and "cx" share the cache slot of 'c'.
    table.Set("count", Q9_Var::MakeNumber(1), true, false);
    table.Set("cx", Q9_Var::MakeNumber(2), true, false);
    // Puts "count" in the cache slot, so the removal has to clear the slot as well as the chain; a
    // stale slot would still find the freed entry.
    ASSERT_EQ(table.Find("count")->Num, 1);
    EXPECT_TRUE(table.Remove("count"));
    EXPECT_EQ(table.Find("count"), nullptr);
    EXPECT_EQ(table.Find("cx")->Num, 2);
    EXPECT_FALSE(table.Remove("count"));

    table.Set("count", Q9_Var::MakeNumber(3), true, false);
    EXPECT_EQ(table.Find("count")->Num, 3);
    for (int i = 0; i < 100; ++i) {
        table.Set("c" + std::to_string(i), Q9_Var::MakeNumber(100 + i), true, false);
    }
    ASSERT_EQ(table.NumBuckets, 256);
    EXPECT_EQ(table.Find("count")->Num, 3);
    EXPECT_EQ(table.Find("c99")->Num, 199);
    EXPECT_TRUE(table.Remove("c99"));
    EXPECT_EQ(table.Find("c99"), nullptr);
    EXPECT_EQ(table.Find("cx")->Num, 2);
}

TEST_F(VarTable, RemoveDestroysOnlyOwnedValuesAndKeepsCountsRight) {
    Q9_Var *borrowed = MakeObject();
    table.Set("owned", MakeObject(), true, false);
    table.Set("borrowed", borrowed, false, false);
    const int emptyBefore = table.NumEmpty;

    EXPECT_TRUE(table.Remove("owned"));
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_TRUE(table.Remove("borrowed"));
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(table.NumEntries, 0);
    EXPECT_EQ(table.NumEmpty, 16);
    // Two names fill one or two chains depending on their hashes, so only the bound is checked,
    // not an exact count.
    EXPECT_LT(emptyBefore, 16);
    delete borrowed;
}

TEST_F(VarTable, WalkVisitsEveryEntryOnceAndSurvivesRemovingTheLastReturned) {
    std::set<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        expected.insert("n" + std::to_string(i));
        table.Set("n" + std::to_string(i), Q9_Var::MakeNumber(i), true, false);
    }
    // A multiset keeps repeats, so an entry visited twice would fail the comparison that a plain
    // set would pass.
    std::multiset<std::string> seen;
    const char *name = nullptr;
    Q9_Var *value = nullptr;
    table.ResetWalk();
    while (table.Next(&name, &value)) {
        seen.insert(name);
        // Removes n20 to n39 during the walk, leaving 20 entries. Next must already have its
        // following position, since the entry it just returned is gone by the next call.
        if (value->Num >= 20) table.Remove(name); // name is freed here: used before
    }
    EXPECT_EQ(seen, std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(table.NumEntries, 20);
}

TEST_F(VarTable, SortedNamesUseUnsignedByteOrder) {
    EXPECT_TRUE(table.SortedNames().empty());
    for (const char *n : {"z", "\xE9t\xE9", "Z", "", "a1", "a", "10", "9"}) {
        table.Set(n, Q9_Var::MakeNumber(0), true, false);
    }
    // Byte 0xE9 counts as 233 and sorts after "z" (122); as a signed char it would be -23 and come
    // before the digits. "10" precedes "9" because bytes are compared, not numbers.
    const std::vector<std::string> expected = {"", "10", "9", "Z", "a", "a1", "z", "\xE9t\xE9"};
    EXPECT_EQ(table.SortedNames(), expected);
}

TEST_F(VarTable, CopyCopiesOwnedValuesAndSharesBorrowedOnes) {
    Q9_Var *pen = MakeObject();
    table.Set("list", Q9_Var::MakeList(new Q9_List), true, false);
    table.Find("list")->List->Append(Q9_Var::MakeNumber(1));
    // Stored as borrowed because Q9_Var::Copy ends the process for a pen; the table's copy can
    // only share the pointer.
    table.Set("pen", pen, false, false);

    Q9_VarTable *copy = table.Copy();
    EXPECT_EQ(copy->NumEntries, 2);
    bool owned = false;
    Q9_Var *list = copy->Find("list", &owned);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(owned);
    EXPECT_NE(list, table.Find("list"));
    list->List->Append(Q9_Var::MakeNumber(2));
    EXPECT_EQ(table.Find("list")->List->Length(), 1);

    EXPECT_EQ(copy->Find("pen", &owned), pen);
    EXPECT_FALSE(owned);
    // Frees the copied list but not the shared pen, which the test still deletes itself.
    delete copy;
    EXPECT_EQ(g_destroyed, 0);
    delete pen;
}

} // namespace
