/*
 * Computes, from text alone, what the editor should put in place of a line, a group of lines or a
 * selection; no document is touched and no state is kept between calls. An empty optional means
 * that the caller must handle the key or text in its own way. Indentation is measured in columns
 * but rebuilt from tabs only, so a mixed lead becomes uniform once the aid acts on it.
 */
#include "ide/edit_tools.h"

#include "core/colouring.h"
#include "ide/text_codec.h"

#include <cmath>
#include <cstdio>

namespace q9 {

namespace {

// Indentation is counted in columns: a blank is one, a tab four (the editor's tab stops).
constexpr int kTabColumns = 4;
// The deepest indentation the aids build; deeper nesting is not a program anyone reads.
constexpr int kMaxTabs = 32;
// With at most 127 columns the level is at most 31, so one tab more still gives 32, the limit.
constexpr int kMaxColumns = 127;

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

int LeadingLength(const QString &line) {
    int n = 0;
    while (n < line.size() && IsBlank(line[n]))
        ++n;
    return n;
}

} // namespace

std::optional<IndentChange> IndentationAid(const QString &line, int caretColumn, IndentKey key) {
    const bool widen = key == IndentKey::Blank || key == IndentKey::Tab;
    if (line.isEmpty()) {
        if (!widen) return std::nullopt;
        return IndentChange{0, QStringLiteral("\t")};
    }
    if (caretColumn < 0 || caretColumn > line.size()) return std::nullopt;
    // The aid acts only while the caret is inside the leading white space; elsewhere a blank is an
    // ordinary character.
    for (int i = 0; i < caretColumn; ++i)
        if (!IsBlank(line[i])) return std::nullopt;
    // Here Delete would take the first character of the text, not white space, so the editor
    // handles it.
    if (key == IndentKey::Delete && caretColumn < line.size() && !IsBlank(line[caretColumn]))
        return std::nullopt;
    const int leading = LeadingLength(line);
    int columns = 0;
    for (int i = 0; i < leading; ++i)
        columns += line[i] == u'\t' ? kTabColumns : 1;
    // Partial levels are dropped: two blanks and a tab are 6 columns, level 1, so widening gives
    // two tabs and narrowing none.
    const int level = columns / kTabColumns;
    if (widen) {
        const int tabs = columns > kMaxColumns ? kMaxTabs : level + 1;
        return IndentChange{leading, QString(tabs, QChar(u'\t'))};
    }
    if (columns <= 3) return std::nullopt;
    const int tabs = columns <= 7 ? 0 : level - 1;
    return IndentChange{leading, QString(tabs, QChar(u'\t'))};
}

std::optional<QString> AutoIndent(const QString &previousLine, bool opensBlock) {
    const int leading = LeadingLength(previousLine);
    if (leading == previousLine.size()) return std::nullopt;
    const int tabs = std::min(kMaxTabs, leading + (opensBlock ? 1 : 0));
    return QString(tabs, QChar(u'\t'));
}

bool OpensBlock(const QString &line) {
    QByteArray bytes = EncodeProgramText(line, "\n");
    std::vector<Q9_TextColour> colours;
    ColourLine(std::string_view(bytes.constData(), bytes.size()), {}, colours);
    // The last statement of the line decides: find the last keyword run.
    for (auto it = colours.rbegin(); it != colours.rend(); ++it) {
        if (*it == Q9_TextColour::BlockKeyword) return true;
        if (*it == Q9_TextColour::Keyword) return false;
    }
    return false;
}

QStringList ToggleComments(const QStringList &lines) {
    int counted = 0;
    for (const QString &line : lines)
        if (line.size() > 1 && line.startsWith(u'/')) ++counted;
    // With three lines, one counted gives 2 < 3 and they are commented; with four, two counted
    // give 4 < 4, false, and they are uncommented.
    const bool comment = lines.size() == 1 ? counted == 0 : counted * 2 < lines.size();
    QStringList result;
    for (const QString &line : lines) {
        // When commenting, a line that already starts with "//" stays as it is, so it gets no
        // second pair.
        const bool commented = line.startsWith(QStringLiteral("//"));
        if (comment)
            result << (commented ? line : QStringLiteral("//") + line);
        else
            result << (commented ? line.mid(2) : line);
    }
    return result;
}

QString FontStatement(const QString &family, double points, bool bold, bool italic,
                      bool underline) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "size=%g, bold=%d, italic=%d, underline=%d", points,
                  bold ? 1 : 0, italic ? 1 : 0, underline ? 1 : 0);
    if (family.isEmpty()) return QStringLiteral("Text ") + QString::fromLatin1(numbers);
    return QStringLiteral("Text font=\"%1\", ").arg(family) + QString::fromLatin1(numbers);
}

QString ColourTriple(const QColor &colour) {
    char text[64];
    std::snprintf(text, sizeof text, "%.5g,%.5g,%.5g", colour.red() / 255.0, colour.green() / 255.0,
                  colour.blue() / 255.0);
    return QString::fromLatin1(text);
}

std::optional<QColor> ParseColourTriple(const QString &text) {
    float rgb[3];
    const QByteArray bytes = text.toLatin1();
    if (std::sscanf(bytes.constData(), "%f,%f,%f", &rgb[0], &rgb[1], &rgb[2]) != 3)
        return std::nullopt;
    int scaled[3];
    for (int i = 0; i < 3; ++i) {
        // Written as a negation so that NaN, which sscanf can read, is refused as well.
        if (!(rgb[i] >= 0.0f && rgb[i] <= 1.0f)) return std::nullopt;
        // Rounding brings a written triple back: 128 is written as 0.50196, which times 255 is
        // 127.9998, so 128 again.
        scaled[i] = static_cast<int>(std::lround(rgb[i] * 255.0f));
    }
    return QColor(scaled[0], scaled[1], scaled[2]);
}

} // namespace q9
