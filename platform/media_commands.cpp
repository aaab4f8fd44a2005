/*
 * Turns one command string into words, runs the handler its first word names and answers with an
 * error code and its text. Opening reads and checks a whole WAV file and stores its bytes in a
 * process-wide table, keyed by owner and lower-case name, behind one mutex. Later commands must
 * find their name in that table before the audio player is asked for anything. The player is told
 * the owner, not the name, when a sound is stopped or its state is asked.
 */
#include "platform/media_commands.h"

#include "platform/audio.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace q9 {

namespace {

// The bytes are shared, so a sound handed out by FindSound stays valid after its device is erased.
struct Device {
    std::shared_ptr<const SoundBytes> Sound;
};

// The open devices by owner and lower-case name.
struct DeviceTable {
    std::mutex lock;
    std::map<std::pair<const void *, std::string>, Device> devices;
};

// The function-local static is made on the first call, and C++ makes that safe when several
// threads arrive at once.
DeviceTable &Devices() {
    static DeviceTable table;
    return table;
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The words of the command; a word in double quotes may hold blanks.
std::vector<std::string> Words(const std::string &command) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && std::isspace(static_cast<unsigned char>(command[i])))
            ++i;
        // Blanks at the end of the command must not add an empty word.
        if (i >= command.size()) break;
        std::string word;
        if (command[i] == '"') {
            const size_t end = command.find('"', i + 1);
            // For "a b" in quotes at i = 0, the closing quote is at 4, so three characters from 1
            // are taken and i becomes 5. Without a closing quote the rest of the command is the
            // word. An empty pair of quotes gives an empty word, which still counts as an
            // argument.
            word = command.substr(i + 1, end == std::string::npos ? end : end - i - 1);
            i = end == std::string::npos ? command.size() : end + 1;
        } else {
            // A quote inside an unquoted word is an ordinary character and does not protect
            // blanks.
            while (i < command.size() && !std::isspace(static_cast<unsigned char>(command[i])))
                word += command[i++];
        }
        words.push_back(word);
    }
    return words;
}

MediaAnswer Answer(int code) {
    return {code, code == MEDIA_OK ? std::string() : MediaErrorText(code), {}};
}

MediaAnswer Open(const std::vector<std::string> &words, const void *owner,
                 const MediaFileReader &readFile) {
    if (words.size() < 2) return Answer(MEDIA_BAD_ARGUMENTS);
    // The file name doubles as the device name unless an alias follows; the last alias wins.
    std::string name = words[1];
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string word = Lower(words[i]);
        // The word after "type" is skipped unchecked. An "alias" or "type" that ends the command
        // falls through to the error below.
        if ((word == "alias" || word == "type") && i + 1 < words.size()) {
            if (word == "alias") name = words[i + 1];
            ++i;
        } else if (word != "shareable" && word != "wait") {
            return Answer(MEDIA_BAD_ARGUMENTS);
        }
    }
    auto bytes = std::make_shared<SoundBytes>();
    // Reading and checking come before the table is locked, so a slow file does not hold up other
    // owners' commands.
    if (!(readFile ? readFile(words[1], *bytes) : ReadMediaFile(words[1], *bytes)))
        return Answer(MEDIA_FILE_NOT_FOUND);
    WavInfo info;
    if (!ReadWavInfo(bytes->data(), bytes->size(), info)) return Answer(MEDIA_CANNOT_PLAY);
    DeviceTable &table = Devices();
    std::lock_guard<std::mutex> guard(table.lock);
    // try_emplace leaves an existing entry alone, so a second open under the same name fails and
    // the first sound stays.
    auto [place, added] = table.devices.try_emplace({owner, Lower(name)}, Device{bytes});
    if (!added) return Answer(MEDIA_ALIAS_IN_USE);
    return Answer(MEDIA_OK);
}

std::shared_ptr<const SoundBytes> FindSound(const void *owner, const std::string &name) {
    DeviceTable &table = Devices();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.devices.find({owner, Lower(name)});
    return found == table.devices.end() ? nullptr : found->second.Sound;
}

MediaAnswer Play(const std::vector<std::string> &words, const void *owner,
                 const std::function<bool()> &keepWaiting) {
    if (words.size() < 2) return Answer(MEDIA_BAD_ARGUMENTS);
    // FindSound has released the table's lock when it returns, so a play that waits does not block
    // other commands.
    auto sound = FindSound(owner, words[1]);
    if (!sound) return Answer(MEDIA_NO_DEVICE);
    PlayMode mode = PlayMode::NoWait;
    // The last of "wait" and "repeat" decides the mode; "notify" is accepted without effect.
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string word = Lower(words[i]);
        if (word == "wait")
            mode = PlayMode::Wait;
        else if (word == "repeat")
            mode = PlayMode::Loop;
        else if (word == "from" && i + 1 < words.size())
            ++i; // sounds play from their start
        else if (word != "notify")
            return Answer(MEDIA_BAD_ARGUMENTS);
    }
    if (!AudioPlayer::Instance().Play(sound, mode, owner, keepWaiting))
        return Answer(MEDIA_CANNOT_PLAY);
    return Answer(MEDIA_OK);
}

MediaAnswer Stop(const std::vector<std::string> &words, const void *owner) {
    if (words.size() < 2) return Answer(MEDIA_BAD_ARGUMENTS);
    if (!FindSound(owner, words[1])) return Answer(MEDIA_NO_DEVICE);
    AudioPlayer::Instance().Stop(owner);
    return Answer(MEDIA_OK);
}

MediaAnswer Close(const std::vector<std::string> &words, const void *owner) {
    if (words.size() < 2) return Answer(MEDIA_BAD_ARGUMENTS);
    // This must come before the lock below: CloseMediaDevices takes the same mutex, which is not
    // recursive.
    if (Lower(words[1]) == "all") {
        CloseMediaDevices(owner);
        return Answer(MEDIA_OK);
    }
    DeviceTable &table = Devices();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.devices.erase({owner, Lower(words[1])}) == 0) return Answer(MEDIA_NO_DEVICE);
    AudioPlayer::Instance().Stop(owner);
    return Answer(MEDIA_OK);
}

MediaAnswer Status(const std::vector<std::string> &words, const void *owner) {
    if (words.size() != 3 || Lower(words[2]) != "mode") return Answer(MEDIA_BAD_ARGUMENTS);
    if (!FindSound(owner, words[1])) return Answer(MEDIA_NO_DEVICE);
    MediaAnswer answer = Answer(MEDIA_OK);
    answer.Value = AudioPlayer::Instance().Playing(owner) ? "playing" : "stopped";
    return answer;
}

} // namespace

std::string MediaErrorText(int code) {
    switch (code) {
    case MEDIA_OK:
        return {};
    case MEDIA_UNKNOWN_COMMAND:
        return "the media command is not known";
    case MEDIA_BAD_ARGUMENTS:
        return "the media command has missing or unknown words";
    case MEDIA_NO_DEVICE:
        return "no media device of that name is open";
    case MEDIA_ALIAS_IN_USE:
        return "a media device of that name is open already";
    case MEDIA_FILE_NOT_FOUND:
        return "the media file cannot be found";
    case MEDIA_CANNOT_PLAY:
        return "the media file cannot be played";
    default:
        return "unknown error";
    }
}

bool ReadMediaFile(const std::string &path, SoundBytes &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    // After a failure 'bytes' may hold the part already read.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

MediaAnswer RunMediaCommand(const std::string &command, const void *owner,
                            const MediaFileReader &readFile,
                            const std::function<bool()> &keepWaiting) {
    const std::vector<std::string> words = Words(command);
    if (words.empty()) return Answer(MEDIA_UNKNOWN_COMMAND);
    // Only the verb is lowered here; the handlers get the words as written, so file names keep
    // their case.
    const std::string verb = Lower(words[0]);
    if (verb == "open") return Open(words, owner, readFile);
    if (verb == "play") return Play(words, owner, keepWaiting);
    if (verb == "stop") return Stop(words, owner);
    if (verb == "close") return Close(words, owner);
    if (verb == "status") return Status(words, owner);
    return Answer(MEDIA_UNKNOWN_COMMAND);
}

void CloseMediaDevices(const void *owner) {
    DeviceTable &table = Devices();
    {
        // The inner block ends the lock before the player is called. erase returns the next entry,
        // so the loop never steps from an erased one.
        std::lock_guard<std::mutex> guard(table.lock);
        for (auto i = table.devices.begin(); i != table.devices.end();) {
            if (i->first.first == owner)
                i = table.devices.erase(i);
            else
                ++i;
        }
    }
    AudioPlayer::Instance().Stop(owner);
}

} // namespace q9
