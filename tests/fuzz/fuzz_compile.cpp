// Feeds arbitrary bytes to the compile driver, with function bodies moved into a table.
// Library statements are resolved relative to the fuzzer's working folder; scripts/fuzz.sh runs
// it in an empty scratch folder so they only ever meet missing files.
#include "core/program.h"
#include "core/var.h"

#include <cstddef>
#include <cstdint>

using namespace q9;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Q9_VarTable functions(16);
    Q9_Program program(nullptr, reinterpret_cast<const char *>(data), size, true, &functions);
    if (program.Status == Q9_ProgramStatus::CompileError) (void)program.ErrorText();
    Q9_Program check(nullptr, reinterpret_cast<const char *>(data), size, false, nullptr);
    return 0;
}
