// Media command strings, as programs send them with mci(): a small interpreter of the common
// commands over the sound player.
//
//   open FILE [type waveaudio] [alias NAME]   open a WAV file as a device (named NAME, else FILE)
//   play NAME [from 0] [wait | repeat]        play it (wait: until it ends; repeat: for ever)
//   stop NAME                                 stop it
//   close NAME | close all                    forget it (stopping it)
//   status NAME mode                          ask whether it plays
//
// Every answer is an error code with its text: 0 and an empty text when the command was done.
// Commands, keywords and names are matched without regard to case. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace q9 {

struct MediaAnswer {
    int Code = 0;
    std::string Text;  // empty for code 0
    std::string Value; // what a status command answers ("playing", "stopped")
};

// Error codes of the answers.
enum MediaError : int {
    MEDIA_OK = 0,
    MEDIA_UNKNOWN_COMMAND = 261,
    MEDIA_BAD_ARGUMENTS = 262,
    MEDIA_NO_DEVICE = 263,
    MEDIA_ALIAS_IN_USE = 289,
    MEDIA_FILE_NOT_FOUND = 275,
    MEDIA_CANNOT_PLAY = 277,
};

// The text of an error code; "unknown error" for a code without one.
std::string MediaErrorText(int code);

// Reads the whole file a command names into 'bytes'; false when it cannot be read.
using MediaFileReader = std::function<bool(const std::string &name, std::vector<uint8_t> &bytes)>;
// The reader of paths of this machine.
bool ReadMediaFile(const std::string &path, std::vector<uint8_t> &bytes);

// Runs one command string for 'owner' (a run: its devices are its own). 'readFile' reads a
// file the command names (ReadMediaFile when it is empty), so that the run decides what a name
// reaches; a "play ... wait" ends early (stopping the sound) when 'keepWaiting' answers false.
MediaAnswer RunMediaCommand(const std::string &command, const void *owner,
                            const MediaFileReader &readFile,
                            const std::function<bool()> &keepWaiting = {});
// Closes every device of the owner (the run ended).
void CloseMediaDevices(const void *owner);

} // namespace q9
