/*
 * Chooses the files of an archive, builds it and writes it out, and reads such an archive back
 * into memory. SourcesOf turns a program path into a list of stored names and paths, and both
 * PublishArchive and PlanArchive start from it. PublishSources takes such a list through the
 * overwrite check, WriteZip, WrapQ9a and the atomic write, and turns a failure at each stage into
 * a status. Reading runs the other way, through UnwrapQ9a and ReadZip. Nothing is kept between
 * calls: a plan belongs to its caller.
 */
#include "publish/publisher.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <set>

#include "core/ascii_case.h"
#include "core/library.h"
#include "core/message_keys.h"
#include "platform/atomic_file.h"
#include "publish/q9a_container.h"

namespace q9 {
namespace {

namespace fs = std::filesystem;

std::string WithoutLast(std::string_view text, size_t count) {
    // The size is compared first because the subtraction is unsigned and would wrap: a text of 2
    // characters with a count of 3 gives an empty string.
    return std::string(text.substr(0, text.size() >= count ? text.size() - count : 0));
}

// Whether writing 'path' would replace one of 'sources' (by any name: a link, a second
// spelling, another hard link of the same file).
bool ReplacesASource(const std::string &path, const std::vector<Q9_ZipSource> &sources) {
    for (const Q9_ZipSource &source : sources)
        if (IsSameFile(path, source.Path)) return true;
    return false;
}

// The sources of an archive: the program alone, or every qualifying file of its folder, the
// program among them even when it is no regular file of that folder.
std::vector<Q9_ZipSource> SourcesOf(const std::string &programPath, bool allFiles) {
    const fs::path program(programPath);
    const Q9_ZipSource alone{program.filename().string(), programPath};
    if (!allFiles) return {alone};
    // A bare "GAME.Q9" has no parent path, and an empty folder name could not be listed, so the
    // current folder stands in for it.
    const fs::path folder = program.has_parent_path() ? program.parent_path() : ".";
    std::vector<Q9_ZipSource> sources = QualifyingFiles(folder.string());
    const bool listed = std::any_of(sources.begin(), sources.end(),
                                    [&](const Q9_ZipSource &s) { return s.Name == alone.Name; });
    // QualifyingFiles passes over a program that is a symbolic link or has another ending, so it
    // is added here by the path the caller gave.
    if (!listed) sources.push_back(alone);
    return sources;
}

// Names are compared exactly, case included: "Sun.bmp" does not count as holding "sun.bmp".
bool HoldsName(const std::vector<Q9_ZipSource> &sources, const std::string &name) {
    return std::any_of(sources.begin(), sources.end(),
                       [&](const Q9_ZipSource &source) { return source.Name == name; });
}

// What a player would make of an archive of 'sources': their programs' bytes under the names
// they are stored by.
Q9_ArchiveProgram JudgeSources(const std::vector<Q9_ZipSource> &sources) {
    std::vector<Q9_ArchiveEntry> entries;
    for (const Q9_ZipSource &source : sources) {
        // Every source gets an entry, even a picture or sound whose bytes stay empty, so that an
        // index into the entries is also an index into the sources.
        Q9_ArchiveEntry entry{source.Name, {}};
        if (EndsWithNoCase(source.Name, ".Q9")) Q9_ReadSourceFile(source.Path, entry.Bytes);
        entries.push_back(std::move(entry));
    }
    return ChooseArchiveProgram(entries);
}

} // namespace

bool QualifiesForPublishing(std::string_view name) {
    for (std::string_view ending : {".Q9", ".WAV", ".GIF", ".BMP"})
        if (EndsWithNoCase(name, ending)) return true;
    return false;
}

// A folder that cannot be opened gives an empty list, since the iterator made with an error code
// then starts at its end.
std::vector<Q9_ZipSource> QualifyingFiles(const std::string &folder) {
    std::vector<Q9_ZipSource> files;
    std::set<std::string> names;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Only the folder's own files: a symbolic link (a shortcut among them) may lead
        // anywhere, and publishing would hand out whatever it leads to.
        std::error_code typeError;
        // Both type tests are needed: is_regular_file follows a link and is true for a link to a
        // regular file, so only is_symlink tells the two apart. An entry whose type cannot be read
        // is passed over too.
        if (!QualifiesForPublishing(name) || !entry.is_regular_file(typeError) ||
            entry.is_symlink(typeError))
            continue;
        if (names.insert(name).second) files.push_back({name, entry.path().string()});
    }
    // A directory is listed in no particular order; sorting makes the order of the archive's files
    // repeatable. The comparison is by character code, so "Z.BMP" comes before "a.bmp".
    std::sort(files.begin(), files.end(),
              [](const Q9_ZipSource &a, const Q9_ZipSource &b) { return a.Name < b.Name; });
    return files;
}

bool IsSameFile(const std::string &a, const std::string &b) {
    std::error_code error;
    // A path that does not exist yet gives false, which is what lets a first publish to a new file
    // name go ahead.
    return fs::equivalent(a, b, error) && !error;
}

std::string ArchivePathFor(std::string_view programPath) {
    // Three characters go, the dot among them: "GAME.Q9" becomes "GAME" and then "GAME.Q9A". The
    // ending is not checked here, so the caller must pass a path that has it.
    return WithoutLast(programPath, 3) + ".Q9A";
}

std::string ArchiveMenuName(std::string_view title) {
    // Only two characters go here, so the title's own dot stays: "GAME.Q9" becomes "GAME." and
    // then "GAME.Q9A".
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
    case Q9_PublishStatus::OverSource:
        return kMsgPublishOverSource;
    case Q9_PublishStatus::DiskFull:
        return kMsgPublishDiskFull;
    case Q9_PublishStatus::CannotRead:
    case Q9_PublishStatus::IoError:
        return kMsgPublishIoError;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so that a
    // compiler can point out a status added later without a case.
    return kMsgPublishIoError;
}

Q9_PublishStatus PublishArchive(const std::string &programPath, bool allFiles,
                                const std::string &archivePath) {
    return PublishSources(SourcesOf(programPath, allFiles), archivePath);
}

Q9_PublishStatus PublishSources(const std::vector<Q9_ZipSource> &sources,
                                const std::string &archivePath) {
    // This must come before the write at the end, which would replace a source with the archive
    // made from it.
    if (ReplacesASource(archivePath, sources)) return Q9_PublishStatus::OverSource;
    std::string zip;
    switch (WriteZip(sources, zip)) {
    case Q9_ZipWriteStatus::Written:
        break;
    case Q9_ZipWriteStatus::CannotRead:
        return Q9_PublishStatus::CannotRead;
    case Q9_ZipWriteStatus::CannotCreate:
        return Q9_PublishStatus::IoError;
    }
    // Tested ahead of WrapQ9a, which also gives nothing for a short archive; after it, the two
    // failures could not be told apart.
    if (zip.size() < kQ9aMinimumSize) return Q9_PublishStatus::ZipTooShort;
    const std::optional<std::string> container = WrapQ9a(zip);
    if (!container) return Q9_PublishStatus::IoError; // no local-header signature
    WriteError error;
    if (WriteFileAtomically(archivePath, *container, error)) return Q9_PublishStatus::Published;
    return error.DiskFull() ? Q9_PublishStatus::DiskFull : Q9_PublishStatus::IoError;
}

std::vector<std::string> Q9_ArchivePlan::Names() const {
    std::vector<std::string> names;
    for (const Q9_ZipSource &source : Sources)
        names.push_back(source.Name);
    return names;
}

std::vector<Q9_ZipSource> Q9_ArchivePlan::LeftOut() const {
    std::vector<Q9_ZipSource> missing;
    // The result is empty for the scope ProgramWithFiles, whose sources already include everything
    // in Named.Found.
    for (const Q9_ZipSource &file : Named.Found)
        if (!HoldsName(Sources, file.Name)) missing.push_back(file);
    return missing;
}

Q9_ArchivePlan PlanArchive(const std::string &programPath, Q9_PublishScope scope) {
    Q9_ArchivePlan plan;
    plan.Scope = scope;
    plan.Named = FilesNamedBy(programPath);
    plan.Sources = SourcesOf(programPath, scope == Q9_PublishScope::AllFiles);
    if (scope == Q9_PublishScope::ProgramWithFiles)
        plan.Sources.insert(plan.Sources.end(), plan.Named.Found.begin(), plan.Named.Found.end());
    // The judgement comes last because its indexes refer to the finished list; any later change to
    // Sources calls for a new one, as IncludeInPlan makes.
    plan.Play = JudgeSources(plan.Sources);
    return plan;
}

void IncludeInPlan(Q9_ArchivePlan &plan, const std::vector<Q9_ZipSource> &files) {
    // The test runs against the growing list, so a name that occurs twice in 'files' is added
    // once, with the path of its first occurrence.
    for (const Q9_ZipSource &file : files)
        if (!HoldsName(plan.Sources, file.Name)) plan.Sources.push_back(file);
    plan.Play = JudgeSources(plan.Sources);
}

Q9_PageStatus WritePage(const std::string &pagePath, const std::string &page,
                        const std::string &programPath) {
    if (IsSameFile(pagePath, programPath)) return Q9_PageStatus::OverProgram;
    WriteError error;
    if (WriteFileAtomically(pagePath, page, error)) return Q9_PageStatus::Written;
    return error.DiskFull() ? Q9_PageStatus::DiskFull : Q9_PageStatus::IoError;
}

namespace {

Q9_ArchiveStatus ReadQ9aEntries(std::string_view container, std::vector<Q9_ArchiveEntry> &entries) {
    // The limit is tested before UnwrapQ9a, which makes a copy about as large as the container.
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
    // Cleared here because the refusals ahead of ReadZip return without touching the entries, and
    // a caller's earlier ones would otherwise remain.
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
