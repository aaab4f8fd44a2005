#include "graphics/gif_file.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace q9 {

namespace {

// Files shorter than this cannot hold a signature and a screen.
constexpr size_t kLeastFile = 8;
// A hostile file may describe frames of 65535 x 65535 pixels, or hundreds of large ones: a
// frame above this many pixels is refused, and frames past this total are dropped, so that
// reading a file never takes more than about a gigabyte.
constexpr int64_t kMostFramePixels = int64_t{1} << 24;
constexpr int64_t kMostTotalPixels = int64_t{1} << 25;
// The images made from the frames may each be larger than their frame (disposal 1 keeps the
// previous image under it): past this many pixels in all, later frames are dropped.
constexpr int64_t kMostImagePixels = int64_t{1} << 26;
constexpr uint32_t kWhite = 0xFFFFFF;

struct MemoryReader {
    const uint8_t *Data;
    size_t Size;
    size_t Offset = 0;
};

int ReadFromMemory(GifFileType *gif, GifByteType *buffer, int length) {
    auto *reader = static_cast<MemoryReader *>(gif->UserData);
    if (length <= 0) return 0;
    const size_t count = std::min(static_cast<size_t>(length), reader->Size - reader->Offset);
    std::memcpy(buffer, reader->Data + reader->Offset, count);
    reader->Offset += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType *gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// One image of the file: its place on the screen, its colour indices and colours, and what its
// graphic control extension said.
struct RawFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Indices;
    uint32_t Colours[256] = {};
    int ColourCount = 0;
    int Disposal = 0;
    int TransparentIndex = -1;
};

uint32_t ColourOf(const GifColorType &c) {
    return static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
}

// Reads the indices of the image described last: rows in order, or in the four passes of an
// interlaced image. 'keep' false reads into one scratch row (a dropped frame).
bool ReadIndices(GifFileType *gif, RawFrame &frame, bool keep) {
    const int width = frame.Width, height = frame.Height;
    std::vector<uint8_t> scratch(keep ? 0 : static_cast<size_t>(width));
    if (keep) frame.Indices.assign(static_cast<size_t>(width) * height, 0);
    auto row = [&](int y) {
        return keep ? frame.Indices.data() + static_cast<size_t>(y) * width : scratch.data();
    };
    if (gif->Image.Interlace) {
        constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = kStart[pass]; y < height; y += kStep[pass]) {
                if (DGifGetLine(gif, row(y), width) == GIF_ERROR) return false;
            }
        }
        return true;
    }
    for (int y = 0; y < height; ++y) {
        if (DGifGetLine(gif, row(y), width) == GIF_ERROR) return false;
    }
    return true;
}

void TakeColours(const GifFileType *gif, RawFrame &frame) {
    const ColorMapObject *map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return;
    frame.ColourCount = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < frame.ColourCount; ++i)
        frame.Colours[i] = ColourOf(map->Colors[i]);
}

// The next graphic control extension's disposal and transparent index, for the next image.
struct Control {
    int Disposal = 0;
    int TransparentIndex = -1;
};

bool ReadExtension(GifFileType *gif, Control &control) {
    int code = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
            control.Disposal = gcb.DisposalMode;
            control.TransparentIndex = gcb.TransparentColor;
        }
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// Reads every image of the file; stops at the trailer or at damage (the frames read whole so
// far are kept).
std::vector<RawFrame> ReadFrames(GifFileType *gif) {
    std::vector<RawFrame> frames;
    Control control;
    int64_t pixels = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, control)) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) break;
        if (DGifGetImageDesc(gif) == GIF_ERROR) break;
        RawFrame frame;
        frame.Left = gif->Image.Left, frame.Top = gif->Image.Top;
        frame.Width = gif->Image.Width, frame.Height = gif->Image.Height;
        const int64_t area = static_cast<int64_t>(frame.Width) * frame.Height;
        if (frame.Width <= 0 || frame.Height <= 0 || area > kMostFramePixels) break;
        const bool keep =
            static_cast<int>(frames.size()) < kMostGifFrames && pixels + area <= kMostTotalPixels;
        if (!ReadIndices(gif, frame, keep)) break;
        if (keep) {
            TakeColours(gif, frame);
            frame.Disposal = control.Disposal;
            frame.TransparentIndex = control.TransparentIndex;
            pixels += area;
            frames.push_back(std::move(frame));
        }
        control = Control();
    }
    return frames;
}

// Where a decoded image lies on the GIF's screen.
struct Placed {
    DecodedImage Image;
    int Left = 0, Top = 0;
};

uint32_t TransparentColour(const RawFrame &frame, const RawFrame &first) {
    if (frame.TransparentIndex >= 0 && frame.TransparentIndex < frame.ColourCount)
        return frame.Colours[frame.TransparentIndex];
    if (first.TransparentIndex >= 0 && first.TransparentIndex < first.ColourCount)
        return first.Colours[first.TransparentIndex];
    return kWhite;
}

// The frame as an image; with disposal 1 over a copy of the previous image (on the union of
// both areas, unless that union would be larger than any frame may be).
Placed MakeImage(const RawFrame &frame, const RawFrame &first, const Placed *previous) {
    Placed placed;
    DecodedImage &image = placed.Image;
    image.Transparent = TransparentColour(frame, first);
    int left = frame.Left, top = frame.Top;
    int right = frame.Left + frame.Width, bottom = frame.Top + frame.Height;
    const bool over = previous && frame.Disposal == 1;
    if (over) {
        const int l = std::min(left, previous->Left), t = std::min(top, previous->Top);
        const int r = std::max(right, previous->Left + previous->Image.Width);
        const int b = std::max(bottom, previous->Top + previous->Image.Height);
        const bool fits = static_cast<int64_t>(r - l) * (b - t) <= kMostFramePixels;
        if (fits) left = l, top = t, right = r, bottom = b;
    }
    image.Width = right - left;
    image.Height = bottom - top;
    image.Pixels.assign(static_cast<size_t>(image.Width) * image.Height, image.Transparent);
    auto at = [&](int x, int y) -> uint32_t & {
        return image.Pixels[static_cast<size_t>(y - top) * image.Width + (x - left)];
    };
    if (over) {
        const DecodedImage &back = previous->Image;
        for (int y = 0; y < back.Height; ++y) {
            for (int x = 0; x < back.Width; ++x) {
                const int sx = previous->Left + x, sy = previous->Top + y;
                if (sx < left || sx >= right || sy < top || sy >= bottom) continue;
                const uint32_t colour = back.Pixels[static_cast<size_t>(y) * back.Width + x];
                if (colour != back.Transparent) at(sx, sy) = colour;
            }
        }
    }
    for (int y = 0; y < frame.Height; ++y) {
        for (int x = 0; x < frame.Width; ++x) {
            const int index = frame.Indices[static_cast<size_t>(y) * frame.Width + x];
            if (index == frame.TransparentIndex) continue;
            at(frame.Left + x, frame.Top + y) =
                index < frame.ColourCount ? frame.Colours[index] : 0;
        }
    }
    placed.Left = left, placed.Top = top;
    return placed;
}

} // namespace

ImageFileError DecodeGif(const uint8_t *data, size_t size, std::vector<DecodedImage> &frames) {
    frames.clear();
    if (size < kLeastFile) return ImageFileError::NoData;
    MemoryReader reader{data, size};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &error));
    if (!gif) return ImageFileError::BadFormat;
    const std::vector<RawFrame> raw = ReadFrames(gif.get());
    if (raw.empty()) return ImageFileError::BadFormat;
    const int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
    std::optional<Placed> previous;
    int64_t pixels = 0;
    for (const RawFrame &frame : raw) {
        Placed placed = MakeImage(frame, raw.front(), previous ? &*previous : nullptr);
        pixels += static_cast<int64_t>(placed.Image.Width) * placed.Image.Height;
        if (pixels > kMostImagePixels) break;
        placed.Image.AnchorX = screenWidth / 2 - placed.Left;
        placed.Image.AnchorY = screenHeight / 2 - placed.Top;
        frames.push_back(placed.Image);
        previous = std::move(placed);
    }
    return ImageFileError::None;
}

ImageFileError ReadGifFile(const std::string &path, std::vector<DecodedImage> &frames) {
    std::vector<uint8_t> bytes;
    if (const ImageFileError error = ReadWholeFile(path, kLeastFile, bytes);
        error != ImageFileError::None)
        return error;
    return DecodeGif(bytes.data(), bytes.size(), frames);
}

} // namespace q9
