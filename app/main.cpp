#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Demos.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A write past the file-size limit (ulimit -f) fails as a full disk does
    // and that one save is dropped; the signal would end the game with its
    // scores and settings unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    CommandLine line = parseCommandLine(argc, argv);
    int status = answerCommandLine(line, stdout, stderr);
    if (status >= 0) return status;
    if (line.timedemo != nullptr) requestTimedemo(line.timedemo, line.timedemoCsv);
    return runGame(line.fullScreen);
}
