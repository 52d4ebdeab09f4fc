#include "app/App.h"
#include "app/CommandLine.h"

#include <cstdio>

int main(int argc, char** argv) {
    CommandLine line = parseCommandLine(argc, argv);
    int status = answerCommandLine(line, stdout, stderr);
    if (status >= 0) return status;
    return runGame(line.fullScreen);
}
