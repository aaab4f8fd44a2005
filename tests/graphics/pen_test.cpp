// The pen on its own: the turn along a circle, a pen with nothing to move, rounding to pixels,
// the path it reports to a recorder and a glide of carried sprites that its pace ends.
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "graphics/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace q9;

namespace {

// A pen at the centre of a 100 x 100 surface, on the default canvas.
class PenOnCanvas : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(surface.Valid());
        // White, as a program's first canvas is.
        ASSERT_EQ(surface.CreateCanvas(0, 0xFFFFFF, 0xFFFFFF), LayerResult::Ok);
        pen = std::make_unique<Pen>("p", &surface, 50, 50);
        ASSERT_EQ(pen->AttachCanvas(0), LayerResult::Ok);
    }
    uint32_t PixelAt(int x, int y) {
        std::lock_guard<std::recursive_mutex> guard(surface.Lock());
        surface.ComposeWhole();
        return surface.Pixels()[y * surface.Stride() + x] & 0xFFFFFF;
    }
    RunSurface surface{100, 100, nullptr};
    std::unique_ptr<Pen> pen;
};

TEST_F(PenOnCanvas, RoundedTurnTracesAQuarterCircle) {
    // With a turn radius the pen runs along an arc instead of turning on the spot. Heading right
    // from (50, 50), a left turn of 90 degrees has its centre 20 pixels above, at (50, 30), and
    // ends at (50 + 20, 30).
    pen->TurnRadius = 20;
    pen->Turn(0);
    EXPECT_EQ(pen->Direction, 0) << "Left 0 does nothing";
    EXPECT_EQ(pen->X, 50);
    pen->Turn(90);
    EXPECT_EQ(pen->Direction, 90);
    // A tolerance is needed here because the end point comes from rounded sines and cosines, while
    // the heading is compared exactly.
    EXPECT_NEAR(pen->X, 70, 1e-9);
    EXPECT_NEAR(pen->Y, 30, 1e-9);
    EXPECT_TRUE(pen->Straight) << "the turn leaves the pen as straight as it was";
    // The arc passes 45 degrees round the turn centre (50, 30); the chord's middle is empty.
    EXPECT_EQ(PixelAt(64, 44), 0u);
    // (60, 40) is halfway between the ends (50, 50) and (70, 30), about 6 pixels inside the arc.
    // It would be black if the turn had drawn a straight line.
    EXPECT_EQ(PixelAt(60, 40), 0xFFFFFFu);
}

// A pen may be built with a null surface; moving it must report that through the result instead of
// reaching for a canvas.
TEST_F(PenOnCanvas, PenWithoutCanvasHasNothingToMove) {
    Pen loose("loose", nullptr, 0, 0);
    EXPECT_EQ(loose.Forward(10), MoveResult::Nothing);
}

// Keeps what the pen reports, as one letter a record: P point (s when a curve's step), A arc,
// W width, C colour.
class PathLog : public PathRecorder {
public:
    void Record(const Q9_PathRecord &record) override {
        Records.push_back(record);
        const char *letters = "PAWC";
        Kinds +=
            record.What == Q9_PathRecord::POINT && !record.Straight ? 's' : letters[record.What];
    }
    std::vector<Q9_PathRecord> Records;
    std::string Kinds;
};

TEST_F(PenOnCanvas, ReportsItsPathWhileARecorderIsSet) {
    PathLog log;
    pen->Forward(10);
    pen->Recorder = &log;
    pen->Forward(10);
    pen->SetWidth(3);
    pen->SetColour(0xFF0000);
    ASSERT_TRUE(pen->Circle(20));
    pen->Forward(20 * M_PI / 2); // a quarter turn: a step every 3 degrees, then the arc
    pen->Recorder = nullptr;
    pen->Forward(5);
    EXPECT_EQ(log.Kinds, "PWC" + std::string(30, 's') + "A");
    ASSERT_EQ(log.Records.size(), 34u);
    EXPECT_EQ(log.Records[0].X, 70);
    EXPECT_EQ(log.Records[0].Y, 50);
    EXPECT_EQ(log.Records[1].Value, 3);
    EXPECT_EQ(log.Records[2].Value, 0xFF0000);
    const Q9_PathRecord &arc = log.Records.back();
    EXPECT_EQ(arc.FromX, 70);
    EXPECT_NEAR(arc.X, 90, 1e-9);
    EXPECT_NEAR(arc.Y, 30, 1e-9);
    EXPECT_NEAR(log.Records[32].X, arc.X, 1e-9) << "the last step is the arc's end";
}

// A pace that stops the glide or asks it to end at its first step, or that holds a request to
// end from before the glide began.
class ScriptedPace : public GlidePace {
public:
    bool Stop = false;
    bool EndAtStep = false;
    bool EndPending = false;
    bool Step() override {
        if (EndAtStep) EndPending = true;
        return !Stop;
    }
    bool TakeEndRequest() override {
        const bool end = EndPending;
        EndPending = false;
        return end;
    }
    double PausedMs() const override { return 0; }
};

// A pen carrying a sprite glides it 40 pixels east from the centre, unless its pace cuts the
// glide short: then pen and sprite stay near the start. A glide to be cut would take 40 s (its
// first step comes long before its end however slow the machine); the other takes 0.2 s.
TEST(PenGlideTest, ThePaceEndsTheGlideOrLetsItRun) {
    const struct {
        const char *Name;
        bool Stop;
        bool EndAtStep;
        bool EndBefore; // belongs to an earlier move: this glide runs to its end
        bool Cut;
    } cases[] = {
        {"stop", true, false, false, true},
        {"end request", false, true, false, true},
        {"end request from before", false, false, true, false},
    };
    for (const auto &c : cases) {
        RunSurface surface(100, 100, nullptr);
        Pen pen("g", &surface, 50, 50);
        Sprite *sprite = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(surface.Lock());
            sprite = surface.NewSprite("s");
            ASSERT_NE(sprite, nullptr);
            sprite->OwnerPen = &pen;
        }
        pen.Carried.push_back(sprite);
        pen.Speed = c.Cut ? 1 : 200;
        ScriptedPace pace;
        pace.Stop = c.Stop, pace.EndAtStep = c.EndAtStep, pace.EndPending = c.EndBefore;
        EXPECT_EQ(pen.Forward(40, &pace), MoveResult::Ok) << c.Name;
        std::lock_guard<std::recursive_mutex> guard(surface.Lock());
        if (c.Cut) {
            EXPECT_LT(sprite->X, 90) << c.Name;
            EXPECT_EQ(pen.X, pen.IX) << c.Name << ": the pen stays where the sprite is";
        } else {
            EXPECT_EQ(sprite->X, 90) << c.Name;
            EXPECT_EQ(pen.X, 90) << c.Name;
        }
        EXPECT_EQ(sprite->Y, 50) << c.Name;
        pen.Carried.clear();
    }
}

TEST(PenRoundingTest, PixelsRoundHalfAwayFromZeroAndStayInRange) {
    EXPECT_EQ(PixelRound(2.5), 3);
    EXPECT_EQ(PixelRound(-2.5), -3);
    // Converting a double outside the range of int is undefined, so the value is held to a billion
    // either way. Even the distance between the two limits, 2000000000, still fits in 32 bits.
    EXPECT_EQ(PixelRound(1e300), 1000000000);
    EXPECT_EQ(PixelRound(-INFINITY), -1000000000);
    // Not-a-number compares false with both limits, so clamping alone would not catch it.
    EXPECT_EQ(PixelRound(NAN), 0);
}

} // namespace
