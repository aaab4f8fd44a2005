// q9helpgen: writes the help folder from the reference entries. Run by the build.
//
//   q9helpgen [--all-statements] [--all-functions] OUTDIR SOURCE.txt...
//   q9helpgen --examples OUTDIR SOURCE.txt...
//
// Writes OUTDIR/ST/<Statement>.htm, OUTDIR/BI/<function>.htm and OUTDIR/index.htm. A page shows
// the picture of its example when the build has drawn it (OUTDIR/examples/.../<Name>.png, see
// HelpPicturePath). Fails (exit status 1, nothing written) on a source that cannot be read, an
// unknown message key, or an entry that names no registered statement or function. A statement
// or built-in function without an entry gets a page saying so and a warning, or fails the run
// with --all-statements or --all-functions. Exit status 2: usage.
//
// With --examples, writes each entry's example as a program, OUTDIR/examples/<source>/<Name>.Q9
// (HelpExamplePath), the step before the pictures are drawn. A file whose text is unchanged is
// left alone, so that only the pictures of changed examples are drawn again.
#include "core/cmd_table.h"
#include "reference/help_pages.h"
#include "reference/help_source.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace q9;

namespace fs = std::filesystem;

namespace {

bool ReadFile(const std::string &path, std::string &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

// Leaves a file that already holds 'text' as it is (its time stays).
bool WriteFileIfChanged(const fs::path &path, const std::string &text) {
    std::string old;
    if (ReadFile(path.string(), old) && old == text) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out) return true;
    std::fprintf(stderr, "q9helpgen: cannot write %s\n", path.string().c_str());
    return false;
}

bool WriteFile(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out) return true;
    std::fprintf(stderr, "q9helpgen: cannot write %s\n", path.string().c_str());
    return false;
}

bool ReadSources(const std::vector<std::string> &paths, std::vector<Q9_HelpEntry> &entries) {
    for (const std::string &path : paths) {
        std::string text;
        std::string error;
        if (!ReadFile(path, text)) {
            std::fprintf(stderr, "q9helpgen: cannot read %s\n", path.c_str());
            return false;
        }
        if (!ReadHelpSource(text, path, entries, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
    }
    return true;
}

// Reports what the entries lack; false when the build must stop.
void ReportMissing(const std::vector<std::string> &names, const char *kind, bool isError) {
    for (const std::string &name : names)
        std::fprintf(stderr, "q9helpgen: %s: the %s %s has no help entry%s\n",
                     isError ? "error" : "warning", kind, name.c_str(),
                     isError ? "" : " (its page says it is not written yet)");
}

struct Options {
    bool AllStatements = false;
    bool AllFunctions = false;
    bool Examples = false;
};

bool Check(const std::vector<Q9_HelpEntry> &entries, const std::vector<Q9_MenuItem> &items,
           const Options &options) {
    const Q9_HelpCheck check = CheckHelpEntries(entries, items);
    for (const std::string &error : check.Errors)
        std::fprintf(stderr, "%s\n", error.c_str());
    ReportMissing(check.MissingStatements, "statement", options.AllStatements);
    ReportMissing(check.MissingFunctions, "built-in function", options.AllFunctions);
    return check.Errors.empty() && (!options.AllStatements || check.MissingStatements.empty()) &&
           (!options.AllFunctions || check.MissingFunctions.empty());
}

bool WritePages(const fs::path &folder, const std::vector<Q9_HelpEntry> &entries,
                const std::vector<Q9_MenuItem> &items) {
    std::error_code error;
    for (const char *sub : {"ST", "BI"}) {
        fs::create_directories(folder / sub, error);
        if (error) {
            std::fprintf(stderr, "q9helpgen: cannot make %s\n", (folder / sub).string().c_str());
            return false;
        }
    }
    for (const Q9_MenuItem &item : items) {
        const Q9_HelpEntry *entry = FindHelpEntry(entries, item.Name);
        const std::string page =
            entry ? HelpPageHtml(*entry, item, items,
                                 fs::is_regular_file(folder / HelpPicturePath(*entry), error))
                  : MissingHelpPageHtml(item);
        if (!WriteFile(folder / HelpPagePath(item), page)) return false;
    }
    return WriteFile(folder / "index.htm", HelpIndexHtml(entries, items));
}

bool WriteExamples(const fs::path &folder, const std::vector<Q9_HelpEntry> &entries) {
    for (const Q9_HelpEntry &entry : entries) {
        const fs::path path = folder / HelpExamplePath(entry);
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) {
            std::fprintf(stderr, "q9helpgen: cannot make %s\n", path.parent_path().c_str());
            return false;
        }
        if (!WriteFileIfChanged(path, entry.Example)) return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all-statements") == 0)
            options.AllStatements = true;
        else if (std::strcmp(argv[i], "--all-functions") == 0)
            options.AllFunctions = true;
        else if (std::strcmp(argv[i], "--examples") == 0)
            options.Examples = true;
        else
            args.emplace_back(argv[i]);
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: q9helpgen [--all-statements] [--all-functions] OUTDIR "
                             "SOURCE.txt...\n"
                             "       q9helpgen --examples OUTDIR SOURCE.txt...\n");
        return 2;
    }
    const fs::path folder = args.front();
    args.erase(args.begin());
    std::vector<Q9_HelpEntry> entries;
    const std::vector<Q9_MenuItem> &items = Q9_CmdTable::Instance().MenuItems();
    if (!ReadSources(args, entries) || !Check(entries, items, options)) return 1;
    if (options.Examples) return WriteExamples(folder, entries) ? 0 : 1;
    return WritePages(folder, entries, items) ? 0 : 1;
}
