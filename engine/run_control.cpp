// RunControl: starting one run from program text; the status, error and stop operations
// through which a host follows it; the debugger's operations on tasks; and the host's input
// (mouse buttons, keys) and named parameters (the common array argv).
#include "engine/run_control.h"

#include "core/ascii_case.h"
#include "core/library.h"
#include "core/message_keys.h"
#include "core/messages.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "engine/compile_check.h"
#include "engine/drawing_engine.h"
#include "graphics/run_surface.h"
#include "platform/clock.h"
#include "publish/archive_program.h"
#include "publish/publisher.h"
#include "runtime/archive_sandbox.h"
#include "runtime/builtins.h"
#include "runtime/calls.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"
#include "runtime/task_statement.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace q9 {

namespace {

// The number of lines of a program text (a last line without a line break counts).
int CountLines(const std::string &text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// The run-time side of Q9_Program::DisplayErr: the calling task claims the report of the run
// (which stops the other tasks); only the first claim of a run is recorded.
void ReportRunError(Q9_Program &program) {
    TaskContext *task = CurrentTask();
    if (!task || !task->World || !task->World->Tasks) return;
    Q9_Statement *statement = nullptr;
    program.ErrorText(&statement);
    if (!statement) statement = task->Error.Statement;
    task->World->Tasks->ReportError(task, statement, task->Error.Text);
}

// Process-wide set-up shared by every run: the error path of programs. Built-in handlers are
// installed here too, before any run can look them up.
void PrepareProcessOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetRunErrorDisplay(&ReportRunError);
        RegisterAllBuiltIns();
        RegisterTaskStatement();
        RegisterDrawingEngine();
    });
}

// ---------------------------------------------------------------------------------------------
// Parameters: the common associative array argv

constexpr const char *kArgv = "argv";

// The argv array, made when missing; a common argv that is not an array becomes one, as an
// element store would make it. The caller holds the common-variable lock.
Q9_VarTable &ArgvTable(RunWorld &world) {
    Q9_Var *cell = world.Common.Find(kArgv);
    if (!cell) {
        cell = Q9_Var::MakeAArray(new Q9_VarTable(16));
        world.Common.Set(kArgv, cell, true, true);
    } else if (cell->Type != Q9T_AARRAY) {
        cell->SetAArray(new Q9_VarTable(16));
    }
    return *cell->Table;
}

// The text a host receives for an element of argv.
std::string ParameterText(const Q9_Var &cell) {
    switch (cell.Type) {
    case Q9T_NUMBER:
        return NumToDisplay(cell.Num);
    case Q9T_STRING:
        return cell.Str;
    case Q9T_LIST: {
        Q9_ObjNode node(NK_LISTVALUE);
        node.Data.List = cell.List->Copy();
        return node.ToText();
    }
    case Q9T_AARRAY:
        return FormatMsg(MSG_EDI, kMsgEvalAA, cell.Table->NumEntries);
    default:
        return {};
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Letters, digits, '_' and the bytes 128-159, which the language counts as letters.
bool IsParameterNameByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '_' || (byte >= 128 && byte <= 159);
}

void SkipBlanks(std::string_view text, size_t &pos) {
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// A value after "=": a text in single quotes (none when the quote is not closed) or the bytes up
// to the next blank.
std::optional<std::string> ScanParameterValue(std::string_view text, size_t &pos) {
    if (pos < text.size() && text[pos] == '\'') {
        const size_t close = text.find('\'', pos + 1);
        if (close == std::string_view::npos) return std::nullopt;
        std::string value(text.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        return value;
    }
    const size_t start = pos;
    while (pos < text.size() && !IsBlank(text[pos]))
        ++pos;
    return std::string(text.substr(start, pos - start));
}

struct Parameter {
    std::string Name;
    std::string Value;
};

// The NAME=value pair at 'pos', or none where scanning ends: at the end of the text, at a
// name not followed by "=", or at a quote that is not closed.
std::optional<Parameter> ScanParameter(std::string_view text, size_t &pos) {
    SkipBlanks(text, pos);
    const size_t start = pos;
    while (pos < text.size() && IsParameterNameByte(text[pos]))
        ++pos;
    if (pos == start) return std::nullopt;
    Parameter parameter{UpperAscii(text.substr(start, pos - start)), {}};
    SkipBlanks(text, pos);
    if (pos >= text.size() || text[pos] != '=') return std::nullopt;
    ++pos;
    std::optional<std::string> value = ScanParameterValue(text, pos);
    if (!value) return std::nullopt;
    parameter.Value = std::move(*value);
    return parameter;
}

} // namespace

RunControl::RunControl() : world(std::make_unique<RunWorld>()) {
    PrepareProcessOnce();
}

void RunControl::SetPrintEcho(std::function<void(const std::string &line)> echo) {
    printEcho = std::move(echo);
}

void RunControl::SetDrawingArea(int width, int height, WindowSink *windowSink) {
    areaWidth = width;
    areaHeight = height;
    sink = windowSink;
}

RunControl::~RunControl() {
    // The tasks run the programs owned here and use the world's tables: they end first.
    world->Tasks->Shutdown();
    StopRunSounds(world.get());
}

StartResult RunControl::Start(const std::string &text, const std::string &fileName,
                              const std::vector<Prelude> &preludes) {
    // A run starts once: a second start would replace the program the first run executes.
    if (mainProgram) return StartResult::Failed;
    compileError.reset();
    for (const Prelude &prelude : preludes)
        if (const std::optional<StartResult> refused = CompilePrelude(prelude)) return *refused;
    auto program = std::make_unique<Q9_Program>(fileName.c_str(), text.data(), text.size(), true,
                                                &world->Functions);
    if (program->Status != Q9_ProgramStatus::Ready) {
        compileError = DescribeCompileError(*program, fileName);
        return StartResult::CompileError;
    }
    if (program->NumLines == 0) return StartResult::NotExecutable;
    if (!world->Surface && !CreateRunSurface(*world, areaWidth, areaHeight, sink))
        return StartResult::Failed;
    world->Surface->PrintEcho = printEcho;
    {
        std::lock_guard<std::mutex> lock(breakpointLock);
        world->Breakpoints.Prepare(fileName, CountLines(text));
        world->Breakpoints.Set(breakpointLines);
        mainProgram = std::move(program);
    }
    if (!world->Tasks->CreateTask("(default)", nullptr, mainProgram.get()))
        return StartResult::Failed;
    return StartResult::Started;
}

StartResult RunControl::LoadArchiveFile(const std::string &path) {
    // The size is checked before anything is read: a file larger than any archive a player
    // takes is refused without being read.
    std::string bytes;
    archiveRead = ReadWholeFileBytes(path, kQ9aFileLimit, bytes, &archiveReadError);
    if (archiveRead != WholeFileResult::Read) return StartResult::ArchiveUnreadable;
    return LoadArchive(bytes, path);
}

StartResult RunControl::LoadArchiveFromMemory(const void *bytes, size_t length) {
    if (!bytes && length > 0) return StartResult::ArchiveUnreadable;
    const std::string_view container(static_cast<const char *>(bytes), bytes ? length : 0);
    return LoadArchive(container, {});
}

StartResult RunControl::LoadArchive(std::string_view container, std::string_view name) {
    if (mainProgram) return StartResult::Failed;
    std::vector<Q9_ArchiveEntry> entries;
    if (ReadQ9a(container, entries) != Q9_ArchiveStatus::Read)
        return StartResult::ArchiveUnreadable;
    archiveEntries = std::move(entries);
    std::vector<Q9_ArchivedFile> files;
    for (const Q9_ArchiveEntry &entry : archiveEntries)
        files.push_back({entry.Name, entry.Bytes});
    const std::optional<std::string> data =
        archiveDataFolder ? archiveDataFolder : Q9_UserDataFolder();
    std::string folder = data ? Q9_ArchivePrivateFolder(*data, name, files) : std::string();
    world->Sandbox = std::make_unique<const Q9_ArchiveSandbox>(std::move(files), std::move(folder));
    return StartArchive();
}

std::string RunControl::ArchiveFolder() const {
    return world->Sandbox ? world->Sandbox->PrivateFolder() : std::string();
}

// Which ".Q9" entry is the program (publish/archive_program.h, the rule publishing checks
// archives by): the one with executable statements runs, the others give their functions.
StartResult RunControl::StartArchive() {
    compileError.reset();
    archiveProgram.clear();
    // The programs' Library statements find their files among the entries, never on disk.
    std::vector<Q9_MemoryLibrary> libraries;
    for (const Q9_ArchiveEntry &entry : archiveEntries)
        if (EndsWithNoCase(entry.Name, ".Q9")) libraries.push_back({entry.Name, entry.Bytes});
    const Q9_MemoryLibrariesScope scope(libraries);
    const Q9_ArchiveProgram choice = ChooseArchiveProgram(
        archiveEntries, [this](const Q9_Program &program, const std::string &name) {
            compileError = DescribeCompileError(program, name);
        });
    switch (choice.Result) {
    case Q9_ArchiveProgram::Verdict::Plays:
        break;
    case Q9_ArchiveProgram::Verdict::NoProgram:
        return StartResult::ArchiveNoProgram;
    case Q9_ArchiveProgram::Verdict::CompileError:
        return StartResult::CompileError;
    case Q9_ArchiveProgram::Verdict::ManyPrograms:
        return StartResult::ArchiveManyPrograms;
    case Q9_ArchiveProgram::Verdict::NotExecutable:
        return StartResult::NotExecutable;
    }
    std::vector<Prelude> preludes;
    for (size_t i = 0; i < archiveEntries.size(); ++i) {
        const Q9_ArchiveEntry &entry = archiveEntries[i];
        if (i != choice.Main && EndsWithNoCase(entry.Name, ".Q9"))
            preludes.push_back({entry.Name, std::string(Q9_SkipHeaderLines(entry.Bytes))});
    }
    const Q9_ArchiveEntry &main = archiveEntries[choice.Main];
    archiveProgram = main.Name;
    return Start(std::string(Q9_SkipHeaderLines(main.Bytes)), main.Name, preludes);
}

// A prelude contributes functions only: its function bodies join the run's table.
std::optional<StartResult> RunControl::CompilePrelude(const Prelude &prelude) {
    auto program = std::make_unique<Q9_Program>(prelude.Name.c_str(), prelude.Text.data(),
                                                prelude.Text.size(), true, &world->Functions);
    if (program->Status != Q9_ProgramStatus::Ready) {
        compileError = DescribeCompileError(*program, prelude.Name);
        return StartResult::CompileError;
    }
    if (program->NumLines > 0) return StartResult::PreludeExecutable;
    preludePrograms.push_back(std::move(program));
    return std::nullopt;
}

RunStatus RunControl::Status(int *taskCount, int *pausedCount,
                             std::vector<std::string> *taskNames) {
    if (!mainProgram) return RunStatus::NoRun;
    TaskManager &tasks = *world->Tasks;
    const int count = tasks.TaskCount();
    const int paused = tasks.PausedCount();
    if (taskCount) *taskCount = count;
    if (pausedCount) *pausedCount = paused;
    if (taskNames) *taskNames = tasks.TaskNames();
    // The host learns of the end here: a sound still playing ends with the run.
    if (count == 0) StopRunSounds(world.get());
    if (tasks.Error()) return RunStatus::Error;
    if (count == 0) return RunStatus::Finished;
    return paused > 0 ? RunStatus::Paused : RunStatus::Running;
}

ErrorResult RunControl::Error(Q9_ErrorRecord &record) {
    if (!mainProgram) return ErrorResult::NoRun;
    std::optional<Q9_ErrorRecord> error = world->Tasks->Error();
    if (!error) return ErrorResult::NoError;
    record = std::move(*error);
    return ErrorResult::Recorded;
}

StopResult RunControl::Stop() {
    if (!mainProgram) return StopResult::Stopped;
    const bool stopped = world->Tasks->StopAll();
    StopRunSounds(world.get());
    return stopped ? StopResult::Stopped : StopResult::AlreadyStopping;
}

StopResult RunControl::RequestStop() {
    if (!mainProgram) return StopResult::Stopped;
    const bool asked = world->Tasks->RequestStop();
    StopRunSounds(world.get());
    return asked ? StopResult::Stopped : StopResult::AlreadyStopping;
}

bool RunControl::WaitForEnd(int timeoutMs) {
    if (!mainProgram) return true;
    if (!world->Tasks->WaitForEnd(timeoutMs)) return false;
    StopRunSounds(world.get());
    return true;
}

bool RunControl::WaitUntilStopped(int timeoutMs) {
    if (!mainProgram) return true;
    constexpr int kLookEveryMs = 1;
    for (int waited = 0;; waited += kLookEveryMs) {
        if (world->Tasks->AllStopped()) return true;
        if (waited >= timeoutMs) return false;
        Q9_SleepMs(kLookEveryMs);
    }
}

std::optional<std::string> RunControl::HaltMessage() {
    if (!mainProgram) return std::nullopt;
    std::optional<Q9_ErrorRecord> error = world->Tasks->Error();
    if (!error || error->HaltKind != HALT_STATEMENT) return std::nullopt;
    return error->HaltMessage;
}

// ---------------------------------------------------------------------------------------------
// Debugger operations

PauseResult RunControl::Pause(const std::optional<std::string> &task) {
    if (!mainProgram) return PauseResult::Failed;
    TaskManager &tasks = *world->Tasks;
    const bool paused = task ? tasks.Pause(*task) : tasks.PauseAll();
    return paused ? PauseResult::Paused : PauseResult::Failed;
}

ResumeResult RunControl::Continue(const std::optional<std::string> &task) {
    if (!mainProgram) return ResumeResult::NotResumed;
    TaskManager &tasks = *world->Tasks;
    const bool continued = task ? tasks.Continue(*task) : tasks.ContinueAll();
    return continued ? ResumeResult::Resumed : ResumeResult::NotResumed;
}

ResumeResult RunControl::Step(const std::string &task) {
    if (!mainProgram) return ResumeResult::NotResumed;
    return world->Tasks->Step(task) ? ResumeResult::Resumed : ResumeResult::NotResumed;
}

std::optional<std::string> RunControl::TakeDebugTask() {
    if (!mainProgram) return std::nullopt;
    return world->Tasks->TakeDebugTask();
}

PositionResult RunControl::TaskPosition(const std::string &task,
                                        TaskContext::PausePosition &where) {
    if (!mainProgram) return PositionResult::NoRun;
    switch (world->Tasks->Position(task, &where)) {
    case TaskManager::TaskState::Missing:
        return PositionResult::NoTask;
    case TaskManager::TaskState::Paused:
        return PositionResult::Paused;
    case TaskManager::TaskState::Running:
        return PositionResult::Running;
    default:
        return PositionResult::Other;
    }
}

EvaluateResult RunControl::Evaluate(const std::string &task, const std::string &text,
                                    std::string &result) {
    if (!mainProgram) return EvaluateResult::Failed;
    if (text.empty()) return EvaluateResult::NoText;
    switch (world->Tasks->Evaluate(task, text, result)) {
    case TaskManager::EvalOutcome::Value:
        return EvaluateResult::Value;
    case TaskManager::EvalOutcome::ParseError:
        return EvaluateResult::ParseError;
    case TaskManager::EvalOutcome::Message:
        return EvaluateResult::Message;
    case TaskManager::EvalOutcome::NoText:
        return EvaluateResult::NoText;
    default:
        return EvaluateResult::Failed;
    }
}

void RunControl::SetBreakpoints(const std::vector<int> &lines) {
    std::lock_guard<std::mutex> lock(breakpointLock);
    breakpointLines = lines;
    if (!mainProgram) return; // Start hands them to the run
    world->Tasks->WatchBreakpoints(world->Breakpoints.Set(lines));
}

VariablesResult RunControl::Variables(const std::string &task,
                                      std::vector<Q9_VariableText> &variables) {
    variables.clear();
    if (!mainProgram) return VariablesResult::Failed;
    return world->Tasks->ListVariables(task, variables) ? VariablesResult::Listed
                                                        : VariablesResult::Failed;
}

InterruptResult RunControl::Interrupt(const std::string &first, const std::string &second,
                                      const std::optional<std::string> &task) {
    if (!mainProgram) return InterruptResult::NotInterrupted;
    const bool ran = world->Tasks->Interrupt(task.value_or("(default)"), first, second);
    return ran ? InterruptResult::Ran : InterruptResult::NotInterrupted;
}

// ---------------------------------------------------------------------------------------------
// Input and parameters

ButtonsResult RunControl::SetMouseButtons(int buttons) {
    if (buttons & ~3) return ButtonsResult::BadButtons;
    world->MouseButtons.store(buttons);
    if (world->Surface) world->Surface->SetMouseButtons(buttons);
    return ButtonsResult::Set;
}

void RunControl::SetLastKey(char key) {
    world->LastKey.store(static_cast<unsigned char>(key));
}

void RunControl::SetParameter(const std::string &name, const std::string &value) {
    std::lock_guard<std::recursive_mutex> lock(world->CommonLock);
    ArgvTable(*world).Set(name, Q9_Var::MakeString(value), true, true);
}

ParameterResult RunControl::GetParameter(const std::string &name, std::string &value) {
    std::lock_guard<std::recursive_mutex> lock(world->CommonLock);
    const Q9_Var *argv = world->Common.Peek(kArgv);
    const Q9_Var *cell = argv && argv->Type == Q9T_AARRAY ? argv->Table->Peek(name) : nullptr;
    if (!cell) return ParameterResult::NoParameter;
    value = ParameterText(*cell);
    return ParameterResult::Found;
}

void RunControl::SetParameters(const std::string &text) {
    size_t pos = 0;
    while (std::optional<Parameter> parameter = ScanParameter(text, pos))
        SetParameter(parameter->Name, parameter->Value);
}

bool RunControl::KeyWaiting() {
    return world->LastKey.load() >= 0;
}

PictureResult RunControl::WritePicture(const std::string &path, WriteError &error) {
    RunSurface *surface = world->Surface.get();
    if (!surface) return PictureResult::NoPicture;
    return surface->WritePng(path, error) ? PictureResult::Written : PictureResult::WriteFailed;
}

bool RunControl::CopyPicture(std::vector<uint32_t> &pixels, int &width, int &height) {
    RunSurface *surface = world->Surface.get();
    if (!surface || !surface->CopyPicture(pixels)) return false;
    width = surface->Width();
    height = surface->Height();
    return true;
}

} // namespace q9
