/*
 * Compiles a program just to learn whether it fails: FindCompileError builds a temporary one and
 * passes a failed one to DescribeCompileError, which turns its error into message, file and
 * position.
 */
#include "engine/compile_check.h"

#include "core/program.h"
#include "core/statement.h"
#include "core/var.h"

namespace q9 {

CompileErrorInfo DescribeCompileError(const Q9_Program &program, const std::string &fileName) {
    CompileErrorInfo info;
    Q9_Statement *statement = nullptr;
    info.Message = program.ErrorText(&statement);
    info.FileName = fileName;
    if (!statement) return info;
    if (statement->Program && statement->Program->FileName)
        info.FileName = *statement->Program->FileName;
    info.Line = statement->srcLineNum + 1;
    info.Start = statement->SrcStart;
    info.Length = statement->SrcLen;
    return info;
}

std::optional<CompileErrorInfo> FindCompileError(std::string_view text,
                                                 const std::string &fileName) {
    Q9_VarTable functions(16);
    const Q9_Program program(fileName.c_str(), text.data(), text.size(), true, &functions);
    if (program.Status == Q9_ProgramStatus::Ready) return std::nullopt;
    return DescribeCompileError(program, fileName);
}

} // namespace q9
