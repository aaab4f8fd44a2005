// Feeds arbitrary bytes to the .Q9A reader, both as a container and as the ZIP archive inside
// one: the reader must refuse or read without crashing, never hand out an entry whose name is
// not a bare file name or larger than its limits, and the container must give back what it
// wraps. An archive the reader takes is then played as a player plays it, in its sandbox,
// which it must not leave (sandbox_check.h).
#include "sandbox_check.h"

#include "publish/publisher.h"
#include "publish/q9a_container.h"
#include "publish/zip_archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace q9;

namespace {

// As fuzz_run's: a few thousand statements under the sanitizers, and far beyond what a stop
// needs.
constexpr int kRunBudgetMs = 150;
constexpr int kStopGraceMs = 5000;

void CheckEntries(const std::vector<Q9_ArchiveEntry> &entries) {
    size_t total = 0;
    for (const Q9_ArchiveEntry &entry : entries) {
        if (!IsBareName(entry.Name) || entry.Bytes.size() > kArchiveEntryLimit) std::abort();
        total += entry.Bytes.size();
    }
    if (total > kArchiveTotalLimit || entries.size() > kArchiveCountLimit) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::vector<Q9_ArchiveEntry> entries;
    if (ReadQ9a(bytes, entries) == Q9_ArchiveStatus::Read) {
        CheckEntries(entries);
        fuzz::PlayInSandbox(bytes, kRunBudgetMs, kStopGraceMs);
    } else if (!entries.empty()) {
        std::abort();
    }
    // The same bytes as the ZIP archive inside a container.
    if (ReadZip(bytes, entries) == Q9_ZipReadStatus::Read)
        CheckEntries(entries);
    else if (!entries.empty())
        std::abort();
    if (const auto wrapped = WrapQ9a(bytes)) {
        const auto back = UnwrapQ9a(*wrapped);
        if (!back || *back != bytes || wrapped->size() != size + 13) std::abort();
    }
    return 0;
}
