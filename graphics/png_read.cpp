// Our PNG reader, on zlib alone: every colour type and bit depth of the format, Adam7
// interlacing, palettes and tRNS transparency, every row filter. It gives the pixels the
// rasteriser's reader gave before it (libpng through cairo), exactly: 16-bit samples keep their
// high byte, colours with alpha are multiplied by it (cairo's rounding) and divided again, and a
// pixel more than half transparent takes the image's transparent colour. It refuses what that
// reader refused, with the same answer: NoData when the file ends before its IEND chunk,
// BadFormat for a fault of structure (a critical chunk missing, out of place or with a bad CRC,
// a header libpng rejects, a damaged compressed stream or too little image data, a filter the
// format lacks), the first in the file's order deciding. Like it, it passes over what libpng
// only warns about: an ancillary chunk with a bad CRC or out of place (a tRNS that does not fit
// is not used), a palette in an image that needs none, data after the image's end.
#include "graphics/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace q9 {

namespace {

// Larger pictures are refused: a hostile file may claim any size. A side of more than 32767
// pixels is more than the rasteriser's images have.
constexpr long long kMostPixels = 1LL << 26;
constexpr uint32_t kMostSide = 32767;
// The compressed data is taken in pieces of this size, as libpng takes it: a file that ends
// inside a piece ends before the piece is decompressed.
constexpr size_t kPieceBytes = 8192;
// libpng's bound on a header's sides.
constexpr uint32_t kMostHeaderSide = 1000000;
// Output of the compressed stream after the image is taken in blocks of this size.
constexpr size_t kCheckBytes = 1024;
constexpr uint32_t kMostLength = 0x7FFFFFFF;

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

constexpr uint32_t ChunkType(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}
constexpr uint32_t kIHDR = ChunkType("IHDR"), kPLTE = ChunkType("PLTE"), kIDAT = ChunkType("IDAT"),
                   kIEND = ChunkType("IEND"), kTRNS = ChunkType("tRNS");

uint32_t BigEndian32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}
unsigned BigEndian16(const uint8_t *p) {
    return static_cast<unsigned>(p[0]) << 8 | p[1];
}

bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The seven passes of Adam7: first column and row, and the steps between them.
struct Pass {
    uint32_t X, Y, DX, DY;
};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWhole = {0, 0, 1, 1};

// cairo's product of a colour and an alpha, rounded as it rounds.
uint32_t MultiplyAlpha(uint32_t alpha, uint32_t colour) {
    const uint32_t temp = alpha * colour + 0x80;
    return (temp + (temp >> 8)) >> 8;
}

struct Header {
    uint32_t Width = 0;
    uint32_t Height = 0;
    int Depth = 0;
    int ColourType = 0;
    bool Interlaced = false;
    int Channels = 0;
};

// Whether the colour type takes the bit depth.
bool DepthFits(int colourType, int depth) {
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

int ChannelsOf(int colourType) {
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

class PngReader {
public:
    PngReader(const uint8_t *bytes, size_t length, DecodedImage &out, CancelToken token)
        : data(bytes), size(length), image(out), cancel(token) {}
    ~PngReader() {
        if (inflating) inflateEnd(&stream);
    }
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;

    ImageFileError Read();

private:
    // Before the first IDAT chunk; inside the compressed stream (its rows, then what may follow
    // them); after the stream.
    enum class Phase { BeforeImage, Image, AfterImage };

    ImageFileError Chunk(uint32_t type, uint32_t length);
    ImageFileError HeaderChunk(const uint8_t *body);
    ImageFileError PaletteChunk(const uint8_t *body, uint32_t length);
    void TransparencyChunk(const uint8_t *body, uint32_t length);
    ImageFileError ImageData(uint32_t length);
    ImageFileError StartImage();
    ImageFileError Inflate(const uint8_t *piece, size_t length);
    bool RowDone();
    void StartPass();
    void PutRow();
    uint32_t Pixel(const uint8_t *samples, uint32_t x);
    ImageFileError Body(uint32_t length, const uint8_t *&body);

    const uint8_t *data;
    size_t size;
    size_t at = 0;
    DecodedImage &image;
    CancelToken cancel;

    Header header;
    bool haveHeader = false;
    bool havePalette = false;
    bool haveTransparency = false;
    Phase phase = Phase::BeforeImage;

    std::array<uint8_t, 3 * 256> palette{}; // unused entries are black
    int paletteEntries = 0;
    std::array<uint8_t, 256> paletteAlpha{};
    int alphaEntries = 0;
    unsigned transparentSample[3] = {0, 0, 0}; // grey, or red, green and blue
    // Pictures larger than the rasteriser's images are read through (a file that ends early
    // is still NoData) but not kept.
    bool tooLarge = false;

    z_stream stream{};
    bool inflating = false;
    bool rowsDone = false;
    size_t checked = 0;           // bytes the stream gave after the image's rows
    std::vector<uint32_t> pixels; // the image's pixels, handed over only when all went well
    int pass = 0;
    Pass geometry = kWhole;
    uint32_t passWidth = 0, passHeight = 0, passRow = 0;
    size_t rowBytes = 0; // without the filter byte
    size_t filled = 0;
    size_t pixelBytes = 1; // the filters' distance to the byte on the left
    std::vector<uint8_t> row, previous;
    bool alphaChannel = false; // the pixels have an alpha, of their own or from tRNS
};

ImageFileError PngReader::Read() {
    if (cancel.Requested()) return ImageFileError::Cancelled;
    if (size < kSignature.size()) return ImageFileError::NoData;
    if (!std::equal(kSignature.begin(), kSignature.end(), data)) return ImageFileError::BadFormat;
    at = kSignature.size();
    for (;;) {
        if (cancel.Requested()) return ImageFileError::Cancelled;
        if (size - at < 8) return ImageFileError::NoData;
        const uint32_t length = BigEndian32(data + at);
        const uint32_t type = BigEndian32(data + at + 4);
        if (length > kMostLength) return ImageFileError::BadFormat;
        for (int i = 0; i < 4; ++i)
            if (!IsLetter(data[at + 4 + static_cast<size_t>(i)])) return ImageFileError::BadFormat;
        at += 8;
        if (type == kIEND) {
            // The end before the image data ended (or began) is a fault; bytes in it are not.
            if (phase != Phase::AfterImage) return ImageFileError::BadFormat;
            const uint8_t *body = nullptr;
            const ImageFileError read = Body(length, body);
            if (read != ImageFileError::None) return read;
            break;
        }
        const ImageFileError result = Chunk(type, length);
        if (result != ImageFileError::None) return result;
    }
    if (tooLarge) return ImageFileError::BadFormat;
    image.Width = static_cast<int>(header.Width);
    image.Height = static_cast<int>(header.Height);
    image.AnchorX = image.Width / 2;
    image.AnchorY = image.Height / 2;
    image.Pixels.swap(pixels);
    return ImageFileError::None;
}

// The body of the chunk whose header was just read, and its CRC: NoData when the file ends
// first. A bad CRC is BadFormat for a critical chunk; an ancillary one is passed over (its body
// is then none).
ImageFileError PngReader::Body(uint32_t length, const uint8_t *&body) {
    body = nullptr;
    if (size - at < static_cast<size_t>(length) + 4) return ImageFileError::NoData;
    const uint8_t *type = data + at - 4;
    const uLong crc = crc32(crc32(0, type, 4), data + at, length);
    const bool good = BigEndian32(data + at + length) == static_cast<uint32_t>(crc);
    if (good) body = data + at;
    at += static_cast<size_t>(length) + 4;
    return good || (type[0] & 0x20) != 0 ? ImageFileError::None : ImageFileError::BadFormat;
}

// The chunks libpng knows besides IHDR, PLTE, IDAT and IEND: each must come after IHDR.
bool KnownAncillary(uint32_t type) {
    static const char *const kKnown[] = {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP",
                                         "iTXt", "oFFs", "pCAL", "pHYs", "sBIT", "sCAL",
                                         "sPLT", "sRGB", "tEXt", "tIME", "tRNS", "zTXt"};
    for (const char *name : kKnown)
        if (BigEndian32(reinterpret_cast<const uint8_t *>(name)) == type) return true;
    return false;
}

ImageFileError PngReader::Chunk(uint32_t type, uint32_t length) {
    const bool critical = (type & 0x20000000u) == 0;
    if (type == kIHDR) {
        if (haveHeader || length != 13) return ImageFileError::BadFormat;
    } else if (!haveHeader && (critical || KnownAncillary(type))) {
        return ImageFileError::BadFormat;
    }
    if (type == kIDAT) {
        if (header.ColourType == 3 && !havePalette) return ImageFileError::BadFormat;
        return ImageData(length);
    }
    // Another chunk while the compressed stream has not ended: the image data stopped short.
    if (phase == Phase::Image) return ImageFileError::BadFormat;
    if (type == kPLTE && havePalette) return ImageFileError::BadFormat;
    const uint8_t *body = nullptr;
    const ImageFileError read = Body(length, body);
    if (read != ImageFileError::None) return read;
    if (type == kIHDR) return HeaderChunk(body);
    if (type == kPLTE) return PaletteChunk(body, length);
    if (type == kTRNS) {
        if (body) TransparencyChunk(body, length);
        return ImageFileError::None;
    }
    // An unknown critical chunk changes what the image means.
    return critical ? ImageFileError::BadFormat : ImageFileError::None;
}

ImageFileError PngReader::HeaderChunk(const uint8_t *body) {
    header.Width = BigEndian32(body);
    header.Height = BigEndian32(body + 4);
    header.Depth = body[8];
    header.ColourType = body[9];
    if (header.Width == 0 || header.Height == 0 || header.Width > kMostLength ||
        header.Height > kMostLength || header.Width > kMostHeaderSide ||
        header.Height > kMostHeaderSide || !DepthFits(header.ColourType, header.Depth) ||
        body[10] != 0 || body[11] != 0 || body[12] > 1)
        return ImageFileError::BadFormat;
    header.Interlaced = body[12] == 1;
    header.Channels = ChannelsOf(header.ColourType);
    haveHeader = true;
    return ImageFileError::None;
}

ImageFileError PngReader::PaletteChunk(const uint8_t *body, uint32_t length) {
    // A palette after the image data, or in a grey image, is not used.
    if (phase != Phase::BeforeImage) return ImageFileError::None;
    havePalette = true;
    if ((header.ColourType & 2) == 0) return ImageFileError::None;
    if (length > 3 * 256 || length % 3 != 0) {
        return header.ColourType == 3 ? ImageFileError::BadFormat : ImageFileError::None;
    }
    if (length == 0) return ImageFileError::BadFormat;
    if (header.ColourType != 3) return ImageFileError::None; // a suggestion for colour images
    // Entries beyond what the depth can index are dropped.
    paletteEntries = std::min(static_cast<int>(length / 3), 1 << header.Depth);
    std::copy(body, body + 3 * paletteEntries, palette.begin());
    return ImageFileError::None;
}

// A tRNS chunk that does not fit the image is not used.
void PngReader::TransparencyChunk(const uint8_t *body, uint32_t length) {
    if (phase != Phase::BeforeImage || haveTransparency) return;
    switch (header.ColourType) {
    case 0:
        if (length != 2) return;
        transparentSample[0] = BigEndian16(body);
        break;
    case 2:
        if (length != 6) return;
        for (int i = 0; i < 3; ++i)
            transparentSample[i] = BigEndian16(body + 2 * i);
        break;
    case 3:
        if (!havePalette || length == 0 || length > static_cast<uint32_t>(paletteEntries)) return;
        alphaEntries = static_cast<int>(length);
        std::copy(body, body + length, paletteAlpha.begin());
        break;
    default: // the pixels have an alpha channel of their own
        return;
    }
    // Samples are compared in the image's depth: a value beyond it has its high bits dropped.
    if (header.Depth < 16)
        for (unsigned &sample : transparentSample)
            sample &= (1u << header.Depth) - 1;
    haveTransparency = true;
}

ImageFileError PngReader::StartImage() {
    tooLarge = header.Width > kMostSide || header.Height > kMostSide ||
               static_cast<long long>(header.Width) * header.Height > kMostPixels;
    try {
        if (!tooLarge) pixels.assign(static_cast<size_t>(header.Width) * header.Height, 0);
        row.resize(1 +
                   (static_cast<size_t>(header.Width) * header.Channels * header.Depth + 7) / 8);
        previous.resize(row.size());
    } catch (const std::bad_alloc &) {
        return ImageFileError::OutOfMemory;
    }
    // Window bits 0: the window the stream's own header declares, as libpng takes it.
    if (inflateInit2(&stream, 0) != Z_OK) return ImageFileError::OutOfMemory;
    inflating = true;
    pixelBytes = std::max<size_t>(1, static_cast<size_t>(header.Channels * header.Depth) / 8);
    alphaChannel = header.ColourType == 4 || header.ColourType == 6 || haveTransparency;
    pass = header.Interlaced ? 0 : -1;
    StartPass();
    phase = Phase::Image;
    return ImageFileError::None;
}

// Moves to the next pass that has pixels (the first when none has started), or marks the rows
// done after the last.
void PngReader::StartPass() {
    for (;;) {
        if (pass < 0) {
            geometry = kWhole;
            pass = 7; // the only pass
        } else if (pass < 7) {
            geometry = kAdam7[pass++];
        } else {
            rowsDone = true;
            return;
        }
        passWidth = header.Width > geometry.X
                        ? (header.Width - geometry.X + geometry.DX - 1) / geometry.DX
                        : 0;
        passHeight = header.Height > geometry.Y
                         ? (header.Height - geometry.Y + geometry.DY - 1) / geometry.DY
                         : 0;
        if (passWidth == 0 || passHeight == 0) continue;
        passRow = 0;
        rowBytes = (static_cast<size_t>(passWidth) * header.Channels * header.Depth + 7) / 8;
        filled = 0;
        std::fill(previous.begin(), previous.end(), 0);
        return;
    }
}

ImageFileError PngReader::ImageData(uint32_t length) {
    if (phase == Phase::BeforeImage) {
        const ImageFileError started = StartImage();
        if (started != ImageFileError::None) return started;
    }
    const size_t start = at;
    for (uint32_t done = 0; done < length;) {
        if (cancel.Requested()) return ImageFileError::Cancelled;
        const uint32_t piece = std::min<uint32_t>(kPieceBytes, length - done);
        if (size - at < piece) return ImageFileError::NoData;
        // After the stream's end the image data is only looked through.
        if (phase == Phase::Image) {
            const ImageFileError result = Inflate(data + at, piece);
            if (result != ImageFileError::None) return result;
        }
        at += piece;
        done += piece;
    }
    if (size - at < 4) return ImageFileError::NoData;
    const uLong crc = crc32(crc32(0, data + start - 4, 4), data + start, length);
    if (BigEndian32(data + at) != static_cast<uint32_t>(crc)) return ImageFileError::BadFormat;
    at += 4;
    return ImageFileError::None;
}

// Decompresses one piece of image data: rows while the image needs them, then what the stream
// holds after them. As libpng does, the stream is taken to have ended after the rows when it
// ends, fails, or first gives nothing more from the data at hand; more rows than the image has
// are passed over.
ImageFileError PngReader::Inflate(const uint8_t *piece, size_t length) {
    stream.next_in = const_cast<Bytef *>(piece);
    stream.avail_in = static_cast<uInt>(length);
    uint8_t spill[kCheckBytes];
    while (phase == Phase::Image && stream.avail_in > 0) {
        if (cancel.Requested()) return ImageFileError::Cancelled;
        if (!rowsDone) {
            const size_t want = 1 + rowBytes - filled;
            stream.next_out = row.data() + filled;
            stream.avail_out = static_cast<uInt>(want);
            const int status = inflate(&stream, Z_NO_FLUSH);
            filled += want - stream.avail_out;
            if (filled == 1 + rowBytes && !RowDone()) return ImageFileError::BadFormat;
            if (status == Z_STREAM_END) {
                if (!rowsDone) return ImageFileError::BadFormat; // too little image data
                phase = Phase::AfterImage;
            } else if (status != Z_OK) {
                return ImageFileError::BadFormat;
            }
            continue;
        }
        stream.next_out = spill;
        stream.avail_out = sizeof spill;
        const int status = inflate(&stream, Z_NO_FLUSH);
        checked += sizeof spill - stream.avail_out;
        if (status != Z_OK || checked == 0) phase = Phase::AfterImage;
    }
    return ImageFileError::None;
}

// Undoes the row's filter; false for a filter the format does not have.
bool PngReader::RowDone() {
    uint8_t *cur = row.data() + 1;
    const uint8_t *up = previous.data() + 1;
    const size_t n = rowBytes, bpp = pixelBytes;
    switch (row[0]) {
    case 0:
        break;
    case 1:
        for (size_t i = bpp; i < n; ++i)
            cur[i] = static_cast<uint8_t>(cur[i] + cur[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i)
            cur[i] = static_cast<uint8_t>(cur[i] + up[i]);
        break;
    case 3:
        for (size_t i = 0; i < n; ++i) {
            const unsigned left = i >= bpp ? cur[i - bpp] : 0;
            cur[i] = static_cast<uint8_t>(cur[i] + ((left + up[i]) >> 1));
        }
        break;
    case 4:
        for (size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? cur[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            cur[i] = static_cast<uint8_t>(cur[i] + predictor);
        }
        break;
    default:
        return false;
    }
    if (!tooLarge) PutRow();
    row.swap(previous);
    filled = 0;
    if (++passRow == passHeight) StartPass();
    return true;
}

void PngReader::PutRow() {
    const uint8_t *samples = row.data() + 1;
    uint32_t *out = pixels.data() +
                    static_cast<size_t>(geometry.Y + passRow * geometry.DY) * header.Width +
                    geometry.X;
    for (uint32_t x = 0; x < passWidth; ++x)
        out[static_cast<size_t>(x) * geometry.DX] = Pixel(samples, x);
}

// The pixel as the old reader gave it: libpng's 8-bit RGBA (16-bit samples cut to their high
// byte, grey and palette made colours, tRNS made alpha), through cairo's multiplication by
// alpha and back.
uint32_t PngReader::Pixel(const uint8_t *samples, uint32_t x) {
    const int depth = header.Depth;
    const auto sample = [&](int channel) -> unsigned {
        const size_t index = static_cast<size_t>(x) * header.Channels + channel;
        if (depth == 16) return BigEndian16(samples + 2 * index);
        if (depth == 8) return samples[index];
        const size_t bit = index * depth;
        return (samples[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    };
    // A sample scaled to 8 bits as libpng scales it: the high byte, or the low bits repeated.
    const auto eight = [depth](unsigned value) -> unsigned {
        switch (depth) {
        case 16:
            return value >> 8;
        case 1:
            return value * 0xFF;
        case 2:
            return value * 0x55;
        case 4:
            return value * 0x11;
        default:
            return value;
        }
    };
    unsigned r = 0, g = 0, b = 0, a = 255;
    switch (header.ColourType) {
    case 0: {
        const unsigned v = sample(0);
        r = g = b = eight(v);
        if (haveTransparency && v == transparentSample[0]) a = 0;
        break;
    }
    case 2: {
        const unsigned red = sample(0), green = sample(1), blue = sample(2);
        r = eight(red), g = eight(green), b = eight(blue);
        if (haveTransparency && red == transparentSample[0] && green == transparentSample[1] &&
            blue == transparentSample[2])
            a = 0;
        break;
    }
    case 3: {
        const unsigned index = sample(0);
        r = palette[3 * index], g = palette[3 * index + 1], b = palette[3 * index + 2];
        if (haveTransparency && index < static_cast<unsigned>(alphaEntries))
            a = paletteAlpha[index];
        break;
    }
    case 4:
        r = g = b = eight(sample(0));
        a = eight(sample(1));
        break;
    default:
        r = eight(sample(0)), g = eight(sample(1)), b = eight(sample(2));
        a = eight(sample(3));
        break;
    }
    if (!alphaChannel || a == 255) return r << 16 | g << 8 | b;
    if (a < 128) return image.Transparent;
    // cairo kept the colour multiplied by its alpha; the old reader divided it again.
    const auto channel = [a](unsigned c) { return std::min(255u, MultiplyAlpha(a, c) * 255 / a); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

} // namespace

ImageFileError DecodePng(const uint8_t *data, size_t size, DecodedImage &image,
                         CancelToken cancel) {
    if (!data) size = 0;
    PngReader reader(data, size, image, cancel);
    const ImageFileError result = reader.Read();
    if (result != ImageFileError::None) image.Pixels = {};
    return result;
}

ImageFileError ReadPngFile(const std::string &path, DecodedImage &image, CancelToken cancel) {
    std::vector<uint8_t> bytes;
    const ImageFileError read = ReadWholeFile(path, 0, bytes, cancel);
    if (read != ImageFileError::None) return read;
    return DecodePng(bytes.data(), bytes.size(), image, cancel);
}

} // namespace q9
