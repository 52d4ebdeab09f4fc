#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Demos.h"
#include "core/platform/System.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A write past the file-size limit (ulimit -f) fails as a full disk does
    // and that one save is dropped; the signal would end the game with its
    // scores and settings unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // UTF-8 on every system; they live as long as the game.
    static const std::vector<std::string> args = platform::startArguments(argc, argv);
    std::vector<const char*> words;
    for (const std::string& a : args)
        words.push_back(a.c_str());
    words.push_back(nullptr);
    CommandLine line = parseCommandLine((int)args.size(), words.data());
    int status = answerCommandLine(line, stdout, stderr);
    if (status >= 0) return status;
    if (line.timedemo != nullptr) requestTimedemo(line.timedemo, line.timedemoCsv);
    return runGame(line.fullScreen);
}
