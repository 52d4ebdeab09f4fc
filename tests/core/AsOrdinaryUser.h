// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Checks that only mean something for an ordinary user (root may write any
// file): run in a child that gives up root when the test runs as root.
#include <filesystem>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `check` as an ordinary user (root may write anything): in a child
// that gives up root when the test runs as root. Returns the child's status:
// 0 when every check in it held.
template <class F> int asOrdinaryUser(const std::filesystem::path& dir, F check) {
    if (geteuid() != 0) return check();
    if (chown(dir.c_str(), 65534, 65534) != 0) return 100;
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(101);
        _exit(check());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 102;
    return WEXITSTATUS(status);
}
