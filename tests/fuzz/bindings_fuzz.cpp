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
    b.load(scratch.path.c_str());
    // Whatever was read writes back and reads again to the same table.
    b.bindAction(KEY_F1 + 10, ACTION_JUMP);
    b.saveIfChanged(scratch.path.c_str());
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
