/*
 * Every begin needs its end, as the saves go on GL's stacks; the attributes are popped last, so
 * the caller's own matrix mode comes back.
 */
#include "render/Overlay.h"

#include "core/platform/OpenGL.h"

void beginOverlay(double left, double right, double bottom, double top, double zNear, double zFar) {
    glPushAttrib(GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(left, right, bottom, top, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void endOverlay() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}
