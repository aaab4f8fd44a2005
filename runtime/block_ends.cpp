/*
 * Finds where blocks and If chains end by scanning the program's flat array of lines and comparing
 * indentation.
 */
#include "runtime/block_ends.h"

#include "core/cmd_table.h"
#include "core/program.h"
#include "platform/portable.h"

namespace q9 {

int ComputeBlockEnd(const Q9_Statement *statement) {
    const Q9_Program &program = *statement->Program;
    int i = statement->LineIndx + 1;
    while (i < program.NumLines &&
           program.Lines[static_cast<size_t>(i)]->Indent > statement->Indent)
        ++i;
    return i;
}

bool IsClauseOf(const Q9_Statement *clause, const Q9_Statement *owner) {
    return (clause->OpCode == OP_ELSE || clause->OpCode == OP_ELSIF) &&
           clause->Indent == owner->Indent;
}

int ComputeChainEnd(const Q9_Statement *statement, int blockEnd) {
    const Q9_Program &program = *statement->Program;
    int chainEnd = -1;
    int i = blockEnd;
    while (i < program.NumLines && IsClauseOf(program.Lines[static_cast<size_t>(i)], statement)) {
        ++i;
        while (i < program.NumLines &&
               program.Lines[static_cast<size_t>(i)]->Indent > statement->Indent)
            ++i;
        chainEnd = i;
    }
    return chainEnd;
}

// A negative cache means not computed yet. No ChainEnd is stored here, while IfShapeOf takes a
// stored BlockEnd as proof that ChainEnd is set, so an If or ElsIf must go through IfShapeOf.
int BlockEndOf(Q9_Statement *statement) {
    AtomicRef<int> cache(statement->BlockEnd);
    int end = cache.load(std::memory_order_acquire);
    if (end < 0) {
        end = ComputeBlockEnd(statement);
        cache.store(end, std::memory_order_release);
    }
    return end;
}

} // namespace q9
