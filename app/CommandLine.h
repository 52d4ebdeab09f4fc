// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The command line. The game's settings live in korvane.config; the options
// here only ask for help or the version, or change the display for one run.
#include <cstdio>

struct CommandLine {
    enum Action { RUN, HELP, VERSION, BAD };
    Action action = RUN;
    int fullScreen = -1; // -1: as configured; 0 windowed, 1 full screen, this run only
    const char* badArgument = nullptr; // the first argument not understood
    bool missingValue = false;         // badArgument is an option whose value is missing
    bool csvWithoutDemo = false;       // --timedemo-csv came without --timedemo
    const char* timedemo = nullptr;    // --timedemo NAME: play demos/NAME.demo, time it, exit
    const char* timedemoCsv = nullptr; // --timedemo-csv FILE: each frame's time too
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// Answers HELP, VERSION and BAD on the given streams and returns the exit
// status (0, 0, 2); returns -1 for RUN, which the game itself answers.
int answerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err);
