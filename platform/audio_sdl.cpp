// The sound player on SDL2: each sound gets its own audio device opened in the WAV's own format
// (SDL converts it), fed by a callback that copies the samples and starts over for a loop.
#include "platform/audio.h"

#include "platform/clock.h"
#include "platform/shared_library.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace q9 {

namespace {

// SDL is opened at the first sound (see platform/shared_library.h); its run-time name comes from
// the build.
#define Q9_SDL_FUNCTIONS(X)                                                                        \
    X(SDL_InitSubSystem)                                                                           \
    X(SDL_AudioInit)                                                                               \
    X(SDL_AudioQuit)                                                                               \
    X(SDL_OpenAudioDevice)                                                                         \
    X(SDL_CloseAudioDevice)                                                                        \
    X(SDL_PauseAudioDevice)                                                                        \
    X(SDL_RWFromConstMem)                                                                          \
    X(SDL_LoadWAV_RW)                                                                              \
    X(SDL_FreeWAV)

struct SdlFunctions {
    Q9_SDL_FUNCTIONS(Q9_LIBRARY_POINTER)
};

// Null when SDL cannot be loaded: then no sound plays, as on a machine without a device.
const SdlFunctions *Sdl() {
    return OpenSharedLibrary<SdlFunctions>(Q9_SDL_LIBRARY, [](void *lib, SdlFunctions &f) {
        return Q9_SDL_FUNCTIONS(Q9_LIBRARY_RESOLVE) true;
    });
}

// A waiting task looks at the sound this often.
constexpr int kWaitStepMs = 5;
// Samples of one device buffer (per channel).
constexpr Uint16 kBufferSamples = 512;

// One sound being played: SDL's copy of the samples, where the callback is, and whether it
// has finished. The callback runs on SDL's audio thread under the device's lock.
struct Playback {
    Uint8 *Samples = nullptr;
    Uint32 Length = 0;
    Uint32 Position = 0;
    bool Loop = false;
    Uint8 Silence = 0;
    std::atomic<bool> Finished{false};
    ~Playback() {
        if (Samples) Sdl()->SDL_FreeWAV(Samples);
    }
};

void FeedDevice(void *userData, Uint8 *stream, int length) {
    auto *playback = static_cast<Playback *>(userData);
    const auto wanted = static_cast<Uint32>(length);
    Uint32 written = 0;
    while (written < wanted && playback->Length > 0) {
        if (playback->Position >= playback->Length) {
            if (!playback->Loop) break;
            playback->Position = 0;
        }
        const Uint32 count = std::min(wanted - written, playback->Length - playback->Position);
        std::memcpy(stream + written, playback->Samples + playback->Position, count);
        playback->Position += count;
        written += count;
    }
    std::memset(stream + written, playback->Silence, wanted - written);
    if (!playback->Loop && playback->Position >= playback->Length) playback->Finished = true;
}

// The state of the player: SDL's audio, and the one sound playing. Guarded by 'lock'.
struct PlayerState {
    std::mutex lock;
    bool audioReady = false;
    SDL_AudioDeviceID device = 0;
    std::unique_ptr<Playback> playback;
    const void *owner = nullptr;
    uint64_t generation = 0; // counts the sounds started
};

PlayerState &State() {
    static PlayerState state;
    return state;
}

bool InitAudio(PlayerState &state) {
    if (state.audioReady) return true;
    if (!Sdl()) return false;
    state.audioReady = Sdl()->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!state.audioReady) state.audioReady = Sdl()->SDL_AudioInit("dummy") == 0;
    return state.audioReady;
}

void CloseDevice(PlayerState &state) {
    if (state.device != 0) Sdl()->SDL_CloseAudioDevice(state.device); // waits for the callback
    state.device = 0;
    state.playback.reset();
    state.owner = nullptr;
}

// Opens a device for the sound's format; on a machine whose sound system cannot give one, the
// dummy driver takes over.
SDL_AudioDeviceID OpenDevice(SDL_AudioSpec &deviceFormat) {
    SDL_AudioDeviceID device = Sdl()->SDL_OpenAudioDevice(nullptr, 0, &deviceFormat, nullptr, 0);
    if (device != 0) return device;
    Sdl()->SDL_AudioQuit();
    if (Sdl()->SDL_AudioInit("dummy") != 0) return 0;
    return Sdl()->SDL_OpenAudioDevice(nullptr, 0, &deviceFormat, nullptr, 0);
}

uint32_t Read32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Write32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// SDL's reader believes the lengths a file declares and allocates them before it reads: a
// damaged or hostile file would make it ask for gigabytes. The copy handed to it has every
// chunk's length cut to the bytes the file really holds (a truncated recording still plays
// what it has). False when the bytes are not a RIFF WAVE file.
bool TrimmedWav(const uint8_t *data, size_t size, std::vector<uint8_t> &copy) {
    constexpr size_t kRiffHeader = 12, kChunkHeader = 8;
    if (size < kRiffHeader || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    copy.assign(data, data + size);
    Write32(copy.data() + 4, static_cast<uint32_t>(size - 8));
    size_t at = kRiffHeader;
    while (at + kChunkHeader <= size) {
        const size_t left = size - at - kChunkHeader;
        const uint32_t length = Read32(copy.data() + at + 4);
        if (length > left) Write32(copy.data() + at + 4, static_cast<uint32_t>(left));
        const size_t step = std::min<size_t>(length, left);
        at += kChunkHeader + step + (step & 1); // chunks are padded to even lengths
    }
    return true;
}

bool LoadWav(const uint8_t *data, size_t size, SDL_AudioSpec &deviceFormat, Uint8 *&samples,
             Uint32 &length) {
    if (!data || size == 0 || size > 0x7FFFFFFF) return false;
    std::vector<uint8_t> trimmed;
    if (!TrimmedWav(data, size, trimmed) || !Sdl()) return false;
    SDL_RWops *source = Sdl()->SDL_RWFromConstMem(trimmed.data(), static_cast<int>(trimmed.size()));
    if (!source) return false;
    return Sdl()->SDL_LoadWAV_RW(source, 1, &deviceFormat, &samples, &length) != nullptr;
}

} // namespace

AudioPlayer &AudioPlayer::Instance() {
    static AudioPlayer player;
    return player;
}

bool AudioPlayer::Play(std::shared_ptr<const SoundBytes> sound, PlayMode mode, const void *owner,
                       const std::function<bool()> &keepWaiting) {
    PlayerState &state = State();
    uint64_t mine = 0;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        CloseDevice(state);
        if (!sound || !InitAudio(state)) return false;
        auto playback = std::make_unique<Playback>();
        SDL_AudioSpec deviceFormat;
        if (!LoadWav(sound->data(), sound->size(), deviceFormat, playback->Samples,
                     playback->Length))
            return false;
        playback->Loop = mode == PlayMode::Loop;
        // The device plays the WAV's own format: unsigned 8-bit samples are silent at 0x80.
        playback->Silence = deviceFormat.format == AUDIO_U8 ? 0x80 : 0;
        // Short buffers: a sound's end is known within a few hundredths of a second.
        deviceFormat.samples = kBufferSamples;
        deviceFormat.callback = FeedDevice;
        deviceFormat.userdata = playback.get();
        state.device = OpenDevice(deviceFormat);
        if (state.device == 0) return false;
        state.playback = std::move(playback);
        state.owner = owner;
        mine = ++state.generation;
        Sdl()->SDL_PauseAudioDevice(state.device, 0);
    }
    if (mode != PlayMode::Wait) return true;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(state.lock);
            if (state.generation != mine || !state.playback) return true; // replaced or stopped
            if (state.playback->Finished) {
                CloseDevice(state);
                return true;
            }
        }
        if (keepWaiting && !keepWaiting()) {
            std::lock_guard<std::mutex> guard(state.lock);
            if (state.generation == mine) CloseDevice(state);
            return true;
        }
        Q9_SleepMs(kWaitStepMs);
    }
}

void AudioPlayer::Stop(const void *owner) {
    PlayerState &state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (owner && state.owner != owner) return;
    CloseDevice(state);
}

bool AudioPlayer::Playing(const void *owner) {
    PlayerState &state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.playback || state.playback->Finished) return false;
    return !owner || state.owner == owner;
}

} // namespace q9
