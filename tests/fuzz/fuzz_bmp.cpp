// Feeds arbitrary bytes to the BMP reader: every file is read or refused with a reason, never
// read past its end, and never makes more pixels than its bytes can hold.
#include "graphics/bmp_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace q9;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    DecodedImage image;
    const ImageFileError error = DecodeBmp(data, size, image);
    if (error == ImageFileError::None &&
        (image.Width <= 0 || image.Height <= 0 ||
         image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height ||
         image.Pixels.size() > size))
        std::abort();
    return 0;
}
