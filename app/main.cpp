/*
 * Parses the command line, lets it be answered first, and starts the game only when that gives a
 * negative status.
 */
#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Demos.h"

#include <cstdio>

int main(int argc, char** argv) {
    CommandLine line = parseCommandLine(argc, argv);
    int status = answerCommandLine(line, stdout, stderr);
    if (status >= 0) return status;
    if (line.timedemo != nullptr) requestTimedemo(line.timedemo, line.timedemoCsv);
    return runGame(line.fullScreen);
}
