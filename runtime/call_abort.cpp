#include "runtime/call_abort.h"

#include "core/message_keys.h"
#include "core/messages.h"
#include "core/var.h"

#include <cstdarg>

namespace q9 {

namespace {

// The message of the call being aborted on this thread.
thread_local std::string t_callError;

} // namespace

[[noreturn]] void AbortCall() {
    throw Q9_Exception();
}

[[noreturn]] void FailCall(int32_t category, const char *key, ...) {
    va_list args;
    va_start(args, key);
    t_callError = FormatTextV(GetMsg(category, key), args);
    va_end(args);
    AbortCall();
}

[[noreturn]] void AbortAfterEvaluation() {
    t_callError = GetMsg(MSG_ETR, kMsgIErr); // used only if no error was recorded after all
    AbortCall();
}

const std::string &CallErrorText() {
    return t_callError;
}

void CheckRecursion(const TaskContext *task) {
    if (RecursionTooDeep(task)) FailCall(MSG_ETR, kMsgOutOfStack, NestingDepth(task));
}

} // namespace q9
