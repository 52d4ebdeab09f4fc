#include "core/VideoModes.h"

#include <algorithm>
#include <cmath>

DisplayModeList displayModeList;

namespace {

bool listed(const VideoMode* modes, int count, VideoMode m) {
    for (int i = 0; i < count; ++i)
        if (modes[i] == m) return true;
    return false;
}

} // namespace

int offeredModes(const VideoMode* fileModes, int fileCount, VideoMode desktop,
                 const VideoMode* displayModes, int displayCount, VideoMode* out, int capacity) {
    int n = 0;
    for (int i = 0; i < fileCount && n < capacity; ++i)
        out[n++] = fileModes[i];
    auto offer = [&](VideoMode m) {
        if (n >= capacity || m.width <= 0 || m.height <= 0 || listed(out, n, m)) return;
        out[n++] = m;
    };
    offer(desktop);
    for (int i = 0; i < displayCount; ++i)
        offer(displayModes[i]);
    return n;
}

VideoMode fitMode(VideoMode mode, VideoMode room) {
    if (room.width <= 0 || room.height <= 0) return VideoMode{};
    if (mode.width <= 0 || mode.height <= 0) return room;
    if (mode.width <= room.width && mode.height <= room.height) return mode;
    // The side that runs out first decides; the other is rounded down, so
    // the result never pokes out of the room.
    VideoMode r;
    if ((long long)room.width * mode.height <= (long long)room.height * mode.width) {
        r.width = room.width;
        r.height = (int)((long long)room.width * mode.height / mode.width);
    } else {
        r.height = room.height;
        r.width = (int)((long long)room.height * mode.width / mode.height);
    }
    r.width = std::max(r.width, 1);
    r.height = std::max(r.height, 1);
    return r;
}

WindowPlacement placeWindow(VideoMode mode, ScreenRect usable, FrameBorders frame, int clientX,
                            int clientY) {
    WindowPlacement p;
    p.x = clientX;
    p.y = clientY;
    const VideoMode room{usable.width - frame.left - frame.right,
                         usable.height - frame.top - frame.bottom};
    if (room.width <= 0 || room.height <= 0) {
        // Nothing sensible to fit into: the mode as asked.
        p.size = mode;
        return p;
    }
    p.size = fitMode(mode, room);
    // Whole on the desktop, frame included; otherwise into the usable
    // area's corner.
    const bool whole = clientX - frame.left >= usable.x && clientY - frame.top >= usable.y &&
                       clientX + p.size.width + frame.right <= usable.x + usable.width &&
                       clientY + p.size.height + frame.bottom <= usable.y + usable.height;
    if (!whole) {
        p.x = usable.x + frame.left;
        p.y = usable.y + frame.top;
        p.moved = true;
    }
    return p;
}

VideoMode pictureFor(VideoMode mode, VideoMode drawable, bool fullScreen) {
    if (fullScreen || drawable.width <= 0 || drawable.height <= 0) return mode;
    const double budget = (double)mode.width * mode.height;
    const double area = (double)drawable.width * drawable.height;
    if (mode.width <= 0 || mode.height <= 0 || area <= budget) return drawable;
    // A window larger than the mode: as many pixels as the mode has, in the
    // window's shape, so the picture fills it when scaled up and costs what
    // the player chose.
    const double f = std::sqrt(budget / area);
    VideoMode p{(int)std::lround(drawable.width * f), (int)std::lround(drawable.height * f)};
    p.width = std::clamp(p.width, 1, drawable.width);
    p.height = std::clamp(p.height, 1, drawable.height);
    return p;
}

int defaultTextSize(int pictureHeight) {
    // From 1080 lines on the screens are the fine ones of today's desktops,
    // seen from as far as a smaller one: a quarter larger. (The fonts grow
    // with the picture besides, the console's too from 1080 lines.)
    return pictureHeight >= 1080 ? 125 : 100;
}

int clampTextSize(int percent) {
    return std::clamp(percent, textSizeSteps[0], textSizeSteps[textSizeStepCount - 1]);
}
