#pragma once
#include <string>
#include <sys/types.h>

// A private X server for one test process. The first use starts Xvfb on a free
// display and points DISPLAY at it; it is stopped when the process ends.
class XvfbServer {
public:
    XvfbServer(int width = 1280, int height = 1024, int depth = 24);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool ok() const { return pid_ > 0 && !display_.empty(); }
    const std::string& display() const { return display_; } // ":12"

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The process-wide server; sets DISPLAY. Returns null when Xvfb cannot start.
XvfbServer* sharedXvfb();
