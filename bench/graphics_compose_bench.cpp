// Composition of a whole 800 x 600 surface with three canvases (one with an invisible colour
// showing through, one half transparent), beside a plain memcpy of the same number of bytes:
// the goal is to stay within 4x of the copy.
#include "graphics/run_surface.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <vector>

using namespace q9;

namespace {

constexpr int kW = 800;
constexpr int kH = 600;

// Recomposes the whole surface once per iteration, as a full refresh does.
void ComposeWholeSurface(benchmark::State &state, RunSurface &surface) {
    std::lock_guard<std::recursive_mutex> guard(surface.Lock());
    for (auto _ : state) {
        surface.ComposeRect({0, 0, kW, kH});
        benchmark::DoNotOptimize(surface.Pixels());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

void BM_ComposeThreeCanvases(benchmark::State &state) {
    RunSurface surface(kW, kH, nullptr);
    surface.CreateCanvas(0, 0xFFFFFF, 0xFFFFFF);
    surface.CreateCanvas(1, 0xFFFFFF, 0x336699);
    surface.CreateCanvas(2, 0x000000, 0xFF0000);
    surface.SetInvisible(1, 0x336699);
    surface.SetTransparency(2, 50);
    // Some lines, so that invisible and drawn pixels mix.
    LayerResult why;
    CanvasHandle *handle = surface.Attach(0, why);
    handle->Width = 3;
    handle->Colour = 0;
    for (int i = 0; i < 60; ++i) {
        handle->X = 0;
        handle->Y = i * 10;
        surface.DrawLine(*handle, kW - 1, kH - 1 - i * 10);
    }
    ComposeWholeSurface(state, surface);
}
BENCHMARK(BM_ComposeThreeCanvases);

// Three opaque canvases, each covered all over: every pixel of every canvas is read.
void BM_ComposeThreeFullOpaqueCanvases(benchmark::State &state) {
    RunSurface surface(kW, kH, nullptr);
    for (int z = 0; z < 3; ++z)
        surface.CreateCanvas(z, 0xFFFFFF, 0x010101 * (z + 1));
    ComposeWholeSurface(state, surface);
}
BENCHMARK(BM_ComposeThreeFullOpaqueCanvases);

// Three opaque canvases of which only the lowest is covered, the others empty (white, their
// invisible colour): the common case of a drawing program.
void BM_ComposeThreeOpaqueCanvases(benchmark::State &state) {
    RunSurface surface(kW, kH, nullptr);
    for (int z = 0; z < 3; ++z)
        surface.CreateCanvas(z, 0xFFFFFF, z == 0 ? 0x808080 : 0xFFFFFF);
    ComposeWholeSurface(state, surface);
}
BENCHMARK(BM_ComposeThreeOpaqueCanvases);

// One canvas over the background, covered all over and half transparent: every pixel blended.
void BM_ComposeTransparentCanvas(benchmark::State &state) {
    RunSurface surface(kW, kH, nullptr);
    surface.CreateCanvas(0, 0x000000, 0xFF0000);
    surface.SetTransparency(0, 50);
    ComposeWholeSurface(state, surface);
}
BENCHMARK(BM_ComposeTransparentCanvas);

void BM_MemcpySameBytes(benchmark::State &state) {
    std::vector<uint32_t> from(kW * kH, 0x123456), to(kW * kH);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_MemcpySameBytes);

} // namespace
