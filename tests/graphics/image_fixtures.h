// Image files made by the tests: BMP files written byte by byte, GIF files written with giflib.
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace q9::fixtures {

inline void Put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = v & 0xFF, b[at + 1] = (v >> 8) & 0xFF;
}
inline void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xFF;
}

struct BmpLayout {
    int Width = 3;
    int Height = 2;       // rows, as drawn
    bool TopDown = false; // stored top row first (negative height)
    int Bits = 24;
    int Compression = 0;
    int Planes = 1;
    int RowPadding = -1;       // -1: to four bytes
    int ImageSizeDelta = 0;    // added to the image size field
    int ExtraAfterHeaders = 0; // bytes of a colour table before the pixels
};

// A BMP file of the picture 'pixels' (Width x Height, 0x00RRGGBB, top row first).
inline std::vector<uint8_t> MakeBmp(const BmpLayout &s, const std::vector<uint32_t> &pixels) {
    const int bytesPerPixel = s.Bits / 8;
    const int raw = bytesPerPixel * s.Width;
    const int padding = s.RowPadding >= 0 ? s.RowPadding : (4 - raw % 4) % 4;
    const int row = raw + padding;
    const uint32_t imageSize = static_cast<uint32_t>(row * s.Height);
    std::vector<uint8_t> b(54 + s.ExtraAfterHeaders + imageSize, 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 54 + s.ExtraAfterHeaders);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(s.Width));
    Put32(b, 22, static_cast<uint32_t>(s.TopDown ? -s.Height : s.Height));
    Put16(b, 26, static_cast<uint32_t>(s.Planes));
    Put16(b, 28, static_cast<uint32_t>(s.Bits));
    Put32(b, 30, static_cast<uint32_t>(s.Compression));
    Put32(b, 34, imageSize + static_cast<uint32_t>(s.ImageSizeDelta));
    for (int y = 0; y < s.Height; ++y) {
        const int fileRow = s.TopDown ? y : s.Height - 1 - y;
        const size_t at = 54 + s.ExtraAfterHeaders + static_cast<size_t>(fileRow) * row;
        // Files of other depths keep their zero bytes: the tests only need them refused.
        const bool written = s.Bits == 16 || s.Bits == 24 || s.Bits == 32;
        for (int x = 0; x < s.Width && written && !pixels.empty(); ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * s.Width + x];
            const size_t px = at + static_cast<size_t>(x) * bytesPerPixel;
            if (s.Bits == 16) {
                Put16(b, px, ((p >> 19) & 31) << 10 | ((p >> 11) & 31) << 5 | ((p >> 3) & 31));
            } else {
                b[px] = p & 0xFF, b[px + 1] = (p >> 8) & 0xFF, b[px + 2] = (p >> 16) & 0xFF;
            }
        }
    }
    return b;
}

inline void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct GifFrame {
    int Left = 0, Top = 0, Width = 1, Height = 1;
    std::vector<uint8_t> Indices;
    int Disposal = 0;
    int Transparent = -1; // no transparent index
    bool Interlace = false;
};

// A GIF file of a screen with a global colour table of four colours (white, red, green, blue)
// and the frames, each with a graphic control extension. Empty on failure.
inline bool WriteGif(const std::string &path, int screenWidth, int screenHeight,
                     const std::vector<GifFrame> &frames) {
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) return false;
    GifColorType colours[4] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject *map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 2, 0, map) == GIF_OK;
    for (const GifFrame &f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.Disposal;
        gcb.TransparentColor = f.Transparent < 0 ? NO_TRANSPARENT_COLOR : f.Transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
        ok = ok && EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlace, nullptr) ==
                       GIF_OK;
        std::vector<uint8_t> indices = f.Indices;
        auto line = [&](int y) { return indices.data() + static_cast<size_t>(y) * f.Width; };
        if (f.Interlace) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.Height; y += step[pass])
                    ok = ok && EGifPutLine(gif, line(y), f.Width) == GIF_OK;
        } else {
            for (int y = 0; y < f.Height; ++y)
                ok = ok && EGifPutLine(gif, line(y), f.Width) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok;
}

// A GIF file in memory whose frames take long to decode: 'count' frames of side x side
// pixels of one colour. LZW packs such a frame into a few kilobytes, so 600 frames of 3300 x
// 3300 make 5 MB and half a minute of decoding. One frame is encoded, and its blocks (control
// extension, descriptor, data) are repeated. Empty on failure.
inline std::vector<uint8_t> MakeLongGif(int count, int side) {
    const auto encode = [side](int frames) {
        std::vector<uint8_t> bytes;
        int error = 0;
        GifFileType *gif = EGifOpen(
            &bytes,
            [](GifFileType *file, const GifByteType *data, int length) {
                auto *out = static_cast<std::vector<uint8_t> *>(file->UserData);
                out->insert(out->end(), data, data + length);
                return length;
            },
            &error);
        if (!gif) return std::vector<uint8_t>();
        GifColorType colours[2] = {{255, 255, 255}, {255, 0, 0}};
        ColorMapObject *map = GifMakeMapObject(2, colours);
        EGifSetGifVersion(gif, true);
        bool ok = EGifPutScreenDesc(gif, side, side, 1, 0, map) == GIF_OK;
        const std::vector<uint8_t> row(static_cast<size_t>(side), 1);
        for (int f = 0; f < frames && ok; ++f) {
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType extension[4];
            EGifGCBToExtension(&gcb, extension);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
                 EGifPutImageDesc(gif, 0, 0, side, side, false, nullptr) == GIF_OK;
            for (int y = 0; y < side && ok; ++y)
                ok = EGifPutLine(gif, const_cast<GifByteType *>(row.data()), side) == GIF_OK;
        }
        GifFreeMapObject(map);
        ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
        return ok ? bytes : std::vector<uint8_t>();
    };
    const std::vector<uint8_t> one = encode(1), two = encode(2);
    if (one.empty() || two.size() <= one.size()) return {};
    // Both end in the trailer; the second frame's blocks lie just before the second's.
    const auto head = one.begin() + static_cast<std::ptrdiff_t>(one.size() - 1);
    const std::vector<uint8_t> frame(two.begin() + static_cast<std::ptrdiff_t>(one.size() - 1),
                                     two.end() - 1);
    std::vector<uint8_t> gif(one.begin(), head);
    for (int f = 0; f < count; ++f)
        gif.insert(gif.end(), frame.begin(), frame.end());
    gif.push_back(';');
    return gif;
}

// A WAV file of 'samples' 8-bit mono samples at 'rate' per second.
inline std::vector<uint8_t> MakeWav(int samples, int rate = 8000) {
    std::vector<uint8_t> b(44 + static_cast<size_t>(samples), 0x80);
    const char *tags[] = {"RIFF", "WAVE", "fmt ", "data"};
    std::copy(tags[0], tags[0] + 4, b.begin());
    Put32(b, 4, static_cast<uint32_t>(36 + samples));
    std::copy(tags[1], tags[1] + 4, b.begin() + 8);
    std::copy(tags[2], tags[2] + 4, b.begin() + 12);
    Put32(b, 16, 16);
    Put16(b, 20, 1); // PCM
    Put16(b, 22, 1); // mono
    Put32(b, 24, static_cast<uint32_t>(rate));
    Put32(b, 28, static_cast<uint32_t>(rate));
    Put16(b, 32, 1);
    Put16(b, 34, 8);
    std::copy(tags[3], tags[3] + 4, b.begin() + 36);
    Put32(b, 40, static_cast<uint32_t>(samples));
    for (int i = 0; i < samples; ++i)
        b[44 + static_cast<size_t>(i)] = static_cast<uint8_t>(0x80 + ((i / 8) % 2 ? 40 : -40));
    return b;
}

} // namespace q9::fixtures
