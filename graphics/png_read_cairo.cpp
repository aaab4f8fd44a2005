// PNG files read by cairo's reader.
#include "graphics/png_file.h"

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>

namespace q9 {

namespace {

// PNG files larger than this many pixels are refused: a hostile file may claim any size.
constexpr long long kMostPixels = 1LL << 26;

// What cairo's stream reader takes its blocks from: a file, or bytes in memory (an archive's
// file), with a look at the cancel token before each block.
struct PngSource {
    // When set, blocks come from here and Data and Left are ignored; when null, they come from
    // memory.
    std::FILE *File = nullptr;
    const uint8_t *Data = nullptr;
    size_t Left = 0;
    CancelToken Cancel;
    // Tells a cancel apart from a real read failure, since ReadPngBlock gives cairo the same
    // status for both.
    bool Cancelled = false;
};

// Cairo wants exactly 'length' bytes each time, so a short block is an error, not a partial
// success.
cairo_status_t ReadPngBlock(void *closure, unsigned char *out, unsigned int length) {
    auto *source = static_cast<PngSource *>(closure);
    if (source->Cancel.Requested()) {
        source->Cancelled = true;
        return CAIRO_STATUS_READ_ERROR;
    }
    if (source->File)
        return std::fread(out, 1, length, source->File) == length ? CAIRO_STATUS_SUCCESS
                                                                  : CAIRO_STATUS_READ_ERROR;
    // Checked before the copy, so that Left, which is unsigned, cannot wrap below zero.
    if (length > source->Left) return CAIRO_STATUS_READ_ERROR;
    std::copy(source->Data, source->Data + length, out);
    source->Data += length;
    source->Left -= length;
    return CAIRO_STATUS_SUCCESS;
}

// The decoded picture of a surface cairo read from 'source', which is destroyed here.
ImageFileError TakeSurface(cairo_surface_t *surface, const PngSource &source, DecodedImage &image) {
    const cairo_status_t status = cairo_surface_status(surface);
    // Looked at before the status: a cancelled read also leaves the surface with a read error and
    // would be reported as NoData.
    if (source.Cancelled) {
        cairo_surface_destroy(surface);
        return ImageFileError::Cancelled;
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return status == CAIRO_STATUS_READ_ERROR ? ImageFileError::NoData
                                                 : ImageFileError::BadFormat;
    }
    // Pending drawing must be written out before the pixels are read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    // The product is taken in 64 bits, as two int sides could overflow. 8192 x 8192 is exactly the
    // limit and passes.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMostPixels ||
        (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
        cairo_surface_destroy(surface);
        return ImageFileError::BadFormat;
    }
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    image.Width = width;
    image.Height = height;
    try {
        image.Pixels.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc &) {
        cairo_surface_destroy(surface);
        return ImageFileError::OutOfMemory;
    }
    for (int y = 0; y < height; ++y) {
        if (source.Cancel.Requested()) {
            cairo_surface_destroy(surface);
            image.Pixels = {};
            return ImageFileError::Cancelled;
        }
        // The stride counts bytes and may exceed width * 4, so the row is found on the byte
        // pointer before the cast.
        const auto *row =
            reinterpret_cast<const uint32_t *>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = row[x];
            // RGB24 leaves the top byte undefined, so such pixels count as opaque.
            const uint32_t alpha = format == CAIRO_FORMAT_ARGB32 ? pixel >> 24 : 255;
            uint32_t colour = image.Transparent;
            // Alpha becomes all or nothing: below half, the pixel keeps the Transparent colour.
            // This also keeps zero out of the division below.
            if (alpha >= 128) {
                // cairo keeps colours multiplied by their alpha: undo it.
                const auto channel = [&](int shift) {
                    // With alpha 128, a stored 64 gives 64 * 255 / 128 = 127. The cap stops a
                    // channel larger than its alpha from spilling into the next one.
                    return std::min<uint32_t>(255, ((pixel >> shift) & 0xFF) * 255 / alpha);
                };
                colour = channel(16) << 16 | channel(8) << 8 | channel(0);
            }
            image.Pixels[static_cast<size_t>(y) * width + x] = colour;
        }
    }
    cairo_surface_destroy(surface);
    // The anchor is the centre, rounded down: a width of 5 gives 2.
    image.AnchorX = width / 2;
    image.AnchorY = height / 2;
    return ImageFileError::None;
}

} // namespace

ImageFileError ReadPngFile(const std::string &path, DecodedImage &image, CancelToken cancel) {
    PngSource source;
    source.File = std::fopen(path.c_str(), "rb");
    source.Cancel = cancel;
    if (!source.File) return ImageFileError::NotFound;
    cairo_surface_t *surface = cairo_image_surface_create_from_png_stream(ReadPngBlock, &source);
    // Cairo has done all its reading by the time the call above returns, so the file can be closed
    // before the surface is used.
    std::fclose(source.File);
    return TakeSurface(surface, source, image);
}

ImageFileError DecodePng(const uint8_t *data, size_t size, DecodedImage &image,
                         CancelToken cancel) {
    PngSource source;
    // The bytes are borrowed, not copied: they must stay valid until this function returns.
    source.Data = data;
    source.Left = size;
    source.Cancel = cancel;
    cairo_surface_t *surface = cairo_image_surface_create_from_png_stream(ReadPngBlock, &source);
    return TakeSurface(surface, source, image);
}

} // namespace q9
