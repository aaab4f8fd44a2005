#include "platform/remote_audio.h"

#include "platform/clock.h"

#include <cmath>
#include <utility>

namespace q9 {

namespace {

// A waiting task looks at its sound this often.
constexpr int kWaitStepMs = 5;

} // namespace

void RemoteSoundPlayer::SetPoster(Poster newPoster) {
    std::lock_guard<std::mutex> guard(lock);
    poster = std::move(newPoster);
}

bool RemoteSoundPlayer::Finished() const {
    if (current.Id == 0 || current.Ended) return true;
    return !current.Loop && Q9_UptimeMs() >= current.EndsAtMs;
}

void RemoteSoundPlayer::EndCurrent() {
    if (current.Id == 0) return;
    // A sound that has run its time ends on the page by itself, at its own end (the page may
    // have started it a little later than it was asked for): only a sound cut short is stopped.
    if (!Finished()) {
        RemoteSoundEvent event;
        event.What = RemoteSoundEvent::Kind::Stop;
        event.Id = current.Id;
        if (poster) poster(event);
    }
    current = Current{};
}

bool RemoteSoundPlayer::Play(std::shared_ptr<const SoundBytes> sound, PlayMode mode,
                             const void *owner, const std::function<bool()> &keepWaiting) {
    WavInfo info;
    int mine = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Starting a sound stops the one playing, whoever started it, even when the new one
        // cannot play: as the desktop's player does.
        EndCurrent();
        if (!sound || !ReadWavInfo(sound->data(), sound->size(), info)) return false;
        mine = ++lastId;
        current.Id = mine;
        current.Owner = owner;
        current.Loop = mode == PlayMode::Loop;
        current.EndsAtMs = Q9_UptimeMs() + static_cast<int64_t>(std::ceil(info.Seconds * 1000));
        RemoteSoundEvent event;
        event.What = RemoteSoundEvent::Kind::Play;
        event.Id = mine;
        event.Wav = std::move(sound);
        event.Loop = current.Loop;
        event.Seconds = info.Seconds;
        if (poster) poster(event);
    }
    if (mode != PlayMode::Wait) return true;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (current.Id != mine) return true; // replaced or stopped
            if (Finished()) {
                EndCurrent();
                return true;
            }
        }
        if (keepWaiting && !keepWaiting()) {
            std::lock_guard<std::mutex> guard(lock);
            if (current.Id == mine) EndCurrent();
            return true;
        }
        Q9_SleepMs(kWaitStepMs);
    }
}

void RemoteSoundPlayer::Stop(const void *owner) {
    std::lock_guard<std::mutex> guard(lock);
    if (owner && current.Owner != owner) return;
    EndCurrent();
}

bool RemoteSoundPlayer::Playing(const void *owner) {
    std::lock_guard<std::mutex> guard(lock);
    if (Finished()) return false;
    return !owner || current.Owner == owner;
}

void RemoteSoundPlayer::Ended(int id) {
    std::lock_guard<std::mutex> guard(lock);
    if (id != 0 && current.Id == id && !current.Loop) current.Ended = true;
}

} // namespace q9
