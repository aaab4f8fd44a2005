// Feeds arbitrary bytes to what playing an imported WAV file reads first: the WAV header
// reader that both sound players ask (Import itself stores the bytes unread).
#include "platform/wav_info.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace q9;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    WavInfo info;
    if (ReadWavInfo(data, size, info) &&
        (info.Channels <= 0 || info.Frequency <= 0 || !(info.Seconds >= 0)))
        std::abort();
    return 0;
}
