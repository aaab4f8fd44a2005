#include "web/page_input.h"

#include <array>
#include <utility>

namespace q9 {

namespace {

constexpr int kLeftBit = 2;
constexpr int kRightBit = 1;

int ButtonBit(int domButton) {
    switch (domButton) {
    case 0:
        return kLeftBit;
    case 2:
        return kRightBit;
    default:
        return 0;
    }
}

// The one code point of a UTF-8 text, or -1 when it holds none or more than one.
long SingleCodePoint(std::string_view text) {
    if (text.empty()) return -1;
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 0;
    long point = 0;
    if (lead < 0x80) {
        length = 1;
        point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07;
    } else {
        return -1;
    }
    if (text.size() != length) return -1;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return -1;
        point = point << 6 | (next & 0x3F);
    }
    return point;
}

} // namespace

int PageMouseButtons::Apply(std::string_view kind, int domButton) {
    const int bit = ButtonBit(domButton);
    if (kind == "down") held |= bit;
    if (kind == "up") held &= ~bit;
    return held;
}

std::optional<char> TypedCharacter(std::string_view key) {
    // The characters a desktop window's key event types for these keys.
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{{
        {"Enter", '\r'},
        {"Tab", '\t'},
        {"Backspace", '\b'},
        {"Escape", '\x1b'},
        {"Delete", '\x7f'},
    }};
    for (const auto &[name, character] : kNamed)
        if (key == name) return character;
    const long point = SingleCodePoint(key);
    // Control characters arrive by name, never as a 'key' of one character.
    if (point < 0x20 || point > 0xFF || point == 0x7F) return std::nullopt;
    return static_cast<char>(static_cast<unsigned char>(point));
}

} // namespace q9
