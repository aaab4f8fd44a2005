#include "publish/publisher.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>

#include "core/message_keys.h"
#include "publish/html_export.h"
#include "publish/q9a_container.h"

namespace q9 {
namespace {

namespace fs = std::filesystem;

std::string WithoutLast(std::string_view text, size_t count) {
    return std::string(text.substr(0, text.size() >= count ? text.size() - count : 0));
}

bool WriteBinary(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

} // namespace

bool QualifiesForPublishing(std::string_view name) {
    for (std::string_view ending : {".Q9", ".WAV", ".GIF", ".BMP"})
        if (EndsWithNoCase(name, ending)) return true;
    return false;
}

std::vector<Q9_ZipSource> QualifyingFiles(const std::string &folder) {
    std::vector<Q9_ZipSource> files;
    std::set<std::string> names;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        std::string path = entry.path().string();
        if (EndsWithNoCase(name, ".LNK")) {
            // A shortcut stands for its target: stored under the target's bare name.
            std::error_code linkError;
            const fs::path target = fs::canonical(entry.path(), linkError);
            if (linkError) continue;
            name = target.filename().string();
            path = target.string();
        }
        std::error_code typeError;
        if (!QualifiesForPublishing(name) || !fs::is_regular_file(path, typeError)) continue;
        if (names.insert(name).second) files.push_back({name, path});
    }
    std::sort(files.begin(), files.end(),
              [](const Q9_ZipSource &a, const Q9_ZipSource &b) { return a.Name < b.Name; });
    return files;
}

std::string ArchivePathFor(std::string_view programPath) {
    return WithoutLast(programPath, 3) + ".Q9A";
}

std::string ArchiveMenuName(std::string_view title) {
    return WithoutLast(title, 2) + "Q9A";
}

std::string ContainerPagePathFor(std::string_view programPath) {
    return WithoutLast(programPath, 3) + ".html";
}

const char *PublishMessageKey(Q9_PublishStatus status) {
    switch (status) {
    case Q9_PublishStatus::Published:
        return nullptr;
    case Q9_PublishStatus::ZipTooShort:
        return kMsgPublishZipError;
    case Q9_PublishStatus::CannotRead:
    case Q9_PublishStatus::IoError:
        return kMsgPublishIoError;
    }
    return kMsgPublishIoError;
}

Q9_PublishStatus PublishArchive(const std::string &programPath, bool allFiles,
                                const std::string &archivePath) {
    const fs::path program(programPath);
    std::vector<Q9_ZipSource> sources;
    if (allFiles) {
        const fs::path folder = program.has_parent_path() ? program.parent_path() : ".";
        sources = QualifyingFiles(folder.string());
    } else {
        sources.push_back({program.filename().string(), programPath});
    }
    std::string zip;
    switch (WriteZip(sources, zip)) {
    case Q9_ZipWriteStatus::Written:
        break;
    case Q9_ZipWriteStatus::CannotRead:
        return Q9_PublishStatus::CannotRead;
    case Q9_ZipWriteStatus::CannotCreate:
        return Q9_PublishStatus::IoError;
    }
    if (zip.size() < kQ9aMinimumSize) return Q9_PublishStatus::ZipTooShort;
    const std::optional<std::string> container = WrapQ9a(zip);
    if (!container) return Q9_PublishStatus::IoError; // no local-header signature
    return WriteBinary(archivePath, *container) ? Q9_PublishStatus::Published
                                                : Q9_PublishStatus::IoError;
}

namespace {

Q9_ArchiveStatus ReadQ9aEntries(std::string_view container, std::vector<Q9_ArchiveEntry> &entries) {
    if (container.size() > kQ9aFileLimit) return Q9_ArchiveStatus::Refused;
    const std::optional<std::string> zip = UnwrapQ9a(container);
    if (!zip) return Q9_ArchiveStatus::NotAnArchive;
    switch (ReadZip(*zip, entries)) {
    case Q9_ZipReadStatus::Read:
        return Q9_ArchiveStatus::Read;
    case Q9_ZipReadStatus::Damaged:
        return Q9_ArchiveStatus::NotAnArchive;
    case Q9_ZipReadStatus::BadName:
    case Q9_ZipReadStatus::TooLarge:
        return Q9_ArchiveStatus::Refused;
    }
    return Q9_ArchiveStatus::NotAnArchive;
}

} // namespace

Q9_ArchiveStatus ReadQ9a(std::string_view container, std::vector<Q9_ArchiveEntry> &entries) {
    entries.clear();
    // The unscrambled archive and its entries are copies as large as the container: a machine
    // short of memory refuses the archive rather than the host ending.
    try {
        return ReadQ9aEntries(container, entries);
    } catch (const std::bad_alloc &) {
        entries.clear();
        return Q9_ArchiveStatus::OutOfMemory;
    }
}

} // namespace q9
