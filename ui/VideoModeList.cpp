// SPDX-License-Identifier: GPL-2.0-or-later
// The Resolution list of the options page: the settings file's modes, then
// the desktop's and the display's.
#include <algorithm>
#include <string>
#include <utility>

#include "core/Config.h"
#include "core/VideoModes.h"
#include "ui/Menu.h"

void MenuSystem::listModes(const ConfigFile& config) {
    // The file's modes ("video_mode_count" of them) and then the monitor's.
    int modes = 0;
    config.getInt("video_mode_count", modes);
    fileModes_ = std::clamp(modes, 0, maxVideoModes);
    VideoMode file[maxVideoModes];
    for (int n = 0; n < fileModes_; ++n) {
        config.getInt(ConfigFile::videoModeKey(n, 'x').c_str(), file[n].width);
        config.getInt(ConfigFile::videoModeKey(n, 'y').c_str(), file[n].height);
    }
    const DisplayModeList& d = displayModeList;
    modeCount_ = offeredModes(file, fileModes_, d.desktop, d.modes, d.count, modes_, maxVideoModes);
}

VideoMode MenuSystem::offeredMode(int n) const {
    return n >= 0 && n < modeCount_ ? modes_[n] : VideoMode{};
}

int MenuSystem::keepChosenMode(int choice) {
    if (choice < fileModes_ || choice >= modeCount_) return choice;
    // After the file's own modes, which keep their order and their numbers.
    const int n = fileModes_;
    const VideoMode m = modes_[choice];
    const std::string x = ConfigFile::videoModeKey(n, 'x'), y = ConfigFile::videoModeKey(n, 'y');
    for (const auto& [key, value] : {std::pair{x, m.width}, std::pair{y, m.height}}) {
        if (configFile.has(key.c_str()))
            configFile.setInt(key.c_str(), value);
        else
            configFile.addInt(key.c_str(), value, "v_mode_");
    }
    if (configFile.has("video_mode_count"))
        configFile.setInt("video_mode_count", n + 1);
    else
        configFile.addInt("video_mode_count", n + 1, "v_mode_");
    // The list now holds it as a mode of the file's: it stays chosen.
    if (choice != n) std::swap(modes_[choice], modes_[n]);
    MenuItem& item = menus[PAGE_OPTIONS].items[OPT_RESOLUTION];
    std::swap(item.choices[size_t(choice)], item.choices[size_t(n)]);
    item.currentChoice = n;
    ++fileModes_;
    return n;
}
