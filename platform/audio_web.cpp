// The sound player of the web player: the worker running the program has no sound device, so
// AudioPlayer hands every sound to the process's remote player, whose poster (set by the web
// entry) sends the WAV bytes to the page, which plays them with Web Audio.
#include "platform/audio.h"
#include "platform/remote_audio.h"

namespace q9 {

RemoteSoundPlayer &ProcessRemoteSoundPlayer() {
    static RemoteSoundPlayer player;
    return player;
}

AudioPlayer &AudioPlayer::Instance() {
    static AudioPlayer player;
    return player;
}

bool AudioPlayer::Play(std::shared_ptr<const SoundBytes> sound, PlayMode mode, const void *owner,
                       const std::function<bool()> &keepWaiting) {
    return ProcessRemoteSoundPlayer().Play(std::move(sound), mode, owner, keepWaiting);
}

void AudioPlayer::Stop(const void *owner) {
    ProcessRemoteSoundPlayer().Stop(owner);
}

bool AudioPlayer::Playing(const void *owner) {
    return ProcessRemoteSoundPlayer().Playing(owner);
}

} // namespace q9
