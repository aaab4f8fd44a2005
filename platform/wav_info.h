// What a WAV image holds, read from its header without any sound system: whether a player can
// play it and for how long. Both sound players (the desktop's and the browser's) take a
// sound's duration from here, so that Sound ... with waiting waits the same time on either.
#pragma once

#include <cstddef>
#include <cstdint>

namespace q9 {

struct WavInfo {
    int Channels = 0;
    int Frequency = 0;
    double Seconds = 0;
};

// Whether the 'size' bytes at 'data' are a RIFF WAVE image the players can play: PCM of 8, 16,
// 24 or 32 bits, 32-bit floating point, A-law, mu-law (also written as WAVE_FORMAT_EXTENSIBLE),
// or Microsoft or IMA ADPCM of 4 bits. A chunk that declares more bytes than the image holds is
// cut to what it holds (a truncated recording plays what it has); a last partial sample frame
// is not played. False, with 'info' unchanged, for anything else.
bool ReadWavInfo(const uint8_t *data, size_t size, WavInfo &info);

} // namespace q9
