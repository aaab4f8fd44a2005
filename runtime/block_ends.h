// Where the blocks of compound statements end, and the If chains they form. Several tasks may
// run one program: the caches in the statements are written with the same value by whichever
// gets there first, so they are accessed atomically, the chain end before the block end that
// announces it.
#pragma once

#include "core/statement.h"
#include "platform/portable.h"

#include <atomic>

namespace q9 {

// The end of the block a statement owns: the first statement after it that is not indented
// deeper than it (the statement count at the end of the program).
int ComputeBlockEnd(const Q9_Statement *statement);
// Whether 'clause' is an Else or ElsIf at the indentation of 'owner' (a clause of its If chain).
bool IsClauseOf(const Q9_Statement *clause, const Q9_Statement *owner);
// The first statement after the Else/ElsIf clauses that follow an If block at the If's
// indentation, or -1 when none follows.
int ComputeChainEnd(const Q9_Statement *statement, int blockEnd);
// The block end, computed once and kept in the statement.
int BlockEndOf(Q9_Statement *statement);

// The block end and chain end of an If or ElsIf, computed once and kept in the statement.
struct IfShape {
    int BlockEnd;
    int ChainEnd;
};

[[gnu::always_inline]] inline IfShape IfShapeOf(Q9_Statement *statement) {
    AtomicRef<int> blockCache(statement->BlockEnd);
    AtomicRef<int> chainCache(statement->ChainEnd);
    const int cached = blockCache.load(std::memory_order_acquire);
    if (cached >= 0) return {cached, chainCache.load(std::memory_order_relaxed)};
    const int blockEnd = ComputeBlockEnd(statement);
    const int chainEnd = ComputeChainEnd(statement, blockEnd);
    chainCache.store(chainEnd, std::memory_order_relaxed);
    blockCache.store(blockEnd, std::memory_order_release);
    return {blockEnd, chainEnd};
}

} // namespace q9
