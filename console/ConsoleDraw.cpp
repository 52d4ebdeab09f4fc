// SPDX-License-Identifier: GPL-2.0-or-later
// The console overlay: panel, scroll-back and input line.
#include "core/platform/OpenGL.h"

#include "core/Config.h"
#include "console/Console.h"
#include "render/FontSet.h"
#include "render/Hud.h"
#include "render/Overlay.h"

void Console::draw() {
    if (closed == 1 && fadeDone == 1) return;

    const double width = windowWidth;
    const double height = windowHeight;
    const float edge = hudLayout.consolePos.y;

    glPushAttrib(GL_CURRENT_BIT);
    beginOverlay(0.0, width, height, 0.0, -1.0, 1.0);

    // Blending is the caller's: the opacity shows only when it is on.
    glColor4f(0.0f, 0.0f, 0.4f, opacity);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glVertex2d(0.0, 0.0);
    glVertex2d(width, 0.0);
    glVertex2d(width, edge);
    glVertex2d(0.0, edge);
    glEnd();

    const int h = fontSet.slotCount > fontSlot ? fontSet.slots[fontSlot].height : 0;
    const int x = (int)hudLayout.consolePos.x;
    for (int i = scroll; i < scrollbackSize; ++i) {
        if (i < 0) continue;
        if (i == 0) {
            glColor4f(1.0f, 0.0f, 0.0f, 2.0f * opacity);
            input.draw();
            continue;
        }
        glColor4f(0.0f, 1.0f, 0.0f, 1.3f * opacity);
        if (lines[i][0] == '\0') continue;
        int row = (i - scroll) * h;
        int y = (int)((double)edge - ((double)row * 1.2 + 2.0 * (double)h));
        // A line the window's top would cut is left out: what shows is whole.
        if (y < 0) break;
        fontSet.printText(x, y, fontSlot, lines[i]);
    }

    glEnable(GL_TEXTURE_2D);
    endOverlay();
    glPopAttrib();
}
