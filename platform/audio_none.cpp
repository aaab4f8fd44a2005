// The sound player of a build without audio (WebAssembly, until sounds are played through the
// browser's audio): nothing can be played, and every request says so. Stop and Playing answer as
// for a player that is silent.
#include "platform/audio.h"

namespace q9 {

AudioPlayer &AudioPlayer::Instance() {
    static AudioPlayer player;
    return player;
}

bool AudioPlayer::Play(std::shared_ptr<const SoundBytes>, PlayMode, const void *,
                       const std::function<bool()> &) {
    return false;
}

void AudioPlayer::Stop(const void *) {}

bool AudioPlayer::Playing(const void *) {
    return false;
}

} // namespace q9
