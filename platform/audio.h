// The process's sound player: plays WAV images from memory, one sound at a time (starting a
// sound stops the one playing, whoever started it). Implemented on SDL2's audio; without a
// sound device it plays on SDL's dummy driver, which keeps the sound's time without a sound.
//
// Thread-safe: tasks of any run may start and stop sounds at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace q9 {

using SoundBytes = std::vector<uint8_t>;

enum class PlayMode {
    Wait,   // returns when the sound has finished
    NoWait, // returns at once
    Loop,   // repeats until stopped or replaced; returns at once
};

// What a WAV image holds, as the player reads it.
struct WavInfo {
    int Channels = 0;
    int Frequency = 0;
    double Seconds = 0;
};

// Whether the bytes are a WAV image the player can play, and what it holds, read from its
// header alone (wav_info.cpp), the same on every platform.
bool ReadWavInfo(const uint8_t *data, size_t size, WavInfo &info);

class AudioPlayer {
public:
    static AudioPlayer &Instance();

    // Plays the sound for 'owner' (a run). False when it cannot be played: bytes the player
    // cannot read, or no audio at all; nothing plays then. With Wait the call returns when the
    // sound has finished, when another sound replaced it, or when 'keepWaiting' answers false
    // (asked every few milliseconds; the sound is then stopped).
    bool Play(std::shared_ptr<const SoundBytes> sound, PlayMode mode, const void *owner,
              const std::function<bool()> &keepWaiting = {});
    // Stops the sound playing, if 'owner' started it (none: whoever did).
    void Stop(const void *owner = nullptr);
    // Whether a sound of 'owner' plays (none: any sound).
    bool Playing(const void *owner = nullptr);

    AudioPlayer(const AudioPlayer &) = delete;
    AudioPlayer &operator=(const AudioPlayer &) = delete;

private:
    AudioPlayer() = default;
    ~AudioPlayer() = default;
};

} // namespace q9
