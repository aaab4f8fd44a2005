// Disks that fill up, for the tests of everything that writes the user's files.
//
// Both run the check in a child process, so that the limit or the mount never reaches the
// test program itself:
// - InChildWithFileLimit: files may grow to a few kilobytes only (RLIMIT_FSIZE, with SIGXFSZ
//   ignored, so a write fails with EFBIG instead of ending the process). Available anywhere.
// - OnSmallDisk: 'folder' is a file system of its own of 'bytes' bytes (a tmpfs in a private
//   mount namespace, through a user namespace when not run as root): writes fail as on a full
//   disk, with ENOSPC. Where the system allows neither, the check is skipped.
// The check returns an empty text on success, else what went wrong; it is reported as a test
// failure in the parent.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace q9::test {

enum class ChildOutcome { Passed, Failed, Unavailable };

// The child writes its failure text into a pipe; exit status 77 means "cannot be set up".
inline ChildOutcome RunInChild(const std::function<bool()> &setUp,
                               const std::function<std::string()> &check, std::string &failure) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return ChildOutcome::Unavailable;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return ChildOutcome::Unavailable;
    if (child == 0) {
        close(pipeEnds[0]);
        if (!setUp()) _exit(77);
        const std::string text = check();
        if (!text.empty()) {
            [[maybe_unused]] const ssize_t wrote = write(pipeEnds[1], text.data(), text.size());
        }
        _exit(text.empty() ? 0 : 1);
    }
    close(pipeEnds[1]);
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        failure.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return ChildOutcome::Unavailable;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ChildOutcome::Passed;
    if (failure.empty()) failure = "the child process ended with status " + std::to_string(status);
    return ChildOutcome::Failed;
}

inline ChildOutcome InChildWithFileLimit(size_t bytes, const std::function<std::string()> &check,
                                         std::string &failure) {
    return RunInChild(
        [bytes] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            return setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        check, failure);
}

inline bool WriteText(const char *path, const std::string &text) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// A mount namespace of our own; through a user namespace (mapping us to its root) when we
// may not make one directly.
inline bool PrivateMounts() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

inline ChildOutcome OnSmallDisk(const std::string &folder, size_t bytes,
                                const std::function<std::string()> &check, std::string &failure) {
    return RunInChild(
        [&folder, bytes] {
            const std::string options = "size=" + std::to_string(bytes);
            return PrivateMounts() &&
                   mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        },
        check, failure);
}

} // namespace q9::test
