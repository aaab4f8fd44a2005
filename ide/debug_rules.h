// The debugger's rules that need no window: which command is enabled in which state of a run,
// which task a pause chooses, and how a "//RunMe: " line becomes a process.
#pragma once

#include "engine/run_results.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace q9 {

// What the enabling of the debugger commands depends on.
struct ZR_DebugState {
    RunStatus RunState = RunStatus::NoRun; // RunControl::Status; NoRun without a RUN window
    bool DebugTaskChosen = false;
    // RunControl::TaskPosition of the debug task; NoTask while none is chosen
    PositionResult DebugTaskPosition = PositionResult::NoTask;
};

// Stop, Pause, Continue and Single Step (command numbers); any other command: true.
bool DebugCommandEnabled(int command, const ZR_DebugState &state);

// The task a pause chooses: the debug task when it still runs, else the first of the list,
// else none.
std::optional<std::string> ChooseTaskAtPause(const std::vector<std::string> &tasks,
                                             const std::optional<std::string> &debugTask);

// The command line of a "//RunMe: " first line (the rest of the line), or none when the text
// does not ask for it (fewer than two lines, or another first line).
std::optional<QString> RunMeLine(const QString &programText);

// The argument vector of a RunMe command line: words separated by blanks, a word in double
// quotes may hold blanks; every "%" becomes 'path' (inserted text is not looked at again, and a
// path with blanks stays one argument).
QStringList RunMeArguments(const QString &line, const QString &path);

// Starts the program of args[0] (found on PATH) with the arguments, without a shell and without
// waiting for it; the child is reaped when it ends. False when it could not be started.
bool SpawnDetached(const QStringList &args);

} // namespace q9
