/*
 * Converts between a ZIP archive and its .Q9A container, both held in memory. Wrapping and
 * unwrapping each start a fresh KeyStream and draw one key byte per stored byte in container
 * order, so the same exclusive-or undoes itself.
 */
#include "publish/q9a_container.h"

#include <chrono>
#include <random>

namespace q9 {
namespace {

constexpr std::string_view kMagic = "Q9A";
constexpr std::string_view kZipSignature{"PK\x03\x04", 4};

class KeyStream {
public:
    uint8_t Next() {
        // The first call rotates 0x51A9C0DE to 0xA35381BC; the step makes it 0xA3538121, so the
        // first key byte is 0x21.
        reg = ((reg << 1) | (reg >> 31)) ^ kQ9aKeyStep;
        return static_cast<uint8_t>(reg & 0xFFu);
    }

private:
    uint32_t reg = kQ9aKeySeed;
};

// Filler bytes: a pseudo-random number mixed with the time in milliseconds.
void AppendFiller(std::string &out) {
    static thread_local std::minstd_rand random{std::random_device{}()};
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    for (size_t i = kMagic.size(); i < kQ9aHeaderSize; ++i)
        out += static_cast<char>((random() ^ static_cast<uint64_t>(now)) & 0xFFu);
}

} // namespace

std::optional<std::string> WrapQ9a(std::string_view zip) {
    if (zip.size() < kQ9aMinimumSize || zip.substr(0, 4) != kZipSignature) return std::nullopt;
    std::string out;
    out.reserve(zip.size() + 13);
    out += kMagic;
    AppendFiller(out);
    KeyStream key;
    // Runs from the last byte down to index 4: a 20-byte ZIP stores 16 bytes and gives a 33-byte
    // container.
    for (size_t i = zip.size(); i-- > 4;)
        out += static_cast<char>(static_cast<uint8_t>(zip[i]) ^ key.Next());
    return out;
}

std::optional<std::string> UnwrapQ9a(std::string_view container) {
    if (container.size() < kQ9aMinimumSize || container.substr(0, 3) != kMagic) return std::nullopt;
    // The minimum size of 20 keeps this subtraction from wrapping.
    const size_t stored = container.size() - kQ9aHeaderSize;
    std::string zip(stored + 4, '\0');
    zip.replace(0, 4, kZipSignature);
    KeyStream key;
    for (size_t i = 0; i < stored; ++i)
        zip[zip.size() - 1 - i] =
            static_cast<char>(static_cast<uint8_t>(container[kQ9aHeaderSize + i]) ^ key.Next());
    return zip;
}

} // namespace q9
