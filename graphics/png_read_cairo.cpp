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

} // namespace

ImageFileError ReadPngFile(const std::string &path, DecodedImage &image) {
    std::FILE *probe = std::fopen(path.c_str(), "rb");
    if (!probe) return ImageFileError::NotFound;
    std::fclose(probe);
    cairo_surface_t *surface = cairo_image_surface_create_from_png(path.c_str());
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return status == CAIRO_STATUS_READ_ERROR ? ImageFileError::NoData
                                                 : ImageFileError::BadFormat;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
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
        const auto *row =
            reinterpret_cast<const uint32_t *>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = row[x];
            const uint32_t alpha = format == CAIRO_FORMAT_ARGB32 ? pixel >> 24 : 255;
            uint32_t colour = image.Transparent;
            if (alpha >= 128) {
                // cairo keeps colours multiplied by their alpha: undo it.
                const auto channel = [&](int shift) {
                    return std::min<uint32_t>(255, ((pixel >> shift) & 0xFF) * 255 / alpha);
                };
                colour = channel(16) << 16 | channel(8) << 8 | channel(0);
            }
            image.Pixels[static_cast<size_t>(y) * width + x] = colour;
        }
    }
    cairo_surface_destroy(surface);
    image.AnchorX = width / 2;
    image.AnchorY = height / 2;
    return ImageFileError::None;
}

} // namespace q9
