/*
 * Stores breakpoints as user data on text blocks, so the document itself holds the whole state and
 * the line numbers are worked out on demand. The edit handler uses the same test and set functions
 * as other callers.
 */
#include "ide/breakpoints.h"

#include <QTextDocument>

namespace q9 {

namespace {

// Carries no data; its type alone tells a breakpoint from other user data.
class BreakpointMark : public QTextBlockUserData {};

} // namespace

bool HasBreakpoint(const QTextBlock &block) {
    return block.isValid() && dynamic_cast<BreakpointMark *>(block.userData()) != nullptr;
}

void SetBreakpoint(QTextBlock block, bool on) {
    // Returning when nothing changes also keeps a switch-off from deleting user data of another
    // kind.
    if (!block.isValid() || HasBreakpoint(block) == on) return;
    block.setUserData(on ? new BreakpointMark : nullptr); // the block owns the mark
}

std::vector<int> BreakpointLines(const QTextDocument *document) {
    std::vector<int> lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (HasBreakpoint(block)) lines.push_back(block.blockNumber() + 1);
    return lines;
}

void KeepBreakpointsWithTheirLines(QTextDocument *document) {
    QObject::connect(document, &QTextDocument::contentsChange, document,
                     [document](int position, int /*removed*/, int added) {
                         if (added <= 0) return;
                         const QTextBlock first = document->findBlock(position);
                         if (first.position() != position || !HasBreakpoint(first)) return;
                         const QTextBlock last = document->findBlock(position + added);
                         if (!last.isValid() || last == first) return;
                         SetBreakpoint(first, false);
                         SetBreakpoint(last, true);
                     });
}

} // namespace q9
