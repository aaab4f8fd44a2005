#include "graphics/gif_file.h"

#include "graphics/gif_functions.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace q9 {

const GifFunctions &GifLib() {
    static const GifFunctions *const table =
        OpenSharedLibrary<GifFunctions>(Q9_GIF_LIBRARY, [](void *lib, GifFunctions &f) {
            return Q9_GIF_FUNCTIONS(Q9_LIBRARY_RESOLVE) true;
        });
    return RequireSharedLibrary(table, Q9_GIF_LIBRARY);
}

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
        GifLib().DGifCloseFile(gif, &error);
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

// Why the reading of the frames ended early.
enum class FramesEnd { Complete, Damaged, Cancelled };

// Reads the indices of the image described last: rows in order, or in the four passes of an
// interlaced image. 'keep' false reads into one scratch row (a dropped frame). The token is
// looked at before each row: a frame may take tens of milliseconds to decode, and a file may
// hold hundreds of them (decoded and dropped, but decoded).
FramesEnd ReadIndices(GifFileType *gif, RawFrame &frame, bool keep, const CancelToken &cancel) {
    const int width = frame.Width, height = frame.Height;
    std::vector<uint8_t> scratch(keep ? 0 : static_cast<size_t>(width));
    if (keep) frame.Indices.assign(static_cast<size_t>(width) * height, 0);
    auto row = [&](int y) {
        return keep ? frame.Indices.data() + static_cast<size_t>(y) * width : scratch.data();
    };
    const auto readRow = [&](int y) {
        if (cancel.Requested()) return FramesEnd::Cancelled;
        return GifLib().DGifGetLine(gif, row(y), width) == GIF_ERROR ? FramesEnd::Damaged
                                                                     : FramesEnd::Complete;
    };
    if (gif->Image.Interlace) {
        constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = kStart[pass]; y < height; y += kStep[pass]) {
                if (const FramesEnd end = readRow(y); end != FramesEnd::Complete) return end;
            }
        }
        return FramesEnd::Complete;
    }
    for (int y = 0; y < height; ++y) {
        if (const FramesEnd end = readRow(y); end != FramesEnd::Complete) return end;
    }
    return FramesEnd::Complete;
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
    if (GifLib().DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (GifLib().DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
            control.Disposal = gcb.DisposalMode;
            control.TransparentIndex = gcb.TransparentColor;
        }
    }
    while (block) {
        if (GifLib().DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// Reads every image of the file; stops at the trailer or at damage (the frames read whole so
// far are kept), or when the token is set ('end' says Cancelled; the frames are of no use).
std::vector<RawFrame> ReadFrames(GifFileType *gif, const CancelToken &cancel, FramesEnd &end) {
    std::vector<RawFrame> frames;
    end = FramesEnd::Complete;
    Control control;
    int64_t pixels = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (GifLib().DGifGetRecordType(gif, &type) == GIF_ERROR) break;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, control)) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) break;
        if (GifLib().DGifGetImageDesc(gif) == GIF_ERROR) break;
        RawFrame frame;
        frame.Left = gif->Image.Left, frame.Top = gif->Image.Top;
        frame.Width = gif->Image.Width, frame.Height = gif->Image.Height;
        const int64_t area = static_cast<int64_t>(frame.Width) * frame.Height;
        if (frame.Width <= 0 || frame.Height <= 0 || area > kMostFramePixels) break;
        const bool keep =
            static_cast<int>(frames.size()) < kMostGifFrames && pixels + area <= kMostTotalPixels;
        end = ReadIndices(gif, frame, keep, cancel);
        if (end != FramesEnd::Complete) break;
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
struct Area {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int64_t Pixels() const { return static_cast<int64_t>(Right - Left) * (Bottom - Top); }
};

uint32_t TransparentColour(const RawFrame &frame, const RawFrame &first) {
    if (frame.TransparentIndex >= 0 && frame.TransparentIndex < frame.ColourCount)
        return frame.Colours[frame.TransparentIndex];
    if (first.TransparentIndex >= 0 && first.TransparentIndex < first.ColourCount)
        return first.Colours[first.TransparentIndex];
    return kWhite;
}

// The area of the frame's image: its own, or with disposal 1 the union with the previous
// image's (unless that union would be larger than any frame may be).
Area ImageArea(const RawFrame &frame, const Area *previous) {
    Area area{frame.Left, frame.Top, frame.Left + frame.Width, frame.Top + frame.Height};
    if (!previous || frame.Disposal != 1) return area;
    const Area both{std::min(area.Left, previous->Left), std::min(area.Top, previous->Top),
                    std::max(area.Right, previous->Right), std::max(area.Bottom, previous->Bottom)};
    return both.Pixels() <= kMostFramePixels ? both : area;
}

// The frame as an image on 'area': the previous image copied in where it lies inside, then the
// frame's pixels that are not transparent over it.
DecodedImage MakeImage(const RawFrame &frame, const RawFrame &first, const Area &area,
                       const DecodedImage *back, const Area *backArea) {
    DecodedImage image;
    image.Transparent = TransparentColour(frame, first);
    image.Width = area.Right - area.Left;
    image.Height = area.Bottom - area.Top;
    image.Pixels.assign(static_cast<size_t>(image.Width) * image.Height, image.Transparent);
    if (back) {
        const int top = std::max(area.Top, backArea->Top);
        const int bottom = std::min(area.Bottom, backArea->Bottom);
        const int left = std::max(area.Left, backArea->Left);
        const int right = std::min(area.Right, backArea->Right);
        for (int y = top; y < bottom; ++y) {
            const uint32_t *from = back->Pixels.data() +
                                   static_cast<size_t>(y - backArea->Top) * back->Width -
                                   backArea->Left;
            uint32_t *to =
                image.Pixels.data() + static_cast<size_t>(y - area.Top) * image.Width - area.Left;
            for (int x = left; x < right; ++x) {
                if (from[x] != back->Transparent) to[x] = from[x];
            }
        }
    }
    for (int y = 0; y < frame.Height; ++y) {
        const uint8_t *indices = frame.Indices.data() + static_cast<size_t>(y) * frame.Width;
        uint32_t *to = image.Pixels.data() +
                       static_cast<size_t>(frame.Top + y - area.Top) * image.Width +
                       (frame.Left - area.Left);
        for (int x = 0; x < frame.Width; ++x) {
            const int index = indices[x];
            if (index == frame.TransparentIndex) continue;
            to[x] = index < frame.ColourCount ? frame.Colours[index] : 0;
        }
    }
    return image;
}

ImageFileError DecodeFrames(const uint8_t *data, size_t size, std::vector<DecodedImage> &frames,
                            CancelToken cancel) {
    if (size < kLeastFile) return ImageFileError::NoData;
    MemoryReader reader{data, size};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(GifLib().DGifOpen(&reader, ReadFromMemory, &error));
    if (!gif) return ImageFileError::BadFormat;
    FramesEnd end = FramesEnd::Complete;
    const std::vector<RawFrame> raw = ReadFrames(gif.get(), cancel, end);
    if (end == FramesEnd::Cancelled) return ImageFileError::Cancelled;
    if (raw.empty()) return ImageFileError::BadFormat;
    const int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
    Area previous;
    int64_t pixels = 0;
    for (const RawFrame &frame : raw) {
        // An image is at most kMostFramePixels: a few milliseconds between two looks.
        if (cancel.Requested()) {
            frames.clear();
            return ImageFileError::Cancelled;
        }
        const bool first = frames.empty();
        const Area area = ImageArea(frame, first ? nullptr : &previous);
        pixels += area.Pixels();
        if (pixels > kMostImagePixels) break;
        const bool over = !first && frame.Disposal == 1;
        DecodedImage image = MakeImage(frame, raw.front(), area, over ? &frames.back() : nullptr,
                                       over ? &previous : nullptr);
        image.AnchorX = screenWidth / 2 - area.Left;
        image.AnchorY = screenHeight / 2 - area.Top;
        frames.push_back(std::move(image));
        previous = area;
    }
    return ImageFileError::None;
}

} // namespace

ImageFileError DecodeGif(const uint8_t *data, size_t size, std::vector<DecodedImage> &frames,
                         CancelToken cancel) {
    frames.clear();
    try {
        return DecodeFrames(data, size, frames, cancel);
    } catch (const std::bad_alloc &) {
        frames.clear();
        return ImageFileError::OutOfMemory;
    }
}

ImageFileError ReadGifFile(const std::string &path, std::vector<DecodedImage> &frames,
                           CancelToken cancel) {
    std::vector<uint8_t> bytes;
    if (const ImageFileError error = ReadWholeFile(path, kLeastFile, bytes, cancel);
        error != ImageFileError::None)
        return error;
    return DecodeGif(bytes.data(), bytes.size(), frames, cancel);
}

} // namespace q9
