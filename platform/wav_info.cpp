// The WAV header reader: the RIFF chunks up to the first "data" chunk, the "fmt " chunk before
// it, and the sample frames the data holds in that format.
#include "platform/wav_info.h"

#include <cstring>

namespace q9 {

namespace {

constexpr uint16_t kPcm = 0x0001, kMsAdpcm = 0x0002, kFloat = 0x0003, kALaw = 0x0006,
                   kMuLaw = 0x0007, kImaAdpcm = 0x0011, kExtensible = 0xFFFE;
// The subformat GUID of an extensible header: its format tag, then these 14 bytes.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The coefficient pairs every Microsoft ADPCM header begins its table with.
constexpr int16_t kMsCoefficients[14] = {256, 0,   512, -256, 0,    0,   192,
                                         64,  240, 0,   460,  -208, 392, -232};

uint16_t Read16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Read32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct Format {
    uint16_t Encoding = 0;
    uint32_t Channels = 0;
    uint32_t Frequency = 0;
    uint32_t BlockAlign = 0;
    uint32_t Bits = 0;
    uint32_t SamplesPerBlock = 0;      // ADPCM: from the header's extension, 0 when it has none
    bool StandardCoefficients = false; // Microsoft ADPCM: the extension has the seven pairs
};

bool ReadFormat(const uint8_t *chunk, size_t length, Format &format) {
    if (length < 14) return false;
    format.Encoding = Read16(chunk);
    format.Channels = Read16(chunk + 2);
    format.Frequency = Read32(chunk + 4);
    format.BlockAlign = Read16(chunk + 12);
    if (length >= 16) format.Bits = Read16(chunk + 14);
    const size_t extension = length >= 18 ? Read16(chunk + 16) : 0;
    if (extension >= 2 && length >= 20) format.SamplesPerBlock = Read16(chunk + 18);
    format.StandardCoefficients = extension >= 32 && length >= 18 + 32 && Read16(chunk + 20) >= 7;
    for (size_t i = 0; i < 14 && format.StandardCoefficients; ++i)
        format.StandardCoefficients =
            Read16(chunk + 22 + 2 * i) == static_cast<uint16_t>(kMsCoefficients[i]);
    if (format.Encoding == kExtensible) {
        if (length < 40) return false;
        if (std::memcmp(chunk + 26, kGuidTail, sizeof kGuidTail) != 0) return false;
        format.Encoding = Read16(chunk + 24);
    }
    return true;
}

// Sample frames in 'length' bytes of PCM-like data: whole blocks of it, played as frames of
// each channel's sample (a block may be a fraction of a frame in a damaged header).
bool PcmFrames(const Format &format, size_t length, double &frames) {
    const uint32_t frameBits = format.Channels * format.Bits;
    if (format.BlockAlign == 0 || frameBits % (format.BlockAlign * 8) != 0) return false;
    frames = static_cast<double>(length - length % format.BlockAlign) / (frameBits / 8);
    return true;
}

// Sample frames of ADPCM data: whole blocks of the header's frames per block (a partial last
// block is not played). The blocks themselves are not looked at: one whose header is damaged
// plays nothing on the desktop, though its image was accepted here.
bool AdpcmFrames(const Format &format, size_t length, double &frames) {
    if (format.Bits != 4 || format.Channels > 2) return false;
    const bool ms = format.Encoding == kMsAdpcm;
    const uint32_t header = (ms ? 7 : 4) * format.Channels;
    if (format.BlockAlign < header || (!ms && format.BlockAlign % (4 * format.Channels) != 0) ||
        (ms && !format.StandardCoefficients))
        return false;
    // Each data byte after the block header holds two samples (of one channel).
    // A header that claims more samples a block than its bytes hold is refused, as the
    // desktop's player refuses it.
    const uint64_t holds =
        (ms ? 2 : 1) + static_cast<uint64_t>(format.BlockAlign - header) * 2 / format.Channels;
    if (format.SamplesPerBlock > holds) return false;
    const uint64_t perBlock = format.SamplesPerBlock != 0 ? format.SamplesPerBlock : holds;
    frames = static_cast<double>(length / format.BlockAlign * perBlock);
    return true;
}

bool Frames(const Format &format, size_t length, double &frames) {
    switch (format.Encoding) {
    case kPcm:
        if (format.Bits != 8 && format.Bits != 16 && format.Bits != 24 && format.Bits != 32)
            return false;
        return PcmFrames(format, length, frames);
    case kFloat:
        return format.Bits == 32 && PcmFrames(format, length, frames);
    case kALaw:
    case kMuLaw:
        return format.Bits == 8 && PcmFrames(format, length, frames);
    case kMsAdpcm:
    case kImaAdpcm:
        return AdpcmFrames(format, length, frames);
    default:
        return false;
    }
}

} // namespace

bool ReadWavInfo(const uint8_t *data, size_t size, WavInfo &info) {
    constexpr size_t kRiffHeader = 12, kChunkHeader = 8;
    if (!data || size < kRiffHeader || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    Format format;
    bool haveFormat = false;
    for (size_t at = kRiffHeader; at + kChunkHeader <= size;) {
        const uint8_t *head = data + at;
        const size_t left = size - at - kChunkHeader;
        const size_t length = Read32(head + 4) < left ? Read32(head + 4) : left;
        const uint8_t *body = head + kChunkHeader;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            format = Format();
            if (!ReadFormat(body, length, format)) return false;
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            // The first data chunk is the sound; a format must have come before it.
            if (!haveFormat || format.Channels == 0 || format.Channels > 255 ||
                format.Frequency == 0 || format.Frequency > 0x7FFFFFFF || format.Bits == 0)
                return false;
            double frames = 0;
            if (!Frames(format, length, frames)) return false;
            info.Channels = static_cast<int>(format.Channels);
            info.Frequency = static_cast<int>(format.Frequency);
            info.Seconds = frames / format.Frequency;
            return true;
        }
        at += kChunkHeader + length + (length & 1); // chunks are padded to even lengths
    }
    return false;
}

} // namespace q9
