/*
 * Keeps a sprite's animation clock and the picture direction it wears. CycleState::Frame turns the
 * time since Reference into whole frame steps and writes back Index and Reference, so a call
 * continues from where the last one stopped. Changes of picture or heading go through
 * ChooseFrames, which stores a direction in degrees and raises Changed when the choice differs or
 * is forced; Frames looks that direction up in the picture.
 */
#include "graphics/sprite.h"

#include <cmath>
#include <cstring>

namespace q9 {

namespace {

// The remainder in 0 to n-1 even for negative values: -1 with n = 5 gives 4. n must be positive.
int Modulo(int64_t value, int n) {
    const int64_t r = value % n;
    return static_cast<int>(r < 0 ? r + n : r);
}

} // namespace

CycleKind CycleKindNamed(const char *lowerName) {
    if (std::strcmp(lowerName, "cycle") == 0) return CycleKind::Cycle;
    if (std::strcmp(lowerName, "elcyc") == 0) return CycleKind::Elcyc;
    if (std::strcmp(lowerName, "fb") == 0) return CycleKind::Fb;
    return CycleKind::None;
}

int CycleState::Frame(int frames, int64_t now) {
    if (frames <= 0) return 0;
    if (Index >= frames || Index < 0) Index = Modulo(Index, frames);
    if (Frozen >= 0 && Index == Frozen && Frozen < frames) return Index;
    if (Kind == CycleKind::Fb && frames == 1) return Index = 0;
    // "fb" shows its two end frames once per round: 4 frames run 0, 1, 2, 3, 2, 1, which is 6
    // steps.
    const int steps = Kind == CycleKind::Fb ? 2 * frames - 2 : frames;
    const double step = PeriodMs / steps;
    if (!(step > 0)) return Index;
    const double elapsed = static_cast<double>(now - Reference);
    const double count = elapsed > 0 ? std::floor(elapsed / step) : 0;
    if (count < 1) return Index;
    // Only whole steps are consumed, so the rest counts towards the next frame: 620 ms at 250 ms a
    // step advances 2 frames and leaves 120 ms.
    Reference += static_cast<int64_t>(std::round(step * count));
    // Whole rounds change nothing but time; a frozen frame on the way stops the animation.
    int64_t k = static_cast<int64_t>(std::fmod(count, steps));
    const bool passesAll = count >= steps;
    switch (Kind) {
    case CycleKind::Elcyc:
        if (Frozen >= 0 && Frozen < frames) {
            // Steps down to the frozen frame: from 1 to 3 of 5 frames takes 3, by way of 0 and 4.
            const int toFrozen = Modulo(Index - Frozen, frames);
            if (passesAll || (toFrozen > 0 && toFrozen <= k)) return Index = Frozen;
        }
        return Index = Modulo(Index - k, frames);
    case CycleKind::Fb:
        if (passesAll && Frozen >= 0 && Frozen < frames) return Index = Frozen;
        for (; k > 0; --k) {
            Index += Forward ? 1 : -1;
            if (Index == frames) Index = frames - 2, Forward = false;
            if (Index == -1) Index = 1, Forward = true;
            if (Index == Frozen) break;
        }
        return Index;
    default:
        if (Frozen >= 0 && Frozen < frames) {
            const int toFrozen = Modulo(Frozen - Index, frames);
            if (passesAll || (toFrozen > 0 && toFrozen <= k)) return Index = Frozen;
        }
        return Index = Modulo(Index + k, frames);
    }
}

void CycleState::Freeze(int frame, int64_t now) {
    // An animation that held resumes from now, not from when it began to hold.
    if (Frozen >= 0 && Index == Frozen) Reference = now;
    Frozen = frame == -2 ? Index : frame;
}

Sprite::~Sprite() {
    if (Picture) Picture->Unregister(this);
}

void Sprite::SetPicture(PictureModel *picture) {
    if (Picture) Picture->Unregister(this);
    Picture = picture;
    if (Picture) Picture->Register(this);
    // Forced, because another picture may offer the same direction with different frames.
    ChooseFrames(true);
}

void Sprite::SetHeading(double degrees) {
    Heading = degrees;
    ChooseFrames(false);
}

void Sprite::ChooseFrames(bool force) {
    const PictureDirection *nearest = Picture ? Picture->Nearest(Heading) : nullptr;
    const double chosen = nearest ? nearest->Degrees : kNoDirection;
    if (!force && chosen == Direction) return;
    Direction = chosen;
    Changed = true;
}

const PictureDirection *Sprite::Frames() const {
    return Picture && Direction != kNoDirection ? Picture->Find(Direction) : nullptr;
}

int Sprite::FrameCount() const {
    const PictureDirection *frames = Frames();
    return frames ? static_cast<int>(frames->Frames.size()) : 0;
}

} // namespace q9
