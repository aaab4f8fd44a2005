// The Sound statement and the media built-in mci().
//
// Sound name [, wait]: plays a sound imported from a WAV file; without the second argument, or
// with 1, the task waits until it has finished; with 0 it goes on at once; with 2 the sound
// repeats until another starts or the run ends.
#include "engine/drawing_engine.h"

#include "runtime/builtins.h"

#include "core/cmd_table.h"
#include "core/message_keys.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/value_ops.h"
#include "core/var.h"
#include "graphics/run_surface.h"
#include "platform/audio.h"
#include "platform/media_commands.h"
#include "runtime/dispatch.h"
#include "runtime/eval.h"
#include "runtime/program_paths.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

namespace q9 {

namespace {

bool SoundName(Q9_ObjNode *argument, std::string &name, TaskContext *task) {
    Q9_Value value = EvalExpr(argument);
    if (!value.Ok()) return false;
    if (value.IsNumber()) {
        name = NumToArg(value.Num());
        return true;
    }
    if (value.IsString()) {
        name = value.Str() ? value.Str() : "";
        return true;
    }
    task->SetErrorMsg(value.IsList() ? kMsgListInExpression : kMsgArrayInExpression);
    return false;
}

bool WaitOption(Q9_Statement *statement, PlayMode &mode, TaskContext *task) {
    mode = PlayMode::Wait;
    if (statement->NumArgs < 2) return true;
    double option = 0;
    if (!EvalNumber(statement->Args[1], option)) return false;
    if (option == 0)
        mode = PlayMode::NoWait;
    else if (option == 2)
        mode = PlayMode::Loop;
    else if (option != 1) {
        task->SetErrorMsg(kMsgSndSA);
        return false;
    }
    return true;
}

void ExecSound(Q9_Statement *statement, TaskContext *task) {
    std::string name;
    if (!SoundName(statement->Args[0], name, task)) return;
    PlayMode mode = PlayMode::Wait;
    if (!WaitOption(statement, mode, task)) return;
    const size_t start = name.find_first_not_of(" \t");
    const std::string key = start == std::string::npos ? std::string() : name.substr(start);
    RunSurface *surface = task->World->Surface.get();
    std::shared_ptr<const std::vector<uint8_t>> sound = surface ? surface->FindSound(key) : nullptr;
    if (!sound) {
        task->SetErrorMsg(kMsgSndNE, name.c_str());
        return;
    }
    // A waiting task still ends when the run is stopped; a pause waits until the sound ends.
    const auto keepWaiting = [task] { return task->Slot.Load() != REQ_STOP; };
    // Bytes the player cannot read play nothing, as a sound system answers such a request.
    AudioPlayer::Instance().Play(std::move(sound), mode, task->World, keepWaiting);
}

// A file an "open" command names, read as the program's other files are: from any path, or
// in an archive's sandbox only from its own files (a refused name sets the task's error).
bool ReadCommandFile(const std::string &name, std::vector<uint8_t> &bytes, TaskContext *task) {
    const Q9_FileToRead target = TaskFileToRead(name, task);
    switch (target.From) {
    case Q9_FileToRead::Source::Path:
        return ReadMediaFile(target.Path, bytes);
    case Q9_FileToRead::Source::Bytes:
        bytes.assign(target.Bytes.begin(), target.Bytes.end());
        return true;
    case Q9_FileToRead::Source::Missing:
    case Q9_FileToRead::Source::Refused:
        break;
    }
    return false;
}

Q9_Value BI_mci(Q9_ObjNode **args, int, TaskContext *task) {
    std::string command;
    if (!EvalString(args[0], command)) return Q9_Value::Failure();
    const MediaAnswer answer = RunMediaCommand(
        command, task->World,
        [task](const std::string &name, std::vector<uint8_t> &bytes) {
            return ReadCommandFile(name, bytes, task);
        },
        [task] { return task->Slot.Load() != REQ_STOP; });
    if (task->Error.Pending) return Q9_Value::Failure();
    auto *list = new Q9_List;
    list->Append(Q9_Var::MakeNumber(answer.Code));
    list->Append(Q9_Var::MakeString(answer.Text));
    return Q9_Value::OwningList(list);
}

constexpr Q9_HandlerEntry kMediaHandlers[] = {
    {"mci", BI_mci},
};

} // namespace

void StopRunSounds(const RunWorld *world) {
    CloseMediaDevices(world);
    AudioPlayer::Instance().Stop(world);
}

void RegisterSoundStatement() {
    SetStatementExecutor(OP_SOUND, ExecSound);
    RegisterHandlers(kMediaHandlers, "RegisterSoundStatement");
}

} // namespace q9
