// The run surface: layer operations and their refusals, composition (invisible colours,
// transparency, Z order), direct drawing, and the refresh thread's presentation.
#include "graphics/run_surface.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace q9;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;

// A window that records what it was shown.
class RecordingSink : public WindowSink {
public:
    // Calls come from the thread that draws as well as from the refresh thread, so the list is
    // only touched under the lock. The area alone is kept; the pixels are not looked at.
    bool Present(const uint32_t *, int, const Q9_Rect &area) override {
        std::lock_guard<std::mutex> guard(lock);
        presented.push_back(area);
        return true;
    }
    bool MousePosition(int &x, int &y) override {
        x = 12;
        y = 34;
        return true;
    }
    void SetCursor(int shape) override { cursor = shape; }

    // Hands out a copy made under the lock, so a test can walk the list while the refresh thread
    // goes on adding to it.
    std::vector<Q9_Rect> Presented() {
        std::lock_guard<std::mutex> guard(lock);
        return presented;
    }
    // Matches the four edges exactly: a larger present that contains the area does not count.
    bool WasPresented(const Q9_Rect &area) {
        for (const Q9_Rect &r : Presented()) {
            if (r == area) return true;
        }
        return false;
    }
    int cursor = 0;

private:
    std::mutex lock;
    std::vector<Q9_Rect> presented;
};

uint32_t PixelAt(RunSurface &surface, int x, int y) {
    // Held from composing to reading, so that the refresh thread cannot change the pixels in
    // between.
    std::lock_guard<std::recursive_mutex> guard(surface.Lock());
    surface.ComposeWhole();
    // Rows are Stride() pixels apart, which need not equal the width. The mask drops the top byte,
    // so results compare directly with the 0xRRGGBB constants.
    return surface.Pixels()[y * surface.Stride() + x] & 0xFFFFFF;
}

// Polls (bounded) until the condition holds; the refresh thread runs on its own time.
template <typename Condition> bool Eventually(Condition condition) {
    // 400 tries of 5 ms give the condition about two seconds; a test that passes leaves as soon as
    // it holds.
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        Q9_SleepMs(5);
    }
    // One last look, because the condition may have come true during the final sleep.
    return condition();
}

TEST(RunSurfaceTest, LayerOperationsAndTheirRefusals) {
    RunSurface surface(40, 30, nullptr);
    EXPECT_EQ(surface.CreateCanvas(5, kWhite, kWhite), LayerResult::Ok);
    // The second argument is the invisible colour and the third the fill. Had this refused call
    // gone through, the next check would read red.
    EXPECT_EQ(surface.CreateCanvas(5, kWhite, kRed), LayerResult::Exists);
    EXPECT_EQ(PixelAt(surface, 0, 0), kWhite) << "a second create changes nothing";
    EXPECT_EQ(surface.DeleteCanvas(4), LayerResult::NoLayer);
    EXPECT_EQ(surface.ClearCanvas(4, kRed), LayerResult::NoLayer);
    // 101 and -1 lie just outside the accepted range; the blend cases below use both of its ends,
    // 0 and 100.
    EXPECT_EQ(surface.SetTransparency(5, 101), LayerResult::Refused);
    EXPECT_EQ(surface.SetTransparency(5, -1), LayerResult::Refused);

    LayerResult why;
    CanvasHandle *handle = surface.Attach(5, why);
    ASSERT_TRUE(handle);
    // A canvas has one handle at a time. The null result comes with its reason in 'why', and the
    // same reason blocks deletion until the handle is detached.
    EXPECT_FALSE(surface.Attach(5, why));
    EXPECT_EQ(why, LayerResult::Attached);
    EXPECT_EQ(surface.DeleteCanvas(5), LayerResult::Attached);
    EXPECT_TRUE(surface.Detach(handle));
    EXPECT_FALSE(surface.Detach(handle));
    EXPECT_EQ(surface.DeleteCanvas(5), LayerResult::Ok);
    // Zero layers also shows that the refused create and the calls on the missing Z 4 left nothing
    // behind.
    EXPECT_EQ(surface.LayerCount(), 0);
}

TEST(RunSurfaceTest, InvisibleColourLetsTheBackgroundThrough) {
    RunSurface surface(20, 20, nullptr);
    surface.CreateCanvas(0, kWhite, kWhite);
    surface.SetBackground(kBlue);
    EXPECT_EQ(PixelAt(surface, 3, 3), kBlue);
    // No pixel is redrawn here. The canvas is still filled with white, which shows as soon as
    // white stops being the invisible colour.
    surface.SetInvisible(0, 0xFFFF00);
    EXPECT_EQ(PixelAt(surface, 3, 3), kWhite);
    uint32_t invisible = 0;
    EXPECT_EQ(surface.GetInvisible(0, invisible), LayerResult::Ok);
    EXPECT_EQ(invisible, 0xFFFF00u);
}

struct BlendCase {
    int Transparency;
    uint32_t Expected;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const BlendCase &c, std::ostream *out) {
    *out << "transparency " << c.Transparency;
}

class BlendTest : public testing::TestWithParam<BlendCase> {};

// Blue over red: (src * (100 - t) + dst * t + 49) / 100 per channel.
TEST_P(BlendTest, TransparencyBlendsPerChannel) {
    RunSurface surface(10, 10, nullptr);
    surface.SetBackground(kRed);
    // The fill is blue while white is invisible, so every pixel of the canvas takes part in the
    // blend.
    surface.CreateCanvas(1, kWhite, kBlue);
    surface.SetTransparency(1, GetParam().Transparency);
    EXPECT_EQ(PixelAt(surface, 5, 5), GetParam().Expected);
}

// At 50 the red channel is (0 * 50 + 255 * 50 + 49) / 100 = 127, or 0x7F. At 1 it is (255 + 49) /
// 100 = 3 and blue is (255 * 99 + 49) / 100 = 252, or 0xFC. Integer division cuts off the rest, so
// changing the 49 would shift these values.
INSTANTIATE_TEST_SUITE_P(Percentages, BlendTest,
                         testing::Values(BlendCase{0, kBlue}, BlendCase{50, 0x7F007F},
                                         BlendCase{1, 0x0300FC}, BlendCase{99, 0xFC0003},
                                         BlendCase{100, kRed}),
                         [](const auto &blend) {
                             return "Percent" + std::to_string(blend.param.Transparency);
                         });

TEST(RunSurfaceTest, LayersComposeInAscendingZ) {
    RunSurface surface(10, 10, nullptr);
    // Made out of order; each is opaque, so the highest Z wins.
    surface.CreateCanvas(1, kWhite, kGreen);
    // Z is fractional, so a layer can go between two others without renumbering them.
    surface.CreateCanvas(0.25, kWhite, kBlue);
    surface.CreateCanvas(0.5, kWhite, kRed);
    EXPECT_EQ(PixelAt(surface, 0, 0), kGreen);
    // Each step takes the top layer out of the picture by another means: first by making its only
    // colour invisible, then by a transparency of 100, which gives the layer no weight.
    surface.SetInvisible(1, kGreen);
    EXPECT_EQ(PixelAt(surface, 0, 0), kRed);
    surface.SetTransparency(0.5, 100);
    EXPECT_EQ(PixelAt(surface, 0, 0), kBlue);
}

TEST(RunSurfaceTest, LinesAreExactWithoutAntialiasing) {
    RunSurface surface(20, 20, nullptr);
    surface.CreateCanvas(0, kWhite, kWhite);
    LayerResult why;
    CanvasHandle *handle = surface.Attach(0, why);
    ASSERT_TRUE(handle);
    // The handle carries the drawing state: width, colour and the current position, from which the
    // next line starts.
    handle->Width = 1;
    handle->Colour = 0;
    handle->X = 2;
    handle->Y = 5;
    surface.DrawLine(*handle, 12, 5);
    for (int x = 0; x < 20; ++x) {
        // Both end points are painted, so the line from 2 to 12 covers 11 pixels. Rows 4 and 6
        // must stay pure white, which rules out shaded neighbours.
        const bool onLine = x >= 2 && x <= 12;
        EXPECT_EQ(PixelAt(surface, x, 5), onLine ? 0u : kWhite) << "x = " << x;
        EXPECT_EQ(PixelAt(surface, x, 4), kWhite) << "x = " << x;
        EXPECT_EQ(PixelAt(surface, x, 6), kWhite) << "x = " << x;
    }
    // Drawing moves the position to the end of the line, ready for a joined one.
    EXPECT_EQ(handle->X, 12);
    surface.Detach(handle);
}

TEST(RunSurfaceTest, DirectDrawingShowsATopCanvasLineAtOnceWithoutQueuing) {
    // Declared before the surface that holds its address, so it is destroyed after it.
    RecordingSink sink;
    RunSurface surface(50, 50, &sink);
    surface.CreateCanvas(0, kWhite, kWhite);
    LayerResult why;
    CanvasHandle *handle = surface.Attach(0, why);
    handle->Width = 1;
    handle->Colour = 0;
    handle->X = 10;
    handle->Y = 10;
    {
        std::lock_guard<std::recursive_mutex> guard(surface.Lock());
        surface.ComposeWhole(); // nothing pending from the canvas's creation matters here
    }
    surface.DrawLine(*handle, 20, 10);
    // The line covers x 10 to 20 at y 10, which is {10, 10, 21, 11} with exclusive right and
    // bottom edges; the presented area is one pixel wider on each side.
    EXPECT_TRUE(sink.WasPresented({9, 9, 22, 12})) << "the line is shown at once";

    // Under a higher canvas the line is queued for the refresh thread instead.
    surface.CreateCanvas(1, kWhite, kWhite);
    // The new canvas is wholly invisible and still ends direct drawing: its higher Z decides, not
    // what it shows.
    const size_t shown = sink.Presented().size();
    surface.DrawLine(*handle, 20, 30);
    EXPECT_EQ(sink.Presented().size(), shown);
    // Started only after the count was compared. A thread already running could present the queued
    // line first and make that comparison depend on timing.
    surface.StartRefresh();
    EXPECT_TRUE(Eventually([&] { return sink.Presented().size() > shown; }));
    surface.StopRefresh();
    surface.Detach(handle);
}

TEST(RunSurfaceTest, RefreshThreadKeepsCyclingWhenIdleAndReadsTheMouse) {
    RecordingSink sink;
    RunSurface surface(50, 50, &sink);
    surface.CreateCanvas(0, kWhite, kWhite);
    surface.StartRefresh();
    // Nothing changes: the thread still composes the 2x2 corner now and then.
    EXPECT_TRUE(Eventually([&] { return sink.WasPresented({0, 0, 2, 2}); }));
    // The test never reads the mouse itself, so the sink's fixed 12 and 34 can only have arrived
    // through the refresh thread.
    EXPECT_EQ(surface.MouseX(), 12);
    EXPECT_EQ(surface.MouseY(), 34);
    EXPECT_TRUE(surface.WaitForRefresh());
    EXPECT_TRUE(sink.WasPresented({0, 0, 50, 50}));
    surface.StopRefresh();
}

TEST(RunSurfaceTest, CursorShapeReachesTheWindow) {
    RecordingSink sink;
    RunSurface surface(10, 10, &sink);
    // Each call returns the shape it replaces: the arrow a new surface starts with, then the cross
    // set here.
    EXPECT_EQ(surface.SetCursor(CURSOR_CROSS), CURSOR_ARROW);
    EXPECT_EQ(sink.cursor, CURSOR_CROSS);
    EXPECT_EQ(surface.SetCursor(CURSOR_IBEAM), CURSOR_CROSS);
}

} // namespace

namespace {

// Composition reads a canvas only inside its drawn extent; every way of changing pixels or the
// invisible colour must keep the rest of the canvas invisible or widen the extent.
TEST(RunSurfaceTest, DrawnExtentFollowsEveryChange) {
    RunSurface surface(30, 30, nullptr);
    surface.SetBackground(kBlue);
    surface.CreateCanvas(0, kWhite, kWhite);
    EXPECT_EQ(PixelAt(surface, 20, 20), kBlue);
    LayerResult why;
    CanvasHandle *handle = surface.Attach(0, why);
    handle->Width = 1;
    handle->Colour = static_cast<int32_t>(kRed);
    handle->X = 2;
    handle->Y = 2;
    surface.DrawLine(*handle, 5, 2);
    EXPECT_EQ(PixelAt(surface, 3, 2), kRed);
    surface.ClearCanvas(0, kWhite); // back to all invisible
    EXPECT_EQ(PixelAt(surface, 3, 2), kBlue);
    surface.SetInvisible(0, kRed); // the white pixels show now, everywhere
    // The far corner lies well away from the line drawn earlier. If the extent still covered just
    // that line, blue would show here.
    EXPECT_EQ(PixelAt(surface, 29, 29), kWhite);
    surface.ClearCanvas(0, kGreen);
    EXPECT_EQ(PixelAt(surface, 0, 29), kGreen);
    surface.Detach(handle);
}

} // namespace

namespace {

// Layers under a canvas cleared to a visible colour are skipped; drawing the invisible colour
// on it, or changing its invisible colour, makes them count again.
TEST(RunSurfaceTest, CoveringCanvasHidesLowerLayersUntilItHasInvisiblePixels) {
    RunSurface surface(30, 30, nullptr);
    surface.CreateCanvas(0, kWhite, kRed);
    surface.CreateCanvas(1, kWhite, kGreen);
    EXPECT_EQ(PixelAt(surface, 5, 5), kGreen);
    LayerResult why;
    CanvasHandle *handle = surface.Attach(1, why);
    handle->Width = 1;
    handle->Colour = static_cast<int32_t>(kWhite);
    handle->X = 2;
    handle->Y = 5;
    surface.DrawLine(*handle, 8, 5);
    // The white line acts as a hole in the green canvas: row 5 shows the red layer beneath, while
    // row 6 is still covered.
    EXPECT_EQ(PixelAt(surface, 5, 5), kRed);
    EXPECT_EQ(PixelAt(surface, 5, 6), kGreen);
    surface.ClearCanvas(1, kBlue);
    EXPECT_EQ(PixelAt(surface, 5, 5), kBlue);
    // The pixels stay blue, but the whole canvas turns invisible, so the red layer has to be
    // composed again.
    surface.SetInvisible(1, kBlue);
    EXPECT_EQ(PixelAt(surface, 5, 5), kRed);
    surface.SetInvisible(1, kWhite);
    surface.SetTransparency(1, 50);
    // Per channel (255 * 50 + 49) / 100 = 127, or 0x7F. A half transparent canvas needs the layer
    // below even though it has no invisible pixel.
    EXPECT_EQ(PixelAt(surface, 5, 5), 0x7F007Fu) << "blue half over red";
    surface.Detach(handle);
}

} // namespace
