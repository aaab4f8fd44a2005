#include "publish/named_files.h"

#include "core/ascii_case.h"
#include "core/cmd_table.h"
#include "core/library.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

namespace q9 {
namespace {

namespace fs = std::filesystem;

// The constant text of argument 'index' of a statement, or none.
const char *LiteralArgument(const Q9_Statement &statement, int index) {
    if (statement.NumArgs <= index || !statement.Args) return nullptr;
    const Q9_ObjNode *node = statement.Args[index];
    if (!node || node->Type != NK_STRING) return nullptr;
    return node->Data.Str;
}

std::string FolderOf(const std::string &path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

bool HasFolder(std::string_view name) {
    return name.find_first_of("/\\") != std::string_view::npos;
}

class NamedFileSearch {
public:
    explicit NamedFileSearch(const std::string &programPath)
        : programName(fs::path(programPath).filename().string()) {
        stored.insert(programName);
    }

    // Looks through one file's statements, and through each library it names in turn.
    void Scan(const std::string &path) {
        std::error_code error;
        const std::string canonical = fs::weakly_canonical(path, error).string();
        if (!scanned.insert(error ? path : canonical).second) return; // a circle of libraries
        std::string bytes;
        if (!Q9_ReadSourceFile(path, bytes)) return;
        const std::string_view text = Q9_SkipHeaderLines(bytes);
        // A check build: function bodies stay among the statements and nothing is loaded.
        const Q9_Program program(path.c_str(), text.data(), text.size(), false, nullptr);
        const bool failed = program.Status == Q9_ProgramStatus::CompileError;
        const std::string folder = FolderOf(path);
        for (int i = 0; i < program.NumLines; ++i) {
            if (failed && i == program.ErrorLine) continue; // its arguments may be incomplete
            const Q9_Statement &statement = *program.Lines[static_cast<size_t>(i)];
            if (statement.OpCode == OP_LIBRARY) {
                if (const char *name = LiteralArgument(statement, 0)) Library(folder, name);
            } else if (statement.OpCode == OP_IMPORT) {
                if (const char *name = LiteralArgument(statement, 1)) Import(folder, name);
            }
        }
    }

    Q9_NamedFiles Result() { return std::move(files); }

private:
    void Library(const std::string &folder, const std::string &name) {
        if (HasFolder(name)) return Unavailable(name); // the program cannot load it either
        const std::string fileName = Q9_LibraryFileName(name);
        const std::optional<std::string> path = Q9_LocateLibraryFile(folder, fileName);
        if (!path) return Unavailable(name);
        // A library found without regard to case keeps its own name (a player matches it the
        // same way); one reached through a shortcut is stored under the name asked for.
        const std::string found = fs::path(*path).filename().string();
        const bool direct = EndsWithNoCase(found, fileName) && found.size() == fileName.size();
        Add(direct ? found : fileName, *path);
        Scan(*path);
    }

    void Import(const std::string &folder, const std::string &name) {
        if (HasFolder(name)) return Unavailable(name);
        const std::optional<std::string> path = Q9_FindFileInFolder(folder, name);
        if (!path) return Unavailable(name);
        Add(fs::path(*path).filename().string(), *path);
    }

    void Add(const std::string &name, const std::string &path) {
        if (stored.insert(name).second) files.Found.push_back({name, path});
    }

    void Unavailable(const std::string &name) {
        if (std::find(files.Unavailable.begin(), files.Unavailable.end(), name) ==
            files.Unavailable.end())
            files.Unavailable.push_back(name);
    }

    std::string programName;
    std::set<std::string> stored;  // names already in the archive
    std::set<std::string> scanned; // files already looked through
    Q9_NamedFiles files;
};

} // namespace

Q9_NamedFiles FilesNamedBy(const std::string &programPath) {
    NamedFileSearch search(programPath);
    search.Scan(programPath);
    return search.Result();
}

} // namespace q9
