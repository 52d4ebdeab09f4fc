/*
 * Paints a gradient over the whole window with depth writes off, then prints the banner over it,
 * and leaves depth writes and texturing switched on for whatever is drawn next.
 */
#include "ui/MenuBackground.h"
#include "render/Overlay.h"

#include "core/platform/OpenGL.h"

#include "core/Config.h"
#include "render/FontSet.h"
#include "render/Hud.h"

const char* const menuBannerText =
    "Official System stability test, Korvane 1.01 by the Korvane developers";

void drawMenuBackground() {
    const float w = float(windowWidth);
    const float h = float(windowHeight);

    glDepthMask(GL_FALSE);
    beginOverlay(0, w, h, 0, -3, 3);
    glDisable(GL_TEXTURE_2D);

    // Grey at the edges, white across the middle.
    glBegin(GL_QUADS);
    glColor3f(1, 1, 1);
    glVertex3f(0, h / 2, 2);
    glColor3ub(96, 96, 96);
    glVertex3f(0, 0, 2);
    glVertex3f(w, 0, 2);
    glColor3f(1, 1, 1);
    glVertex3f(w, h / 2, 2);

    glColor3ub(96, 96, 96);
    glVertex3f(0, h, 2);
    glColor3f(1, 1, 1);
    glVertex3f(0, h / 2, 2);
    glVertex3f(w, h / 2, 2);
    glColor3ub(96, 96, 96);
    glVertex3f(w, h, 2);
    glEnd();

    endOverlay();
    glDepthMask(GL_TRUE);

    // The last vertex left the current colour at grey 96, so it goes back to white before the text
    // is printed.
    glColor3f(1, 1, 1);
    fontSet.print(int(hudLayout.bannerPos.x), int(hudLayout.bannerPos.y), 5, "%s", menuBannerText);
    glEnable(GL_TEXTURE_2D);
}
