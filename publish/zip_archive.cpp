/*
 * Writes and reads ZIP archives through libzip, whose functions are looked up at run time and
 * called through one table. WriteZip builds the archive as a file in a temporary folder, then
 * reads that file into the caller's string; the folder goes away on every return. ReadZip works on
 * bytes in memory and makes two passes, first checking the names and declared sizes of all
 * entries, then reading their contents. WriteZip and ReadZip must find the table present before
 * they call a helper, because the helpers use it untested.
 */
#include "publish/zip_archive.h"

#include "platform/shared_library.h"
#include "platform/whole_file.h"

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace q9 {
namespace {

namespace fs = std::filesystem;

// libzip is opened when an archive is first written or read (see platform/shared_library.h);
// its run-time name comes from the build. Without it no archive can be made or read.
#define Q9_ZIP_FUNCTIONS(X)                                                                        \
    X(zip_close)                                                                                   \
    X(zip_discard)                                                                                 \
    X(zip_error_fini)                                                                              \
    X(zip_error_init)                                                                              \
    X(zip_fclose)                                                                                  \
    X(zip_file_add)                                                                                \
    X(zip_fopen_index)                                                                             \
    X(zip_fread)                                                                                   \
    X(zip_get_num_entries)                                                                         \
    X(zip_open)                                                                                    \
    X(zip_open_from_source)                                                                        \
    X(zip_set_file_compression)                                                                    \
    X(zip_source_buffer_create)                                                                    \
    X(zip_source_file)                                                                             \
    X(zip_source_free)                                                                             \
    X(zip_stat_index)                                                                              \
    X(zip_stat_init)

// One function pointer for each name in the list above. The same list drives the lookup in Zip, so
// a function added there is both declared and resolved.
struct ZipFunctions {
    Q9_ZIP_FUNCTIONS(Q9_LIBRARY_POINTER)
};

const ZipFunctions *Zip() {
    return OpenSharedLibrary<ZipFunctions>(Q9_ZIP_LIBRARY, [](void *lib, ZipFunctions &f) {
        // The closing true completes the expression that the expanded list leaves open.
        return Q9_ZIP_FUNCTIONS(Q9_LIBRARY_RESOLVE) true;
    });
}

// A private folder under the system's temporary folder, removed with all it holds.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) return;
        std::string pattern = (base / "q9pubXXXXXX").string();
        // mkdtemp replaces the six X characters in place, hence the writable buffer, and creates
        // the folder for this user alone. On failure the path stays empty, which WriteZip tests
        // and the destructor takes as nothing to remove.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TemporaryFolder() {
        if (path.empty()) return;
        std::error_code error;
        fs::remove_all(path, error);
    }
    // A copy would remove the same folder a second time, possibly while the first object still
    // uses it.
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const fs::path &Path() const { return path; }

private:
    fs::path path;
};

// The archive just written, read back whole (its size is what the sources gave it).
bool ReadWholeFile(const fs::path &path, std::string &bytes) {
    return ReadWholeFileBytes(path.string(), SIZE_MAX, bytes) == WholeFileResult::Read;
}

// Opening the file is the whole test; no byte is read.
bool CanRead(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

// Adds one file to an open archive, compressed with deflate at level 9.
bool AddFile(zip_t *archive, const Q9_ZipSource &source) {
    // Offset 0 and length -1 take the file from its start to its end. libzip reads the contents
    // only in zip_close, so the file must stay in place until then.
    zip_source_t *data = Zip()->zip_source_file(archive, source.Path.c_str(), 0, -1);
    if (!data) return false;
    // A name already in the archive is overwritten rather than refused, so of two sources with the
    // same name the later one is stored.
    const zip_int64_t index = Zip()->zip_file_add(archive, source.Name.c_str(), data,
                                                  ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
        // zip_file_add takes over the data source only when it succeeds; after a failure it still
        // belongs to this function.
        Zip()->zip_source_free(data);
        return false;
    }
    return Zip()->zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                           ZIP_CM_DEFLATE, 9) == 0;
}

struct ArchiveCloser {
    // Discarding closes the archive without writing anything, which suits one opened only for
    // reading.
    void operator()(zip_t *archive) const { Zip()->zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t *file) const { Zip()->zip_fclose(file); }
};

// Reads one entry of 'size' declared bytes; false when it gives more or fewer bytes or its
// check sum does not match.
bool ReadEntry(zip_t *archive, zip_uint64_t index, size_t size, std::string &bytes) {
    std::unique_ptr<zip_file_t, EntryCloser> file(Zip()->zip_fopen_index(archive, index, 0));
    if (!file) return false;
    // The whole size is allocated at once, so the caller must have checked it against the limits,
    // as ReadZip does in its first pass.
    bytes.assign(size, '\0');
    size_t done = 0;
    while (done < size) {
        const zip_int64_t got = Zip()->zip_fread(file.get(), bytes.data() + done, size - done);
        // Zero means that the data ended early and a negative value is a read error; either way
        // the entry is not what its size declares.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    // One more byte is asked for even when the size is 0. An entry declared as 5 bytes that holds
    // 7 gives 1 here instead of 0 and is rejected.
    char extra;
    return Zip()->zip_fread(file.get(), &extra, 1) == 0; // the end, with the check sum verified
}

} // namespace

bool IsBareName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The NUL needs a search of its own, because the set of characters is a C string and ends
    // before one. "sun.bmp" passes; "art/sun.bmp" and "C:sun.bmp" do not.
    return name.find_first_of("/\\:") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

Q9_ZipWriteStatus WriteZip(const std::vector<Q9_ZipSource> &sources, std::string &zip) {
    zip.clear();
    if (!Zip()) return Q9_ZipWriteStatus::CannotCreate;
    // Checked ahead of the building so that an unreadable file is reported as CannotRead; found
    // only in zip_close, it would come out as CannotCreate.
    for (const Q9_ZipSource &source : sources)
        if (!CanRead(source.Path)) return Q9_ZipWriteStatus::CannotRead;
    TemporaryFolder folder;
    if (folder.Path().empty()) return Q9_ZipWriteStatus::CannotCreate;
    // Each thread has its own generator, seeded once, so that no lock is needed.
    static thread_local std::minstd_rand random{std::random_device{}()};
    const fs::path path = folder.Path() / ("x" + std::to_string(random() & 0xFFFFu) + ".zip");

    int error = 0;
    zip_t *archive = Zip()->zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return Q9_ZipWriteStatus::CannotCreate;
    for (const Q9_ZipSource &source : sources) {
        if (!AddFile(archive, source)) {
            Zip()->zip_discard(archive);
            return Q9_ZipWriteStatus::CannotCreate;
        }
    }
    // A failed zip_close leaves the archive open, so it must still be discarded; after a
    // successful one the pointer is no longer valid.
    if (Zip()->zip_close(archive) != 0) {
        Zip()->zip_discard(archive);
        return Q9_ZipWriteStatus::CannotCreate;
    }
    // The file is read while 'folder' is still in scope, as its destructor deletes it. With no
    // sources at all libzip leaves no file, and the result is CannotCreate.
    if (!ReadWholeFile(path, zip)) return Q9_ZipWriteStatus::CannotCreate;
    return Q9_ZipWriteStatus::Written;
}

Q9_ZipReadStatus ReadZip(std::string_view zip, std::vector<Q9_ArchiveEntry> &entries) {
    entries.clear();
    // Shorter than an end record: libzip would take it for an empty archive.
    if (zip.size() < 22 || !Zip()) return Q9_ZipReadStatus::Damaged;
    zip_error_t error;
    Zip()->zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It keeps a pointer to the caller's bytes, which
    // must therefore outlive 'archive'.
    zip_source_t *source = Zip()->zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
    Zip()->zip_error_fini(&error);
    if (!source) return Q9_ZipReadStatus::Damaged;
    Zip()->zip_error_init(&error);
    ArchivePtr archive(Zip()->zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    Zip()->zip_error_fini(&error);
    if (!archive) {
        // The source passes to the archive only when opening succeeds; from then on, releasing
        // 'archive' releases it too.
        Zip()->zip_source_free(source);
        return Q9_ZipReadStatus::Damaged;
    }

    const zip_int64_t count = Zip()->zip_get_num_entries(archive.get(), 0);
    if (count < 0) return Q9_ZipReadStatus::Damaged;
    if (static_cast<zip_uint64_t>(count) > kArchiveCountLimit) return Q9_ZipReadStatus::TooLarge;
    // Names and sizes of every entry are checked before any byte is taken into memory.
    std::vector<Q9_ArchiveEntry> read;
    // Runs parallel to 'read': sizes[i] is the declared size of read[i].
    std::vector<size_t> sizes;
    size_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        Zip()->zip_stat_init(&stat);
        if (Zip()->zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            return Q9_ZipReadStatus::Damaged;
        if (!IsBareName(stat.name)) return Q9_ZipReadStatus::BadName;
        // The entry's own limit is tested first, so the sum is formed only from a total and a size
        // that are both already bounded.
        if (stat.size > kArchiveEntryLimit || total + stat.size > kArchiveTotalLimit)
            return Q9_ZipReadStatus::TooLarge;
        total += static_cast<size_t>(stat.size);
        // The name is copied into the entry, since stat.name points into memory that libzip owns.
        read.push_back({stat.name, {}});
        sizes.push_back(static_cast<size_t>(stat.size));
    }
    for (size_t i = 0; i < read.size(); ++i)
        if (!ReadEntry(archive.get(), i, sizes[i], read[i].Bytes)) return Q9_ZipReadStatus::Damaged;
    // The caller's list is filled only once every entry has been read, so any other status leaves
    // it empty.
    entries = std::move(read);
    return Q9_ZipReadStatus::Read;
}

} // namespace q9
