// Sprites at the refresh thread's pace: N sprites of 16 x 16 glide in one arena of a 640 x 480
// surface (a mover thread places them every 2 ms, as gliding pens do), each with collision and
// boundary events on, while the refresh thread animates, composes and tests them. Prints the
// composed cycles per second and the process's CPU use (in cores) for N = 50, 200 and 1,000
// (or the counts given as arguments). The goal: at least 60 cycles a second with 200 sprites,
// under one core.
#include "graphics/pen.h"
#include "graphics/run_surface.h"
#include "platform/clock.h"

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace q9;

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kRunMs = 3000;
constexpr int kMoveEveryMs = 2;

// A window that takes every rectangle (as a real one copies it).
class CountingWindow : public WindowSink {
public:
    bool Present(const uint32_t *, int, const Q9_Rect &) override { return true; }
};

// Takes every event and gives the sprite its events back at once: the worst case, every
// contact is looked at again in every cycle.
class BusyEvents : public SpriteEventSink {
public:
    bool Boundary(Sprite &, double) override { return ++count, true; }
    bool Collision(Sprite &, Sprite &, double) override { return ++count, true; }
    bool Mouse(Sprite &, int, int) override { return true; }
    long count = 0;
};

FramePtr Ball() {
    auto frame = std::make_shared<FrameImage>();
    frame->Width = frame->Height = 16;
    frame->AnchorX = frame->AnchorY = 8;
    frame->Pixels.assign(256, 0xFFFFFF);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if ((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) <= 64)
                frame->Pixels[static_cast<size_t>(y) * 16 + x] = 0xCC3333;
    return frame;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Motion {
    double X, Y, DX, DY;
};

void Measure(int count) {
    CountingWindow window;
    RunSurface surface(kW, kH, &window);
    BusyEvents events;
    Pen owner("bench", &surface, kW / 2, kH / 2);
    surface.SetEventSink(&events);
    surface.CreateCanvas(0, 0xFFFFFF, 0xFFFFFF);
    std::vector<Sprite *> sprites;
    std::vector<Motion> motion;
    std::srand(1);
    {
        std::lock_guard<std::recursive_mutex> guard(surface.Lock());
        PictureModel &picture = surface.MakePicture("ball");
        picture.AddFrame(0, 0, Ball());
        for (int i = 0; i < count; ++i) {
            Sprite *sprite = surface.NewSprite("s" + std::to_string(i));
            sprite->SetPicture(&picture);
            sprite->Cycle.Kind = CycleKind::Cycle;
            sprite->Visible = true;
            sprite->OwnerPen = &owner;
            sprite->CollisionOn = sprite->BoundaryOn = true;
            const double angle = std::rand() % 360 * M_PI / 180;
            motion.push_back({static_cast<double>(std::rand() % kW),
                              static_cast<double>(std::rand() % kH), std::cos(angle) * 0.3,
                              std::sin(angle) * 0.3}); // 150 pixels a second
            sprites.push_back(sprite);
        }
    }
    std::atomic<bool> stop{false};
    std::thread mover([&] {
        int64_t last = Q9_NowMs();
        while (!stop.load()) {
            Q9_SleepMs(kMoveEveryMs);
            const int64_t now = Q9_NowMs();
            const double ms = static_cast<double>(now - last);
            last = now;
            std::lock_guard<std::recursive_mutex> guard(surface.Lock());
            for (size_t i = 0; i < sprites.size(); ++i) {
                Motion &m = motion[i];
                m.X += m.DX * ms, m.Y += m.DY * ms;
                if (m.X < 0 || m.X > kW) m.DX = -m.DX;
                if (m.Y < 0 || m.Y > kH) m.DY = -m.DY;
                sprites[i]->X = static_cast<int>(m.X);
                sprites[i]->Y = static_cast<int>(m.Y);
                sprites[i]->Changed = true;
            }
        }
    });
    surface.StartRefresh();
    const uint64_t cycles0 = surface.Cycles();
    const double cpu0 = CpuSeconds();
    const int64_t start = Q9_NowMs();
    Q9_SleepMs(kRunMs);
    const double wall = static_cast<double>(Q9_NowMs() - start) / 1000;
    const double cycles = static_cast<double>(surface.Cycles() - cycles0) / wall;
    const double cores = (CpuSeconds() - cpu0) / wall;
    stop.store(true);
    mover.join();
    surface.StopRefresh();
    std::printf("%5d sprites: %7.0f cycles/s, CPU %.2f cores (refresh + mover), %ld events\n",
                count, cycles, cores, events.count);
}

} // namespace

int main(int argc, char **argv) {
    std::vector<int> counts{50, 200, 1000};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i)
            counts.push_back(std::atoi(argv[i]));
    }
    for (int count : counts)
        Measure(count);
    return 0;
}
