// The WAV header reader shared by the sound players and the media commands: what a RIFF WAVE
// image holds (channels, rate, length), read from its chunks without decoding a sample, so
// that it works where no audio library is (the web player keeps each sound's time from it).
// It accepts what the desktop's player (SDL's WAV loader) plays: PCM of 8, 16, 24 or 32 bits,
// 32-bit float, A-law and mu-law, Microsoft and IMA ADPCM, also in the extensible format.
// Lengths a file declares are cut to the bytes it really holds, as the player cuts them: a
// truncated recording lasts as long as what it has.
#include "platform/audio.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace q9 {

namespace {

enum WaveFormat : uint16_t {
    WAVE_PCM = 0x0001,
    WAVE_MS_ADPCM = 0x0002,
    WAVE_FLOAT = 0x0003,
    WAVE_ALAW = 0x0006,
    WAVE_MULAW = 0x0007,
    WAVE_IMA_ADPCM = 0x0011,
    WAVE_EXTENSIBLE = 0xFFFE,
};

// The GUID of an extensible format is its format tag followed by these 14 bytes.
constexpr uint8_t kFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t Read16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Read32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct Chunk {
    const uint8_t *Data = nullptr;
    size_t Size = 0; // cut to what the file holds
};

struct Format {
    uint16_t Tag = 0;
    uint16_t Channels = 0;
    uint32_t Rate = 0;
    uint16_t BlockAlign = 0;
    uint16_t Bits = 0;
    uint16_t SamplesPerBlock = 0; // ADPCM, from the format's extension (0: none given)
    uint16_t Coefficients = 0;    // MS ADPCM: the predictor pairs its extension lists
};

// The "fmt " and "data" chunks, in that order (a data chunk before the format is not
// played). False when either is missing.
bool FindChunks(const uint8_t *data, size_t size, Chunk &fmt, Chunk &samples) {
    constexpr size_t kRiffHeader = 12, kChunkHeader = 8;
    if (size < kRiffHeader || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    size_t at = kRiffHeader;
    while (at + kChunkHeader <= size) {
        const size_t left = size - at - kChunkHeader;
        const size_t length = std::min<size_t>(Read32(data + at + 4), left);
        const Chunk chunk{data + at + kChunkHeader, length};
        if (!haveFormat && std::memcmp(data + at, "fmt ", 4) == 0) {
            fmt = chunk;
            haveFormat = true;
        } else if (haveFormat && std::memcmp(data + at, "data", 4) == 0) {
            samples = chunk;
            return true;
        }
        at += kChunkHeader + length + (length & 1); // chunks are padded to even lengths
    }
    return false;
}

std::optional<Format> ReadFormat(const Chunk &fmt) {
    if (fmt.Size < 16) return std::nullopt;
    const uint8_t *p = fmt.Data;
    Format format;
    format.Tag = Read16(p);
    format.Channels = Read16(p + 2);
    format.Rate = Read32(p + 4);
    format.BlockAlign = Read16(p + 12);
    format.Bits = Read16(p + 14);
    const uint16_t extension = fmt.Size >= 18 ? Read16(p + 16) : 0;
    if (format.Tag == WAVE_EXTENSIBLE) {
        if (fmt.Size < 40 || extension < 22 ||
            std::memcmp(p + 26, kFormatGuidTail, sizeof kFormatGuidTail) != 0)
            return std::nullopt;
        format.Tag = Read16(p + 24);
    } else if ((format.Tag == WAVE_MS_ADPCM || format.Tag == WAVE_IMA_ADPCM) && extension >= 2 &&
               fmt.Size >= 20) {
        format.SamplesPerBlock = Read16(p + 18);
        // MS ADPCM lists its predictors after that: a count, then two numbers each.
        if (format.Tag == WAVE_MS_ADPCM && extension >= 4 && fmt.Size >= 22) {
            const uint16_t count = Read16(p + 20);
            if (static_cast<size_t>(extension) >= 4 + 4 * static_cast<size_t>(count) &&
                fmt.Size >= 22 + 4 * static_cast<size_t>(count))
                format.Coefficients = count;
        }
    }
    if (format.Channels == 0 || format.Rate == 0) return std::nullopt;
    return format;
}

// Sample frames of ADPCM data: whole blocks only (the player drops a shorter last block), each
// of whose headers must be one the decoder takes: 'valid' looks at the header byte 'at' of
// each channel ('header' bytes a channel).
template <typename Valid>
std::optional<uint64_t> AdpcmFrames(const Format &format, const Chunk &data, size_t header,
                                    size_t at, Valid valid) {
    const size_t block = format.BlockAlign;
    const size_t blocks = data.Size / block;
    for (size_t b = 0; b < blocks; ++b)
        for (size_t channel = 0; channel < format.Channels; ++channel) {
            // MS ADPCM puts each field of all channels together, IMA each channel's header.
            const size_t offset = format.Tag == WAVE_MS_ADPCM ? at * format.Channels + channel
                                                              : channel * header + at;
            if (!valid(data.Data[b * block + offset])) return std::nullopt;
        }
    return static_cast<uint64_t>(blocks) * format.SamplesPerBlock;
}

// The sample frames of the data, or none for a format the player does not play.
std::optional<uint64_t> Frames(Format format, const Chunk &data) {
    const size_t bytes = data.Size;
    switch (format.Tag) {
    case WAVE_PCM:
        if (format.Bits != 8 && format.Bits != 16 && format.Bits != 24 && format.Bits != 32)
            return std::nullopt;
        return bytes / (static_cast<size_t>(format.Channels) * (format.Bits / 8));
    case WAVE_FLOAT:
        if (format.Bits != 32) return std::nullopt;
        return bytes / (static_cast<size_t>(format.Channels) * 4);
    case WAVE_ALAW:
    case WAVE_MULAW:
        if (format.Bits != 8) return std::nullopt;
        return bytes / format.Channels;
    case WAVE_MS_ADPCM: {
        // A block: 7 header bytes a channel (two samples), then two samples a byte.
        if (format.Bits != 4 || format.Channels > 2 || format.BlockAlign < 7 * format.Channels ||
            format.SamplesPerBlock < 2 || format.Coefficients < 7)
            return std::nullopt;
        const uint64_t most = 2 + (format.BlockAlign - 7 * format.Channels) * 2 / format.Channels;
        if (format.SamplesPerBlock > most) return std::nullopt;
        // Each block begins with the predictor of each channel: one of those listed.
        const uint16_t predictors = format.Coefficients;
        return AdpcmFrames(format, data, 7, 0,
                           [predictors](uint8_t predictor) { return predictor < predictors; });
    }
    case WAVE_IMA_ADPCM: {
        // A block: 4 header bytes a channel (one sample), then two samples a byte.
        if (format.Bits != 4 || format.Channels > 2 || format.BlockAlign < 4 * format.Channels)
            return std::nullopt;
        const uint64_t most = 1 + (format.BlockAlign - 4 * format.Channels) * 2 / format.Channels;
        if (format.SamplesPerBlock == 0) format.SamplesPerBlock = static_cast<uint16_t>(most);
        if (format.SamplesPerBlock > most) return std::nullopt;
        // A step index out of range is taken as the nearest one: every header is valid.
        return AdpcmFrames(format, data, 4, 2, [](uint8_t) { return true; });
    }
    default:
        return std::nullopt;
    }
}

} // namespace

bool ReadWavInfo(const uint8_t *data, size_t size, WavInfo &info) {
    if (!data || size == 0 || size > 0x7FFFFFFF) return false;
    Chunk fmt, samples;
    if (!FindChunks(data, size, fmt, samples)) return false;
    const std::optional<Format> format = ReadFormat(fmt);
    if (!format) return false;
    const std::optional<uint64_t> frames = Frames(*format, samples);
    if (!frames) return false;
    info.Channels = format->Channels;
    info.Frequency = static_cast<int>(std::min<uint32_t>(format->Rate, 0x7FFFFFFF));
    info.Seconds = static_cast<double>(*frames) / format->Rate;
    return true;
}

} // namespace q9
