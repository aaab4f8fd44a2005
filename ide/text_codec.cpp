/*
 * Decoding maps bytes to characters one by one and folds line ends to "\n", while encoding
 * searches the same table backwards and writes the line end it is given. The line end reported by
 * DecodeProgramText is meant to be passed back to EncodeProgramText.
 */
#include "ide/text_codec.h"

#include <array>

namespace q9 {

namespace {

// Windows-1252 for 0x80..0x9F; the undefined ones (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their
// Latin-1 value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QChar CharOfByte(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return QChar(kHighControls[byte - 0x80]);
    return QChar(static_cast<char16_t>(byte));
}

int ByteOfChar(QChar c) {
    const char16_t u = c.unicode();
    // Characters U+0080 to U+009F are left to the table: U+0081 is in it and gives 0x81, but
    // U+0085 is not and gives -1. The euro sign sits at index 0 and gives 0x80.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == u) return static_cast<int>(0x80 + i);
    return -1;
}

QString DecodeProgramText(const QByteArray &bytes, QByteArray *lineEnd) {
    QString text;
    text.reserve(bytes.size());
    bool bareLf = false;
    bool other = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r') {
            // CR LF is taken as one line end, and a lone CR also counts as one.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            other = true;
            text += QChar(u'\n');
            continue;
        }
        if (b == '\n') bareLf = true;
        text += CharOfByte(b);
    }
    // A file that mixes line ends, or has none, reports CR LF.
    if (lineEnd) *lineEnd = bareLf && !other ? QByteArray("\n") : QByteArray("\r\n");
    return text;
}

QByteArray EncodeProgramText(const QString &text, const QByteArray &lineEnd, bool *lost) {
    QByteArray bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (QChar c : text) {
        if (c == u'\n' || c == QChar::ParagraphSeparator) {
            bytes += lineEnd;
            continue;
        }
        const int b = ByteOfChar(c);
        // The flag is only ever raised, never cleared, so the caller has to start it at false.
        if (b < 0 && lost) *lost = true;
        bytes += static_cast<char>(b < 0 ? '?' : b);
    }
    return bytes;
}

QString KeepEncodable(const QString &text) {
    QString kept = text;
    for (QChar &c : kept)
        if (c != QChar::ParagraphSeparator && ByteOfChar(c) < 0) c = QChar(u'?');
    return kept;
}

} // namespace q9
