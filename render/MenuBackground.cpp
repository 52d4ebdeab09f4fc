/*
 * Paints a full-window gradient without writing depth, then prints the banner under the caller's
 * own matrices; depth writes and texturing are left on, whatever they were before.
 */
#include "render/MenuBackground.h"

#include <GL/gl.h>

#include "app/Config.h"
#include "render/FontSet.h"
#include "render/Hud.h"

const char* const menuBannerText =
    "Official System stability test, Korvane 1.01 by the Korvane developers";

void drawMenuBackground() {
    const float w = float(windowWidth);
    const float h = float(windowHeight);

    glDepthMask(GL_FALSE);
    glPushAttrib(GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom is h and top is 0, so y grows downwards; the quads' z of 2 lies within -3 to 3.
    glOrtho(0, w, h, 0, -3, 3);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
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

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Brings back the caller's matrix mode; the matrix stacks are not attributes and need their
    // own pops.
    glPopAttrib();
    glDepthMask(GL_TRUE);

    glColor3f(1, 1, 1);
    fontSet.print(int(hudLayout.bannerPos.x), int(hudLayout.bannerPos.y), 5, "%s", menuBannerText);
    glEnable(GL_TEXTURE_2D);
}
