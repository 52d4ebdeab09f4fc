// The bindings file reader and the console's binding words on arbitrary bytes.
#include "core/Bindings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One scratch folder for the whole run, gone when the process ends.
    static struct Scratch {
        std::string dir, path;
        Scratch() {
            char tmpl[] = "/tmp/korvane-bindings-fuzz-XXXXXX";
            if (mkdtemp(tmpl)) dir = tmpl;
            path = dir + "/bindings.kvs";
        }
        ~Scratch() {
            if (dir.empty()) return;
            std::remove(path.c_str());
            std::remove((path + ".tmp").c_str());
            rmdir(dir.c_str());
        }
    } scratch;
    if (scratch.dir.empty()) return 0;
    FILE* f = std::fopen(scratch.path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    Bindings b;
    const bool read = b.load(scratch.path.c_str()) == Bindings::FileState::read;
    // Whatever was read writes back and reads again to the same table, and
    // keeps the lines of the keys that did not change: its comments too.
    b.bindAction(KEY_F1 + 10, ACTION_JUMP);
    b.unbind(KEY_A + ('w' - 'a'));
    const bool saved = b.saveIfChanged(scratch.path.c_str());
    if (read && saved) {
        const std::string before(reinterpret_cast<const char*>(data), size);
        std::string after;
        if (FILE* in = std::fopen(scratch.path.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                after.append(buffer, n);
            std::fclose(in);
        }
        for (size_t at = 0; at < before.size();) {
            size_t end = before.find('\n', at);
            if (end == std::string::npos) end = before.size();
            const std::string line = before.substr(at, end - at);
            if (!line.empty() && line[0] == '#' && after.find(line) == std::string::npos)
                std::abort();
            at = end + 1;
        }
    }
    Bindings again;
    again.load(scratch.path.c_str());
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k) {
        const char* l1 = b.lineOf(k);
        const char* l2 = again.lineOf(k);
        if (b.actionOf(k) != again.actionOf(k) || (l1 == nullptr) != (l2 == nullptr) ||
            (l1 && std::string(l1) != l2))
            std::abort();
    }
    // The same bytes as one console line after "bind" and "unbind".
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));
    char reply[Bindings::replySize];
    b.bindCommand(line.c_str(), reply, sizeof reply);
    b.unbindCommand(line.c_str(), reply, sizeof reply);
    char text[256];
    for (int k = KEY_NONE; k <= KEY_COUNT; ++k)
        b.describe(k, text, sizeof text);
    return 0;
}
