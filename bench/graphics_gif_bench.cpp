// The animated GIF writer on the pictures a recording hands it: ten seconds at 25 frames a
// second of a 640 x 480 area where three balls move (a few colours, small changes), and one
// frame of a picture with thousands of colours (the quantised path). The counters give the
// file's size.
#include "graphics/gif_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace q9;

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

void Ball(std::vector<uint32_t> &pixels, double cx, double cy, uint32_t colour) {
    for (int y = static_cast<int>(cy) - 14; y <= static_cast<int>(cy) + 14; ++y)
        for (int x = static_cast<int>(cx) - 14; x <= static_cast<int>(cx) + 14; ++x)
            if (x >= 0 && y >= 0 && x < kW && y < kH &&
                (x - cx) * (x - cx) + (y - cy) * (y - cy) < 196)
                pixels[static_cast<size_t>(y) * kW + static_cast<size_t>(x)] = colour;
}

// Frame i of three balls moving 7 pixels a frame, bouncing off the edges.
std::vector<uint32_t> BallsAt(int i) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH, 0xEBF2FF);
    const uint32_t colours[3] = {0xD92626, 0x264CD9, 0x1A9933};
    for (int b = 0; b < 3; ++b) {
        const double x = std::fmod(100.0 + 170 * b + 5.0 * i, 2.0 * (kW - 30)),
                     y = std::fmod(60.0 + 120 * b + 4.5 * i, 2.0 * (kH - 30));
        Ball(pixels, 15 + (x < kW - 30 ? x : 2.0 * (kW - 30) - x),
             15 + (y < kH - 30 ? y : 2.0 * (kH - 30) - y), colours[b]);
    }
    return pixels;
}

void BM_TenSecondsOfBouncingBalls(benchmark::State &state) {
    std::vector<std::vector<uint32_t>> frames;
    for (int i = 0; i < 250; ++i)
        frames.push_back(BallsAt(i));
    size_t bytes = 0;
    for (auto _ : state) {
        GifAnimation gif(kW, kH);
        for (int i = 0; i < 250; ++i)
            gif.AddFrame(frames[static_cast<size_t>(i)].data(), kW, i * 40);
        gif.Finish(10000);
        bytes = gif.Bytes().size();
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["frames_per_s"] = benchmark::Counter(
        250.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenSecondsOfBouncingBalls)->Unit(benchmark::kMillisecond);

void BM_OneQuantisedFrame(benchmark::State &state) {
    std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            pixels[static_cast<size_t>(y) * kW + static_cast<size_t>(x)] =
                static_cast<uint32_t>(x * 255 / kW) << 16 |
                static_cast<uint32_t>(y * 255 / kH) << 8 | static_cast<uint32_t>((x + y) % 256);
    size_t bytes = 0;
    for (auto _ : state) {
        GifAnimation gif(kW, kH);
        gif.AddFrame(pixels.data(), kW, 0);
        gif.Finish(100);
        bytes = gif.Bytes().size();
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneQuantisedFrame)->Unit(benchmark::kMillisecond);

} // namespace
