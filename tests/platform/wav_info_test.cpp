// The WAV header reader against the reader of the desktop's sound player (SDL's, given the
// image with its chunk lengths cut to the bytes present, as the player gives it): for each
// image of the table both accept it or both refuse it, and an accepted one has the same
// channels, rate and duration.
#include "platform/wav_info.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace q9;

namespace {

// Writes the low byte first, as WAV does, over bytes that must already exist; bits above the
// lowest 16 are dropped. 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = v & 0xFF, b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xFF;
}
uint32_t Get32(const std::vector<uint8_t> &b, size_t at) {
    // The top byte is widened before its shift: as a plain int, a byte of 0x80 or more would be
    // shifted into the sign.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Appends a chunk: tag, length, body. A 'declared' of 0 or more is written in place of the true
// length, which makes images whose header lies about the data.
void Chunk(std::vector<uint8_t> &b, const char *tag, const std::vector<uint8_t> &body,
           long declared = -1) {
    const size_t at = b.size();
    b.resize(at + 8);
    std::memcpy(b.data() + at, tag, 4);
    Put32(b, at + 4, static_cast<uint32_t>(declared >= 0 ? declared : long(body.size())));
    b.insert(b.end(), body.begin(), body.end());
    // Chunks start at even offsets, and the padding byte is not counted in the length. The LIST
    // chunk of "abc" says 3 but takes 8 + 3 + 1 = 12 bytes.
    if (body.size() % 2) b.push_back(0);
}

struct WavLayout {
    uint16_t Tag = 1;
    uint16_t Channels = 1;
    uint32_t Rate = 8000;
    int BlockAlign = -1; // -1: channels times bytes per sample
    uint16_t Bits = 8;
    int FmtBytes = 16;              // 14, 16, 18, 20, 40, 50...
    std::vector<uint8_t> Extension; // after the extension size
    uint16_t SubTag = 0;            // extensible: the subformat's tag
    size_t DataBytes = 800;
    long DeclaredData = -1;     // the data chunk's length field
    bool OddChunkFirst = false; // a LIST chunk of odd length before the format
    bool DataFirst = false;
    bool NoData = false;
    size_t CutEnd = 0;   // bytes cut from the end of the image
    bool Silent = false; // samples of zero bytes (ADPCM blocks with valid headers)
};

// Builds the image in memory. FmtBytes must be at least 12, because the fields up to there are
// written unconditionally; the later ones are written when the format chunk has room for them.
std::vector<uint8_t> MakeWav(const WavLayout &s) {
    std::vector<uint8_t> fmt(static_cast<size_t>(s.FmtBytes), 0);
    Put16(fmt, 0, s.Tag);
    Put16(fmt, 2, s.Channels);
    Put32(fmt, 4, s.Rate);
    // 16-bit stereo gives 2 * (16 / 8) = 4. The division rounds down, to 1 for 12 bits and 0 for 4
    // bits, so those cases set BlockAlign themselves. A BlockAlign of 0 is taken as given, not as
    // "work it out".
    const uint32_t align = s.BlockAlign >= 0 ? uint32_t(s.BlockAlign) : s.Channels * (s.Bits / 8u);
    Put32(fmt, 8, s.Rate * align);
    if (s.FmtBytes >= 14) Put16(fmt, 12, align);
    if (s.FmtBytes >= 16) Put16(fmt, 14, s.Bits);
    // The size of what follows these two bytes: 0 for a format of 18 bytes, 22 for 40, 32 for 50.
    if (s.FmtBytes >= 18) Put16(fmt, 16, static_cast<uint32_t>(s.FmtBytes - 18));
    // An extensible format below 40 bytes keeps its tag but gets no subformat, which is the
    // "header too short" case.
    if (s.Tag == 0xFFFE && s.FmtBytes >= 40) {
        Put16(fmt, 18, s.Bits);
        Put32(fmt, 20, s.Channels == 2 ? 3 : 4);
        const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        Put16(fmt, 24, s.SubTag);
        std::copy(tail, tail + 14, fmt.begin() + 26);
    }
    // Bytes beyond the format chunk are dropped, so FmtBytes decides how much of the extension
    // gets into the image.
    for (size_t i = 0; i < s.Extension.size() && 18 + i < fmt.size(); ++i)
        fmt[18 + i] = s.Extension[i];
    std::vector<uint8_t> data(s.DataBytes);
    // A square wave for 8-bit samples: eight bytes of 88, then eight of 168, around the middle
    // value 128.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = s.Silent ? 0 : static_cast<uint8_t>(0x80 + ((i / 8) % 2 ? 40 : -40));
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    if (s.OddChunkFirst) Chunk(b, "LIST", {'a', 'b', 'c'});
    if (s.DataFirst) Chunk(b, "data", data, s.DeclaredData);
    Chunk(b, "fmt ", fmt);
    if (!s.DataFirst && !s.NoData) Chunk(b, "data", data, s.DeclaredData);
    // The length counts what follows its own field, hence the 8 less: 836 for the default image of
    // 844 bytes. It is written before the cut, so a cut image still claims its full size.
    Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
    b.resize(b.size() - std::min(s.CutEnd, b.size()));
    return b;
}

// The player's reader: SDL's, on the image with every chunk cut to the bytes it holds.
bool PlayerReads(const std::vector<uint8_t> &image, WavInfo &info) {
    // Also keeps the subtraction of 8 below from wrapping around.
    if (image.size() < 12) return false;
    // The lengths are changed in a copy, because the test gives the same image, unchanged, to
    // ReadWavInfo.
    std::vector<uint8_t> copy = image;
    Put32(copy, 4, static_cast<uint32_t>(copy.size() - 8));
    for (size_t at = 12; at + 8 <= copy.size();) {
        const size_t left = copy.size() - at - 8;
        // With a declared length of 0x7FFFFFF0 and 800 bytes left, the copy says 800. The loop
        // condition makes sure that a whole chunk header is there, so 'left' cannot wrap.
        const size_t length = std::min<size_t>(Get32(copy, at + 4), left);
        Put32(copy, at + 4, static_cast<uint32_t>(length));
        at += 8 + length + (length & 1);
    }
    SDL_AudioSpec loaded;
    Uint8 *samples = nullptr;
    Uint32 length = 0;
    // SDL reads straight from the copy's memory, so the copy must outlive the loading.
    SDL_RWops *source = SDL_RWFromConstMem(copy.data(), static_cast<int>(copy.size()));
    // The 1 hands the source to SDL, which closes it whether or not the loading succeeds.
    if (!source || !SDL_LoadWAV_RW(source, 1, &loaded, &samples, &length)) return false;
    info.Channels = loaded.channels;
    info.Frequency = loaded.freq;
    // 'length' counts bytes after decoding, so the size of the loaded format applies and not the
    // bits in the header. For the default image: 800 / (1 * 1) / 8000 = 0.1.
    info.Seconds =
        double(length) / (loaded.channels * (SDL_AUDIO_BITSIZE(loaded.format) / 8)) / loaded.freq;
    // The sample buffer belongs to SDL and must go back through its own function.
    SDL_FreeWAV(samples);
    return true;
}

// Starts from the defaults and applies one change. The parameter is a plain function pointer, so
// the lambdas in the table cannot capture anything.
WavLayout With(void (*change)(WavLayout &)) {
    WavLayout layout;
    change(layout);
    return layout;
}

// The seven coefficient pairs every Microsoft ADPCM header carries.
std::vector<uint8_t> MsAdpcmExtension(uint16_t samplesPerBlock) {
    const int16_t coefficients[14] = {256, 0,   512, -256, 0,    0,   192,
                                      64,  240, 0,   460,  -208, 392, -232};
    // 32 bytes: the samples per block, the number of pairs, and 7 pairs of 4 bytes. With the 18
    // bytes before the extension this makes the format of 50 bytes that the cases use.
    std::vector<uint8_t> e(32, 0);
    Put16(e, 0, samplesPerBlock);
    Put16(e, 2, 7);
    for (int i = 0; i < 14; ++i)
        Put16(e, 4 + 2 * size_t(i), static_cast<uint16_t>(coefficients[i]));
    return e;
}

// Name becomes part of the test's name, so it must stay unique in the table even after its
// punctuation is replaced.
struct WavCase {
    const char *Name;
    WavLayout Layout;
};

// A failure names the case instead of printing its bytes.
void PrintTo(const WavCase &c, std::ostream *out) {
    *out << c.Name;
}

const WavCase kWavCases[] = {
    {"PCM 8 mono", WavLayout{}},
    {"PCM 16 stereo", With([](WavLayout &s) { s.Bits = 16, s.Channels = 2, s.Rate = 44100; })},
    {"PCM 24", With([](WavLayout &s) { s.Bits = 24, s.DataBytes = 900; })},
    {"PCM 32", With([](WavLayout &s) { s.Bits = 32; })},
    {"PCM 12 bits", With([](WavLayout &s) { s.Bits = 12, s.BlockAlign = 2; })},
    {"six channels", With([](WavLayout &s) { s.Bits = 16, s.Channels = 6, s.DataBytes = 1200; })},
    {"no channels", With([](WavLayout &s) { s.Channels = 0, s.BlockAlign = 1; })},
    {"rate 0", With([](WavLayout &s) { s.Rate = 0; })},
    {"float 32", With([](WavLayout &s) { s.Tag = 3, s.Bits = 32; })},
    {"float 64", With([](WavLayout &s) { s.Tag = 3, s.Bits = 64; })},
    {"A-law", With([](WavLayout &s) { s.Tag = 6; })},
    {"mu-law", With([](WavLayout &s) { s.Tag = 7; })},
    {"extensible PCM 16 stereo", With([](WavLayout &s) {
         s.Tag = 0xFFFE, s.SubTag = 1, s.FmtBytes = 40, s.Bits = 16, s.Channels = 2;
     })},
    {"extensible float",
     With([](WavLayout &s) { s.Tag = 0xFFFE, s.SubTag = 3, s.FmtBytes = 40, s.Bits = 32; })},
    {"extensible of an unknown format",
     With([](WavLayout &s) { s.Tag = 0xFFFE, s.SubTag = 0x55, s.FmtBytes = 40; })},
    {"extensible header too short",
     With([](WavLayout &s) { s.Tag = 0xFFFE, s.SubTag = 1, s.FmtBytes = 30; })},
    {"unknown format", With([](WavLayout &s) { s.Tag = 0x55; })},
    {"format of 14 bytes", With([](WavLayout &s) { s.FmtBytes = 14; })},
    {"format of 18 bytes", With([](WavLayout &s) { s.FmtBytes = 18; })},
    {"format of 12 bytes", With([](WavLayout &s) { s.FmtBytes = 12; })},
    {"block align too large",
     With([](WavLayout &s) { s.Bits = 16, s.Channels = 2, s.BlockAlign = 8; })},
    {"block align too small",
     With([](WavLayout &s) { s.Bits = 16, s.Channels = 2, s.BlockAlign = 2; })},
    {"block align 0", With([](WavLayout &s) { s.BlockAlign = 0; })},
    {"odd chunk before the format", With([](WavLayout &s) { s.OddChunkFirst = true; })},
    {"odd data length", With([](WavLayout &s) { s.DataBytes = 801; })},
    {"a partial last frame",
     With([](WavLayout &s) { s.Bits = 16, s.Channels = 2, s.DataBytes = 803; })},
    {"data declared beyond the end", With([](WavLayout &s) { s.DeclaredData = 0x7FFFFFF0; })},
    {"cut inside the data", With([](WavLayout &s) { s.CutEnd = 300; })},
    {"cut inside the format", With([](WavLayout &s) { s.NoData = true, s.CutEnd = 6; })},
    {"empty data", With([](WavLayout &s) { s.DataBytes = 0; })},
    {"no data chunk", With([](WavLayout &s) { s.NoData = true; })},
    {"data before the format", With([](WavLayout &s) { s.DataFirst = true; })},
    {"IMA ADPCM mono", With([](WavLayout &s) {
         // 0x01F9 is 505 samples a block, exactly what 256 bytes hold: 4 bytes of header with the
         // first sample, then 252 bytes of two samples each.
         s.Tag = 0x11, s.Silent = true, s.Bits = 4, s.BlockAlign = 256, s.FmtBytes = 20,
         s.Extension = {0xF9, 0x01}, s.DataBytes = 256 * 4;
     })},
    {"IMA ADPCM stereo with a partial block", With([](WavLayout &s) {
         // Two channels in 512 bytes again give 505 samples for each. The last 100 bytes are the
         // start of a fourth block.
         s.Tag = 0x11, s.Silent = true, s.Bits = 4, s.Channels = 2, s.BlockAlign = 512,
         s.FmtBytes = 20, s.Extension = {0xF9, 0x01}, s.DataBytes = 512 * 3 + 100;
     })},
    {"IMA ADPCM with a wrong block size", With([](WavLayout &s) {
         // 0x0100 claims 256 samples where the block holds 505.
         s.Tag = 0x11, s.Silent = true, s.Bits = 4, s.BlockAlign = 256, s.FmtBytes = 20,
         s.Extension = {0x00, 0x01};
     })},
    {"IMA ADPCM with more samples a block than it holds", With([](WavLayout &s) {
         // 0x03E8 claims 1000 samples where the block holds 505.
         s.Tag = 0x11, s.Silent = true, s.Bits = 4, s.BlockAlign = 256, s.FmtBytes = 20,
         s.Extension = {0xE8, 0x03}, s.DataBytes = 256 * 3;
     })},
    {"Microsoft ADPCM with more samples a block than it holds", With([](WavLayout &s) {
         s.Tag = 2, s.Silent = true, s.Bits = 4, s.BlockAlign = 256, s.FmtBytes = 50,
         s.Extension = MsAdpcmExtension(1000), s.DataBytes = 256 * 3;
     })},
    {"Microsoft ADPCM mono", With([](WavLayout &s) {
         // 500 samples fill 256 bytes: 7 bytes of header with the first two samples, then 249
         // bytes of two samples each.
         s.Tag = 2, s.Silent = true, s.Bits = 4, s.BlockAlign = 256, s.FmtBytes = 50,
         s.Extension = MsAdpcmExtension(500), s.DataBytes = 256 * 3;
     })},
    {"Microsoft ADPCM stereo with a partial block", With([](WavLayout &s) {
         s.Tag = 2, s.Silent = true, s.Bits = 4, s.Channels = 2, s.BlockAlign = 512,
         s.FmtBytes = 50, s.Extension = MsAdpcmExtension(500), s.DataBytes = 512 * 2 + 77;
     })},
    {"Microsoft ADPCM with other coefficients", With([](WavLayout &s) {
         // Byte 8 is the low byte of the third coefficient (4 + 2 * 2), so 512 becomes 513.
         s.Tag = 2, s.Silent = true, s.Bits = 4, s.BlockAlign = 256, s.FmtBytes = 50,
         s.Extension = MsAdpcmExtension(500), s.Extension[8] = 1;
     })},
    {"Microsoft ADPCM with six coefficient pairs", With([](WavLayout &s) {
         // Byte 2 is the low byte of the pair count: it says 6 while seven pairs are still there.
         s.Tag = 2, s.Silent = true, s.Bits = 4, s.BlockAlign = 256, s.FmtBytes = 50,
         s.Extension = MsAdpcmExtension(500), s.Extension[2] = 6;
     })},
    {"Microsoft ADPCM without coefficients", With([](WavLayout &s) {
         // The extension has just the samples per block (0x01F4 is 500); the format ends before
         // the pair count.
         s.Tag = 2, s.Silent = true, s.Bits = 4, s.BlockAlign = 256, s.FmtBytes = 20,
         s.Extension = {0xF4, 0x01};
     })},
};

class WavInfoTest : public testing::TestWithParam<WavCase> {};

TEST_P(WavInfoTest, ReadsWhatThePlayerReads) {
    const std::vector<uint8_t> image = MakeWav(GetParam().Layout);
    WavInfo expected, read;
    const bool plays = PlayerReads(image, expected);
    // Accepting and refusing must agree before any value is compared. When SDL refused the image,
    // its error text says why.
    ASSERT_EQ(ReadWavInfo(image.data(), image.size(), read), plays) << SDL_GetError();
    if (!plays) return;
    EXPECT_EQ(read.Channels, expected.Channels);
    EXPECT_EQ(read.Frequency, expected.Frequency);
    EXPECT_DOUBLE_EQ(read.Seconds, expected.Seconds);
}

INSTANTIATE_TEST_SUITE_P(Images, WavInfoTest, testing::ValuesIn(kWavCases),
                         [](const testing::TestParamInfo<WavCase> &param) {
                             std::string name = param.param.Name;
                             // gtest allows letters, digits and underscores in these names: "PCM
                             // 16 stereo" becomes "PCM_16_stereo".
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Checks against fixed numbers and without SDL, so an error shared by both readers would still
// show here.
TEST(WavInfo, DurationOfPlainImages) {
    WavLayout layout;
    layout.Bits = 16;
    layout.Channels = 2;
    layout.Rate = 1000;
    // 1003 bytes at 4 a frame are 250 whole frames and 3 bytes that do not count; 250 / 1000 is
    // the 0.25 expected below.
    layout.DataBytes = 4 * 250 + 3; // a quarter of a second and a partial frame
    const std::vector<uint8_t> image = MakeWav(layout);
    WavInfo info;
    ASSERT_TRUE(ReadWavInfo(image.data(), image.size(), info));
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(info.Frequency, 1000);
    EXPECT_DOUBLE_EQ(info.Seconds, 0.25);
    // The first sample is at byte 44: 12 bytes of RIFF header, 8 + 16 for the format chunk and 8
    // for the data chunk's header.
    for (size_t cut = 1; cut < 44; ++cut) // any header cut short is refused, never read past
        EXPECT_FALSE(ReadWavInfo(image.data(), cut, info)) << cut;
}

} // namespace
