#include "core/text_checksum.h"

#include <cstdio>

namespace q9 {

namespace {

// Any fixed non-zero value serves, as long as writer and reader agree; changing it would make
// every saved file look damaged.
constexpr uint32_t kChecksumSeed = 0x51390A5Eu;

// A checksum line: the header marker, the kind letter and then the number after a blank.
constexpr std::string_view kChecksumLineStart("//*\x02z", 5);

} // namespace

uint32_t TextChecksum(std::string_view text) {
    uint32_t value = kChecksumSeed;
    for (char c : text) {
        if (static_cast<signed char>(c) <= 32) continue;
        const uint32_t out = value >> 31;
        value = (value << 1) | (out ^ 1u);
        value ^= static_cast<unsigned char>(c);
    }
    return value == 0 ? 1 : value;
}

std::string WithTextChecksum(std::string_view header, uint32_t checksum) {
    char number[16];
    std::snprintf(number, sizeof number, "%lX", static_cast<unsigned long>(checksum));
    std::string result;
    result.reserve(header.size());
    // A byte-order mark before the first line is no part of it.
    constexpr std::string_view kByteOrderMark("\xEF\xBB\xBF", 3);
    if (header.starts_with(kByteOrderMark)) {
        result.append(kByteOrderMark);
        header.remove_prefix(kByteOrderMark.size());
    }
    while (!header.empty()) {
        size_t end = header.find_first_of("\r\n");
        if (end == std::string_view::npos) end = header.size();
        const std::string_view line = header.substr(0, end);
        if (line.starts_with(kChecksumLineStart)) {
            result.append(kChecksumLineStart);
            result += ' ';
            result.append(number);
        } else {
            result.append(line);
        }
        header.remove_prefix(end);
        // The line end as it was: CR LF, CR or LF.
        size_t ending = 0;
        if (ending < header.size() && header[ending] == '\r') ++ending;
        if (ending < header.size() && header[ending] == '\n') ++ending;
        result.append(header.substr(0, ending));
        header.remove_prefix(ending);
    }
    return result;
}

} // namespace q9
