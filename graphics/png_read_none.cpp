// PNG files where the rasteriser has no PNG reader (the WebAssembly build's cairo is built
// without libpng): every PNG file is reported as one that cannot be read, so an Import of one
// fails with its error instead of drawing nothing. A reader on zlib alone replaces this file.
#include "graphics/png_file.h"

#include <cstdio>

namespace q9 {

ImageFileError ReadPngFile(const std::string &path, DecodedImage &, CancelToken) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return ImageFileError::NotFound;
    std::fclose(file);
    return ImageFileError::BadFormat;
}

ImageFileError DecodePng(const uint8_t *, size_t, DecodedImage &, CancelToken) {
    return ImageFileError::BadFormat;
}

} // namespace q9
