/*
 * Turns the program's arguments into a CommandLine record, then answers the ones that need no
 * game. parseCommandLine() prints nothing and records the first problem it meets;
 * answerCommandLine() does the printing and picks the exit status, or returns -1 to let the game
 * start. The record's strings are not copied: they point into argv, which must outlive it, or at a
 * literal.
 */
#include "app/CommandLine.h"

#include "core/BuildInfo.h"
#include "core/Folders.h"

#include <cstring>

namespace {

const char* const usageLine = "Usage: korvane [--windowed | --fullscreen] [--help] [--version]\n"
                              "               [--timedemo NAME [--timedemo-csv FILE]]\n";

void printHelp(std::FILE* out) {
    std::fputs(usageLine, out);
    std::fputs(
        "Korvane, a first-person arena shooter: shoot the balls that bounce under the dome.\n"
        "\n"
        "Options:\n"
        "  --windowed     play in a window this time (korvane.config is not changed)\n"
        "  --fullscreen   play full screen this time (korvane.config is not changed)\n"
        "  --help         show this help and exit\n"
        "  --version      show the version and exit\n"
        "  --timedemo NAME\n"
        "                 play demos/NAME.demo as fast as it goes, without the menus,\n"
        "                 print its frame times on one line and exit (1 when it\n"
        "                 cannot be played)\n"
        "  --timedemo-csv FILE\n"
        "                 with --timedemo: also write each frame's time to FILE\n"
        "\n"
        "Files:\n"
        "  When the folder of the executable has data/ in it, it is a game folder and\n"
        "  holds everything: the data and the player's files. Otherwise the data is\n"
        "  read from\n",
        out);
    // The format puts no separator before data/, so the slash has to come with the folder's
    // string.
    std::fprintf(out, "    %sdata/\n", installedShareFolder());
    std::fputs("  and the player's files are kept in $XDG_DATA_HOME/korvane/ (an absolute\n"
               "  XDG_DATA_HOME; else ~/.local/share/korvane/), which the first start creates:\n"
               "    korvane.config  the settings; the options menu rewrites them\n"
               "    auto            console commands run at every start\n"
               "    top.dat         the top-10 table\n"
               "    log.txt         the log of the last run\n"
               "    history.txt     the lines typed into the console\n"
               "    schedule.kvs    the batch the console's schedule command repeats\n"
               "    screenshots/    pictures taken with F12 or the console's screenshot command\n"
               "    demos/          games recorded with the console's record command\n"
               "  Batch files named in the console are looked up there too.\n",
               out);
}

} // namespace

// Reads from left to right and stops at --help, --version or the first error, so "--help --bogus"
// shows the help while "--bogus --help" is refused. Of --windowed and --fullscreen the last one
// given wins.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0) {
            line.action = CommandLine::HELP;
            return line;
        }
        if (std::strcmp(a, "--version") == 0) {
            line.action = CommandLine::VERSION;
            return line;
        }
        if (std::strcmp(a, "--windowed") == 0) {
            line.fullScreen = 0;
        } else if (std::strcmp(a, "--fullscreen") == 0) {
            line.fullScreen = 1;
        } else if (std::strcmp(a, "--timedemo") == 0 || std::strcmp(a, "--timedemo-csv") == 0) {
            if (i + 1 >= argc) {
                line.action = CommandLine::BAD;
                line.badArgument = a;
                line.missingValue = true;
                return line;
            }
            // The next word is taken as the value whatever it looks like: "--timedemo --help"
            // names a demo "--help". Advancing i keeps the loop from reading the value as an
            // option.
            const char* value = argv[++i];
            if (std::strcmp(a, "--timedemo") == 0)
                line.timedemo = value;
            else
                line.timedemoCsv = value;
        } else {
            line.action = CommandLine::BAD;
            line.badArgument = a;
            return line;
        }
    }
    // Tested after the loop, so the two options may come in either order.
    if (line.timedemoCsv != nullptr && line.timedemo == nullptr) {
        // A file of frame times without a demo to time.
        line.action = CommandLine::BAD;
        line.badArgument = "--timedemo-csv";
        line.csvWithoutDemo = true;
    }
    return line;
}

int answerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err) {
    switch (line.action) {
    case CommandLine::HELP:
        printHelp(out);
        return 0;
    case CommandLine::VERSION:
        std::fprintf(out, "%s\n", gameTitle);
        return 0;
    case CommandLine::BAD:
        // The two flags are tested first because their badArgument also starts with a dash and
        // would otherwise be reported as unrecognized. Each path that sets BAD also sets
        // badArgument, so it is not null here; an empty argument falls through to the last
        // message.
        if (line.missingValue)
            std::fprintf(err, "korvane: option '%s' requires an argument\n", line.badArgument);
        else if (line.csvWithoutDemo)
            std::fprintf(err, "korvane: option '--timedemo-csv' goes with --timedemo\n");
        else if (line.badArgument[0] == '-')
            std::fprintf(err, "korvane: unrecognized option '%s'\n", line.badArgument);
        else
            std::fprintf(err, "korvane: unexpected argument '%s'\n", line.badArgument);
        std::fputs(usageLine, err);
        std::fputs("Try 'korvane --help' for more information.\n", err);
        return 2;
    // Breaks out to the -1 below, which cannot be confused with the exit statuses 0 and 2.
    case CommandLine::RUN:
        break;
    }
    return -1;
}
