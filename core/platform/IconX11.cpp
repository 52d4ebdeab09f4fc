// SPDX-License-Identifier: GPL-2.0-or-later
// The window's icon on X11: SDL puts one picture in _NET_WM_ICON, the
// desktop wants every size to choose from.
#include "core/platform/PlatformSystem.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

void setEverySize(SDL_Window* window, const std::vector<IconPicture>& pictures) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!window || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    // Width, height and the pixels of each size, one CARDINAL (a long to Xlib) apiece.
    std::vector<unsigned long> property;
    for (const IconPicture& p : pictures) {
        if ((int)p.argb.size() != p.size * p.size) continue;
        property.push_back((unsigned long)p.size);
        property.push_back((unsigned long)p.size);
        property.insert(property.end(), p.argb.begin(), p.argb.end());
    }
    Display* dpy = wm.info.x11.display;
    XChangeProperty(dpy, wm.info.x11.window, XInternAtom(dpy, "_NET_WM_ICON", False), XA_CARDINAL,
                    32, PropModeReplace, (const unsigned char*)property.data(),
                    (int)property.size());
    XFlush(dpy);
}

} // namespace platform
