// Breakpoints of a program's text: a mark on a line of the document (QTextBlock user data), so
// that it stays with its line while the text is edited above it and goes with the line when
// the line is deleted. The marks live as long as the document is open; they are not saved.
#pragma once

#include <QTextBlock>

#include <vector>

class QTextDocument;

namespace q9 {

bool HasBreakpoint(const QTextBlock &block);
void SetBreakpoint(QTextBlock block, bool on);
// The lines (1-based) that carry a breakpoint, in order.
std::vector<int> BreakpointLines(const QTextDocument *document);

// Keeps the marks on their lines when lines are inserted at the start of a marked line (the
// text document splits a block behind the insertion, so the mark would stay with the new
// lines above). Install once per document.
void KeepBreakpointsWithTheirLines(QTextDocument *document);

} // namespace q9
