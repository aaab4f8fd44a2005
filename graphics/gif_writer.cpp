#include "graphics/gif_writer.h"

#include "graphics/gif_functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

namespace q9 {

namespace {

constexpr uint32_t kColourMask = 0xFFFFFF;
// The longest delay one frame can hold, in hundredths of a second.
constexpr int64_t kLongestDelay = 65535;
// Where the delay sits in a graphic control extension as giflib writes it: introducer, label,
// block size, packed fields, then the delay (low byte first).
constexpr size_t kDelayInExtension = 4;

int Red(uint32_t c) {
    return static_cast<int>(c >> 16 & 0xFF);
}
int Green(uint32_t c) {
    return static_cast<int>(c >> 8 & 0xFF);
}
int Blue(uint32_t c) {
    return static_cast<int>(c & 0xFF);
}
uint32_t Rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Hundredths of a second since the start, rounded: the delays are differences of these.
int64_t Centiseconds(int64_t ms) {
    return (ms + 5) / 10;
}

struct ColourCount {
    uint32_t Colour;
    uint64_t Count;
};

// The colours that median cut works on: a colour (the mean of those it stands for), how many
// pixels have it, and the sums of their channels.
struct ColourGroup {
    uint32_t Colour;
    uint64_t Count;
    uint64_t Sum[3];
};

// The colours of 'pixels' with how often each occurs, sorted by colour. Runs of one colour
// (most of a flat drawing) are counted before the sort.
std::vector<ColourCount> Histogram(const std::vector<uint32_t> &pixels) {
    std::vector<ColourCount> runs;
    for (size_t i = 0; i < pixels.size();) {
        const uint32_t colour = pixels[i] & kColourMask;
        size_t j = i + 1;
        while (j < pixels.size() && (pixels[j] & kColourMask) == colour)
            ++j;
        runs.push_back({colour, j - i});
        i = j;
    }
    std::sort(runs.begin(), runs.end(),
              [](const ColourCount &a, const ColourCount &b) { return a.Colour < b.Colour; });
    std::vector<ColourCount> merged;
    for (const ColourCount &run : runs) {
        if (!merged.empty() && merged.back().Colour == run.Colour)
            merged.back().Count += run.Count;
        else
            merged.push_back(run);
    }
    return merged;
}

int Channel(uint32_t colour, int channel) {
    return static_cast<int>(colour >> (16 - 8 * channel) & 0xFF);
}

// A box of median cut: a range of the histogram, with the channel whose values spread most
// (by the sum of squared differences from their mean, weighted by pixels) and that sum.
struct Box {
    size_t Begin, End;
    uint64_t Pixels = 0;
    int Widest = 0;
    double Spread = 0;
};

Box MeasureBox(const std::vector<ColourGroup> &colours, size_t begin, size_t end) {
    Box box{begin, end};
    double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        const double n = static_cast<double>(colours[i].Count);
        box.Pixels += colours[i].Count;
        for (int c = 0; c < 3; ++c) {
            const double v = Channel(colours[i].Colour, c);
            sum[c] += v * n;
            squares[c] += v * v * n;
        }
    }
    for (int c = 0; c < 3; ++c) {
        const double spread = squares[c] - sum[c] * sum[c] / static_cast<double>(box.Pixels);
        if (spread > box.Spread) {
            box.Spread = spread;
            box.Widest = c;
        }
    }
    return box;
}

// The box to cut next: the one whose colours stray most from their mean; none when every box
// is one colour.
int BoxToCut(const std::vector<Box> &boxes) {
    int chosen = -1;
    double best = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].End - boxes[i].Begin > 1 && boxes[i].Spread > best) {
            best = boxes[i].Spread;
            chosen = static_cast<int>(i);
        }
    return chosen;
}

// Where to cut a box sorted along 'channel': the place that leaves the least spread on the
// two sides together (the first such place), so that clusters of colours stay whole.
size_t BestCut(const std::vector<ColourGroup> &colours, const Box &box, int channel) {
    double totalN = 0, totalSum = 0, totalSquares = 0;
    for (size_t i = box.Begin; i < box.End; ++i) {
        const double n = static_cast<double>(colours[i].Count),
                     v = Channel(colours[i].Colour, channel);
        totalN += n;
        totalSum += v * n;
        totalSquares += v * v * n;
    }
    double n = 0, sum = 0, squares = 0, best = -1;
    size_t cut = box.Begin + 1;
    for (size_t i = box.Begin; i + 1 < box.End; ++i) {
        const double count = static_cast<double>(colours[i].Count),
                     v = Channel(colours[i].Colour, channel);
        n += count;
        sum += v * count;
        squares += v * v * count;
        const double restN = totalN - n, restSum = totalSum - sum;
        const double spread =
            squares - sum * sum / n + (totalSquares - squares) - restSum * restSum / restN;
        if (best < 0 || spread < best - 1e-9) {
            best = spread;
            cut = i + 1;
        }
    }
    return cut;
}

uint32_t MeanColour(const std::vector<ColourGroup> &colours, const Box &box) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = box.Begin; i < box.End; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += colours[i].Sum[c];
    int mean[3];
    for (int c = 0; c < 3; ++c)
        mean[c] = static_cast<int>((sum[c] + box.Pixels / 2) / box.Pixels);
    return Rgb(mean[0], mean[1], mean[2]);
}

// The colours grouped by their top 5 bits a channel, as quantisers do: a photograph's hundreds
// of thousands of colours become at most 32768 groups to cut, each keeping the exact mean of
// its pixels.
std::vector<ColourGroup> GroupColours(const std::vector<ColourCount> &colours) {
    std::vector<ColourGroup> cells(size_t{1} << 15, ColourGroup{0, 0, {0, 0, 0}});
    for (const ColourCount &entry : colours) {
        const uint32_t c = entry.Colour;
        ColourGroup &cell = cells[(c >> 9 & 0x7C00) | (c >> 6 & 0x3E0) | (c >> 3 & 0x1F)];
        cell.Count += entry.Count;
        for (int k = 0; k < 3; ++k)
            cell.Sum[k] += static_cast<uint64_t>(Channel(c, k)) * entry.Count;
    }
    std::vector<ColourGroup> groups;
    for (ColourGroup &cell : cells) {
        if (cell.Count == 0) continue;
        int mean[3];
        for (int k = 0; k < 3; ++k)
            mean[k] = static_cast<int>((cell.Sum[k] + cell.Count / 2) / cell.Count);
        cell.Colour = Rgb(mean[0], mean[1], mean[2]);
        groups.push_back(cell);
    }
    return groups;
}

std::vector<uint32_t> MedianCut(const std::vector<ColourCount> &counted, int most) {
    std::vector<uint32_t> palette;
    if (counted.size() <= static_cast<size_t>(most)) {
        for (const ColourCount &entry : counted)
            palette.push_back(entry.Colour);
        return palette;
    }
    std::vector<ColourGroup> colours = GroupColours(counted);
    std::vector<Box> boxes{MeasureBox(colours, 0, colours.size())};
    while (boxes.size() < static_cast<size_t>(most)) {
        const int chosen = BoxToCut(boxes);
        if (chosen < 0) break;
        const Box box = boxes[static_cast<size_t>(chosen)];
        const int c = box.Widest;
        std::sort(colours.begin() + static_cast<ptrdiff_t>(box.Begin),
                  colours.begin() + static_cast<ptrdiff_t>(box.End),
                  [c](const ColourGroup &a, const ColourGroup &b) {
                      const int ca = Channel(a.Colour, c), cb = Channel(b.Colour, c);
                      return ca != cb ? ca < cb : a.Colour < b.Colour;
                  });
        const size_t cut = BestCut(colours, box, c);
        boxes[static_cast<size_t>(chosen)] = MeasureBox(colours, box.Begin, cut);
        boxes.push_back(MeasureBox(colours, cut, box.End));
    }
    for (const Box &box : boxes)
        palette.push_back(MeanColour(colours, box));
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    return palette;
}

int Distance(int r, int g, int b, uint32_t colour) {
    const int dr = r - Red(colour), dg = g - Green(colour), db = b - Blue(colour);
    return dr * dr + dg * dg + db * db;
}

int Nearest(const std::vector<uint32_t> &palette, int r, int g, int b) {
    int best = 0, bestDistance = Distance(r, g, b, palette[0]);
    for (size_t i = 1; i < palette.size() && bestDistance > 0; ++i) {
        const int d = Distance(r, g, b, palette[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The palette index of any colour: exact colours are looked up once each; a dithered colour
// (any value) by its cell of 5 bits a channel (the dithering makes up for the rest), whose centre
// decides, so that the answer never depends on the order in which colours come.
class ColourIndex {
public:
    explicit ColourIndex(const std::vector<uint32_t> &colours) : palette(colours) {}
    int Exact(uint32_t colour) {
        const auto [at, added] = exact.try_emplace(colour, 0);
        if (added) at->second = Nearest(palette, Red(colour), Green(colour), Blue(colour));
        return at->second;
    }
    int Approximate(int r, int g, int b) {
        if (cells.empty()) cells.assign(size_t{1} << 15, -1);
        const size_t cell = static_cast<size_t>(r >> 3) << 10 | static_cast<size_t>(g >> 3) << 5 |
                            static_cast<size_t>(b >> 3);
        if (cells[cell] < 0)
            cells[cell] =
                static_cast<int16_t>(Nearest(palette, (r & ~7) | 4, (g & ~7) | 4, (b & ~7) | 4));
        return cells[cell];
    }
    const std::vector<uint32_t> &Palette() const { return palette; }

private:
    std::vector<uint32_t> palette;
    std::unordered_map<uint32_t, int> exact;
    std::vector<int16_t> cells;
};

struct Rect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The rectangle around the pixels of 'pixels' that differ from 'shown'; empty when none.
Rect ChangedRect(const uint32_t *pixels, int stride, const std::vector<uint32_t> &shown, int width,
                 int height) {
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const uint32_t *row = pixels + static_cast<ptrdiff_t>(y) * stride;
        const uint32_t *before = shown.data() + static_cast<ptrdiff_t>(y) * width;
        int first = 0;
        while (first < width && ((row[first] ^ before[first]) & kColourMask) == 0)
            ++first;
        if (first == width) continue;
        int last = width - 1;
        while (((row[last] ^ before[last]) & kColourMask) == 0)
            --last;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// How a frame's pixels become indices: its palette (empty: the global one), the index of its
// unchanged pixels (-1 when all are drawn), and the indices, row after row.
struct FrameIndices {
    std::vector<uint32_t> Palette;
    bool Global = false;
    int Transparent = -1;
    bool Quantised = false;
    std::vector<uint8_t> Indices;
};

int BitsFor(size_t colours) {
    int bits = 1;
    while ((size_t{1} << bits) < colours)
        ++bits;
    return bits;
}

// The pixels of a frame, and which of them it draws (the others stay as they show).
struct FramePixels {
    const uint32_t *Pixels;
    int Stride;
    const std::vector<uint32_t> *Shown; // none for the first frame: every pixel is drawn
    int ShownWidth;
    Rect Area;

    uint32_t At(int x, int y) const {
        return Pixels[static_cast<ptrdiff_t>(Area.Top + y) * Stride + Area.Left + x] & kColourMask;
    }
    bool Drawn(int x, int y) const {
        if (!Shown) return true;
        const uint32_t before =
            (*Shown)[static_cast<size_t>(Area.Top + y) * static_cast<size_t>(ShownWidth) +
                     static_cast<size_t>(Area.Left + x)];
        return ((At(x, y) ^ before) & kColourMask) != 0;
    }
};

// Floyd-Steinberg over the drawn pixels; the error of a pixel reaches only drawn neighbours.
void DitherIndices(const FramePixels &frame, ColourIndex &index, FrameIndices &out) {
    const int w = frame.Area.Width;
    std::vector<int> error(static_cast<size_t>(w + 2) * 3 * 2, 0);
    int *current = error.data(), *next = error.data() + static_cast<ptrdiff_t>(w + 2) * 3;
    for (int y = 0; y < frame.Area.Height; ++y) {
        std::fill(next, next + (w + 2) * 3, 0);
        for (int x = 0; x < w; ++x) {
            uint8_t &target = out.Indices[static_cast<size_t>(y) * static_cast<size_t>(w) +
                                          static_cast<size_t>(x)];
            if (!frame.Drawn(x, y)) {
                target = static_cast<uint8_t>(out.Transparent);
                continue;
            }
            const uint32_t colour = frame.At(x, y);
            int *e = current + (x + 1) * 3;
            // Errors are kept in sixteenths.
            const int r = std::clamp(Red(colour) + e[0] / 16, 0, 255);
            const int g = std::clamp(Green(colour) + e[1] / 16, 0, 255);
            const int b = std::clamp(Blue(colour) + e[2] / 16, 0, 255);
            const int chosen = index.Approximate(r, g, b);
            target = static_cast<uint8_t>(chosen);
            const uint32_t got = index.Palette()[static_cast<size_t>(chosen)];
            const int diff[3] = {r - Red(got), g - Green(got), b - Blue(got)};
            for (int c = 0; c < 3; ++c) {
                e[3 + c] += diff[c] * 7;
                next[x * 3 + c] += diff[c] * 3;
                next[(x + 1) * 3 + c] += diff[c] * 5;
                next[(x + 2) * 3 + c] += diff[c];
            }
        }
        std::swap(current, next);
    }
}

FrameIndices IndexFrame(const FramePixels &frame, const std::vector<uint32_t> &globalColours,
                        int globalTransparent, GifDither dither) {
    FrameIndices out;
    const int w = frame.Area.Width, h = frame.Area.Height;
    std::vector<uint32_t> drawn;
    bool anyKept = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (frame.Drawn(x, y))
                drawn.push_back(frame.At(x, y));
            else
                anyKept = true;
        }
    const std::vector<ColourCount> colours = Histogram(drawn);
    drawn = {};
    const int room = anyKept ? 255 : 256;
    out.Quantised = colours.size() > static_cast<size_t>(room);
    std::vector<uint32_t> palette = MedianCut(colours, room);
    // The global palette serves when it holds every colour exactly (and a spare entry where
    // pixels are kept), and its larger codes cost little more than a table of the frame's own.
    const auto globalEnd = globalColours.end() - (globalTransparent >= 0 ? 1 : 0);
    bool global = frame.Shown && !out.Quantised && (!anyKept || globalTransparent >= 0) &&
                  BitsFor(globalColours.size()) <= BitsFor(palette.size() + (anyKept ? 1 : 0)) + 1;
    for (size_t i = 0; global && i < palette.size(); ++i)
        global = std::binary_search(globalColours.begin(), globalEnd, palette[i]);
    if (global) {
        out.Global = true;
        out.Transparent = anyKept ? globalTransparent : -1;
        palette.assign(globalColours.begin(), globalEnd);
    } else {
        out.Palette = palette;
        if (anyKept) {
            out.Transparent = static_cast<int>(palette.size());
            out.Palette.push_back(palette.empty() ? 0 : palette.back());
        }
    }
    ColourIndex index(palette);
    out.Indices.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    if (out.Quantised && dither == GifDither::FloydSteinberg) {
        DitherIndices(frame, index, out);
        return out;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.Indices[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(frame.Drawn(x, y) ? index.Exact(frame.At(x, y))
                                                       : out.Transparent);
    return out;
}

int WriteToString(GifFileType *gif, const GifByteType *data, int length) {
    auto *out = static_cast<std::string *>(gif->UserData);
    try {
        out->append(reinterpret_cast<const char *>(data), static_cast<size_t>(length));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return length;
}

// A giflib colour map of the colours, padded with black to a power of two.
ColorMapObject *MakeMap(const std::vector<uint32_t> &colours) {
    const int size = 1 << BitsFor(std::max<size_t>(colours.size(), 2));
    std::vector<GifColorType> entries(static_cast<size_t>(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i)
        entries[i] = {static_cast<GifByteType>(Red(colours[i])),
                      static_cast<GifByteType>(Green(colours[i])),
                      static_cast<GifByteType>(Blue(colours[i]))};
    return GifLib().GifMakeMapObject(size, entries.data());
}

struct MapCloser {
    void operator()(ColorMapObject *map) const { GifLib().GifFreeMapObject(map); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapCloser>;

} // namespace

struct GifAnimation::Encoder {
    GifFileType *Gif = nullptr;
    ~Encoder() { Close(); }
    bool Close() {
        if (!Gif) return true;
        int error = 0;
        const bool closed = GifLib().EGifCloseFile(Gif, &error) == GIF_OK;
        Gif = nullptr;
        return closed;
    }
    // The graphic control extension and the image of one frame; 'delayAt' is where its
    // delay (written as 0 until the next frame is known) sits in 'written', the file so far.
    bool PutFrame(const std::string &written, size_t &delayAt, const Rect &area,
                  const FrameIndices &frame) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = 0;
        control.TransparentColor = frame.Transparent;
        GifByteType extension[4];
        GifLib().EGifGCBToExtension(&control, extension);
        delayAt = written.size() + kDelayInExtension;
        if (GifLib().EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
            return false;
        MapPtr map(frame.Global ? nullptr : MakeMap(frame.Palette));
        if (!frame.Global && !map) return false;
        if (GifLib().EGifPutImageDesc(Gif, area.Left, area.Top, area.Width, area.Height, false,
                                      map.get()) != GIF_OK)
            return false;
        for (int y = 0; y < area.Height; ++y) {
            auto *row = const_cast<GifPixelType *>(frame.Indices.data()) +
                        static_cast<ptrdiff_t>(y) * area.Width;
            if (GifLib().EGifPutLine(Gif, row, area.Width) != GIF_OK) return false;
        }
        return true;
    }
};

std::vector<uint32_t> MedianCutPalette(const std::vector<uint32_t> &pixels, int most) {
    if (most < 1) return {};
    return MedianCut(Histogram(pixels), most);
}

GifAnimation::GifAnimation(int w, int h, GifDither how)
    : width(std::clamp(w, 1, 65535)), height(std::clamp(h, 1, 65535)), dither(how) {}

// The encoder writes the file's end into 'bytes' as it closes: it goes first.
GifAnimation::~GifAnimation() {
    encoder.reset();
}

bool GifAnimation::Fail() {
    failed = true;
    encoder.reset();
    bytes.clear();
    return false;
}

bool GifAnimation::AddFrame(const uint32_t *pixels, int stride, int64_t timeMs) {
    if (failed || finished) return false;
    try {
        if (!encoder) return Begin(pixels, stride) || Fail();
        return EncodeChange(pixels, stride, std::max(timeMs, lastStartMs)) || Fail();
    } catch (const std::bad_alloc &) {
        return Fail();
    } catch (const LibraryUnavailable &missing) {
        missingLibrary = missing.Library();
        return Fail();
    }
}

// The file's head (screen, the first frame's palette as the global one, the loop) and the
// first frame, whole.
bool GifAnimation::Begin(const uint32_t *pixels, int stride) {
    encoder = std::make_unique<Encoder>();
    int error = 0;
    encoder->Gif = GifLib().EGifOpen(&bytes, WriteToString, &error);
    if (!encoder->Gif) return false;
    GifLib().EGifSetGifVersion(encoder->Gif, true);
    const Rect whole{0, 0, width, height};
    const FramePixels frame{pixels, stride, nullptr, width, whole};
    FrameIndices first = IndexFrame(frame, {}, -1, dither);
    globalColours = first.Palette;
    // A spare entry for the pixels later frames keep (any colour: it is never shown).
    if (globalColours.size() < 256) {
        globalTransparent = static_cast<int>(globalColours.size());
        globalColours.push_back(globalColours.empty() ? 0 : globalColours.back());
    }
    MapPtr map(MakeMap(globalColours));
    if (!map || GifLib().EGifPutScreenDesc(encoder->Gif, width, height, 8, 0, map.get()) != GIF_OK)
        return false;
    // Loop forever: the NETSCAPE2.0 application extension with a count of 0.
    static const GifByteType kLoop[3] = {1, 0, 0};
    if (GifLib().EGifPutExtensionLeader(encoder->Gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        GifLib().EGifPutExtensionBlock(encoder->Gif, 11, "NETSCAPE2.0") != GIF_OK ||
        GifLib().EGifPutExtensionBlock(encoder->Gif, 3, kLoop) != GIF_OK ||
        GifLib().EGifPutExtensionTrailer(encoder->Gif) != GIF_OK)
        return false;
    // The first frame draws with the global palette, the same colours in the same order.
    first.Global = true;
    if (!encoder->PutFrame(bytes, lastDelayAt, whole, first)) return false;
    if (first.Quantised) ++quantised;
    shown.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shown[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                pixels[static_cast<ptrdiff_t>(y) * stride + x] & kColourMask;
    // What the first frame shows where it was quantised: later frames compare with the
    // picture, not with the palette's colours, so nothing more is needed here.
    lastStartMs = 0;
    frames = 1;
    return true;
}

bool GifAnimation::EncodeChange(const uint32_t *pixels, int stride, int64_t timeMs) {
    const Rect area = ChangedRect(pixels, stride, shown, width, height);
    if (area.Width == 0) return true; // the same picture: the last frame lasts longer
    if (!SetLastDelay(timeMs)) return false;
    const FramePixels frame{pixels, stride, &shown, width, area};
    const FrameIndices indices = IndexFrame(frame, globalColours, globalTransparent, dither);
    if (!encoder->PutFrame(bytes, lastDelayAt, area, indices)) return false;
    if (indices.Quantised) ++quantised;
    ++frames;
    for (int y = area.Top; y < area.Top + area.Height; ++y)
        for (int x = area.Left; x < area.Left + area.Width; ++x)
            shown[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                pixels[static_cast<ptrdiff_t>(y) * stride + x] & kColourMask;
    lastStartMs = timeMs;
    return true;
}

// Writes the last frame's delay, now that its end is known. A delay longer than one frame can
// hold continues in frames of one unchanged pixel.
bool GifAnimation::SetLastDelay(int64_t endMs) {
    int64_t delay = Centiseconds(endMs) - Centiseconds(lastStartMs);
    for (;;) {
        const int64_t now = std::min(delay, kLongestDelay);
        bytes[lastDelayAt] = static_cast<char>(now & 0xFF);
        bytes[lastDelayAt + 1] = static_cast<char>(now >> 8 & 0xFF);
        delay -= now;
        if (delay <= 0) return true;
        FrameIndices still;
        still.Palette = {shown[0], shown[0]};
        still.Indices = {0};
        if (!encoder->PutFrame(bytes, lastDelayAt, Rect{0, 0, 1, 1}, still)) return false;
        ++frames;
    }
}

bool GifAnimation::Finish(int64_t endMs) {
    if (failed || finished || !encoder) return false;
    finished = true;
    try {
        const int64_t end = std::max(endMs, lastStartMs);
        if (!SetLastDelay(Centiseconds(end) > Centiseconds(lastStartMs) ? end : lastStartMs + 10))
            return Fail();
    } catch (const std::bad_alloc &) {
        return Fail();
    }
    if (!encoder->Close()) return Fail();
    encoder.reset();
    return true;
}

bool GifAnimation::Write(const std::string &path, WriteError &error) const {
    if (!missingLibrary.empty()) {
        error.Text = "the GIF library " + missingLibrary + " could not be loaded";
        return false;
    }
    if (!finished || failed) {
        error.Text = "the animation could not be encoded";
        return false;
    }
    return WriteFileAtomically(path, bytes, error);
}

} // namespace q9
