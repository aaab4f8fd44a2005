// The layer stack on its own: canvases and arenas kept in ascending Z whatever order they come
// in, the refusals at a taken Z, and arenas that exist only while they hold sprites.
#include "graphics/layer_stack.h"

#include <gtest/gtest.h>

#include <vector>

using namespace q9;

namespace {

constexpr int kW = 40;
constexpr int kH = 30;

// The layers are listed as All() hands them over, with no sorting here, so a comparison shows the
// stack's own order.
std::vector<double> Order(const LayerStack &stack) {
    std::vector<double> z;
    for (const Layer &layer : stack.All())
        z.push_back(layer.Z);
    return z;
}

TEST(LayerStackTest, KeepsCanvasesAndArenasInAscendingZ) {
    LayerStack stack(kW, kH);
    Sprite a("a"), b("b");
    a.Z = 0.5;
    b.Z = -1;
    // Canvases come at 2 and 0, arenas at 0.5 and -1, in turns, so neither the order of creation
    // nor the kind of layer gives the expected order by chance.
    ASSERT_EQ(stack.CreateCanvas(2, 0xFFFFFF, 0xFFFFFF, nullptr), LayerResult::Ok);
    ASSERT_EQ(stack.AddToArena(a), LayerResult::Ok);
    ASSERT_EQ(stack.CreateCanvas(0, 0xFFFFFF, 0x000000, nullptr), LayerResult::Ok);
    ASSERT_EQ(stack.AddToArena(b), LayerResult::Ok);
    EXPECT_EQ(Order(stack), (std::vector<double>{-1, 0, 0.5, 2}));
    EXPECT_TRUE(stack.AnyArena());
    EXPECT_TRUE(stack.IsTop(*stack.All().back().Canvas));
    // The canvas cleared to a visible colour covers what lies below; the other does not.
    EXPECT_TRUE(stack.All()[1].Covers());
    EXPECT_FALSE(stack.All()[3].Covers());
}

TEST(LayerStackTest, RefusesWhatATakenZDoesNotAllow) {
    LayerStack stack(kW, kH);
    Sprite sprite("s");
    sprite.Z = 1;
    ASSERT_EQ(stack.CreateCanvas(0, 0xFFFFFF, 0xFFFFFF, nullptr), LayerResult::Ok);
    ASSERT_EQ(stack.AddToArena(sprite), LayerResult::Ok);
    LayerResult why = LayerResult::Ok;
    struct Case {
        const char *what;
        LayerResult got;
        LayerResult expected;
    };
    // The calls run while the table is filled, from top to bottom, before the loop checks
    // anything. The two CanvasAt rows share 'why', and the comma expression copies it into its row
    // before the next call overwrites it.
    const Case cases[] = {
        {"canvas over a canvas", stack.CreateCanvas(0, 0, 0, nullptr), LayerResult::Exists},
        {"canvas over an arena", stack.CreateCanvas(1, 0, 0, nullptr), LayerResult::IsArena},
        {"delete nothing", stack.DeleteCanvas(5), LayerResult::NoLayer},
        {"delete an arena", stack.DeleteCanvas(1), LayerResult::IsArena},
        {"canvas at an arena", (stack.CanvasAt(1, why), why), LayerResult::IsArena},
        {"canvas at nothing", (stack.CanvasAt(3, why), why), LayerResult::NoLayer},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    Sprite onCanvas("c");
    onCanvas.Z = 0;
    EXPECT_EQ(stack.AddToArena(onCanvas), LayerResult::IsCanvas);
    // The flag is set by hand on the canvas at 0. The refused deletion must leave both layers,
    // which the count of 2 confirms.
    stack.CanvasAt(0, why)->Bitmap->Attached = true;
    EXPECT_EQ(stack.DeleteCanvas(0), LayerResult::Attached);
    EXPECT_EQ(stack.Count(), 2);
}

TEST(LayerStackTest, AnArenaGoesWithItsLastSpriteAndNewSpritesStepPastCanvases) {
    LayerStack stack(kW, kH);
    EXPECT_EQ(stack.FreeArenaZ(), 0.1);
    ASSERT_EQ(stack.CreateCanvas(0.1, 0xFFFFFF, 0xFFFFFF, nullptr), LayerResult::Ok);
    // The expected value is written as a sum because the comparison of doubles is exact.
    ASSERT_EQ(stack.FreeArenaZ(), 0.1 + 0.1234);
    Sprite a("a"), b("b");
    // Both sprites get the same Z, so they share one arena and the count stays at 2 with the
    // canvas.
    a.Z = b.Z = *stack.FreeArenaZ();
    stack.AddToArena(a);
    stack.AddToArena(b);
    stack.AddToArena(a); // already there: listed once
    ASSERT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.All()[1].Sprites.size(), 2u);
    EXPECT_EQ(stack.FreeArenaZ(), a.Z); // an arena takes more sprites
    // The arena must outlive this removal, because b is still in it.
    stack.RemoveFromArena(a);
    EXPECT_EQ(stack.Count(), 2);
    stack.RemoveFromArena(b);
    EXPECT_EQ(Order(stack), (std::vector<double>{0.1}));
    EXPECT_FALSE(stack.AnyArena());
}

} // namespace
