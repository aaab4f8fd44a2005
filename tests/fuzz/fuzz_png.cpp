// Feeds arbitrary bytes to the PNG reader, twice: as they are, and with every chunk's CRC made
// right, so that damage gets past the CRCs into the chunks, the compressed stream and the rows.
// Every file is read or refused with a reason, never read past its end, and a picture read has
// the pixels its size says, within the rasteriser's bounds.
#include "graphics/png_file.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace q9;

namespace {

void Check(const uint8_t *data, size_t size) {
    DecodedImage image;
    if (DecodePng(data, size, image) != ImageFileError::None) {
        if (!image.Pixels.empty()) std::abort();
        return;
    }
    if (image.Width <= 0 || image.Height <= 0 || image.Width > 32767 || image.Height > 32767 ||
        image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height)
        std::abort();
}

uint32_t BigEndian32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Check(data, size);
    std::vector<uint8_t> fixed(data, data + size);
    for (size_t at = 8; at + 12 <= fixed.size();) {
        const uint32_t length = BigEndian32(fixed.data() + at);
        if (length > fixed.size() - at - 12) break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, fixed.data() + at + 4, length + 4));
        for (int i = 0; i < 4; ++i)
            fixed[at + 8 + length + static_cast<size_t>(i)] =
                static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + static_cast<size_t>(length);
    }
    Check(fixed.data(), fixed.size());
    return 0;
}
