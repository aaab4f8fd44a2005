// The pen: a drawing turtle. It has a position, a heading, a line width and a colour, and
// draws on the one canvas it is attached to through that canvas's handle, or carries sprites.
//
// A pen is used only by the one thread that moves it; pens are not locked. Drawing
// goes through the surface, which takes its own lock. The pen holds its canvas handle while
// attached and gives it back when detached or destroyed.
#pragma once

#include "graphics/run_surface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace q9 {

// One step of the pen's path as the pen reports it to its recorder: a point reached, an arc
// drawn, or a change of width or colour on the way.
struct Q9_PathRecord {
    enum Kind { POINT, ARC, WIDTH, COLOUR };
    Kind What = POINT;
    double X = 0; // POINT: the point; ARC: the end point
    double Y = 0;
    bool Down = true;
    bool Straight = true;
    double FromX = 0; // ARC: the start point and the bounding square
    double FromY = 0;
    Q9_Rect Square;
    bool Forwards = true; // ARC: drawn from the start to the end point (else the other way)
    bool Full = false;    // ARC: the whole circle
    int Value = 0;        // WIDTH, COLOUR
};

// Hears of every step of a pen's path while it is set on the pen (so that an outline can be
// collected as the pen draws it).
class PathRecorder {
public:
    virtual ~PathRecorder() = default;
    virtual void Record(const Q9_PathRecord &record) = 0;
};

class Sprite;

// What paces a glide of carried sprites: between its steps the glide lets whoever moves the pen
// serve what came meanwhile (a stop, a pause, an event), leaves out the time spent paused, and
// ends early when asked to. A move given none glides through without a break.
class GlidePace {
public:
    virtual ~GlidePace() = default;
    // Called between the steps of a glide; false when the glide must stop where it is.
    virtual bool Step() = 0;
    // Whether the glide in progress was asked to end (the request is taken).
    virtual bool TakeEndRequest() = 0;
    // Milliseconds spent paused so far (a glide does not count them).
    virtual double PausedMs() const = 0;
};

// Results of the moves.
enum class MoveResult {
    Ok,
    Nothing, // the pen is attached to neither a canvas nor sprites ("noCS")
};

class Pen {
public:
    // A pen on the surface (none: a world without one), at the given point (the centre of the
    // drawing area), heading east, attached to nothing.
    Pen(std::string name, RunSurface *surface, int centreX, int centreY);
    ~Pen(); // gives its canvas back
    Pen(const Pen &) = delete;
    Pen &operator=(const Pen &) = delete;

    // The moves take what paces the glides of carried sprites (none: they glide through).

    // Heading: 'degrees' reduced into [0, 360). With a turn radius the pen turns along a
    // circle instead (drawing the arc). 'keepCentre' leaves the curve centre where it is.
    MoveResult SetHeading(double degrees, bool keepCentre = false, GlidePace *pace = nullptr);
    MoveResult Turn(double degrees, GlidePace *pace = nullptr) {
        return SetHeading(Direction + degrees, false, pace);
    }

    // Forward (negative: backward) along the heading, or along the circle in curve mode.
    MoveResult Forward(double distance, GlidePace *pace = nullptr);
    // Curve mode along a circle of radius abs(r), on the left for r > 0; false when
    // -1 < r < 1 (the circle is too small).
    bool Circle(double radius);
    void LeaveCurve() { Straight = true; }
    // Moves to a point in surface pixels (drawing when down), then sets the heading if given.
    MoveResult Goto(double x, double y, const double *heading = nullptr, GlidePace *pace = nullptr);
    // The move primitive: to surface point (x, y) rounded, drawing when the pen is down.
    MoveResult MoveTo(double x, double y, GlidePace *pace = nullptr);

    // Canvas attachment. AttachCanvas gives the surface's answer.
    LayerResult AttachCanvas(double z);
    void DetachCanvas();
    // Re-applies width, colour and position to the handle after the pen (re)attached.
    void RefreshHandle();
    void SetWidth(int width);
    void SetColour(uint32_t colour);

    // Identity and surface.
    std::string Name;
    RunSurface *Surface; // none when the world has no surface

    // Position (surface pixels, y down) and heading.
    double X = 0;
    double Y = 0;
    double Direction = 0; // degrees, in [0, 360)
    double Radians = 0;
    double Sin = 0;
    double Cos = 1;

    int Width = 1;
    bool Down = true;
    bool Straight = true;
    double TurnRadius = 0;
    double CurveRadius = 0;
    bool CurveLeft = false;
    double CentreX = 0;
    double CentreY = 0;
    uint32_t Colour = 0;
    double CanvasZ = 0;
    double CanvasZInUse = 0;
    CanvasHandle *Handle = nullptr;

    // Text state (used by Print).
    std::string FontFace; // empty: the default face
    double FontSize = 11;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    double TextDirection = 0;
    bool TextAutoDirection = false;

    // Carried sprites (the first is the primary; the others keep their offsets from it) and
    // their timing. The sprites' fields are changed under the surface lock.
    std::vector<Sprite *> Carried;
    int SpriteCount() const { return static_cast<int>(Carried.size()); }
    // Places every carried sprite: the primary at (x, y), the others at their offsets.
    void PlaceSprites(int x, int y);
    // Shows or hides every carried sprite.
    void ShowSprites(bool visible);
    double Speed = 50;
    double Duration = -1;
    double SpeedFactor = 0;
    int64_t LastGlideEndMs = 0;
    double CarriedSeconds = 0;
    // Counts the pen's moves, so that a glide knows when the pen was moved between its steps.
    uint64_t MoveCount = 0;
    // Set when a glide ended early (a stop, or a request to end).
    bool GlideCut = false;

    // Where the pen reports its path (none: nobody listens).
    PathRecorder *Recorder = nullptr;

    // Where the pen last drew or showed itself, rounded, and whether it was down then.
    int IX = 0;
    int IY = 0;
    bool LastDown = false;

private:
    void StoreHeading(double degrees);
    void PlaceCurveCentre(double signedRadius);
    MoveResult CurveMove(double distance, GlidePace *pace);
    MoveResult ChordMove(double distance, GlidePace *pace);
    MoveResult RoundedTurn(double degrees, GlidePace *pace);
    MoveResult Glide(int toX, int toY, GlidePace *pace);
    MoveResult SpriteCurve(double fromHeading, double turn, double distance, GlidePace *pace);
    void TellHeading();
    void AppendPoint(bool straight);
    void AppendCurveSteps(double fromHeading, double turn, double radius);
};

// Rounds half away from zero into the pixel range (far-off or undefined values are pinned, so
// that a runaway program cannot overflow a conversion).
int PixelRound(double value);

} // namespace q9
