#include "ide/q9_file.h"

#include "core/message_keys.h"

#include <cstdio>

namespace q9 {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// Reads one signed decimal number the way "%ld" does (leading blanks, a sign, digits) but
// refuses a value outside 32 bits instead of leaving it undefined.
bool ReadDecimal(std::string_view &rest, int32_t &value) {
    size_t i = 0;
    while (i < rest.size() && IsSpace(rest[i]))
        ++i;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '-' || rest[i] == '+')) negative = rest[i++] == '-';
    const size_t digits = i;
    int64_t v = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        v = v * 10 + (rest[i++] - '0');
        if (v > int64_t{1} << 31) return false;
    }
    if (i == digits) return false;
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    rest.remove_prefix(i);
    return true;
}

// One hexadecimal number as "%lx" reads it (an optional "0x"); more than 32 bits is refused.
bool ReadHex(std::string_view rest, uint32_t &value) {
    size_t i = 0;
    while (i < rest.size() && IsSpace(rest[i]))
        ++i;
    if (rest.substr(i, 2) == "0x" || rest.substr(i, 2) == "0X") i += 2;
    const size_t digits = i;
    uint64_t v = 0;
    for (; i < rest.size(); ++i) {
        const char c = rest[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) break;
        v = v * 16 + static_cast<uint64_t>(d);
        if (v > UINT32_MAX) return false;
    }
    if (i == digits) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Fields are left, right, top, bottom: the order of the file format, not of a rectangle.
bool ReadRect(std::string_view fields, Q9_FileRect &rect) {
    return ReadDecimal(fields, rect.Left) && ReadDecimal(fields, rect.Right) &&
           ReadDecimal(fields, rect.Top) && ReadDecimal(fields, rect.Bottom);
}

enum class LineResult { Parsed, Failed, UnknownKind };

LineResult ParseHeaderLine(std::string_view line, Q9_FileHeader &header) {
    const char kind = line[kQ9HeaderMarker.size()];
    const std::string_view fields = line.substr(kQ9HeaderMarker.size() + 1);
    Q9_FileRect rect;
    switch (kind) {
    case 'E':
    case 'R':
    case 'W':
        if (!ReadRect(fields, rect)) return LineResult::Failed;
        (kind == 'E' ? header.Edit : kind == 'R' ? header.Run : header.Main) = rect;
        return LineResult::Parsed;
    case 'z':
        return ReadHex(fields, header.Checksum) ? LineResult::Parsed : LineResult::Failed;
    case 'b':
    case '+':
        return LineResult::Parsed; // kept by other versions; nothing for us in them
    default:
        return LineResult::UnknownKind;
    }
}

// The line starting at 'pos' without its line end, and where the next line starts.
struct Line {
    std::string_view Text;
    size_t Next;
};

Line ReadLine(std::string_view bytes, size_t pos) {
    size_t end = bytes.find('\n', pos);
    const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    size_t textEnd = end;
    if (textEnd > pos && bytes[textEnd - 1] == '\r') --textEnd;
    return {bytes.substr(pos, textEnd - pos), next};
}

bool IsHeaderLine(std::string_view line) {
    return line.size() > kQ9HeaderMarker.size() && line.starts_with(kQ9HeaderMarker);
}

} // namespace

std::string FormatQ9Header(const Q9_FileRect &edit, const Q9_FileRect &run, const Q9_FileRect &main,
                           uint32_t checksum) {
    const std::string marker(kQ9HeaderMarker);
    std::string header;
    char line[96];
    const std::pair<char, const Q9_FileRect *> rects[] = {{'E', &edit}, {'R', &run}, {'W', &main}};
    for (const auto &[kind, rect] : rects) {
        std::snprintf(line, sizeof line, "%c %ld %ld %ld %ld\r\n", kind,
                      static_cast<long>(rect->Left), static_cast<long>(rect->Right),
                      static_cast<long>(rect->Top), static_cast<long>(rect->Bottom));
        header += marker + line;
    }
    std::snprintf(line, sizeof line, "%c %lX\r\n", 'z', static_cast<unsigned long>(checksum));
    return header + marker + line;
}

Q9_FileContents ReadQ9File(std::string_view bytes) {
    Q9_FileContents contents;
    bool failed = false;
    bool damageShown = false;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const Line line = ReadLine(bytes, pos);
        if (!IsHeaderLine(line.Text)) break;
        pos = line.Next;
        if (failed) {
            if (!damageShown) contents.Messages.push_back(kMsgFileDamaged);
            damageShown = true;
            continue;
        }
        const LineResult result = ParseHeaderLine(line.Text, contents.Header);
        if (result == LineResult::Parsed) continue;
        failed = true;
        if (result == LineResult::UnknownKind) {
            contents.Messages.push_back(kMsgFileNewerVersion);
            damageShown = true; // "4" already tells the user; "30" would repeat it
        }
    }
    // The text starts with the line that ended the header, kept with its own line end, so
    // every byte of the program survives a load and a save.
    contents.Text.assign(bytes.substr(pos));
    return contents;
}

} // namespace q9
