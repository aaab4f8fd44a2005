// Sprites and pictures: the cycle kinds and freezing, the direction nearest a heading, frames
// by number, cutting out with scale and mirroring, and the events of the refresh thread
// (boundary directions, pixel-exact collisions, the mouse entering, clicking and leaving).
#include "graphics/pen.h"
#include "graphics/picture.h"
#include "graphics/run_surface.h"
#include "graphics/sprite.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace q9;

namespace {

// White stands for "nothing drawn" here: the bitmaps start filled with it and are cut out with it
// as the invisible colour, so red pixels are the solid ones.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;

// ---------------------------------------------------------------------------------------------
// Cycle kinds

struct CycleCase {
    const char *Name;
    CycleKind Kind;
    int Frames;
    std::vector<int> Expected; // the index at each step of one frame's time
};

// A failure names the case instead of printing its bytes.
void PrintTo(const CycleCase &c, std::ostream *out) {
    *out << c.Name;
}

// Each list runs past one full round so that the wrap is checked too. Elcyc goes backwards from
// frame 0. Fb turns round without repeating its end frames: four frames give 0, 1, 2, 3, 2, 1, a
// round of six steps, and then 0 again.
const CycleCase kCycles[] = {
    {"cycle", CycleKind::Cycle, 3, {0, 1, 2, 0, 1, 2, 0}},
    {"elcyc", CycleKind::Elcyc, 3, {0, 2, 1, 0, 2, 1, 0}},
    {"fb of four", CycleKind::Fb, 4, {0, 1, 2, 3, 2, 1, 0, 1}},
    {"fb of two", CycleKind::Fb, 2, {0, 1, 0, 1, 0}},
    {"fb of one", CycleKind::Fb, 1, {0, 0, 0}},
};

class CycleTest : public testing::TestWithParam<CycleCase> {};

// One step takes 100 ms: the period is 100 ms times the steps of a round (n for cycle and
// elcyc, 2n - 2 for fb).
constexpr int64_t kStepMs = 100;
int64_t StepMs(const CycleCase &) {
    return kStepMs;
}

// Builds a state whose step lasts 100 ms whatever the kind. Fb of four frames has 2 * 4 - 2 = 6
// steps, so its period is 600 ms. A single fb frame gives 0 steps, which is raised to 1 so that
// the period is not zero.
CycleState Started(const CycleCase &c) {
    CycleState state;
    state.Kind = c.Kind;
    const int steps = c.Kind == CycleKind::Fb ? 2 * c.Frames - 2 : c.Frames;
    state.PeriodMs = 100.0 * (steps > 0 ? steps : 1);
    // A start other than 0 shows that time is counted from the reference: with three frames, a
    // bare 1005 ms would be step 10 and give index 1 where 0 is expected.
    state.Reference = 1000;
    return state;
}

// One state is carried through all the steps, so anything Frame keeps between calls must not
// disturb the sequence.
TEST_P(CycleTest, FramesFollowTheClockStepByStep) {
    const CycleCase &c = GetParam();
    CycleState state = Started(c);
    for (size_t k = 0; k < c.Expected.size(); ++k) {
        // Each sample lies 5 ms inside its step, 1305 for step 3 for instance, so rounding at a
        // step boundary cannot pick the neighbouring frame.
        const int64_t now = 1000 + static_cast<int64_t>(k) * StepMs(c) + 5;
        EXPECT_EQ(state.Frame(c.Frames, now), c.Expected[k]) << "step " << k;
    }
}

// Every step gets a fresh state and a single call, so the index has to come from the elapsed time
// and not from the number of calls. For the plain cycle, a first call at 1505 must give 2 straight
// away.
TEST_P(CycleTest, ASlowRefreshLandsOnTheSameFrame) {
    const CycleCase &c = GetParam();
    for (size_t k = 0; k < c.Expected.size(); ++k) {
        CycleState state = Started(c);
        const int64_t now = 1000 + static_cast<int64_t>(k) * StepMs(c) + 5;
        EXPECT_EQ(state.Frame(c.Frames, now), c.Expected[k]) << "jump to step " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CycleTest, testing::ValuesIn(kCycles),
                         [](const testing::TestParamInfo<CycleCase> &param) {
                             // GoogleTest does not accept spaces in parameter names, so "fb of
                             // four" becomes "fb_of_four". The names must also stay unique within
                             // the suite.
                             std::string name = param.param.Name;
                             for (char &ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// Freezing on a frame does not jump to it: the cycle runs on, still showing 1 at 150 ms, until it
// reaches frame 2 and stays there however late the next call comes.
TEST(CycleFreezeTest, FreezeHoldsItsFrameAndReleaseResumesFromNow) {
    CycleState state;
    state.Kind = CycleKind::Cycle;
    state.PeriodMs = 500; // 5 frames, 100 ms each
    state.Reference = 0;
    state.Freeze(2, 0);
    EXPECT_EQ(state.Frame(5, 150), 1);
    EXPECT_EQ(state.Frame(5, 250), 2);
    EXPECT_EQ(state.Frame(5, 350), 2);
    EXPECT_EQ(state.Frame(5, 5000), 2);
    // Passing -1 releases the freeze and shifts the timing so that frame 2 begins afresh at 5000.
    // Counted from the old reference, 5050 would be step 50 and jump to index 0; instead frame 2
    // lasts until 5100.
    state.Freeze(-1, 5000);
    EXPECT_EQ(state.Frame(5, 5050), 2);
    EXPECT_EQ(state.Frame(5, 5100), 3);
}

TEST(CycleFreezeTest, AJumpPastTheFrozenFrameStopsOnIt) {
    CycleState state;
    state.Kind = CycleKind::Cycle;
    state.PeriodMs = 500;
    state.Freeze(2, 0);
    // At 450 ms a free cycle would already be at index 4, and no call ever saw frame 2. The freeze
    // must therefore notice that its frame was passed, not just compare it with the current index.
    EXPECT_EQ(state.Frame(5, 450), 2);
}

TEST(CycleFreezeTest, MinusTwoFreezesTheCurrentFrame) {
    CycleState state;
    state.Kind = CycleKind::Elcyc;
    state.PeriodMs = 500;
    // Elcyc shows 0, 4, 3, 2, 1, so step 1 is index 4.
    EXPECT_EQ(state.Frame(5, 150), 4);
    state.Freeze(-2, 150);
    // Without the freeze, 900 ms would be step 9, the fifth of its round, and give index 1.
    EXPECT_EQ(state.Frame(5, 900), 4);
}

// ---------------------------------------------------------------------------------------------
// Pictures

FramePtr Frame(int width, int height, uint32_t colour = kRed) {
    auto frame = std::make_shared<FrameImage>();
    frame->Width = width;
    frame->Height = height;
    // The width is widened before the multiplication, so the product is worked out as size_t and
    // not as int.
    frame->Pixels.assign(static_cast<size_t>(width) * height, colour);
    return frame;
}

TEST(PictureTest, FramesKeepTheirNumbersInOrder) {
    PictureModel picture("p");
    picture.AddFrame(0, 2, Frame(1, 1));
    picture.AddFrame(0, 0, Frame(1, 1));
    // A number of -1 appends: the frame gets one more than the highest number present, here 2 + 1
    // = 3. The gap at 1 stays open, and frame 0 sorts before frame 2 although it was added later.
    picture.AddFrame(0, -1, Frame(1, 1));
    std::vector<int> numbers;
    for (const PictureFrame &f : picture.Directions.at(0).Frames)
        numbers.push_back(f.Number);
    EXPECT_EQ(numbers, (std::vector<int>{0, 2, 3}));
}

TEST(PictureTest, TheDirectionNearestTheHeadingIsWorn) {
    PictureModel picture("p");
    picture.AddFrame(0, 0, Frame(1, 1));
    picture.AddFrame(90, 0, Frame(1, 1));
    // Distance is measured round the circle: 350 is 10 degrees from 0, and 270 is 90 from 0 but
    // 180 from 90. At 45 both directions are equally near and 90 is expected, so the tie rule is
    // fixed here too.
    const struct {
        double Heading;
        double Worn;
    } cases[] = {{350, 0}, {80, 90}, {10, 0}, {180, 90}, {45, 90}, {270, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(picture.Nearest(c.Heading)->Degrees, c.Worn) << c.Heading;
}

// A bitmap of 'width' x 'height' white pixels with the given pixels set.
struct Bitmap {
    int Width;
    int Height;
    std::vector<uint32_t> Pixels;
    Bitmap(int w, int h) : Width(w), Height(h), Pixels(static_cast<size_t>(w) * h, kWhite) {}
    // There is no range check, so callers must keep x and y inside the bitmap.
    void Set(int x, int y, uint32_t colour) { Pixels[static_cast<size_t>(y) * Width + x] = colour; }
    // Cuts from the whole bitmap, with the anchor given in bitmap coordinates. The rectangle found
    // is returned through 'cut', the frame as the result.
    FramePtr Cut(double sx, double sy, int ax, int ay, Q9_Rect &cut) const {
        return CutOutFrame(Pixels.data(), Width, Width, Height, kWhite, {0, 0, Width, Height}, sx,
                           sy, ax, ay, cut);
    }
};

// An empty drawing still yields a frame that can be used like any other, not a null pointer or a
// size of zero.
TEST(CutOutTest, NothingDrawnGivesOneTransparentPixel) {
    const Bitmap bitmap(20, 20);
    Q9_Rect cut;
    const FramePtr frame = bitmap.Cut(1, 1, 10, 10, cut);
    EXPECT_EQ(frame->Width, 1);
    EXPECT_EQ(frame->Height, 1);
    EXPECT_FALSE(frame->Solid(0, 0));
}

TEST(CutOutTest, TheTightestRectangleKeepsTheAnchorInPlace) {
    Bitmap bitmap(20, 20);
    for (int x = 5; x < 12; ++x)
        bitmap.Set(x, 8, kRed);
    bitmap.Set(5, 9, kRed);
    Q9_Rect cut;
    const FramePtr frame = bitmap.Cut(1, 1, 10, 10, cut);
    // Right and bottom are exclusive: the pixels span x 5 to 11 and y 8 to 9, which gives 7 x 2.
    EXPECT_EQ(cut, (Q9_Rect{5, 8, 12, 10}));
    EXPECT_EQ(frame->Width, 7);
    EXPECT_EQ(frame->Height, 2);
    // The anchor becomes relative to the cut: 10 - 5 = 5 and 10 - 8 = 2. Row 2 is already below
    // the two-row frame, so an anchor may lie outside the pixels.
    EXPECT_EQ(frame->AnchorX, 5);
    EXPECT_EQ(frame->AnchorY, 2);
    // These are bitmap pixels (5, 9), which was drawn, and (6, 9), which was not.
    EXPECT_TRUE(frame->Solid(0, 1));
    EXPECT_FALSE(frame->Solid(1, 1));
}

TEST(CutOutTest, HalfScaleHalvesAroundTheCentre) {
    Bitmap bitmap(20, 20);
    for (int y = 4; y < 12; ++y)
        for (int x = 2; x < 10; ++x)
            bitmap.Set(x, y, kRed);
    Q9_Rect cut;
    const FramePtr frame = bitmap.Cut(0.5, 0.5, 2, 4, cut); // anchor at the top-left corner
    EXPECT_EQ(frame->Width, 4);
    EXPECT_EQ(frame->Height, 4);
    // The anchor moves halfway to the centre: 2 + 0.5 * (0 - 2).
    EXPECT_EQ(frame->AnchorX, 1);
    EXPECT_EQ(frame->AnchorY, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(frame->Solid(x, y)) << x << "," << y;
}

TEST(CutOutTest, MirroringSwapsLeftAndRightAndTheAnchor) {
    Bitmap bitmap(20, 20);
    bitmap.Set(3, 5, kRed); // an L: long foot to the right
    bitmap.Set(3, 6, kRed);
    bitmap.Set(4, 6, kRed);
    bitmap.Set(5, 6, kRed);
    Q9_Rect cut;
    const FramePtr frame = bitmap.Cut(-1, 1, 3, 6, cut);
    ASSERT_EQ(frame->Width, 3);
    ASSERT_EQ(frame->Height, 2);
    // The top of the L was in column 0 of the cut and moves to column 2.
    EXPECT_TRUE(frame->Solid(2, 0));
    EXPECT_FALSE(frame->Solid(0, 0));
    // The anchor is mirrored as an edge and not as a pixel column: 0 becomes 1.5 - (0 - 1.5) = 3,
    // one past the last column, where a pixel would go to 2.
    EXPECT_EQ(frame->AnchorX, 3); // the left edge of the foot is now its right edge
    EXPECT_EQ(frame->AnchorY, 1);
}

// ---------------------------------------------------------------------------------------------
// Events

TEST(BoundaryTest, DirectionsPointBackInside) {
    const struct {
        unsigned Edges;
        double Direction;
    } cases[] = {
        {EDGE_BOTTOM, 90},
        {EDGE_TOP, 270},
        {EDGE_RIGHT, 180},
        {EDGE_LEFT, 0},
        {EDGE_RIGHT | EDGE_BOTTOM, 135},
        {EDGE_RIGHT | EDGE_TOP, 225},
        {EDGE_LEFT | EDGE_BOTTOM, 45},
        {EDGE_LEFT | EDGE_TOP, 315},
        {EDGE_TOP | EDGE_BOTTOM, 90},
        {EDGE_RIGHT | EDGE_TOP | EDGE_BOTTOM, 180},
        {EDGE_LEFT | EDGE_RIGHT | EDGE_BOTTOM, 90},
        {EDGE_LEFT | EDGE_RIGHT | EDGE_TOP, 270},
        {EDGE_LEFT | EDGE_RIGHT, 0},
        {EDGE_LEFT | EDGE_TOP | EDGE_BOTTOM, 0},
        {EDGE_LEFT | EDGE_RIGHT | EDGE_TOP | EDGE_BOTTOM, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BoundaryDirection(c.Edges), c.Direction) << c.Edges;
}

// One reported event: Kind is 'b' for boundary, 'c' for collision or 'm' for mouse. Fields that a
// kind does not use are left empty or zero, and sprites are kept by name, so a record does not
// depend on the sprite living on.
struct Event {
    char Kind;
    std::string Sprite;
    std::string Other;
    double Direction;
    int Code;
    int Buttons;
};

class RecordingEvents : public SpriteEventSink {
public:
    bool Boundary(Sprite &sprite, double direction) override {
        Events.push_back({'b', sprite.Name, "", direction, 0, 0});
        return true;
    }
    bool Collision(Sprite &sprite, Sprite &other, double direction) override {
        Events.push_back({'c', sprite.Name, other.Name, direction, 0, 0});
        return true;
    }
    bool Mouse(Sprite &sprite, int code, int buttons) override {
        Events.push_back({'m', sprite.Name, "", 0, code, buttons});
        return true;
    }
    std::vector<Event> Events;
};

class MouseWindow : public WindowSink {
public:
    bool Present(const uint32_t *, int, const Q9_Rect &) override { return true; }
    bool MousePosition(int &x, int &y) override {
        x = X;
        y = Y;
        return true;
    }
    bool MouseButtons(int &buttons) override {
        buttons = Buttons;
        return true;
    }
    // The pointer starts outside the surface, so it touches no sprite placed inside until a test
    // moves it.
    int X = -10;
    int Y = -10;
    int Buttons = 0;
};

// A surface of 100 x 100 without a refresh thread: the test runs the cycle's sprite work.
class SpriteEventTest : public testing::Test {
protected:
    SpriteEventTest() : surface(100, 100, &window), pen("p", &surface, 50, 50) {
        surface.SetEventSink(&events);
    }

    // A sprite wearing 'frame' at (x, y), shown, owned by the pen.
    Sprite &Put(const std::string &name, FramePtr frame, int x, int y) {
        // The lock is held while the sprite is set up, and again in Cycle. It is recursive, so a
        // thread already holding it may take it again.
        std::lock_guard<std::recursive_mutex> guard(surface.Lock());
        PictureModel &picture = surface.MakePicture(name);
        picture.AddFrame(0, 0, std::move(frame));
        Sprite &sprite = *surface.NewSprite(name);
        sprite.SetPicture(&picture);
        sprite.Cycle.Kind = CycleKind::Cycle;
        sprite.X = x;
        sprite.Y = y;
        sprite.Visible = true;
        sprite.OwnerPen = &pen;
        return sprite;
    }
    // Runs one round by hand. The mouse is read first, so the events at the end already use the
    // position and buttons the test has just set.
    void Cycle() {
        std::lock_guard<std::recursive_mutex> guard(surface.Lock());
        surface.ReadMouse();
        surface.AnimateSprites(0);
        surface.SpriteEvents();
    }

    // The order of these members matters: the surface is given the window's address and the pen
    // the surface's, so each must be built before the one that uses it.
    MouseWindow window;
    RunSurface surface;
    Pen pen;
    RecordingEvents events;
};

// A 4 x 4 frame solid only on its left column, anchored at its top-left corner.
FramePtr LeftColumn() {
    auto frame = std::make_shared<FrameImage>();
    frame->Width = frame->Height = 4;
    frame->Pixels.assign(16, kWhite);
    for (int y = 0; y < 4; ++y)
        frame->Pixels[static_cast<size_t>(y) * 4] = kRed;
    return frame;
}

TEST_F(SpriteEventTest, TransparentPixelsDoNotCollideButTouchingPixelsDo) {
    // The frames overlap in x 12 and 13, but a is solid only at x 10 and b only at x 12, so no
    // solid pixel is shared. Only a has collisions on, which is why the later contact gives one
    // event and not two.
    Sprite &a = Put("a", LeftColumn(), 10, 10);
    Put("b", LeftColumn(), 12, 10); // overlaps a's transparent columns only
    a.CollisionOn = true;
    Cycle();
    EXPECT_TRUE(events.Events.empty());
    {
        std::lock_guard<std::recursive_mutex> guard(surface.Lock());
        surface.FindSprite("b")->X = 10; // now on a's solid column
        // X is written directly, so the change is flagged by hand as well.
        surface.FindSprite("b")->Changed = true;
    }
    Cycle();
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_EQ(events.Events[0].Kind, 'c');
    EXPECT_EQ(events.Events[0].Sprite, "a");
    EXPECT_EQ(events.Events[0].Other, "b");
    // The contact is a's left column, left of its centre: the way out is east.
    EXPECT_DOUBLE_EQ(events.Events[0].Direction, 0);
}

TEST_F(SpriteEventTest, RecoilPointsAwayFromTheContact) {
    Sprite &a = Put("a", Frame(4, 4), 10, 10);
    // The frames share only column 13, which lies east of a's centre at x 12.
    Put("b", Frame(4, 4), 13, 10); // touches a's right column
    a.CollisionOn = true;
    Cycle();
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_DOUBLE_EQ(events.Events[0].Direction, 180); // back to the west
}

TEST_F(SpriteEventTest, CrossingTheLeftEdgeReportsEast) {
    // The sprite covers x -2 to 1 and so straddles the left edge, while its rows stay well inside.
    Sprite &a = Put("a", Frame(4, 4), -2, 50);
    a.BoundaryOn = true;
    Cycle();
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_EQ(events.Events[0].Kind, 'b');
    EXPECT_EQ(events.Events[0].Direction, 0);
}

TEST_F(SpriteEventTest, ASpriteWhollyPastTheEdgeStillReportsIt) {
    // Here x runs from -50 to -47 and nothing overlaps the surface, so a check that relied on a
    // visible part would miss it.
    Sprite &a = Put("a", Frame(4, 4), -50, 50);
    a.BoundaryOn = true;
    Cycle();
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_EQ(events.Events[0].Direction, 0);
}

TEST_F(SpriteEventTest, FarPlacesAreHandledWithoutOverflow) {
    // A product of two such coordinates is far beyond 32 bits. Past the left and top edges the way
    // back is 315, past the right and bottom ones 135.
    Sprite &a = Put("a", Frame(4, 4), -1000000000, -1000000000);
    a.BoundaryOn = true;
    Cycle();
    a.X = a.Y = 1000000000;
    a.Changed = true;
    Cycle();
    ASSERT_EQ(events.Events.size(), 2u);
    EXPECT_EQ(events.Events[0].Direction, 315);
    EXPECT_EQ(events.Events[1].Direction, 135);
}

TEST_F(SpriteEventTest, MouseEntersClicksAndLeaves) {
    Sprite &a = Put("a", Frame(10, 10), 20, 20);
    // All three low bits are set, so entering, button changes and leaving are all reported.
    a.MouseMask = 7;
    window.X = 25, window.Y = 25;
    Cycle();
    window.Buttons = 2;
    Cycle();
    // The button stays down, so leaving is the only change in this round and gives the only new
    // event.
    window.X = 80;
    Cycle();
    ASSERT_EQ(events.Events.size(), 3u);
    EXPECT_EQ(events.Events[0].Code, 1); // entered
    EXPECT_EQ(events.Events[1].Code, 0); // a button changed
    EXPECT_EQ(events.Events[1].Buttons, 2);
    EXPECT_EQ(events.Events[2].Code, 2); // left
}

TEST_F(SpriteEventTest, ACanvasAboveHidesTheSpriteFromTheMouse) {
    Sprite &a = Put("a", Frame(10, 10), 20, 20);
    // This mask is enough for an arriving pointer to be reported, as TheHighestArenaWins shows, so
    // the silence here comes from the canvas.
    a.MouseMask = 4;
    {
        std::lock_guard<std::recursive_mutex> guard(surface.Lock());
        surface.CreateCanvas(5, kWhite, kRed); // above the arena, red everywhere
    }
    window.X = 25, window.Y = 25;
    Cycle();
    EXPECT_TRUE(events.Events.empty());
}

TEST_F(SpriteEventTest, TheHighestArenaWins) {
    Sprite &low = Put("low", Frame(10, 10), 20, 20);
    Sprite &high = Put("high", Frame(10, 10), 20, 20);
    low.MouseMask = high.MouseMask = 4;
    // Both sprites cover the same pixels, so only the Z of their layers can decide which one gets
    // the mouse.
    ASSERT_EQ(surface.MoveSprite(high, 2), LayerResult::Ok);
    window.X = 25, window.Y = 25;
    Cycle();
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_EQ(events.Events[0].Sprite, "high");
}

TEST_F(SpriteEventTest, ANewSpriteSkipsCanvasesAtItsZ) {
    std::lock_guard<std::recursive_mutex> guard(surface.Lock());
    surface.CreateCanvas(0.1, kWhite, kWhite);
    Sprite *sprite = surface.NewSprite("s");
    ASSERT_NE(sprite, nullptr);
    // The canvas already holds Z 0.1, so the sprite is placed 0.1234 above it.
    EXPECT_DOUBLE_EQ(sprite->Z, 0.2234);
}

TEST_F(SpriteEventTest, AnEmptyArenaIsDeleted) {
    std::lock_guard<std::recursive_mutex> guard(surface.Lock());
    // The count is compared with its starting value, so layers that exist beforehand do not
    // matter.
    const int before = surface.LayerCount();
    Sprite *sprite = surface.NewSprite("s");
    EXPECT_EQ(surface.LayerCount(), before + 1);
    surface.DeleteSprite(sprite);
    EXPECT_EQ(surface.LayerCount(), before);
}

} // namespace
