// The dirty list: clipping, the cap of 49 rectangles with the bounding-box fallback, and
// coalescing (containment, cheap merges, far-apart rectangles kept).
#include "graphics/dirty_list.h"

#include <gtest/gtest.h>

using namespace q9;

namespace {

constexpr int kW = 800;
constexpr int kH = 600;

TEST(DirtyListTest, ClipsToTheSurfaceAndDropsWhatFallsOutside) {
    DirtyList list;
    list.Add({-5, -5, 10, 10}, kW, kH);
    list.Add({790, 590, 900, 700}, kW, kH);
    list.Add({900, 10, 950, 20}, kW, kH);
    list.Add({10, 10, 10, 20}, kW, kH);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], (Q9_Rect{0, 0, 10, 10}));
    EXPECT_EQ(list[1], (Q9_Rect{790, 590, 800, 600}));
    EXPECT_EQ(list.Bounds(), (Q9_Rect{0, 0, 800, 600}));
}

TEST(DirtyListTest, ClearResetsTheBoundingBox) {
    DirtyList list;
    list.Add({1, 2, 3, 4}, kW, kH);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Bounds(), (Q9_Rect{10000, 10000, -10000, -10000}));
}

TEST(DirtyListTest, SixtyDisjointRectanglesFoldIntoTheBoundingBox) {
    DirtyList list;
    for (int i = 0; i < 60; ++i) {
        const int x = (i % 10) * 70, y = (i / 10) * 90;
        list.Add({x, y, x + 5, y + 5}, kW, kH);
        ASSERT_LE(list.Count(), DirtyList::kCapacity);
    }
    const Q9_Rect all{0, 0, 9 * 70 + 5, 5 * 90 + 5};
    EXPECT_EQ(list.Bounds(), all);
    // Whatever the list holds, it covers every rectangle queued.
    for (int i = 0; i < 60; ++i) {
        const int x = (i % 10) * 70, y = (i / 10) * 90;
        bool covered = false;
        for (int k = 0; k < list.Count(); ++k) {
            const Q9_Rect &r = list[k];
            covered |= r.Left <= x && r.Top <= y && r.Right >= x + 5 && r.Bottom >= y + 5;
        }
        EXPECT_TRUE(covered) << "rectangle " << i;
    }
}

TEST(DirtyListTest, WholeSurfaceReplacesTheList) {
    DirtyList list;
    list.Add({1, 1, 5, 5}, kW, kH);
    list.Add({100, 100, 105, 105}, kW, kH);
    list.AddWhole(kW, kH);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], (Q9_Rect{0, 0, kW, kH}));
}

struct CoalesceCase {
    const char *Name;
    Q9_Rect First;
    Q9_Rect Second;
    std::vector<Q9_Rect> After;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const CoalesceCase &c, std::ostream *out) {
    *out << c.Name;
}

const CoalesceCase kCoalesceCases[] = {
    // 10x10 and 10x10 overlapping by 9 columns: the box 11x10 wastes 110 - 100 - 100 < 150.
    {"CheapMerge", {0, 0, 10, 10}, {1, 0, 11, 10}, {{0, 0, 11, 10}}},
    // Overlapping corners of two 20x20 squares: the 30x30 box wastes 900 - 800 = 100.
    {"CornerMerge", {0, 0, 20, 20}, {10, 10, 30, 30}, {{0, 0, 30, 30}}},
    // Overlapping corners of two 40x40 squares: the box wastes 3600 - 3200 = 400: both stay.
    {"CostlyOverlapStays", {0, 0, 40, 40}, {20, 20, 60, 60}, {{0, 0, 40, 40}, {20, 20, 60, 60}}},
    {"FarApartStay", {0, 0, 10, 10}, {500, 500, 510, 510}, {{0, 0, 10, 10}, {500, 500, 510, 510}}},
    {"SecondInsideIsDropped", {0, 0, 50, 50}, {10, 10, 20, 20}, {{0, 0, 50, 50}}},
    {"FirstInsideIsDropped", {10, 10, 20, 20}, {0, 0, 50, 50}, {{0, 0, 50, 50}}},
};

class CoalesceTest : public testing::TestWithParam<CoalesceCase> {};

TEST_P(CoalesceTest, MergesOnlyWhatIsCheap) {
    const CoalesceCase &c = GetParam();
    DirtyList list;
    list.Add(c.First, kW, kH);
    list.Add(c.Second, kW, kH);
    list.Coalesce();
    ASSERT_EQ(list.Count(), static_cast<int>(c.After.size()));
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list[i], c.After[static_cast<size_t>(i)]);
}

INSTANTIATE_TEST_SUITE_P(Pairs, CoalesceTest, testing::ValuesIn(kCoalesceCases),
                         [](const auto &testCase) { return std::string(testCase.param.Name); });

TEST(DirtyListTest, CoalescingRepeatsUntilNothingChanges) {
    // A chain of small overlapping rectangles merges into one, which then swallows the
    // rectangle inside it; order is kept for the survivor.
    DirtyList list;
    for (int i = 0; i < 5; ++i)
        list.Add({i * 4, 0, i * 4 + 5, 5}, kW, kH);
    list.Add({300, 300, 310, 310}, kW, kH);
    list.Add({1, 1, 3, 3}, kW, kH);
    list.Coalesce();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], (Q9_Rect{0, 0, 21, 5}));
    EXPECT_EQ(list[1], (Q9_Rect{300, 300, 310, 310}));
}

} // namespace
