/*
 * Drives the game's message boxes through shell commands on the game's own display. answerBox
 * polls findBox for a window id and sends the key to that window.
 */
#include "support/MessageBox.h"

#include <cstdlib>

std::string findBox(const GameHarness& g, const std::string& title) {
    const std::string idFile = (g.dir() / ".box-id").string();
    const std::string find = "DISPLAY=" + g.display() +
                             " xwininfo -root -tree | grep -o '0x[0-9a-f]* \"" + title +
                             "\":' | head -n 1 | cut -d' ' -f1 > " + idFile;
    // The pipeline's status is that of cut, so a search without a match still passes and yields an
    // empty id.
    if (std::system(find.c_str()) != 0) return "";
    const std::string id = g.readFile(".box-id");
    return id.substr(0, id.find('\n'));
}

bool answerBox(const GameHarness& g, const std::string& title, const std::string& key,
               double seconds) {
    return GameHarness::waitUntil(
        [&] {
            const std::string id = findBox(g, title);
            if (id.empty()) return false;
            const std::string cmd = "DISPLAY=" + g.display() + " xdotool windowfocus --sync " + id +
                                    " key " + key + " >/dev/null 2>&1";
            return std::system(cmd.c_str()) == 0;
        },
        seconds);
}
