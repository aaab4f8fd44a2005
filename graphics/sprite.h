// Sprites: named, movable images living in arena layers. A sprite wears a picture, shows one
// frame of the direction nearest its heading, and advances its frames in time by its cycle
// kind; a pen may carry it.
//
// Locking: every field is guarded by the surface lock. The owner pen and task and the event
// flags are also written under the task manager's lock (taken after the surface lock), which
// the refresh thread holds when it hands an event to the owner.
#pragma once

#include "graphics/picture.h"

#include <cstdint>
#include <string>

namespace q9 {

class Pen;

// A direction no heading takes: the sprite has chosen no frames yet.
inline constexpr double kNoDirection = -1000;

// How frames advance: "cycle" 0, 1, ..., n-1, 0, ...; "elcyc" n-1, ..., 0, n-1, ...; "fb"
// 0, 1, ..., n-1, n-2, ..., 1, 0, 1, ...
enum class CycleKind { None, Cycle, Elcyc, Fb };

// The kind of a timing option's name ("cycle", "elcyc", "fb"), or None.
CycleKind CycleKindNamed(const char *lowerName);

// One sprite's animation timing. Frames are computed from the clock, so a slow refresh never
// slows an animation.
struct CycleState {
    CycleKind Kind = CycleKind::None;
    double PeriodMs = 1000; // one full cycle
    int Index = 0;          // current frame index
    int64_t Reference = 0;  // when the current frame began (ms)
    int Frozen = -1;        // hold at this frame; -1 none
    bool Forward = true;    // "fb": going up

    // The frame index at time 'now' for a picture of 'frames' frames.
    int Frame(int frames, int64_t now);
    // freeze=f: -1 releases, -2 holds the current frame, n >= 0 holds when frame n is reached.
    void Freeze(int frame, int64_t now);
};

// The surface edges a sprite's rectangle crosses, and the heading that leads back inside.
enum SpriteEdge : unsigned { EDGE_LEFT = 1, EDGE_RIGHT = 2, EDGE_TOP = 4, EDGE_BOTTOM = 8 };
double BoundaryDirection(unsigned edges);

class Sprite {
public:
    explicit Sprite(std::string name) : Name(std::move(name)) {}
    ~Sprite();
    Sprite(const Sprite &) = delete;
    Sprite &operator=(const Sprite &) = delete;

    // Wears 'picture' (none: no frames), choosing frames for the heading.
    void SetPicture(PictureModel *picture);
    void SetHeading(double degrees);
    // Chooses the picture's direction nearest the heading (again when 'force').
    void ChooseFrames(bool force);
    // The frames of the direction worn, or none.
    const PictureDirection *Frames() const;
    int FrameCount() const;
    // Ready to be drawn: a picture with frames and a cycle kind.
    bool Ready() const { return FrameCount() > 0 && Cycle.Kind != CycleKind::None; }
    // The rectangle the sprite covers when it shows 'frame' at its position.
    Q9_Rect RectFor(const FrameImage &frame) const {
        return {X - frame.AnchorX, Y - frame.AnchorY, X - frame.AnchorX + frame.Width,
                Y - frame.AnchorY + frame.Height};
    }

    std::string Name;
    int X = 0; // surface pixels of the anchor point
    int Y = 0;
    double Heading = 0;
    int OffsetX = 0; // from the primary sprite of the pen that carries it
    int OffsetY = 0;
    PictureModel *Picture = nullptr;
    double Direction = kNoDirection; // the picture direction worn
    CycleState Cycle;

    Pen *OwnerPen = nullptr;
    bool CollisionOn = false;
    bool BoundaryOn = false;
    uint8_t MouseMask = 0;  // 1 right button, 2 left button, 4 over
    uint8_t MouseState = 0; // the bits last reported

    int Transparency = 0; // percent; 100 is not drawn and takes part in no event
    double Z = 0.1;
    bool Changed = true;
    bool Visible = false;

    // The arena's record: where it was drawn last (Right < 0: never), where it is now, and
    // the frame it shows.
    Q9_Rect LastRect{0, 0, -1, -1};
    Q9_Rect Rect{0, 0, -1, -1};
    FramePtr Frame;
    int FrameIndex = -1;
};

} // namespace q9
