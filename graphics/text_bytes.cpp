/*
 * Turns a program's byte string into text that can be shown. ShownText first asks IsValidUtf8, and
 * a string that passes goes out unchanged. One bad sequence sends the whole string down the
 * byte-by-byte path, where 0x80..0x9F are looked up in the table, other bytes stand for their own
 * code, and AppendUtf8 encodes the result. Nothing is kept between calls.
 */
#include "graphics/text_bytes.h"

#include <cstdint>

namespace q9 {

namespace {

// Windows-1252 bytes 0x80..0x9F; the five it leaves undefined are shown as U+FFFD.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Has no four-byte form, because its callers pass either a byte or a table entry, at most 0xFFFD.
// 0x20AC, for instance, becomes E2 82 AC.
void AppendUtf8(std::string &out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

bool IsValidUtf8(const std::string &bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        int more = 0;
        // 'least' is the smallest code that needs the sequence's length: C0 80 decodes to 0, which
        // is below 0x80, so it is refused.
        char32_t code = 0, least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            more = 1, code = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2, code = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3, code = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (i + static_cast<size_t>(more) >= n) return false; // cut short
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            code = (code << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

std::string ShownText(const std::string &bytes) {
    if (IsValidUtf8(bytes)) return bytes;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Plain char may be signed; without the cast 0xE9 could be negative and widen to a huge
        // code.
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x80 && b < 0xA0)
            AppendUtf8(out, kHighControls[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

} // namespace q9
