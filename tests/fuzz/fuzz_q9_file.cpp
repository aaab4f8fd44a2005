// Feeds arbitrary bytes to the .Q9 file reader and to the colouring of program text: the
// reader must salvage any file without reading outside it, keep the text as the file's own
// tail, and read back what it writes; colouring gives one colour per byte. A header whose
// checksum is rewritten (q9run --beautify --in-place) is still passed over whole: the text
// below it stays the text.
#include "core/colouring.h"
#include "core/library.h"
#include "ide/q9_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace q9;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const Q9_FileContents read = ReadQ9File(bytes);
    if (!bytes.ends_with(read.Text)) std::abort();
    const Q9_FileRect none;
    const std::string header =
        FormatQ9Header(read.Header.Edit.value_or(none), read.Header.Run.value_or(none),
                       read.Header.Main.value_or(none), TextChecksum(read.Text));
    const Q9_FileContents again = ReadQ9File(header + "x");
    if (!again.Messages.empty() || again.Text != "x" ||
        again.Header.Edit.value_or(none) != read.Header.Edit.value_or(none))
        std::abort();
    if (ColourText(bytes).size() != size) std::abort();
    const std::string_view body = Q9_SkipHeaderLines(bytes);
    const std::string rewritten =
        WithTextChecksum(bytes.substr(0, size - body.size()), TextChecksum(body)) +
        std::string(body);
    if (Q9_SkipHeaderLines(rewritten) != body) std::abort();
    return 0;
}
