// Feeds arbitrary bytes to what playing an imported WAV file reads: the sound player's WAV
// reader (Import itself stores the bytes unread).
#include "platform/audio.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace q9;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    WavInfo info;
    if (ReadWavInfo(data, size, info) && (info.Channels <= 0 || info.Seconds < 0)) std::abort();
    return 0;
}
