// The file built-ins openFile, readFile, writeFile, writeFileNow and closeFile, and the table
// of open files they share.
//
// A handle comes only from a variable or an element, so that reaching the end of the file and
// closing it can set the holder to 0. The holder is read before the table is locked and set
// after it is released: the table's lock stays a leaf below the scope locks.
#include "runtime/builtins_file.h"

#include "runtime/builtins.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/var.h"
#include "runtime/eval.h"
#include "runtime/open_files.h"
#include "runtime/program_paths.h"
#include "runtime/task_context.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

namespace q9 {

// ---------------------------------------------------------------------------------------------
// The table

Q9_OpenFiles::~Q9_OpenFiles() {
    for (auto &entry : files)
        std::fclose(entry.second.File);
}

int Q9_OpenFiles::Open(const std::string &path, const char *mode) {
    return Add(std::fopen(path.c_str(), mode));
}

int Q9_OpenFiles::OpenBytes(std::string_view bytes) {
    // The stream only reads, so the bytes are never written through the cast; a file of no
    // bytes still needs a buffer to point at.
    static char none = 0;
    char *data = bytes.empty() ? &none : const_cast<char *>(bytes.data());
    return Add(fmemopen(data, bytes.size(), "r"));
}

int Q9_OpenFiles::Add(FILE *file) {
    if (!file) return 0;
    std::lock_guard<std::mutex> guard(lock);
    const int handle = nextHandle++;
    files[handle].File = file;
    return handle;
}

// Every use of a file happens under the table's lock, so the stream's own lock, which getc takes
// for each byte, would only be taken again: a line is read byte by byte without it.
int Q9_OpenFiles::Next(OpenFile &file) {
    if (file.Ahead == EOF) return getc_unlocked(file.File);
    const int c = file.Ahead;
    file.Ahead = EOF;
    return c;
}

// A full piece: a line end right after it belongs to it, so that a line of exactly the piece
// size does not come with an empty piece after it. Anything else is kept for the next piece.
// Returns true when the file ends right after the piece.
bool Q9_OpenFiles::SkipLineEnd(OpenFile &file) {
    const int c = Next(file);
    if (c == EOF) return true;
    if (c == '\n') return false;
    if (c != '\r') {
        file.Ahead = c;
        return false;
    }
    const int d = Next(file);  // from the stream: Ahead was taken by c
    if (d == EOF) return true; // trailing carriage returns are dropped anyway
    if (d == '\n') return false;
    std::ungetc(d, file.File);
    file.Ahead = '\r';
    return false;
}

// Returns true when the file ended before a line end (the piece is then the last line). The
// bytes gather in a buffer of a piece's size and go into 'line' at once.
bool Q9_OpenFiles::ReadPiece(OpenFile &file, std::string &line) {
    char piece[MaxLinePiece];
    size_t size = 0;
    while (size < MaxLinePiece) {
        const int c = Next(file);
        if (c == EOF || c == '\n') {
            line.append(piece, size);
            return c == EOF;
        }
        if (c == '\r') {
            const int d = Next(file);
            if (d == '\n') {
                line.append(piece, size);
                return false;
            }
            file.Ahead = d;
        }
        piece[size++] = static_cast<char>(c);
    }
    line.append(piece, size);
    return SkipLineEnd(file);
}

Q9_OpenFiles::Status Q9_OpenFiles::ReadLine(int handle, std::string &line, bool &ended) {
    line.clear();
    ended = false;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = files.find(handle);
    if (found == files.end()) return Status::BadHandle;
    OpenFile &file = found->second;
    const bool atEnd = ReadPiece(file, line);
    if (std::ferror(file.File)) {
        line.clear();
        return Status::IOError;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (atEnd) {
        std::fclose(file.File);
        files.erase(found);
        ended = true;
    }
    return Status::Ok;
}

namespace {

// The status of a write or close that failed with the system's error 'code'.
Q9_OpenFiles::Status WriteFailure(int code) {
    return code == ENOSPC || code == EDQUOT ? Q9_OpenFiles::Status::DiskFull
                                            : Q9_OpenFiles::Status::IOError;
}

} // namespace

Q9_OpenFiles::Status Q9_OpenFiles::Write(int handle, std::string_view bytes, bool flush) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = files.find(handle);
    if (found == files.end()) return Status::BadHandle;
    FILE *file = found->second.File;
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return WriteFailure(errno);
    if (flush && std::fflush(file) != 0) return WriteFailure(errno);
    return Status::Ok;
}

Q9_OpenFiles::Status Q9_OpenFiles::Close(int handle) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = files.find(handle);
    if (found == files.end()) return Status::BadHandle;
    FILE *file = found->second.File;
    files.erase(found);
    errno = 0;
    return std::fclose(file) == 0 ? Status::Ok : WriteFailure(errno);
}

// ---------------------------------------------------------------------------------------------
// The built-ins

namespace {

struct OpenMode {
    const char *Written; // as the program writes it
    const char *CMode;
};

constexpr OpenMode kOpenModes[] = {
    {">", "w"},  // write: the file is truncated
    {">>", "a"}, // append
    {"<", "r"},  // read
};

const char *CModeOf(const std::string &written) {
    for (const OpenMode &mode : kOpenModes) {
        if (written == mode.Written) return mode.CMode;
    }
    return nullptr;
}

void Fail(const char *key) {
    SetTaskError(GetMsg(MSG_ETR, key));
}

void FailWith(const char *key, const std::string &text) {
    SetTaskError(FormatMsg(MSG_ETR, key, text.c_str()));
}

// A handle is a whole number in the range the table issues; anything else is no handle (0).
int HandleOf(double value) {
    if (!(value >= 1 && value <= INT_MAX) || std::trunc(value) != value) return 0;
    return static_cast<int>(value);
}

// The handle held by the argument, or false after recording the error.
bool ReadHandle(Q9_ObjNode *node, int &handle) {
    if (!IsVariableNode(node->Type) && !IsElementNode(node->Type)) {
        Fail(kMsgFileHT);
        return false;
    }
    double value = 0;
    if (!EvalNumber(node, value)) return false;
    handle = HandleOf(value);
    if (handle == 0) {
        Fail(kMsgIllegFH);
        return false;
    }
    return true;
}

// Sets the variable or element that held a handle to 0. The cell is changed rather than
// replaced, so that a *X parameter bound to it sees the change. An element's index is
// evaluated once more here, as for any element that is assigned.
void ClearHolder(Q9_ObjNode *node, TaskContext *task) {
    NodeScopeLock scope(task, node->Type);
    Q9_Var *cell = nullptr;
    if (IsVariableNode(node->Type)) {
        Q9_VarTable &table = ScopeTableOf(task, node->Type);
        cell = table.Find(node->LowerName());
        if (!cell) {
            table.Set(node->LowerName(), Q9_Var::MakeNumber(0), true, true);
            return;
        }
    } else if (!FindElement(node, true, cell)) {
        return;
    }
    cell->SetNumber(0);
}

// The handle of the file a program names, 0 when it cannot be opened; -1 after the name was
// refused (the task's error is set).
int OpenNamedFile(const std::string &name, const char *cMode, TaskContext *task) {
    Q9_OpenFiles &files = *task->World->Files;
    if (cMode[0] != 'r') {
        const std::optional<std::string> path = TaskFileToWrite(name, cMode[0] == 'a', task);
        return path ? files.Open(*path, cMode) : -1;
    }
    const Q9_FileToRead file = TaskFileToRead(name, task);
    switch (file.From) {
    case Q9_FileToRead::Source::Path:
        return files.Open(file.Path, cMode);
    case Q9_FileToRead::Source::Bytes:
        return files.OpenBytes(file.Bytes);
    case Q9_FileToRead::Source::Missing:
        return 0;
    case Q9_FileToRead::Source::Refused:
        break;
    }
    return -1;
}

Q9_Value BI_openFile(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    std::string name;
    std::string mode;
    if (!EvalString(args[0], name) || !EvalString(args[1], mode)) return Q9_Value::Failure();
    if (name.empty()) {
        FailWith(kMsgOpenF1, name);
        return Q9_Value::Failure();
    }
    const char *cMode = CModeOf(mode);
    if (!cMode) {
        FailWith(kMsgOpenF2, mode);
        return Q9_Value::Failure();
    }
    const int handle = OpenNamedFile(name, cMode, task);
    if (handle < 0) return Q9_Value::Failure();
    return Q9_Value::OfNumber(handle);
}

Q9_Value BI_readFile(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    int handle = 0;
    if (!ReadHandle(args[0], handle)) return Q9_Value::Failure();
    std::string line;
    bool ended = false;
    switch (task->World->Files->ReadLine(handle, line, ended)) {
    case Q9_OpenFiles::Status::BadHandle:
        Fail(kMsgIllegFH);
        return Q9_Value::Failure();
    case Q9_OpenFiles::Status::IOError:
    case Q9_OpenFiles::Status::DiskFull: // a read never fills a disk
        Fail(kMsgFileIOE);
        return Q9_Value::Failure();
    case Q9_OpenFiles::Status::Ok:
        break;
    }
    if (ended) ClearHolder(args[0], task);
    return Q9_Value::CopyOfText(line);
}

// Carriage returns become line feeds: a program's line ends are the text files' line ends.
std::string FileText(const char *text) {
    std::string bytes(text);
    for (char &c : bytes) {
        if (c == '\r') c = '\n';
    }
    return bytes;
}

Q9_Value WriteText(Q9_ObjNode **args, TaskContext *task, bool flush) {
    int handle = 0;
    if (!ReadHandle(args[0], handle)) return Q9_Value::Failure();
    const char *text = nullptr;
    Q9_Value holder;
    if (!EvalStringRef(args[1], text, holder)) return Q9_Value::Failure();
    switch (task->World->Files->Write(handle, FileText(text), flush)) {
    case Q9_OpenFiles::Status::Ok:
        return Q9_Value::OfNumber(0);
    case Q9_OpenFiles::Status::DiskFull:
        Fail(kMsgFileDiskFull); // the one failure the user can mend: say which it is
        return Q9_Value::Failure();
    case Q9_OpenFiles::Status::BadHandle:
    case Q9_OpenFiles::Status::IOError:
        break;
    }
    Fail(kMsgIllegFH);
    return Q9_Value::Failure();
}

Q9_Value BI_writeFile(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    return WriteText(args, task, false);
}

Q9_Value BI_writeFileNow(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    return WriteText(args, task, true);
}

Q9_Value BI_closeFile(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    int handle = 0;
    if (!ReadHandle(args[0], handle)) return Q9_Value::Failure();
    const Q9_OpenFiles::Status status = task->World->Files->Close(handle);
    if (status == Q9_OpenFiles::Status::BadHandle) {
        Fail(kMsgIllegFH);
        return Q9_Value::Failure();
    }
    // The handle is gone even when closing failed, so the holder must not keep it.
    ClearHolder(args[0], task);
    if (status == Q9_OpenFiles::Status::IOError || status == Q9_OpenFiles::Status::DiskFull) {
        Fail(status == Q9_OpenFiles::Status::DiskFull ? kMsgFileDiskFull : kMsgFileIOE);
        return Q9_Value::Failure();
    }
    return Q9_Value::OfNumber(0);
}

constexpr Q9_HandlerEntry kFileHandlers[] = {
    {"openfile", BI_openFile},         {"readfile", BI_readFile},   {"writefile", BI_writeFile},
    {"writefilenow", BI_writeFileNow}, {"closefile", BI_closeFile},
};

} // namespace

void RegisterFileBuiltIns() {
    RegisterHandlers(kFileHandlers, "RegisterFileBuiltIns");
}

} // namespace q9
