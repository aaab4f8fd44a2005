// A sound player whose sounds are heard elsewhere: in the web player the worker that runs the
// program has no sound device, so each sound goes to the page, which plays it. The player
// hands every start and stop to a poster and keeps each sound's time itself, from the WAV
// header, so that a waiting task waits as long as the sound lasts whether or not the page
// could play it yet (a browser plays nothing before the user's first click or key).
//
// Thread-safe: tasks of any run start and stop sounds. The poster is called on the calling
// task's thread under the player's lock, so the events reach it in the order they happened; it
// only queues them (it must not wait for anything, nor call back into the player).
#pragma once

#include "platform/audio.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace q9 {

struct RemoteSoundEvent {
    enum class Kind { Play, Stop };
    Kind What = Kind::Play;
    int Id = 0;                            // the sound's number, from 1 up
    std::shared_ptr<const SoundBytes> Wav; // Play only
    bool Loop = false;                     // Play only
    double Seconds = 0;                    // Play only: the sound's length
};

class RemoteSoundPlayer {
public:
    using Poster = std::function<void(const RemoteSoundEvent &)>;

    // Where starts and stops go; none: sounds keep their time and nothing is heard.
    void SetPoster(Poster poster);

    // As AudioPlayer::Play: false (nothing posted) for bytes that are no WAV image.
    bool Play(std::shared_ptr<const SoundBytes> sound, PlayMode mode, const void *owner,
              const std::function<bool()> &keepWaiting = {});
    void Stop(const void *owner = nullptr);
    bool Playing(const void *owner = nullptr);
    // The place that plays the sounds says sound 'id' has ended (it played to its end): a
    // waiting task goes on. An id that is not the current sound's is ignored.
    void Ended(int id);

private:
    struct Current {
        int Id = 0;
        const void *Owner = nullptr;
        bool Loop = false;
        int64_t EndsAtMs = 0; // by the clock of platform/clock.h
        bool Ended = false;
    };
    // Under the lock: ends the current sound, posting a stop when it was cut short.
    void EndCurrent();
    bool Finished() const;

    std::mutex lock;
    Poster poster;
    Current current; // Id 0: none
    int lastId = 0;
};

// The process's remote player behind AudioPlayer in a build that plays sounds elsewhere.
RemoteSoundPlayer &ProcessRemoteSoundPlayer();

} // namespace q9
