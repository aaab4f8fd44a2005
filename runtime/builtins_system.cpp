// The time, keyboard, place and host built-ins: seconds, seconds1, wait, get_char, this,
// this0, this1, taskName, clickURL and browserStatus.
//
// wait() and get_char() poll with short sleeps. wait() serves the task's requests while it
// waits (a pause waits inside it, a stop ends it); get_char() serves evaluations and gives up
// as soon as the task is asked for anything else, so that a waiting task never delays the
// environment. Handlers return their
// value, or a failure after recording the task's error.
#include "runtime/builtins_system.h"

#include "runtime/builtins.h"

#include "core/cmd_table.h"
#include "core/messages.h"
#include "core/node_kinds.h"
#include "core/obj_node.h"
#include "core/program.h"
#include "core/statement.h"
#include "core/var.h"
#include "platform/clock.h"
#include "runtime/eval.h"
#include "runtime/run_world.h"
#include "runtime/task_context.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace q9 {

namespace {

// wait() releases the locks and sleeps this long at most between two looks at its condition.
constexpr double kWaitPollMs = 3;
// get_char() looks for a key this often at least.
constexpr double kKeyPollMs = 10;

Q9_Value BI_seconds(Q9_ObjNode ** /*args*/, int /*numArgs*/, TaskContext *task) {
    return Q9_Value::OfNumber(static_cast<double>(Q9_NowMs() - task->World->StartMs) / 1000);
}

Q9_Value BI_seconds1(Q9_ObjNode ** /*args*/, int /*numArgs*/, TaskContext * /*task*/) {
    return Q9_Value::OfNumber(static_cast<double>(Q9_UptimeMs()) / 1000);
}

// A timeout in seconds: a number of at least 0, else none (the built-ins then answer at once).
bool TimeoutMs(Q9_ObjNode *node, double &ms, bool &usable) {
    Q9_Value value;
    value = EvalExpr(node);
    if (!value.Ok()) return false;
    usable = value.IsNumber() && value.Num() >= 0;
    ms = usable ? value.Num() * 1000 : 0;
    return true;
}

// Sleeps until the deadline or for 'most' milliseconds, whichever comes first; false when the
// deadline has passed.
bool SleepBefore(double deadline, double most) {
    const double left = deadline - static_cast<double>(Q9_NowMs());
    if (left <= 0) return false;
    Q9_SleepMs(static_cast<int>(std::ceil(std::min(left, most))));
    return true;
}

enum class ConditionState { True, False, Failed };

// Both scope locks are held around the evaluation, so that a condition over several shared
// variables sees them in one state.
ConditionState EvalCondition(Q9_ObjNode *condition, TaskContext *task) {
    GlobalScopeLock locks(task);
    double value = 0;
    if (!EvalNumber(condition, value)) return ConditionState::Failed;
    return value != 0 ? ConditionState::True : ConditionState::False;
}

// Requests are served while waiting, at the wait's own check point: events, interrupts and
// evaluations run there, and a pause waits there, so that pausing, stepping or watching the
// task does not end the wait early. Only a stop (or an error) ends it. The time the task spent
// paused is added to the deadline, as a Pause statement does. Returns true to go on waiting.
bool ServeRequestWhileWaiting(TaskContext *task, double &deadline) {
    if (IsFreeSlot(task->Slot.Load())) return true;
    const double pausedBefore = task->PausedMs;
    const bool go = task->CheckPoint(task->CurrentStatement);
    deadline += task->PausedMs - pausedBefore;
    return go;
}

Q9_Value BI_wait(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    double timeoutMs = 0;
    bool usable = false;
    if (!TimeoutMs(args[1], timeoutMs, usable)) return Q9_Value::Failure();
    if (!usable) return Q9_Value::OfNumber(0);
    double deadline = static_cast<double>(Q9_NowMs()) + timeoutMs;
    for (;;) {
        switch (EvalCondition(args[0], task)) {
        case ConditionState::True:
            return Q9_Value::OfNumber(1);
        case ConditionState::Failed:
            return Q9_Value::Failure();
        case ConditionState::False:
            break;
        }
        if (!ServeRequestWhileWaiting(task, deadline)) break;
        if (!SleepBefore(deadline, kWaitPollMs)) break;
    }
    if (task->Error.Pending) return Q9_Value::Failure(); // stopped, or an interrupt handler failed
    return Q9_Value::OfNumber(0);
}

// The key is taken with an exchange, so that of several tasks waiting only one receives it.
Q9_Value BI_get_char(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    double timeoutMs = 0;
    bool usable = false;
    if (!TimeoutMs(args[0], timeoutMs, usable)) return Q9_Value::Failure();
    if (!usable) return Q9_Value::CopyOfText("");
    const double deadline = static_cast<double>(Q9_NowMs()) + timeoutMs;
    do {
        // An evaluation for the environment is served here and the wait goes on (watching a
        // task does not change what it does); any other request ends the wait.
        if (task->Slot.Load() == REQ_EVALUATE && !task->CheckPoint(task->CurrentStatement)) break;
        if (!IsFreeSlot(task->Slot.Load())) break; // a request (not breakpoints) waits

        const int key = task->World->LastKey.exchange(-1);
        if (key >= 0) {
            const char byte = static_cast<char>(key & 0xFF);
            return Q9_Value::CopyOfText(std::string_view(&byte, 1));
        }
    } while (SleepBefore(deadline, kKeyPollMs));
    return Q9_Value::CopyOfText("");
}

// The statement being executed: its program's file name (empty for exec() code) and its
// 0-based line.
struct Place {
    std::string File;
    int Line = 0;
};

Place CurrentPlace(const TaskContext *task) {
    Place place;
    const Q9_Statement *statement = task->CurrentStatement;
    if (!statement) return place;
    if (statement->Program && statement->Program->FileName)
        place.File = *statement->Program->FileName;
    place.Line = statement->srcLineNum;
    return place;
}

Q9_Value BI_this(Q9_ObjNode ** /*args*/, int /*numArgs*/, TaskContext *task) {
    const Place place = CurrentPlace(task);
    auto list = std::make_unique<Q9_List>();
    list->Append(Q9_Var::MakeString(place.File));
    list->Append(Q9_Var::MakeNumber(place.Line));
    return Q9_Value::OwningList(list.release());
}

Q9_Value BI_this0(Q9_ObjNode ** /*args*/, int /*numArgs*/, TaskContext *task) {
    return Q9_Value::CopyOfText(CurrentPlace(task).File);
}

Q9_Value BI_this1(Q9_ObjNode ** /*args*/, int /*numArgs*/, TaskContext *task) {
    return Q9_Value::OfNumber(CurrentPlace(task).Line);
}

Q9_Value BI_taskName(Q9_ObjNode ** /*args*/, int /*numArgs*/, TaskContext *task) {
    return Q9_Value::CopyOfText(task->Name);
}

// The hooks are set by the host before the run starts and only read afterwards. A program
// played from an archive never reaches the address hook: opening an address starts a program
// (a browser, or whatever the address leads to), and nothing an archive does starts one.
Q9_Value BI_clickURL(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    std::string address;
    std::string target;
    if (!EvalString(args[0], address) || !EvalString(args[1], target)) return Q9_Value::Failure();
    const Q9_HostHooks &hooks = task->World->Hooks;
    const bool allowed = hooks.ClickURL && !task->World->Sandbox;
    const int answer = allowed ? hooks.ClickURL(hooks.Host, address, target) : 0;
    return Q9_Value::OfNumber(answer);
}

Q9_Value BI_browserStatus(Q9_ObjNode **args, int /*numArgs*/, TaskContext *task) {
    std::string text;
    if (!EvalString(args[0], text)) return Q9_Value::Failure();
    const Q9_HostHooks &hooks = task->World->Hooks;
    const int answer = hooks.BrowserStatus ? hooks.BrowserStatus(hooks.Host, text) : 0;
    return Q9_Value::OfNumber(answer);
}

constexpr Q9_HandlerEntry kSystemHandlers[] = {
    {"seconds", BI_seconds},   {"seconds1", BI_seconds1},
    {"wait", BI_wait},         {"get_char", BI_get_char},
    {"this", BI_this},         {"this0", BI_this0},
    {"this1", BI_this1},       {"taskname", BI_taskName},
    {"clickurl", BI_clickURL}, {"browserstatus", BI_browserStatus},
};

} // namespace

void RegisterSystemBuiltIns() {
    RegisterHandlers(kSystemHandlers, "RegisterSystemBuiltIns");
}

} // namespace q9
