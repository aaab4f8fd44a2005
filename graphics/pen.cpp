#include "graphics/pen.h"

#include "graphics/sprite.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace q9 {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Pixel coordinates are pinned to this range: far beyond any surface, far inside int.
constexpr double kPixelLimit = 1e9;
// Beyond this radius the square around a curve cannot be given in pixels, and its centre lies
// so far away that positions taken from it lose whole pixels; an arc across the largest surface
// also strays less than a pixel from its chord there. Such curves are followed along chords.
constexpr double kChordRadius = kPixelLimit;
// A gliding pen sleeps at most this long between steps, so that stop, pause and events are
// served within a few milliseconds.
constexpr int64_t kGlideStepMs = 4;
// A glide that follows another this soon keeps the pace of the sequence (carried time).
constexpr int64_t kCarryWindowMs = 1000;
// Curves of sprites are followed in steps this long (pixels).
constexpr double kSpriteCurveStep = 15;
// Longer glides than this (about 30 years) are cut to it: the milliseconds must fit.
constexpr double kLongestGlideMs = 1e12;

// Reduces degrees into [0, 360). A heading that is not a number becomes 0: it could never be
// drawn.
double ReduceDegrees(double degrees) {
    if (!std::isfinite(degrees)) return 0;
    double reduced = std::fmod(degrees, 360.0);
    if (reduced < 0) reduced += 360;
    // fmod keeps the sign of a zero (-360 gives -0): a heading of zero is always +0.
    return reduced >= 360 || reduced == 0 ? 0 : reduced;
}

} // namespace

int PixelRound(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::round(std::fmax(-kPixelLimit, std::fmin(kPixelLimit, value))));
}

Pen::Pen(std::string name, RunSurface *surface, int centreX, int centreY)
    : Name(std::move(name)), Surface(surface) {
    X = centreX;
    Y = centreY;
    IX = PixelRound(X);
    IY = PixelRound(Y);
}

Pen::~Pen() {
    DetachCanvas();
}

// ---------------------------------------------------------------------------------------------
// Heading

void Pen::StoreHeading(double degrees) {
    Direction = ReduceDegrees(degrees);
    Radians = Direction * kRadiansPerDegree;
    // The four axes are exact, so that moves along them never drift.
    if (Direction == 0) {
        Cos = 1, Sin = 0;
    } else if (Direction == 90) {
        Cos = 0, Sin = 1;
    } else if (Direction == 180) {
        Cos = -1, Sin = 0;
    } else if (Direction == 270) {
        Cos = 0, Sin = -1;
    } else {
        Cos = std::cos(Radians);
        Sin = std::sin(Radians);
    }
    TellHeading();
}

// Sprites whose pictures have several directions wear the one nearest the heading.
void Pen::TellHeading() {
    if (Carried.empty() || !Surface) return;
    std::lock_guard<std::recursive_mutex> guard(Surface->Lock());
    for (Sprite *sprite : Carried)
        sprite->SetHeading(Direction);
}

void Pen::PlaceSprites(int x, int y) {
    if (Carried.empty() || !Surface) return;
    std::lock_guard<std::recursive_mutex> guard(Surface->Lock());
    for (Sprite *sprite : Carried) {
        sprite->X = PixelRound(static_cast<double>(x) + sprite->OffsetX);
        sprite->Y = PixelRound(static_cast<double>(y) + sprite->OffsetY);
        sprite->Changed = true;
    }
}

void Pen::ShowSprites(bool visible) {
    if (Carried.empty() || !Surface) return;
    std::lock_guard<std::recursive_mutex> guard(Surface->Lock());
    for (Sprite *sprite : Carried) {
        sprite->Visible = visible;
        sprite->Changed = true;
    }
}

// The curve centre at distance abs(r) from the pen, on the left for r > 0.
void Pen::PlaceCurveCentre(double signedRadius) {
    CentreX = X - signedRadius * Sin;
    CentreY = Y - signedRadius * Cos;
}

MoveResult Pen::SetHeading(double degrees, bool keepCentre, GlidePace *pace) {
    const double reduced = ReduceDegrees(degrees);
    if (TurnRadius > 0 && reduced != Direction) return RoundedTurn(reduced, pace);
    StoreHeading(reduced);
    if (!Straight && !keepCentre) PlaceCurveCentre(CurveLeft ? CurveRadius : -CurveRadius);
    return MoveResult::Ok;
}

// A turn along a circle of the turn radius: the pen follows the arc that leads from its
// heading to the new one, on the side it turns to.
MoveResult Pen::RoundedTurn(double degrees, GlidePace *pace) {
    double turn = degrees * kRadiansPerDegree + 4 * M_PI - Radians;
    while (turn > M_PI)
        turn -= 2 * M_PI;
    const bool savedStraight = Straight;
    const double savedRadius = CurveRadius, savedTurnRadius = TurnRadius;
    const bool savedLeft = CurveLeft;
    const double savedCentreX = CentreX, savedCentreY = CentreY;
    CurveRadius = TurnRadius;
    CurveLeft = turn > 0;
    PlaceCurveCentre(CurveLeft ? CurveRadius : -CurveRadius);
    Straight = false;
    TurnRadius = 0;
    const MoveResult result = CurveMove(std::fabs(turn) * CurveRadius, pace);
    TurnRadius = savedTurnRadius;
    CurveRadius = savedRadius;
    CurveLeft = savedLeft;
    CentreX = savedCentreX;
    CentreY = savedCentreY;
    Straight = savedStraight;
    StoreHeading(degrees);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Moves

MoveResult Pen::Forward(double distance, GlidePace *pace) {
    if (!Straight) return CurveMove(distance, pace);
    X += distance * Cos;
    Y -= distance * Sin; // surface y grows downwards: heading 90 moves up
    const MoveResult result = MoveTo(X, Y, pace);
    AppendPoint(true);
    return result;
}

bool Pen::Circle(double radius) {
    if (radius > -1 && radius < 1) return false;
    Straight = false;
    CurveLeft = radius > 0;
    CurveRadius = std::fabs(radius);
    PlaceCurveCentre(radius);
    return true;
}

// Along the curve circle: the heading turns by distance / radius; a canvas pen draws the arc
// in one primitive.
MoveResult Pen::CurveMove(double distance, GlidePace *pace) {
    if (CurveRadius > kChordRadius) return ChordMove(distance, pace);
    const double radius = CurveRadius;
    const double turn = distance / radius * kDegreesPerRadian;
    const bool full = std::fabs(distance) > 2 * M_PI * radius;
    const double rounded = PixelRound(radius);
    const Q9_Rect square{PixelRound(CentreX - (rounded + 1) + 0.9),
                         PixelRound(CentreY - (rounded + 1) + 0.9),
                         PixelRound(CentreX + rounded + 1), PixelRound(CentreY + rounded + 1)};
    const double fromX = X, fromY = Y;
    const double fromHeading = Direction;
    StoreHeading(CurveLeft ? Direction + turn : Direction - turn);
    const double side = CurveLeft ? 1 : -1;
    X = CentreX + side * radius * Sin;
    Y = CentreY + side * radius * Cos;
    if (!Handle) {
        if (Carried.empty()) return MoveResult::Nothing;
        return SpriteCurve(fromHeading, CurveLeft ? turn : -turn, distance, pace);
    }
    const int toX = PixelRound(X), toY = PixelRound(Y);
    const bool drawn = Down && (std::fabs(distance) > 2 || toX != IX || toY != IY);
    // Counter-clockwise on the screen: forwards when turning left, backwards when turning
    // right (and the other way round for a negative distance).
    const bool forwards = (CurveLeft && distance > 0) || (!CurveLeft && distance < 0);
    if (drawn) {
        if (forwards)
            Surface->DrawArc(*Handle, square, fromX, fromY, X, Y, full);
        else
            Surface->DrawArc(*Handle, square, X, Y, fromX, fromY, full);
    }
    if (Recorder) {
        AppendCurveSteps(fromHeading, CurveLeft ? turn : -turn, radius);
        Q9_PathRecord record;
        record.What = Q9_PathRecord::ARC;
        record.X = X, record.Y = Y, record.FromX = fromX, record.FromY = fromY;
        record.Square = square;
        record.Down = drawn;
        record.Straight = false;
        record.Forwards = forwards;
        record.Full = full;
        Recorder->Record(record);
    }
    Handle->X = toX;
    Handle->Y = toY;
    IX = toX;
    IY = toY;
    LastDown = Down;
    return MoveResult::Ok;
}

// Along a curve of a radius too large for its centre: the pen moves by the chord of the arc,
// 2 r sin(t / 2) in the mean of the old and new headings, computed from the pen's own position.
MoveResult Pen::ChordMove(double distance, GlidePace *pace) {
    const double turn = (CurveLeft ? distance : -distance) / CurveRadius; // radians, signed
    const double chord = 2 * CurveRadius * std::sin(distance / CurveRadius / 2);
    const double mean = Radians + turn / 2;
    X += chord * std::cos(mean);
    Y -= chord * std::sin(mean);
    StoreHeading(Direction + turn * kDegreesPerRadian);
    PlaceCurveCentre(CurveLeft ? CurveRadius : -CurveRadius);
    const MoveResult result = MoveTo(X, Y, pace);
    AppendPoint(true);
    return result;
}

MoveResult Pen::Goto(double x, double y, const double *heading, GlidePace *pace) {
    X = x;
    Y = y;
    const MoveResult result = MoveTo(X, Y, pace);
    AppendPoint(true);
    if (heading) SetHeading(*heading, false, pace);
    return result;
}

MoveResult Pen::MoveTo(double x, double y, GlidePace *pace) {
    const int toX = PixelRound(x), toY = PixelRound(y);
    if (Handle) {
        if (Down) {
            if (!LastDown) Handle->X = IX, Handle->Y = IY;
            Surface->DrawLine(*Handle, toX, toY);
        } else if (Handle->X != toX || Handle->Y != toY) {
            Handle->X = toX;
            Handle->Y = toY;
        }
    } else if (Carried.empty()) {
        return MoveResult::Nothing;
    } else if (Down) {
        return Glide(toX, toY, pace);
    } else {
        ++MoveCount;
        PlaceSprites(toX, toY);
    }
    IX = toX;
    IY = toY;
    LastDown = Down;
    return MoveResult::Ok;
}

// The sprites glide from the pen's last place to (toX, toY) in the time the speed (or the
// duration) gives, placed by the clock every few milliseconds. The time spent since the
// previous glide is taken from this one, so a sequence of moves keeps its pace. Between steps
// the pace has its turn: a stop leaves the sprites where they are, a pause does not count, and
// what runs meanwhile may end the glide (or move the pen itself).
MoveResult Pen::Glide(int toX, int toY, GlidePace *pace) {
    const uint64_t moves = ++MoveCount;
    // A request to end belongs to the move it interrupted, not to this one.
    if (pace) pace->TakeEndRequest();
    const int x0 = IX, y0 = IY;
    const double dx = toX - x0, dy = toY - y0;
    double seconds = Speed > 0 ? std::hypot(dx, dy) / Speed : std::max(Duration, 0.0);
    const int64_t start = Q9_NowMs();
    if (LastGlideEndMs != 0 && start - LastGlideEndMs < kCarryWindowMs)
        seconds += CarriedSeconds - static_cast<double>(start - LastGlideEndMs) / 1000;
    const double wanted = std::min(seconds * 1000, kLongestGlideMs);
    const int64_t total = wanted > 0 ? static_cast<int64_t>(wanted) : 0;
    const double pausedAtStart = pace ? pace->PausedMs() : 0;
    for (;;) {
        const int64_t paused = pace ? static_cast<int64_t>(pace->PausedMs() - pausedAtStart) : 0;
        const int64_t elapsed = Q9_NowMs() - start - paused;
        if (total - elapsed < 1) break;
        const double part = static_cast<double>(elapsed) / static_cast<double>(total);
        IX = PixelRound(x0 + part * dx);
        IY = PixelRound(y0 + part * dy);
        PlaceSprites(IX, IY);
        if (pace) {
            const bool go = pace->Step();
            if (MoveCount != moves) return MoveResult::Ok; // the pen was moved meanwhile
            if (!go || pace->TakeEndRequest()) {
                X = IX, Y = IY;
                LastDown = Down;
                LastGlideEndMs = Q9_NowMs();
                CarriedSeconds = 0;
                GlideCut = true;
                return MoveResult::Ok;
            }
        }
        Q9_SleepMs(static_cast<int>(std::min(total - elapsed, kGlideStepMs)));
    }
    IX = toX;
    IY = toY;
    LastDown = Down;
    PlaceSprites(toX, toY);
    const int64_t end = Q9_NowMs();
    LastGlideEndMs = end;
    CarriedSeconds = std::max(0.0, seconds - static_cast<double>(end - start) / 1000);
    return MoveResult::Ok;
}

// A curve of sprites is followed in steps of about 15 pixels, each a glide; with a duration
// the whole curve takes it.
MoveResult Pen::SpriteCurve(double fromHeading, double turn, double distance, GlidePace *pace) {
    const double endX = X, endY = Y, endHeading = Direction;
    const double savedSpeed = Speed, savedDuration = Duration;
    if (Duration > 0) {
        Speed = std::fabs(distance) / Duration;
        if (Speed >= 0.001)
            Duration = -1;
        else
            Speed = 0;
    }
    const int steps = PixelRound(std::fabs(distance) / kSpriteCurveStep) + 2;
    const double side = CurveLeft ? 1 : -1;
    GlideCut = false;
    for (int k = 0; k <= steps && !GlideCut; ++k) {
        StoreHeading(fromHeading + k * turn / steps);
        X = CentreX + side * CurveRadius * Sin;
        Y = CentreY + side * CurveRadius * Cos;
        if (pace && !pace->Step()) {
            GlideCut = true;
            break;
        }
        if (Down) {
            Glide(PixelRound(X), PixelRound(Y), pace);
        } else {
            ++MoveCount;
            IX = PixelRound(X), IY = PixelRound(Y);
            PlaceSprites(IX, IY);
        }
    }
    Speed = savedSpeed;
    Duration = savedDuration;
    if (GlideCut) {
        X = IX, Y = IY;
    } else {
        X = endX, Y = endY;
        StoreHeading(endHeading);
    }
    GlideCut = false;
    return MoveResult::Ok;
}

// The steps of a curve as point records (not straight: the arc record draws the curve), so
// that an outline made of the path follows its curves: a vertex every few degrees, at most one
// turn's worth of them however often the curve went round.
void Pen::AppendCurveSteps(double fromHeading, double turn, double radius) {
    constexpr double kStepDegrees = 3;
    constexpr int kMostSteps = 1200;
    const double side = CurveLeft ? 1 : -1;
    const int steps =
        std::clamp(static_cast<int>(std::ceil(std::fabs(turn) / kStepDegrees)), 1, kMostSteps);
    for (int k = 1; k <= steps; ++k) {
        const double heading = (fromHeading + turn * k / steps) * kRadiansPerDegree;
        Q9_PathRecord record;
        record.X = CentreX + side * radius * std::sin(heading);
        record.Y = CentreY + side * radius * std::cos(heading);
        record.Down = Down;
        record.Straight = false;
        Recorder->Record(record);
    }
}

void Pen::AppendPoint(bool straight) {
    if (!Recorder) return;
    Q9_PathRecord record;
    record.X = X, record.Y = Y, record.Down = Down, record.Straight = straight;
    Recorder->Record(record);
}

// ---------------------------------------------------------------------------------------------
// Canvas

LayerResult Pen::AttachCanvas(double z) {
    if (!Surface) return LayerResult::NoLayer;
    if (Handle && CanvasZInUse == z) return LayerResult::Ok;
    LayerResult why;
    CanvasHandle *handle = Surface->Attach(z, why);
    if (!handle) return why;
    DetachCanvas();
    Handle = handle;
    CanvasZ = CanvasZInUse = z;
    RefreshHandle();
    return LayerResult::Ok;
}

void Pen::DetachCanvas() {
    if (!Handle) return;
    Surface->Detach(Handle);
    Handle = nullptr;
}

void Pen::RefreshHandle() {
    if (!Handle) return;
    std::lock_guard<std::recursive_mutex> guard(Surface->Lock());
    Handle->Width = Width;
    Handle->Colour = static_cast<int32_t>(Colour);
    Handle->X = IX;
    Handle->Y = IY;
}

void Pen::SetWidth(int width) {
    Width = width;
    if (Handle) {
        std::lock_guard<std::recursive_mutex> guard(Surface->Lock());
        Handle->Width = width;
    }
    if (Recorder) {
        Q9_PathRecord record;
        record.What = Q9_PathRecord::WIDTH;
        record.Value = width;
        Recorder->Record(record);
    }
}

void Pen::SetColour(uint32_t colour) {
    Colour = colour & 0xFFFFFF;
    if (Handle) {
        std::lock_guard<std::recursive_mutex> guard(Surface->Lock());
        Handle->Colour = static_cast<int32_t>(Colour);
    }
    if (Recorder) {
        Q9_PathRecord record;
        record.What = Q9_PathRecord::COLOUR;
        record.Value = static_cast<int>(Colour);
        Recorder->Record(record);
    }
}

} // namespace q9
