// Live syntax colouring of an edit window: the colouring function of the core applied block by
// block, the state of a block comment or a continued statement carried in the block state.
#pragma once

#include <QSyntaxHighlighter>

namespace q9 {

class ZR_Highlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit ZR_Highlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;
};

// The status-bar hint of a line: the syntax of the first statement keyword on it, or empty.
QString SyntaxHint(const QString &line);

} // namespace q9
