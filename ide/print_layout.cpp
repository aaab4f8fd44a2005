/*
 * Prints a text document through a private copy, so the fonts, colours and page size needed for
 * paper do not touch the one being edited. The page is measured first, from the height of the
 * header font; the copy is then laid out for the printer, coloured, and cut into pages exactly as
 * high as the text area. Each page gets its frame in page coordinates and then a slice of the long
 * document, shifted up by the pages before it.
 */
#include "ide/print_layout.h"

#include "core/colouring.h"
#include "core/message_keys.h"
#include "ide/messages_ui.h"
#include "ide/text_codec.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <ctime>
#include <memory>
#include <vector>

namespace q9 {

namespace {

constexpr int kTextPoints = 10;

struct PageLayout {
    QRectF Printable;
    qreal LineHeight = 0;
    qreal TopRule = 0;
    qreal SecondRule = 0;
    qreal FooterTop = 0;
    qreal FooterRule = 0;
    QRectF Text;
};

// Everything is measured in line heights of the header font: rules 1.5 lines below the top and a
// fifth of a line below that, the footer 1.5 lines above the bottom with its rule half a line above
// it; the text keeps 1.5 lines from the second rule and ten lines from the footer rule.
PageLayout MeasurePage(const QRectF &printable, qreal lineHeight) {
    PageLayout page;
    page.Printable = printable;
    page.LineHeight = lineHeight;
    page.TopRule = printable.top() + 1.5 * lineHeight;
    page.SecondRule = page.TopRule + lineHeight / 5;
    page.FooterTop = printable.bottom() - 1.5 * lineHeight;
    page.FooterRule = page.FooterTop - lineHeight / 2;
    const qreal top = page.SecondRule + 1.5 * lineHeight;
    // With a line height of 20 and a printable area from 0 to 1000, the rules lie at 30, 34 and
    // 960, the footer at 970, and the text runs from 64 to 760. On a very short page the maximum
    // leaves one line, so the text height stays positive and the document can still be paged.
    const qreal bottom = std::max(top + lineHeight, page.FooterRule - 10 * lineHeight);
    page.Text = QRectF(printable.left(), top, printable.width(), bottom - top);
    return page;
}

QFont EditorFont() {
    QFont font(QStringLiteral("Courier New"), kTextPoints);
    font.setStyleHint(QFont::TypeWriter);
    // QFontInfo describes the font really found, not the one asked for, so a proportional
    // substitute is noticed here.
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(kTextPoints);
    }
    return font;
}

// The colours the editor shows, as real formats of the copy that is printed.
void ColourDocument(QTextDocument &document) {
    Q9_ColourState state;
    std::vector<Q9_TextColour> colours;
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QByteArray bytes = EncodeProgramText(block.text(), "\n");
        // The state from one line is the input for the next, so the blocks must be visited in
        // order from the first. A colour's index serves as a character offset in the block, which
        // holds as long as the encoding gives one byte per character.
        state = ColourLine(std::string_view(bytes.constData(), bytes.size()), state, colours);
        for (size_t i = 0; i < colours.size();) {
            size_t j = i;
            while (j < colours.size() && colours[j] == colours[i])
                ++j;
            const Q9_Rgb rgb = TextColourRgb(colours[i]);
            QTextCharFormat format;
            format.setForeground(QColor(rgb.Red, rgb.Green, rgb.Blue));
            cursor.setPosition(block.position() + static_cast<int>(i));
            cursor.setPosition(block.position() + static_cast<int>(j), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
            i = j;
        }
    }
}

void DrawFrame(QPainter &painter, const PageLayout &page, const QString &title, int number) {
    const QRectF header(page.Printable.left(), page.Printable.top(), page.Printable.width(),
                        page.LineHeight);
    painter.setPen(Qt::black);
    painter.drawText(header, Qt::AlignLeft | Qt::AlignTop, title);
    painter.drawText(header, Qt::AlignRight | Qt::AlignTop, EdiText(kMsgPrintPage, number));
    const QRectF footer(page.Printable.left(), page.FooterTop, page.Printable.width(),
                        page.LineHeight);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignTop, EdiText(kMsgPrintedBy, Q9_VERSION));
    painter.drawText(footer, Qt::AlignRight | Qt::AlignTop, PrintDate());
    QPen rule(QColor(0, 0, 1));
    // Two units of a printer of 300 dots per inch: the two header rules stay apart.
    rule.setWidthF(2 * painter.device()->logicalDpiY() / 300.0);
    painter.setPen(rule);
    for (qreal y : {page.TopRule, page.SecondRule, page.FooterRule})
        painter.drawLine(QPointF(page.Printable.left(), y), QPointF(page.Printable.right(), y));
}

} // namespace

QString PrintDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[96];
    // A result of 0 means the text did not fit and the buffer is not usable. Day and month names
    // follow the C locale in force.
    if (std::strftime(text, sizeof text, "%A, %B %d, %Y", &local) == 0) return {};
    return QString::fromLocal8Bit(text);
}

void PrintProgram(QPrinter *printer, const QTextDocument *source, const QString &title) {
    QPainter painter;
    if (!painter.begin(printer)) return;
    QFont headerFont(QStringLiteral("DejaVu Sans"), kTextPoints);
    headerFont.setStyleHint(QFont::SansSerif);
    painter.setFont(QFont(headerFont, printer));
    const qreal lineHeight = QFontMetricsF(painter.font(), printer).height();
    const QRectF printable(QPointF(0, 0),
                           printer->pageLayout().paintRectPixels(printer->resolution()).size());
    const PageLayout page = MeasurePage(printable, lineHeight);

    std::unique_ptr<QTextDocument> copy(source->clone());
    // Set before anything is measured, so the copy is laid out in printer dots rather than screen
    // pixels.
    copy->documentLayout()->setPaintDevice(printer);
    const QFont font(EditorFont(), printer);
    copy->setDefaultFont(font);
    QTextOption option = copy->defaultTextOption();
    option.setTabStopDistance(
        QFontMetricsF(font, printer).horizontalAdvance(QStringLiteral("0123")));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    copy->setDefaultTextOption(option);
    copy->setDocumentMargin(0);
    ColourDocument(*copy);
    // The page height equals that of the text area, so page n starts at (n - 1) times that height,
    // which the drawing loop relies on.
    copy->setPageSize(page.Text.size());

    const int pages = std::max(1, copy->pageCount());
    // A page number of 0 means no range was chosen. Asking for 2 to 9 of 5 pages prints 2 to 5.
    int from = printer->fromPage() > 0 ? printer->fromPage() : 1;
    int to = printer->toPage() > 0 ? std::min(printer->toPage(), pages) : pages;
    for (int number = from; number <= to; ++number) {
        if (number > from) printer->newPage();
        DrawFrame(painter, page, title, number);
        painter.save();
        // On page 3 with a text height of 700 the document moves up by 1400 and the clip covers
        // 1400 to 2100, so that slice lands at the top of the text area. The saved painter state
        // keeps this shift out of the next page's frame.
        painter.translate(page.Text.left(), page.Text.top() - (number - 1) * page.Text.height());
        const QRectF clip(0, (number - 1) * page.Text.height(), page.Text.width(),
                          page.Text.height());
        copy->drawContents(&painter, clip);
        painter.restore();
    }
    painter.end();
}

} // namespace q9
