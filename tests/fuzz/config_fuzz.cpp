// SPDX-License-Identifier: GPL-2.0-or-later
// The settings reader and writer on arbitrary file contents.
#include "core/Config.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Puts each input through one scratch settings file: load, typed reads of a few keys, mode labels,
// changed values, then two saves; no result is compared, so only a crash or a sanitizer report
// counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One scratch folder for the whole run, gone when the process ends.
    static struct Scratch {
        std::string dir, path;
        Scratch() {
            char tmpl[] = "/tmp/korvane-config-fuzz-XXXXXX";
            if (mkdtemp(tmpl)) dir = tmpl;
            path = dir + "/korvane.config";
        }
        ~Scratch() {
            if (dir.empty()) return;
            // rmdir removes only an empty folder, so the files go first.
            std::remove(path.c_str());
            std::remove((path + ".tmp").c_str());
            rmdir(dir.c_str());
        }
    } scratch;
    if (scratch.dir.empty()) return 0;
    const std::string& path = scratch.path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    // For size 0 the file stays empty, since "wb" has already cut off the previous input's bytes.
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    ConfigFile config;
    config.load(path.c_str());
    const char* keys[] = {"colorbitdepth", "defVideoMode", "fullScreen", "gfov", "v_mode_0_x", "sndVol", ""};
    for (const char* k : keys) {
        int i = 0;
        float v = 0;
        config.getInt(k, i);
        config.getFloat(k, v);
    }
    for (int n = 0; n < 3; ++n) config.videoModeLabel(n);
    // The lowest int, -2147483648, written as a subtraction because 2147483648 itself does not fit
    // an int.
    config.setInt("fullScreen", -2147483647 - 1);
    config.setInt("showfps", 1);
    config.setInt("", 7);
    config.save();
    config.saveAndClose();
    return 0;
}
