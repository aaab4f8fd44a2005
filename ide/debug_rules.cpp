/*
 * Decides, with no state kept between calls, what the debugger may do, and turns a program's first
 * line into a process. The RunMe functions form a chain: RunMeLine gives the command line,
 * RunMeArguments splits it, SpawnDetached starts the result. An empty list from RunMeArguments
 * makes SpawnDetached return false.
 */
#include "ide/debug_rules.h"

#include "engine/run_control.h"
#include "ide/commands.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

extern char **environ;

namespace q9 {

bool DebugCommandEnabled(int command, const ZR_DebugState &state) {
    switch (command) {
    case ID_STOP:
        return state.RunState == RunStatus::Running || state.RunState == RunStatus::Paused;
    case ID_PAUSE:
        return state.RunState == RunStatus::Running;
    case ID_CONTINUE:
        return state.RunState == RunStatus::Paused;
    case ID_STEP:
        // A paused run is not enough: the chosen task itself must also stand at a pause.
        return state.DebugTaskChosen && state.RunState == RunStatus::Paused &&
               state.DebugTaskPosition == PositionResult::Paused;
    default:
        return true;
    }
}

std::optional<std::string> ChooseTaskAtPause(const std::vector<std::string> &tasks,
                                             const std::optional<std::string> &debugTask) {
    if (debugTask && std::find(tasks.begin(), tasks.end(), *debugTask) != tasks.end())
        return debugTask;
    if (tasks.empty()) return std::nullopt;
    return tasks.front();
}

std::optional<QString> RunMeLine(const QString &programText) {
    static const QString prefix = QStringLiteral("//RunMe: ");
    const qsizetype end = programText.indexOf(u'\n');
    if (end < 0 || !programText.startsWith(prefix)) return std::nullopt;
    QString line = programText.mid(prefix.size(), end - prefix.size());
    // Text with CRLF line ends would otherwise pass the carriage return on in the last argument.
    if (line.endsWith(u'\r')) line.chop(1);
    return line;
}

QStringList RunMeArguments(const QString &line, const QString &path) {
    QStringList args;
    QString word;
    bool inWord = false, quoted = false;
    for (const QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
            // Counts a quote as the start of a word, so that "" gives an empty argument.
            inWord = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inWord) args << word;
            word.clear();
            inWord = false;
        } else {
            // Replaced within quotes as well; -f% with the path "/a b" gives the one argument
            // "-f/a b".
            word += c == u'%' ? path : QString(c);
            inWord = true;
        }
    }
    if (inWord) args << word;
    return args;
}

bool SpawnDetached(const QStringList &args) {
    if (args.isEmpty()) return false;
    std::vector<QByteArray> bytes;
    for (const QString &arg : args)
        bytes.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : bytes)
        argv.push_back(arg.data());
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Nobody waits for the program; this thread only keeps it from staying a zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace q9
