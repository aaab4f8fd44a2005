#include "runtime/run_world.h"

#include "core/program.h"
#include "core/statement.h"
#include "platform/clock.h"
#include "runtime/archive_sandbox.h"
#include "runtime/open_files.h"
#include "runtime/task_context.h"
#include "runtime/task_manager.h"

namespace q9 {

RunWorld::RunWorld()
    : StartMs(Q9_NowMs()), Files(std::make_unique<Q9_OpenFiles>()),
      Tasks(std::make_unique<TaskManager>(this)) {}

RunWorld::~RunWorld() {
    // Stop every task before the tables they use go away; the manager stays reachable through
    // Tasks while its tasks unwind.
    if (Tasks) Tasks->Shutdown();
    Tasks.reset();
}

void Q9_Breakpoints::Prepare(const std::string &fileName, int count) {
    file = fileName;
    lineCount = count > 0 ? count : 0;
    lines = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(lineCount));
}

bool Q9_Breakpoints::Set(const std::vector<int> &wanted) {
    for (int i = 0; i < lineCount; ++i)
        lines[static_cast<size_t>(i)].store(false);
    bool any = false;
    for (const int line : wanted) {
        if (line < 1 || line > lineCount) continue;
        lines[static_cast<size_t>(line - 1)].store(true);
        any = true;
    }
    armed.store(any);
    return any;
}

bool Q9_Breakpoints::At(const Q9_Statement *statement) const {
    if (!statement || statement->srcLineNum < 0 || statement->srcLineNum >= lineCount) return false;
    if (!lines[static_cast<size_t>(statement->srcLineNum)].load()) return false;
    const Q9_Program *program = statement->Program;
    return program && program->FileName && *program->FileName == file;
}

Q9_VarTable &GlobalTable() {
    // Global variables live for the whole process, so that they survive from one run to the
    // next and are shared by runs that exist at the same time.
    static Q9_VarTable table(16);
    return table;
}

std::recursive_mutex &GlobalLock() {
    static std::recursive_mutex lock;
    return lock;
}

CommonScopeLock::CommonScopeLock(TaskContext *owner) : task(owner) {
    task->World->CommonLock.lock();
    ++task->CommonLockDepth;
}

CommonScopeLock::~CommonScopeLock() {
    --task->CommonLockDepth;
    task->World->CommonLock.unlock();
}

GlobalScopeLock::GlobalScopeLock(TaskContext *owner) : common(owner), task(owner) {
    GlobalLock().lock();
    ++task->GlobalLockDepth;
}

GlobalScopeLock::~GlobalScopeLock() {
    --task->GlobalLockDepth;
    GlobalLock().unlock();
}

} // namespace q9
