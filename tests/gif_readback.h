// Reading an animated GIF back with giflib's DGifSlurp, as a viewer shows it: each frame drawn
// over what the ones before left ("do not dispose"), its transparent pixels keeping them.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace q9::readback {

// Decodes a GIF held in memory into plain frame records that a test can compare. ReadGifFile loads
// the bytes and passes them to ReadGifBytes, which lets giflib pull them through ReadMemory and
// then paints the images in order onto one shared screen, copying it into each record. A failure
// shows only as Ok left false, with no frames.
struct GifFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Delay = 0; // hundredths of a second
    int Disposal = 0;
    // -1 equals no pixel index, so a frame without a control block has no transparent pixels.
    int Transparent = -1;
    int Colours = 0;               // entries of the palette the frame uses
    bool Local = false;            // it has a palette of its own
    std::vector<uint32_t> Picture; // the whole screen once it is drawn, 0x00RRGGBB
};

struct GifAnimationRead {
    bool Ok = false;
    int Width = 0, Height = 0;
    bool Loops = false; // NETSCAPE2.0 with a count of 0
    std::vector<GifFrame> Frames;

    int TotalDelay() const {
        int total = 0;
        for (const GifFrame &frame : Frames)
            total += frame.Delay;
        return total;
    }
};

// Borrows the string, which must outlive the open GIF. At never passes the string's size, so the
// subtraction in ReadMemory cannot wrap.
struct MemoryInput {
    const std::string *Bytes;
    size_t At = 0;
};

inline int ReadMemory(GifFileType *gif, GifByteType *into, int length) {
    auto *input = static_cast<MemoryInput *>(gif->UserData);
    // A request past the end is cut short: with 10 bytes, At 8 and length 5 it copies 2, and the
    // next call returns 0.
    const size_t count = std::min(static_cast<size_t>(length), input->Bytes->size() - input->At);
    std::memcpy(into, input->Bytes->data() + input->At, count);
    input->At += count;
    return static_cast<int>(count);
}

inline bool IsLoop(const SavedImage &image) {
    // The name and the count sit in neighbouring blocks, so fewer than two blocks cannot match.
    // Data 1, 0, 0 loops forever; 1, 3, 0 does not count.
    for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock &app = image.ExtensionBlocks[i];
        const ExtensionBlock &data = image.ExtensionBlocks[i + 1];
        if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
            std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
            data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
            return true;
    }
    return false;
}

inline GifAnimationRead ReadGifBytes(const std::string &bytes) {
    GifAnimationRead read;
    MemoryInput input{&bytes};
    int error = 0;
    GifFileType *gif = DGifOpen(&input, ReadMemory, &error);
    if (!gif) return read;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return read;
    }
    read.Width = gif->SWidth;
    read.Height = gif->SHeight;
    // Pixels no frame has painted stay 0, black; the file's background colour is not used.
    std::vector<uint32_t> screen(static_cast<size_t>(read.Width) * read.Height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        // giflib keeps the extensions that precede an image with that image, so a loop block ahead
        // of the first frame is found here.
        if (i == 0) read.Loops = IsLoop(image);
        GifFrame frame;
        frame.Left = image.ImageDesc.Left;
        frame.Top = image.ImageDesc.Top;
        frame.Width = image.ImageDesc.Width;
        frame.Height = image.ImageDesc.Height;
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            frame.Delay = control.DelayTime;
            frame.Disposal = control.DisposalMode;
            frame.Transparent = control.TransparentColor;
        }
        const ColorMapObject *map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        frame.Local = image.ImageDesc.ColorMap != nullptr;
        frame.Colours = map ? map->ColorCount : 0;
        for (int y = 0; y < frame.Height; ++y)
            for (int x = 0; x < frame.Width; ++x) {
                const int index = image.RasterBits[y * frame.Width + x];
                if (index == frame.Transparent || !map || index >= map->ColorCount) continue;
                const GifColorType &c = map->Colors[index];
                screen[static_cast<size_t>(frame.Top + y) * read.Width + frame.Left + x] =
                    static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 |
                    c.Blue;
            }
        // A copy, because the next frame paints on over the same screen.
        frame.Picture = screen;
        read.Frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    read.Ok = true;
    return read;
}

// A file that cannot be opened gives an empty string, which giflib refuses, so Ok stays false.
inline GifAnimationRead ReadGifFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadGifBytes(bytes);
}

} // namespace q9::readback
