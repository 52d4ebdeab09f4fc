/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The constructor
 * forks, waits for the number and fills display_, or kills the child and leaves the object not ok.
 * sharedXvfb keeps one such server and registers its deletion at exit.
 */
#include "support/Xvfb.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

XvfbServer::XvfbServer(int width, int height, int depth) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // The write end stays open across exec, so Xvfb can use this descriptor by number.
    std::string fd = std::to_string(fds[1]);
    pid_t pid = fork();
    if (pid < 0) return;
    if (pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", "-noreset", "+extension", "GLX", "+extension", "RANDR", (char*)nullptr);
        // Reached when exec fails; _exit skips the exit handlers inherited from the parent.
        _exit(127);
    }
    // With the parent's copy closed, a child that dies early makes read return 0 instead of
    // leaving the loop to wait.
    close(fds[1]);
    pid_ = pid;
    // Xvfb writes the display number it chose once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // 200 polls of 100 ms give Xvfb about 20 seconds.
    for (int waited = 0; waited < 200; ++waited) {
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, (size_t)n);
            if (number.find('\n') != std::string::npos) break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        // 50 waits of 20 ms allow about a second for a clean end before SIGKILL.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) return;
            usleep(20000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

XvfbServer* sharedXvfb() {
    static XvfbServer* server = [] {
        auto* s = new XvfbServer();
        if (!s->ok()) {
            delete s;
            return (XvfbServer*)nullptr;
        }
        setenv("DISPLAY", s->display().c_str(), 1);
        // Stopped when the test process ends.
        std::atexit([] { delete sharedXvfb(); });
        return s;
    }();
    return server;
}
