// The WAV header reader the web player keeps a sound's time by: the formats the desktop's
// player plays, their length in seconds, and the images it refuses.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace q9;

namespace {

// Low byte first, as RIFF wants it, and bits above the sixteenth are dropped: 0x1234 becomes 34
// 12.
void Put16(std::vector<uint8_t> &b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t> &b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Copies exactly four characters and no terminator, so a shorter name has to be padded, as "fmt "
// is.
void Tag(std::vector<uint8_t> &b, const char *tag) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(tag[i]));
}

// The table of cases fills this by position, so the order of the fields matters; fields left out
// at the end keep their defaults. Align is the size in bytes of one frame of samples, or of a
// whole block for ADPCM.
struct Spec {
    int Tag = 1;
    int Channels = 1;
    int Rate = 8000;
    int Bits = 16;
    int Align = 2;
    size_t DataBytes = 1600;
    int SamplesPerBlock = 0;        // ADPCM: written in the format's extension when not 0
    bool Extensible = false;        // the format tag inside WAVE_FORMAT_EXTENSIBLE
    uint32_t Declared = UINT32_MAX; // the data chunk's declared length; MAX: the real one
    bool DataFirst = false;         // the data chunk before the format chunk
};

// Builds the format chunk's body first, since its length is written ahead of it, then appends the
// chunks in the order the spec asks for.
std::vector<uint8_t> Wav(const Spec &s) {
    std::vector<uint8_t> fmt;
    Put16(fmt, s.Extensible ? 0xFFFE : s.Tag);
    Put16(fmt, s.Channels);
    Put32(fmt, s.Rate);
    Put32(fmt, s.Rate * s.Align);
    Put16(fmt, s.Align);
    Put16(fmt, s.Bits);
    if (s.Extensible) {
        // The extension's length: 2 bytes of valid bits, 4 of channel mask and a 16-byte
        // subformat, which is the real tag followed by the 14 bytes of tail.
        Put16(fmt, 22);
        Put16(fmt, s.Bits);
        Put32(fmt, 0);
        Put16(fmt, s.Tag);
        const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        for (const uint8_t byte : tail)
            fmt.push_back(byte);
    } else if (s.SamplesPerBlock) {
        const bool ms = s.Tag == 2;
        // The extension's length: the samples per block take 2 bytes; MS ADPCM adds a 2-byte count
        // and seven pairs of 16-bit coefficients, 2 + 2 + 28 = 32.
        Put16(fmt, ms ? 32 : 2);
        Put16(fmt, s.SamplesPerBlock);
        if (ms) { // the seven standard predictors
            Put16(fmt, 7);
            for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
                Put16(fmt, static_cast<uint16_t>(c));
        }
    }
    std::vector<uint8_t> data(s.DataBytes, 0); // predictor 0 in every ADPCM block header
    std::vector<uint8_t> b;
    Tag(b, "RIFF");
    // A placeholder, overwritten at the end when the total size is known.
    Put32(b, 0);
    Tag(b, "WAVE");
    auto format = [&] {
        Tag(b, "fmt ");
        Put32(b, static_cast<uint32_t>(fmt.size()));
        b.insert(b.end(), fmt.begin(), fmt.end());
    };
    auto samples = [&] {
        Tag(b, "data");
        Put32(b, s.Declared == UINT32_MAX ? static_cast<uint32_t>(data.size()) : s.Declared);
        b.insert(b.end(), data.begin(), data.end());
        // Chunks start at even offsets, so an odd one gets a pad byte that its declared length
        // does not count.
        if (data.size() & 1) b.push_back(0);
    };
    if (s.DataFirst) {
        samples();
        format();
    } else {
        format();
        Tag(b, "LIST"); // a chunk of another kind, of odd length, between them
        Put32(b, 3);
        // Three bytes of content and the pad byte; a reader that skips only the declared 3 would
        // look for the data chunk one byte too early.
        for (const uint8_t byte : {1, 2, 3, 0})
            b.push_back(byte);
        samples();
    }
    // The RIFF length leaves out the tag and the length field itself, 8 bytes, and goes in low
    // byte first at offset 4.
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return b;
}

// The answers agree with those of SDL's WAV loader, which the desktop's player plays with.
TEST(WavInfo, FormatsAndLengths) {
    // PCM lasts DataBytes / Align / Rate: 58800 / 4 / 44100 = 1/3 s. ADPCM counts whole blocks:
    // 512 * 4 + 300 bytes are 4 blocks of 505 samples. Where IMA gives no block length it follows
    // from the block size: (256 - 4) * 2 + 1 = 505. Data cut off by the end of the file counts as
    // far as it goes: 1000 bytes, 500 samples, 0.0625 s.
    const struct {
        const char *what;
        Spec spec;
        double seconds; // < 0: refused
        int channels;
    } cases[] = {
        {"PCM 8 bits", {1, 1, 8000, 8, 1, 8000}, 1.0, 1},
        {"PCM 16 bits stereo", {1, 2, 44100, 16, 4, 44100 * 4 / 3}, 1.0 / 3, 2},
        {"PCM 24 bits", {1, 2, 22050, 24, 6, 22050 * 6}, 1.0, 2},
        {"PCM 32 bits", {1, 1, 48000, 32, 4, 4800 * 4}, 0.1, 1},
        {"PCM 12 bits", {1, 1, 8000, 12, 2, 800}, -1, 0},
        {"float 32 bits", {3, 2, 8000, 32, 8, 8000 * 8}, 1.0, 2},
        {"float 64 bits", {3, 1, 8000, 64, 8, 800}, -1, 0},
        {"A-law", {6, 1, 8000, 8, 1, 4000}, 0.5, 1},
        {"mu-law stereo", {7, 2, 8000, 8, 2, 4000}, 0.25, 2},
        {"A-law of 16 bits", {6, 1, 8000, 16, 2, 4000}, -1, 0},
        {"IMA ADPCM", {0x11, 1, 8000, 4, 256, 256 * 10, 505}, 10 * 505 / 8000.0, 1},
        // A shorter last block is dropped, as the desktop's player drops it.
        {"IMA ADPCM, a short last block",
         {0x11, 2, 8000, 4, 512, 512 * 4 + 300, 505},
         4 * 505 / 8000.0,
         2},
        {"IMA ADPCM without its block length",
         {0x11, 1, 8000, 4, 256, 256 * 3},
         3 * 505 / 8000.0,
         1},
        {"IMA ADPCM, too many samples a block", {0x11, 1, 8000, 4, 256, 256 * 3, 1000}, -1, 0},
        {"MS ADPCM", {2, 1, 8000, 4, 256, 256 * 10, 500}, 10 * 500 / 8000.0, 1},
        {"MS ADPCM stereo", {2, 2, 8000, 4, 512, 512 * 4 + 20, 500}, 4 * 500 / 8000.0, 2},
        {"MS ADPCM without its predictors", {2, 1, 8000, 4, 256, 256 * 3}, -1, 0},
        {"extensible PCM", {1, 2, 8000, 16, 4, 8000 * 4, 0, true}, 1.0, 2},
        {"extensible float", {3, 1, 8000, 32, 4, 8000 * 4, 0, true}, 1.0, 1},
        {"no channels", {1, 0, 8000, 16, 2, 800}, -1, 0},
        {"no rate", {1, 1, 0, 16, 2, 800}, -1, 0},
        {"an unknown format", {5, 1, 8000, 16, 2, 800}, -1, 0},
        {"data longer than the file", {1, 1, 8000, 16, 2, 1000, 0, false, 100000}, 0.0625, 1},
        {"no samples", {1, 1, 8000, 16, 2, 0}, 0.0, 1},
        {"data before the format", {1, 1, 8000, 16, 2, 800, 0, false, UINT32_MAX, true}, -1, 0},
        {"an odd byte at the end", {1, 1, 8000, 16, 2, 801}, 0.05, 1},
        {"eight channels", {1, 8, 8000, 16, 16, 16000}, 0.125, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = Wav(c.spec);
        WavInfo info;
        const bool read = ReadWavInfo(bytes.data(), bytes.size(), info);
        // Zero seconds is an accepted file without samples; only a negative length means refused.
        ASSERT_EQ(read, c.seconds >= 0);
        // A refused file has no answers to compare, so the channels in its row are not looked at.
        if (!read) continue;
        EXPECT_NEAR(info.Seconds, c.seconds, 1e-9);
        EXPECT_EQ(info.Channels, c.channels);
        EXPECT_EQ(info.Frequency, c.spec.Rate);
    }
}

TEST(WavInfo, NotAWav) {
    // The last case is given its length, 12, so that the zero bytes in it are kept: a whole RIFF
    // header with no chunk after it.
    const std::vector<std::string> cases = {"", "RIFF", "RIFF\x10\0\0\0WAVX", "RIFX....WAVEfmt ",
                                            std::string("RIFF\4\0\0\0WAVE", 12)};
    for (const std::string &bytes : cases) {
        WavInfo info;
        EXPECT_FALSE(
            ReadWavInfo(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), info))
            << bytes;
    }
    WavInfo info;
    // A null image must be refused whatever length comes with it.
    EXPECT_FALSE(ReadWavInfo(nullptr, 100, info));
}

} // namespace
