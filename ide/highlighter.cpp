#include "ide/highlighter.h"

#include "core/colouring.h"
#include "ide/editor_settings.h"
#include "ide/text_codec.h"

#include <QApplication>
#include <QPalette>

#include <QTextCharFormat>

#include <vector>

namespace q9 {

namespace {

// The colours follow the desktop's palette: the light set on a light one, the dark set on a
// dark one (the editor's background is the palette's).
QTextCharFormat FormatOf(Q9_TextColour colour) {
    QTextCharFormat format;
    format.setForeground(SyntaxColour(colour, IsDarkPalette(QApplication::palette())));
    return format;
}

// One byte per character, so colour positions are character positions.
QByteArray LineBytes(const QString &line) {
    return EncodeProgramText(line, "\n");
}

} // namespace

ZR_Highlighter::ZR_Highlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

void ZR_Highlighter::highlightBlock(const QString &text) {
    const QByteArray bytes = LineBytes(text);
    std::vector<Q9_TextColour> colours;
    // Qt reports -1 as the previous state where no earlier block has set one, so FromInt receives
    // that value at the top of a document.
    const Q9_ColourState end = ColourLine(std::string_view(bytes.constData(), bytes.size()),
                                          Q9_ColourState::FromInt(previousBlockState()), colours);
    // Only runs that are not plain get a format; plain text keeps the document's colour.
    size_t i = 0;
    while (i < colours.size()) {
        size_t j = i;
        while (j < colours.size() && colours[j] == colours[i])
            ++j;
        if (colours[i] != Q9_TextColour::Plain)
            setFormat(static_cast<int>(i), static_cast<int>(j - i), FormatOf(colours[i]));
        i = j;
    }
    // Qt colours the next block again when this value changes, which is how opening a block
    // comment recolours the lines below it.
    setCurrentBlockState(end.ToInt());
}

QString SyntaxHint(const QString &line) {
    const QByteArray bytes = LineBytes(line);
    std::vector<Q9_TextColour> colours;
    std::string hint;
    ColourLine(std::string_view(bytes.constData(), bytes.size()), {}, colours, &hint);
    return QString::fromLatin1(hint.data(), static_cast<qsizetype>(hint.size()));
}

} // namespace q9
