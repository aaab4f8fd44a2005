#include "graphics/bmp_file.h"

#include <cstring>
#include <new>
#include <vector>

namespace q9 {

namespace {

// The file header (14 bytes) and the information header (40 bytes): the pixels follow them.
constexpr size_t kHeadersSize = 54;
// Files shorter than this cannot even hold the signature and size.
constexpr size_t kLeastFile = 4;

uint32_t U16(const uint8_t *p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t I32(const uint8_t *p) {
    return static_cast<int32_t>(U32(p));
}

// 5 bits of a channel to 8: the top bits repeated below, so 31 becomes 255.
uint32_t Scale5(uint32_t v) {
    return (v << 3) | (v >> 2);
}

uint32_t Pixel16(const uint8_t *p) {
    const uint32_t v = U16(p);
    return Scale5((v >> 10) & 31) << 16 | Scale5((v >> 5) & 31) << 8 | Scale5(v & 31);
}
uint32_t Pixel24(const uint8_t *p) {
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}
uint32_t Pixel32(const uint8_t *p) {
    return U32(p) & 0xFFFFFF;
}

struct Layout {
    int64_t Width = 0;
    int64_t Height = 0; // rows, positive
    bool TopDown = false;
    int BytesPerPixel = 0;
    int64_t RowLength = 0;
};

// The row length: the pixels' bytes plus the least padding p (starting at the parity of the
// pixels' bytes) for which the rows reach the image size; it must reach it exactly.
bool FindRowLength(Layout &layout, int64_t imageSize) {
    const int64_t bytes = layout.BytesPerPixel * layout.Width;
    int64_t padding = bytes % 2;
    const int64_t needed = (imageSize + layout.Height - 1) / layout.Height;
    if (bytes + padding < needed) padding = needed - bytes;
    layout.RowLength = bytes + padding;
    // Checked first, so that the product below stays far inside 64 bits.
    if (layout.RowLength > imageSize) return false;
    return layout.RowLength * layout.Height == imageSize;
}

ImageFileError ReadLayout(const uint8_t *data, size_t size, Layout &layout) {
    if (size < kHeadersSize || U16(data + 26) != 1) return ImageFileError::BadFormat;
    const uint32_t bits = U16(data + 28);
    const uint32_t compression = U32(data + 30);
    if (compression != 0 || bits < 16) return ImageFileError::Depth;
    if (bits != 16 && bits != 24 && bits != 32) return ImageFileError::BadFormat;
    const int64_t imageSize = U32(data + 34);
    if (static_cast<int64_t>(size) != imageSize + static_cast<int64_t>(kHeadersSize))
        return ImageFileError::BadFormat;
    const int64_t width = I32(data + 18), height = I32(data + 22);
    if (width <= 0 || height == 0 || height == INT32_MIN) return ImageFileError::BadFormat;
    layout.Width = width;
    layout.Height = height < 0 ? -height : height;
    layout.TopDown = height < 0;
    layout.BytesPerPixel = static_cast<int>(bits / 8);
    if (!FindRowLength(layout, imageSize)) return ImageFileError::BadFormat;
    return ImageFileError::None;
}

ImageFileError DecodePixels(const uint8_t *data, size_t size, DecodedImage &image,
                            CancelToken cancel) {
    if (size < kLeastFile) return ImageFileError::NoData;
    Layout layout;
    if (const ImageFileError error = ReadLayout(data, size, layout); error != ImageFileError::None)
        return error;
    // The rows fill the file exactly, so the pixels are fewer than the file's bytes.
    image.Width = static_cast<int>(layout.Width);
    image.Height = static_cast<int>(layout.Height);
    image.Pixels.assign(static_cast<size_t>(layout.Width * layout.Height), 0);
    uint32_t (*const convert)(const uint8_t *) = layout.BytesPerPixel == 2   ? Pixel16
                                                 : layout.BytesPerPixel == 3 ? Pixel24
                                                                             : Pixel32;
    for (int64_t y = 0; y < layout.Height; ++y) {
        if (cancel.Requested()) {
            image.Pixels = {};
            return ImageFileError::Cancelled;
        }
        const int64_t fileRow = layout.TopDown ? y : layout.Height - 1 - y;
        const uint8_t *source = data + kHeadersSize + fileRow * layout.RowLength;
        uint32_t *target = image.Pixels.data() + y * layout.Width;
        for (int64_t x = 0; x < layout.Width; ++x)
            target[x] = convert(source + x * layout.BytesPerPixel);
    }
    image.AnchorX = image.Width / 2;
    image.AnchorY = image.Height / 2;
    return ImageFileError::None;
}

} // namespace

ImageFileError DecodeBmp(const uint8_t *data, size_t size, DecodedImage &image,
                         CancelToken cancel) {
    try {
        return DecodePixels(data, size, image, cancel);
    } catch (const std::bad_alloc &) {
        image.Pixels = {};
        return ImageFileError::OutOfMemory;
    }
}

ImageFileError ReadBmpFile(const std::string &path, DecodedImage &image, CancelToken cancel) {
    std::vector<uint8_t> bytes;
    if (const ImageFileError error = ReadWholeFile(path, kLeastFile, bytes, cancel);
        error != ImageFileError::None)
        return error;
    return DecodeBmp(bytes.data(), bytes.size(), image, cancel);
}

} // namespace q9
