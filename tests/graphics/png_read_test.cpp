// Our PNG reader against the reader it replaced: cairo's (libpng's) reader, with the old
// conversion into the surface's pixels, kept here as the oracle. Every image of the tables is
// made by the test: every colour type and bit depth, interlaced or not, with and without tRNS,
// rows under every filter; then damaged ones (cut at every length, every bit flipped, chunks
// out of order, bad streams and sizes). Both readers must give the same answer and, when they
// read the image, the same pixels.
#include "graphics/png_file.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace q9;

namespace {

// ---------------------------------------------------------------------------------------------
// The oracle: cairo's reader and the conversion the product made of its surface.

struct OracleSource {
    // The unread rest of the file. OracleRead moves Data forward and lowers Left by the same
    // amount, so Data + Left stays at the end of the bytes.
    const uint8_t *Data;
    size_t Left;
};

// A request is met whole or not at all: with 3 bytes left, a request for 4 copies nothing and
// reports a read error. OracleDecode turns that status into NoData, which keeps a file that ends
// early apart from one that is malformed.
cairo_status_t OracleRead(void *closure, unsigned char *out, unsigned int length) {
    auto *source = static_cast<OracleSource *>(closure);
    if (length > source->Left) return CAIRO_STATUS_READ_ERROR;
    std::copy(source->Data, source->Data + length, out);
    source->Data += length;
    source->Left -= length;
    return CAIRO_STATUS_SUCCESS;
}

// Reads the whole picture through cairo first, then checks its size and format, then converts it
// pixel by pixel. The image is written to after the last check, so a refused file leaves it as the
// caller passed it.
ImageFileError OracleDecode(const std::vector<uint8_t> &bytes, DecodedImage &image) {
    OracleSource source{bytes.data(), bytes.size()};
    cairo_surface_t *surface = cairo_image_surface_create_from_png_stream(OracleRead, &source);
    const cairo_status_t status = cairo_surface_status(surface);
    // On failure cairo returns a surface in an error state rather than a null pointer, so the
    // status has to be asked for, and the surface can still be destroyed.
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return status == CAIRO_STATUS_READ_ERROR ? ImageFileError::NoData
                                                 : ImageFileError::BadFormat;
    }
    // Cairo requires a flush before the pixel memory is accessed directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    // The limit is 67,108,864 pixels: 8192 x 8192 just fits, 8193 x 8193 does not. The product is
    // taken in 64 bits so that large sides cannot overflow an int. The check comes after cairo has
    // read the file, so a large picture that is also cut short is reported as NoData.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > (1LL << 26) ||
        (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
        cairo_surface_destroy(surface);
        return ImageFileError::BadFormat;
    }
    const unsigned char *data = cairo_image_surface_get_data(surface);
    // The stride is in bytes and may be more than 4 * width, so rows are found through it and not
    // through the width.
    const int stride = cairo_image_surface_get_stride(surface);
    image.Width = width;
    image.Height = height;
    image.Pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto *row =
            reinterpret_cast<const uint32_t *>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = row[x];
            // The top byte of an RGB24 pixel is undefined in cairo, so such pixels count as opaque
            // instead of having it read as alpha.
            const uint32_t alpha = format == CAIRO_FORMAT_ARGB32 ? pixel >> 24 : 255;
            // Pixels with alpha below 128 keep this marker colour; the others become fully opaque.
            // There is no partial transparency in the result.
            uint32_t colour = image.Transparent;
            if (alpha >= 128) {
                // ARGB32 channels are premultiplied by alpha, and this undoes it: a stored 64 at
                // alpha 128 gives 64 * 255 / 128 = 127, rounded down. The threshold of 128 keeps
                // the divisor away from zero, and the minimum holds the result to one byte should
                // a channel exceed its alpha.
                const auto channel = [&](int shift) {
                    return std::min<uint32_t>(255, ((pixel >> shift) & 0xFF) * 255 / alpha);
                };
                colour = channel(16) << 16 | channel(8) << 8 | channel(0);
            }
            image.Pixels[static_cast<size_t>(y) * width + x] = colour;
        }
    }
    cairo_surface_destroy(surface);
    // The anchor is the middle, rounded down: a width of 13 gives 6.
    image.AnchorX = width / 2;
    image.AnchorY = height / 2;
    return ImageFileError::None;
}

// ---------------------------------------------------------------------------------------------
// PNG images made byte by byte.

void PutBig32(std::vector<uint8_t> &out, uint32_t v) {
    // PNG integers have the most significant byte first, so 13 is written as 0, 0, 0, 13.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void AddChunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &body,
              bool goodCrc = true) {
    // The length counts the body alone, while the CRC below covers the type and the body but not
    // the length. The type must have four characters.
    PutBig32(out, static_cast<uint32_t>(body.size()));
    // An index is kept rather than a pointer, because the insertions that follow may move the
    // vector's memory.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + body.size()));
    PutBig32(out, static_cast<uint32_t>(goodCrc ? crc : crc ^ 1));
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t> &raw, int level = 6) {
    // The length goes in as the room available and comes back as the bytes written. compressBound
    // gives the worst case, so even random samples that do not compress fit.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(length);
    EXPECT_EQ(compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), level),
              Z_OK);
    out.resize(length);
    return out;
}

int Channels(int colourType) {
    // Colour types 0 and 3 have one channel. So does an invalid type such as 5, which lets RawRows
    // still make rows for a file whose header is wrong.
    return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

// The recipe for one PNG file. The defaults give a valid 13 x 7 image of 8-bit colour with alpha,
// so a test sets just the fields it is about. RawRows uses the fields about samples and filters;
// MakePng uses those about chunks and the compressed stream.
struct PngLayout {
    uint32_t Width = 13;
    uint32_t Height = 7;
    int ColourType = 6;
    int Depth = 8;
    bool Interlaced = false;
    int Filter = -1;                   // -1: the rows cycle through the five filters
    int PaletteEntries = 0;            // colour type 3; 0: as many as the depth indexes
    std::vector<uint8_t> Transparency; // the tRNS chunk's body, if any
    bool TransparencyFirst = false;    // tRNS before PLTE
    unsigned Seed = 1;                 // of the samples
    // Kept apart from PaletteEntries so that samples can point beyond the palette. With -1 the
    // largest index is the palette's last entry.
    int MostIndex = -1;                // the largest palette index the samples use
    size_t IdatPiece = 0;              // IDAT chunks of this many bytes (0: one chunk)
    // BeforeImage chunks follow the header directly, ahead of PLTE and normally tRNS too;
    // AfterImage chunks stand between the last IDAT that MakePng makes and IEND.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> BeforeImage, AfterImage;
    std::vector<uint8_t> ExtraStream; // bytes appended to the compressed stream
    size_t StreamCut = 0;             // bytes cut from the compressed stream's end
    size_t ExtraRawBytes = 0;         // bytes of rows beyond the image
    size_t MissingRawBytes = 0;       // bytes of rows missing from the image
    int BadFilterRow = -1;            // this row gets filter type 5
    // An InterlaceByte of 255 means that the header follows Interlaced. Another value replaces the
    // header byte alone, and the rows keep the order that Interlaced asks for.
    uint8_t Compression = 0, FilterMethod = 0, InterlaceByte = 255;
    bool NoEnd = false;
    bool NoPalette = false;
    bool Flat = false;                                    // every sample 0
    std::vector<std::pair<size_t, uint8_t>> StreamDamage; // (offset, xor) in the stream
    // Needed because an empty Transparency vector means that no tRNS chunk is written.
    bool EmptyTransparency = false;                       // a tRNS chunk without a byte
    std::vector<uint8_t> AfterEnd;
};

// The raw rows of every pass, filtered, of pseudo-random samples.
std::vector<uint8_t> RawRows(const PngLayout &s) {
    struct P {
        uint32_t X, Y, DX, DY;
    };
    // The seven Adam7 passes, as first column, first row, column step and row step. An image that
    // is not interlaced is handled as a single pass with steps of 1.
    const P adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const P whole[1] = {{0, 0, 1, 1}};
    const P *passes = s.Interlaced ? adam7 : whole;
    const int count = s.Interlaced ? 7 : 1;
    const int channels = Channels(s.ColourType);
    // Filters look back by whole bytes per pixel, and by at least one byte when pixels are
    // smaller. Colour of depth 16 gives 3 * 16 / 8 = 6; grey of depth 2 gives 0, which is raised
    // to 1.
    const size_t bpp = std::max(1, channels * s.Depth / 8);
    std::mt19937 random(s.Seed);
    const int entries = s.PaletteEntries > 0 ? s.PaletteEntries : 1 << std::min(s.Depth, 8);
    // With 5 entries and MostIndex 5, indices run from 0 to 5, and 5 lies one past the palette.
    const int mostIndex = s.MostIndex >= 0 ? s.MostIndex : entries - 1;
    std::vector<uint8_t> raw;
    // Runs on across the passes, so the cycle of filters does not restart with a pass, and
    // BadFilterRow counts rows in the order they are stored.
    int rowNumber = 0;
    for (int p = 0; p < count; ++p) {
        // The number of columns in the pass, rounded up: for width 13, the second pass starts at 4
        // with step 8 and has (13 - 4 + 7) / 8 = 2 columns, 4 and 12. The comparison comes first
        // because the unsigned subtraction would wrap in an image narrower than the pass's start.
        const uint32_t w =
            s.Width > passes[p].X ? (s.Width - passes[p].X + passes[p].DX - 1) / passes[p].DX : 0;
        const uint32_t h =
            s.Height > passes[p].Y ? (s.Height - passes[p].Y + passes[p].DY - 1) / passes[p].DY : 0;
        // An empty pass has no rows and so no filter bytes either. A 1 x 1 interlaced image has a
        // row in the first pass alone.
        if (w == 0 || h == 0) continue;
        // Rows are padded to whole bytes: 13 samples of one bit take (13 + 7) / 8 = 2 bytes.
        const size_t rowBytes = (static_cast<size_t>(w) * channels * s.Depth + 7) / 8;
        // The row above the first one counts as zeros, and this holds anew for each pass.
        std::vector<uint8_t> previous(rowBytes, 0), row(rowBytes);
        for (uint32_t y = 0; y < h; ++y, ++rowNumber) {
            // Samples below 8 bits are merged in with OR, so bits of the row before must be gone.
            std::fill(row.begin(), row.end(), 0);
            // Goes sample by sample, not pixel by pixel. In the types with alpha, about a third of
            // the alpha samples are forced to zero or full.
            for (size_t i = 0; i < static_cast<size_t>(w) * channels; ++i) {
                unsigned v = s.Flat ? 0 : random();
                if (s.ColourType == 3) v %= static_cast<unsigned>(mostIndex + 1);
                // Alphas of every kind: none, full, and the half-transparent edge.
                if ((s.ColourType == 4 || s.ColourType == 6) &&
                    i % channels == size_t(channels - 1) && random() % 3 == 0)
                    v = random() % 2 ? 0 : 0xFFFF;
                if (s.Depth == 16) {
                    // 16-bit samples are stored high byte first.
                    row[2 * i] = static_cast<uint8_t>(v >> 8),
                            row[2 * i + 1] = static_cast<uint8_t>(v);
                } else if (s.Depth == 8) {
                    row[i] = static_cast<uint8_t>(v);
                } else if (8 % s.Depth == 0) { // depths the format lacks keep zero samples
                    // The leftmost sample takes the highest bits of its byte. At depth 2, sample 1
                    // starts at bit 2 and is shifted left by 8 - 2 - 2 = 4.
                    const size_t bit = i * s.Depth;
                    row[bit / 8] |= static_cast<uint8_t>((v & ((1u << s.Depth) - 1))
                                                         << (8 - s.Depth - bit % 8));
                }
            }
            // BadFilterRow takes precedence over a fixed Filter, and that over the cycle. Filter 5
            // has no case in the switch, so its row is stored with a predictor of 0.
            const int filter = rowNumber == s.BadFilterRow ? 5
                               : s.Filter >= 0             ? s.Filter
                                                           : rowNumber % 5;
            raw.push_back(static_cast<uint8_t>(filter));
            for (size_t i = 0; i < rowBytes; ++i) {
                // The neighbours are the byte to the left, the one above and the one above left,
                // zero where there is none. They come from the unfiltered rows, since a reader
                // predicts from bytes it has already restored.
                const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i],
                          c = i >= bpp ? previous[i - bpp] : 0;
                int predictor = 0;
                switch (filter) {
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    // The sum is taken in int, so it does not wrap at 256: 200 and 100 give 150.
                    predictor = (a + b) / 2;
                    break;
                case 4: {
                    // The Paeth predictor: the neighbour closest to a + b - c. For a = 10, b = 20,
                    // c = 15 the estimate is 15 and c is chosen. The order of the comparisons
                    // settles ties, left before above before above left, and must match what
                    // readers do.
                    const int q = a + b - c, pa = std::abs(q - a), pb = std::abs(q - b),
                              pc = std::abs(q - c);
                    predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    break;
                }
                // The difference wraps modulo 256: 3 - 5 is stored as 254, and a reader adding 5
                // gets back to 3.
                raw.push_back(static_cast<uint8_t>(row[i] - predictor));
            }
            previous = row;
        }
    }
    // Both changes are made to the rows before compression, so the stream itself stays well formed
    // and just holds too many or too few bytes. The minimum keeps the size from wrapping below
    // zero.
    raw.insert(raw.end(), s.ExtraRawBytes, 0);
    raw.resize(raw.size() - std::min(s.MissingRawBytes, raw.size()));
    return raw;
}

// Writes the signature, then the chunks in file order: header, BeforeImage, palette and
// transparency, image data, AfterImage, end. Nothing is checked here, so a layout with impossible
// values still becomes a file with matching lengths and CRCs.
std::vector<uint8_t> MakePng(const PngLayout &s) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBig32(ihdr, s.Width);
    PutBig32(ihdr, s.Height);
    // These five bytes follow the two sizes and bring the header to its 13 bytes. Depth and colour
    // type go in unchecked, so the damage cases can ask for pairs the format lacks.
    ihdr.insert(ihdr.end(),
                {static_cast<uint8_t>(s.Depth), static_cast<uint8_t>(s.ColourType), s.Compression,
                 s.FilterMethod,
                 static_cast<uint8_t>(s.InterlaceByte != 255 ? s.InterlaceByte : s.Interlaced)});
    AddChunk(out, "IHDR", ihdr);
    for (const auto &[type, body] : s.BeforeImage)
        AddChunk(out, type.c_str(), body);
    const bool transparency = !s.Transparency.empty() || s.EmptyTransparency;
    if (s.TransparencyFirst && transparency) AddChunk(out, "tRNS", s.Transparency);
    if (s.ColourType == 3 && !s.NoPalette) {
        const int entries = s.PaletteEntries > 0 ? s.PaletteEntries : 1 << s.Depth;
        std::vector<uint8_t> palette;
        // The palette has a generator of its own, so its length has no influence on the samples
        // that RawRows draws.
        std::mt19937 random(s.Seed + 99);
        for (int i = 0; i < 3 * entries; ++i)
            palette.push_back(static_cast<uint8_t>(random()));
        AddChunk(out, "PLTE", palette);
    }
    if (!s.TransparencyFirst && transparency) AddChunk(out, "tRNS", s.Transparency);
    std::vector<uint8_t> stream = Deflate(RawRows(s));
    // The order matters: extra bytes are added, then the end is cut, then bits are changed at
    // offsets in what remains. This all comes before AddChunk computes the CRCs, so the damage
    // reaches the decompressor instead of being caught as a bad checksum.
    stream.insert(stream.end(), s.ExtraStream.begin(), s.ExtraStream.end());
    stream.resize(stream.size() - std::min(s.StreamCut, stream.size()));
    // The remainder lets a caller give a random offset without knowing how long the stream will
    // be.
    for (const auto &[offset, bits] : s.StreamDamage)
        if (!stream.empty()) stream[offset % stream.size()] ^= bits;
    // At least 1, or the loop below would not advance when the stream is empty.
    const size_t piece = s.IdatPiece > 0 ? s.IdatPiece : std::max<size_t>(stream.size(), 1);
    // A stream of 45 bytes in pieces of 20 gives chunks of 20, 20 and 5. The test for 0 writes one
    // empty IDAT when nothing is left of the stream.
    for (size_t at = 0; at < stream.size() || at == 0; at += piece)
        AddChunk(out, "IDAT",
                 std::vector<uint8_t>(stream.begin() + std::min(at, stream.size()),
                                      stream.begin() + std::min(at + piece, stream.size())));
    for (const auto &[type, body] : s.AfterImage)
        AddChunk(out, type.c_str(), body);
    if (!s.NoEnd) AddChunk(out, "IEND", {});
    out.insert(out.end(), s.AfterEnd.begin(), s.AfterEnd.end());
    return out;
}

// Both readers on the same bytes: the same answer, and the same picture when there is one.
void ExpectSameAsOracle(const std::vector<uint8_t> &bytes, const std::string &what) {
    // Two separate images, so neither reader can pass by finding the other's pixels.
    DecodedImage ours, oracle;
    const ImageFileError expected = OracleDecode(bytes, oracle);
    const ImageFileError result = DecodePng(bytes.data(), bytes.size(), ours);
    // A failed ASSERT leaves this helper but not the test that called it, so the remaining cases
    // still run. The codes are compared as int, so a failure prints their numbers.
    ASSERT_EQ(static_cast<int>(result), static_cast<int>(expected)) << what;
    if (result != ImageFileError::None) {
        // A refused file must leave no pixels behind, not even the rows read before the fault.
        EXPECT_TRUE(ours.Pixels.empty()) << what;
        return;
    }
    EXPECT_EQ(ours.Width, oracle.Width) << what;
    EXPECT_EQ(ours.Height, oracle.Height) << what;
    EXPECT_EQ(ours.AnchorX, oracle.AnchorX) << what;
    EXPECT_EQ(ours.AnchorY, oracle.AnchorY) << what;
    ASSERT_EQ(ours.Pixels.size(), oracle.Pixels.size()) << what;
    // Differences are counted first, so a wrong picture gives one failure and not one for each
    // pixel.
    size_t differ = 0;
    for (size_t i = 0; i < ours.Pixels.size(); ++i)
        differ += ours.Pixels[i] != oracle.Pixels[i];
    EXPECT_EQ(differ, 0u) << what;
}

std::string Describe(const PngLayout &s) {
    // Names the layout in failure messages; callers add what the layout does not show, such as the
    // round or the flipped bit.
    return "colour type " + std::to_string(s.ColourType) + ", depth " + std::to_string(s.Depth) +
           (s.Interlaced ? ", interlaced" : "") + (s.Transparency.empty() ? "" : ", tRNS") + ", " +
           std::to_string(s.Width) + " x " + std::to_string(s.Height);
}

// The tRNS chunk of a colour type: a sample value the image uses (or a few alphas).
std::vector<uint8_t> TransparencyFor(const PngLayout &s) {
    // A third of the largest sample value: 85 at depth 8, 5 at depth 4, 1 at depth 2 and 0 at
    // depth 1. In the shallow depths many samples are likely to hit it.
    const unsigned most = s.Depth == 16 ? 0xFFFF : (1u << s.Depth) - 1;
    const unsigned value = most / 3;
    // tRNS holds two bytes for a sample whatever the depth, high byte first.
    const auto two = [](unsigned v) {
        return std::vector<uint8_t>{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    };
    if (s.ColourType == 0) return two(value);
    if (s.ColourType == 2) {
        // Three equal samples for red, green and blue, six bytes in all.
        std::vector<uint8_t> t = two(value);
        for (int i = 0; i < 2; ++i) {
            const auto more = two(value);
            t.insert(t.end(), more.begin(), more.end());
        }
        return t;
    }
    std::vector<uint8_t> alphas;
    const int entries = 1 << s.Depth;
    // About two thirds of the palette get an alpha, and PNG treats the entries left over as
    // opaque. Depth 2 gives 4 * 2 / 3 = 2 alphas, depth 1 gives one. The values 0, 97, 194, 35 and
    // so on fall on both sides of the threshold of 128.
    for (int i = 0; i < std::max(1, entries * 2 / 3); ++i)
        alphas.push_back(static_cast<uint8_t>(i * 97 % 256));
    return alphas;
}

// Pairs of colour type and bit depth. These fifteen are the ones the PNG format allows; pairs
// outside it are tried among the damage cases.
const int kColourDepths[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

TEST(PngReader, EveryColourTypeDepthAndInterlacingGivesTheOldPixels) {
    // 1 x 1 leaves six of the seven interlace passes empty, 3 x 9 is too narrow for the second, 8
    // x 8 is exactly one interlace tile, and 33 x 17 goes one pixel past whole tiles.
    const uint32_t sizes[][2] = {{13, 7}, {1, 1}, {3, 9}, {33, 17}, {8, 8}};
    for (const auto &cd : kColourDepths)
        for (const bool interlaced : {false, true})
            for (const bool transparency : {false, true})
                for (const auto &size : sizes) {
                    // Types 4 and 6 carry their own alpha, and tRNS does not belong in them. That
                    // combination is one of the damage cases.
                    if (transparency && (cd[0] == 4 || cd[0] == 6)) continue;
                    PngLayout s;
                    s.ColourType = cd[0], s.Depth = cd[1], s.Interlaced = interlaced;
                    s.Width = size[0], s.Height = size[1];
                    // The seed comes from the case itself, so a failing case makes the same file
                    // when run again.
                    s.Seed = static_cast<unsigned>(cd[0] * 100 + cd[1] + size[0]);
                    if (transparency) s.Transparency = TransparencyFor(s);
                    // Grey and colour samples of few values, so that tRNS matches some.
                    ExpectSameAsOracle(MakePng(s), Describe(s));
                }
}

TEST(PngReader, EveryFilterAloneGivesTheOldPixels) {
    for (int filter = 0; filter <= 4; ++filter)
        for (const auto &cd : kColourDepths) {
            PngLayout s;
            // The filter also applies to the first row, where the row above counts as zeros. At
            // depth 1 a width of 21 leaves three unused bits in the last byte.
            s.ColourType = cd[0], s.Depth = cd[1], s.Filter = filter, s.Width = 21, s.Height = 5;
            ExpectSameAsOracle(MakePng(s), Describe(s) + ", filter " + std::to_string(filter));
        }
}

// Structures the old reader refused or accepted, each beside the other reader's answer.
struct DamageCase {
    const char *Name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*Change)(PngLayout &);
};

// An entry changes a default layout and names no expected result: the answer is whatever the
// oracle gives. A new case therefore needs just a name and the change.
const DamageCase kDamageCases[] = {
    {"image data in one-byte chunks", [](PngLayout &s) { s.IdatPiece = 1; }},
    {"image data in chunks of 9000 bytes",
     [](PngLayout &s) { s.Width = 300, s.Height = 40, s.IdatPiece = 9000; }},
    {"text before and after the image",
     [](PngLayout &s) {
         s.BeforeImage = {{"tEXt", {'a', 0, 'b'}}};
         s.AfterImage = {{"tEXt", {'c', 0, 'd'}}};
     }},
    {"an unknown ancillary chunk",
     [](PngLayout &s) {
         // The case of the first letter tells a reader whether it may skip a chunk it does not
         // know: lower case marks it ancillary, upper case critical.
         s.BeforeImage = {{"quIt", {1, 2, 3}}};
     }},
    {"an unknown critical chunk",
     [](PngLayout &s) {
         // The same body as in the ancillary case, so the kind of chunk is what sets the two
         // apart.
         s.BeforeImage = {{"QUIT", {1, 2, 3}}};
     }},
    {"an unknown critical chunk after the image",
     [](PngLayout &s) {
         s.AfterImage = {{"QUIT", {}}};
     }},
    {"an empty image data chunk after the image",
     [](PngLayout &s) {
         s.AfterImage = {{"IDAT", {}}};
     }},
    {"image data after the image",
     [](PngLayout &s) {
         s.AfterImage = {{"IDAT", {1, 2, 3}}};
     }},
    {"image data after text after the image",
     [](PngLayout &s) {
         // The text chunk breaks the run of IDAT chunks, which the format wants to be consecutive.
         s.AfterImage = {{"tEXt", {'a', 0}}, {"IDAT", {}}};
     }},
    {"a second header",
     [](PngLayout &s) {
         // 13 bytes is the right length for a header, so the case is about the repetition and not
         // the size.
         s.BeforeImage = {{"IHDR", std::vector<uint8_t>(13, 0)}};
     }},
    {"a palette in a grey image",
     [](PngLayout &s) {
         s.ColourType = 0, s.BeforeImage = {{"PLTE", {1, 2, 3}}};
     }},
    {"a palette in a colour image",
     [](PngLayout &s) {
         // Colour images may carry a palette as a suggestion, unlike the grey image above.
         s.ColourType = 2, s.BeforeImage = {{"PLTE", {1, 2, 3}}};
     }},
    {"a palette after the image",
     [](PngLayout &s) {
         s.ColourType = 2, s.AfterImage = {{"PLTE", {1, 2, 3}}};
     }},
    {"a palette of a length not divisible by 3",
     [](PngLayout &s) {
         s.ColourType = 2, s.BeforeImage = {{"PLTE", {1, 2}}};
     }},
    {"an empty palette",
     [](PngLayout &s) {
         s.ColourType = 2, s.BeforeImage = {{"PLTE", {}}};
     }},
    {"two palettes",
     [](PngLayout &s) {
         // MakePng also writes its own palette for colour type 3, so this one entry comes first
         // and the four of depth 2 follow.
         s.ColourType = 3, s.Depth = 2, s.BeforeImage = {{"PLTE", {1, 2, 3}}};
     }},
    {"no palette", [](PngLayout &s) { s.ColourType = 3, s.Depth = 2, s.NoPalette = true; }},
    {"a palette longer than the depth indexes",
     [](PngLayout &s) { s.ColourType = 3, s.Depth = 2, s.PaletteEntries = 9; }},
    {"a palette index one past the palette",
     [](PngLayout &s) { s.ColourType = 3, s.Depth = 4, s.PaletteEntries = 5, s.MostIndex = 5; }},
    {"a palette index two past the palette",
     [](PngLayout &s) { s.ColourType = 3, s.Depth = 4, s.PaletteEntries = 5, s.MostIndex = 6; }},
    {"a one-bit palette of one entry",
     [](PngLayout &s) { s.ColourType = 3, s.Depth = 1, s.PaletteEntries = 1; }},
    {"tRNS longer than the palette",
     [](PngLayout &s) {
         // Five alphas against the four entries of depth 2.
         s.ColourType = 3, s.Depth = 2, s.Transparency = {1, 2, 3, 4, 5};
     }},
    {"an empty tRNS",
     [](PngLayout &s) { s.ColourType = 3, s.Depth = 2, s.EmptyTransparency = true; }},
    {"tRNS before the palette",
     [](PngLayout &s) {
         s.ColourType = 3, s.Depth = 2, s.Transparency = {1}, s.TransparencyFirst = true;
     }},
    {"tRNS after the image",
     [](PngLayout &s) {
         s.ColourType = 0, s.AfterImage = {{"tRNS", {0, 1}}};
     }},
    {"tRNS in an image with alpha",
     [](PngLayout &s) {
         // Two bytes would be the right length for grey, but this type has an alpha channel
         // already.
         s.ColourType = 6, s.Transparency = {0, 1};
     }},
    {"grey tRNS of the wrong length",
     [](PngLayout &s) {
         s.ColourType = 0, s.Transparency = {0, 1, 2};
     }},
    {"colour tRNS of the wrong length",
     [](PngLayout &s) {
         s.ColourType = 2, s.Transparency = {0, 1};
     }},
    {"grey tRNS beyond the depth",
     [](PngLayout &s) {
         // The value 16 needs five bits, while samples of depth 4 end at 15.
         s.ColourType = 0, s.Depth = 4, s.Transparency = {0, 16};
     }},
    {"colour tRNS beyond the depth",
     [](PngLayout &s) { s.ColourType = 2, s.Transparency = {0, 1, 1, 0, 0, 1}; }},
    {"two tRNS chunks",
     [](PngLayout &s) {
         // The chunk with 2 comes first and the layout's own with 1 second. The differing values
         // let the pixels show which one a reader used, if it accepts the file.
         s.ColourType = 0, s.Transparency = {0, 1}, s.BeforeImage = {{"tRNS", {0, 2}}};
     }},
    {"grey 16 tRNS",
     [](PngLayout &s) {
         // The two bytes differ, so a reader that compares just one half of a 16-bit sample can
         // give other pixels.
         s.ColourType = 0, s.Depth = 16, s.Transparency = {0x12, 0x34};
     }},
    {"extra bytes after the stream",
     [](PngLayout &s) {
         // These bytes lie inside the IDAT chunk, behind the end of the compressed data, and its
         // length and CRC include them.
         s.ExtraStream = {1, 2, 3};
     }},
    {"the stream without its end", [](PngLayout &s) { s.StreamCut = 4; }},
    {"the stream cut inside the rows", [](PngLayout &s) { s.StreamCut = 30; }},
    {"rows beyond the image", [](PngLayout &s) { s.ExtraRawBytes = 5; }},
    {"rows short of the image", [](PngLayout &s) { s.MissingRawBytes = 5; }},
    {"a row of filter 5", [](PngLayout &s) { s.BadFilterRow = 3; }},
    {"no end chunk", [](PngLayout &s) { s.NoEnd = true; }},
    {"bytes after the end chunk",
     [](PngLayout &s) {
         s.AfterEnd = {1, 2, 3, 4, 5};
     }},
    {"compression method 1", [](PngLayout &s) { s.Compression = 1; }},
    {"filter method 1", [](PngLayout &s) { s.FilterMethod = 1; }},
    {"interlace method 2", [](PngLayout &s) { s.InterlaceByte = 2; }},
    {"grey of depth 3", [](PngLayout &s) { s.ColourType = 0, s.Depth = 3; }},
    {"colour of depth 4", [](PngLayout &s) { s.ColourType = 2, s.Depth = 4; }},
    {"colour type 5", [](PngLayout &s) { s.ColourType = 5; }},
    {"width 0", [](PngLayout &s) { s.Width = 0; }},
    {"32767 pixels wide",
     [](PngLayout &s) { s.Width = 32767, s.Height = 1, s.ColourType = 0, s.Depth = 1; }},
    {"32768 pixels wide",
     [](PngLayout &s) { s.Width = 32768, s.Height = 1, s.ColourType = 0, s.Depth = 1; }},
    {"32768 pixels high",
     [](PngLayout &s) { s.Width = 1, s.Height = 32768, s.ColourType = 0, s.Depth = 1; }},
    {"a large ancillary chunk",
     [](PngLayout &s) {
         // One byte more than the next case, so the pair tests both sides of the size limit.
         s.BeforeImage = {{"quIt", std::vector<uint8_t>(8000001, 0)}};
     }},
    {"an ancillary chunk of the largest size",
     [](PngLayout &s) {
         s.BeforeImage = {{"quIt", std::vector<uint8_t>(8000000, 0)}};
     }},
};

TEST(PngReader, DamagedAndUnusualStructuresGiveTheOldAnswer) {
    for (const DamageCase &c : kDamageCases) {
        // A fresh layout for each case, so no change carries over to the next.
        PngLayout s;
        c.Change(s);
        ExpectSameAsOracle(MakePng(s), c.Name);
    }
}

// A few small images cut at every length and with every bit flipped in turn.
TEST(PngReader, EveryCutAndEveryFlippedBitGivesTheOldAnswer) {
    // Four kinds of file: colour with alpha; a palette with tRNS and text at the end; interlaced
    // 16-bit grey in several IDAT chunks; and colour with a palette and tRNS. They are kept tiny
    // because both readers run once for each byte and once for each bit.
    std::vector<PngLayout> bases(4);
    bases[0].Width = 5, bases[0].Height = 3;
    bases[1].ColourType = 3, bases[1].Depth = 2, bases[1].Transparency = {0, 128, 255},
    bases[1].Width = 6, bases[1].Height = 4, bases[1].AfterImage = {{"tEXt", {'k', 0, 'v'}}};
    bases[2].ColourType = 0, bases[2].Depth = 16, bases[2].Interlaced = true, bases[2].Width = 4,
    bases[2].Height = 4, bases[2].Transparency = {0, 7}, bases[2].IdatPiece = 20;
    bases[3].ColourType = 2, bases[3].Width = 3, bases[3].Height = 2,
    bases[3].BeforeImage = {{"PLTE", {1, 2, 3}}}, bases[3].Transparency = {0, 1, 0, 2, 0, 3};
    for (const PngLayout &base : bases) {
        const std::vector<uint8_t> whole = MakePng(base);
        // Starts with an empty file and stops one byte short of the whole.
        for (size_t cut = 0; cut < whole.size(); ++cut)
            ExpectSameAsOracle(std::vector<uint8_t>(whole.begin(), whole.begin() + cut),
                               Describe(base) + " cut to " + std::to_string(cut));
        for (size_t bit = 0; bit < whole.size() * 8; ++bit) {
            std::vector<uint8_t> flipped = whole;
            // Bit 10 is bit 2 of byte 1. The flips reach the signature, lengths, types and CRCs as
            // well, and the CRCs are not recomputed, unlike with StreamDamage.
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            ExpectSameAsOracle(flipped,
                               Describe(base) + " bit " + std::to_string(bit) + " flipped");
        }
    }
}

// Random images with random damage inside their compressed stream (the CRCs fit it): the
// decompressor's faults, filters the format lacks, streams too short or too long, and what
// comes after the rows.
TEST(PngReader, DamagedStreamsGiveTheOldAnswer) {
    // The fixed seed gives the same rounds on each run. They all draw from this one generator, so
    // adding, removing or moving a draw changes the later files too, and round numbers from
    // earlier failures no longer fit.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        PngLayout s;
        const auto &cd = kColourDepths[random() % std::size(kColourDepths)];
        s.ColourType = cd[0], s.Depth = cd[1], s.Interlaced = random() % 2;
        s.Width = 1 + random() % 20, s.Height = 1 + random() % 12, s.Seed = random();
        s.IdatPiece = random() % 3 == 0 ? 1 + random() % 40 : 0;
        if (random() % 4 == 0) s.Flat = true;
        // Zero, one or two damaged bytes. The mask runs from 1 to 255, since 0 would leave the
        // byte unchanged.
        for (int n = static_cast<int>(random() % 3); n > 0; --n)
            s.StreamDamage.emplace_back(random(), static_cast<uint8_t>(1 + random() % 255));
        if (random() % 5 == 0) s.StreamCut = random() % 8;
        if (random() % 5 == 0) s.ExtraStream = {static_cast<uint8_t>(random())};
        if (random() % 6 == 0) s.ExtraRawBytes = random() % 4;
        if (random() % 6 == 0) s.MissingRawBytes = 1 + random() % 4;
        ExpectSameAsOracle(MakePng(s), Describe(s) + " round " + std::to_string(round));
    }
}

// A picture of more pixels than the rasteriser's images have is read through and refused; one
// that ends early says so first.
TEST(PngReader, PicturesTooLargeAreRefusedAfterTheirData) {
    PngLayout s;
    // 8193 x 8193 is 67,125,249 pixels, just over the limit of 67,108,864. One bit a pixel keeps
    // the raw rows near 8 MB, and flat samples make the file small.
    s.ColourType = 0, s.Depth = 1, s.Width = 8193, s.Height = 8193, s.Flat = true;
    const std::vector<uint8_t> bytes = MakePng(s);
    ExpectSameAsOracle(bytes, "8193 x 8193");
    // The last 12 bytes are the whole end chunk: length, type, no body, CRC. The rows are
    // complete, but the reader runs out of data before it can finish.
    ExpectSameAsOracle(std::vector<uint8_t>(bytes.begin(), bytes.end() - 12), "8193 x 8193 cut");
    DecodedImage image;
    // States the answer outright, so this case does not rest on the oracle alone.
    EXPECT_EQ(DecodePng(bytes.data(), bytes.size(), image), ImageFileError::BadFormat);
}

TEST(PngReader, ACancelledReadKeepsNothing) {
    PngLayout s;
    s.Width = 2000, s.Height = 2000;
    const std::vector<uint8_t> bytes = MakePng(s);
    // Set before the read starts, so the outcome does not depend on timing.
    std::atomic<bool> set{true};
    DecodedImage image;
    EXPECT_EQ(DecodePng(bytes.data(), bytes.size(), image, CancelToken(set)),
              ImageFileError::Cancelled);
    EXPECT_TRUE(image.Pixels.empty());
    // The same bytes and the same image are used again with the flag cleared. This shows that the
    // file was readable and that a cancelled read leaves the image fit for another.
    set = false;
    EXPECT_EQ(DecodePng(bytes.data(), bytes.size(), image, CancelToken(set)), ImageFileError::None);
    EXPECT_EQ(image.Pixels.size(), 2000u * 2000u);
}

} // namespace
