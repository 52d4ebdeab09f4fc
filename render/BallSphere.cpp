/*
 * Turns the ball's display list into an indexed triangle mesh, so that a sphere can be drawn whole
 * or with some of its faces left out. captureBallSphere runs the list through GL feedback, builds
 * vertices, indices and normals from the result, and keeps the mesh only if a test drawing matches
 * the list bit for bit. Until that succeeds, drawBallSphere falls back to the list. With a ready
 * mesh, drawing has to happen between beginBallSpheres and endBallSpheres, which set and restore
 * the vertex arrays. ballSphereFacesFrom reads the mesh and writes to the caller's buffer, so
 * several threads may run it while the mesh stays unchanged.
 */
#include "render/BallSphere.h"

#include "render/FlatMatrices.h"

#include "core/platform/OpenGL.h"

#include <cstdio>
#include <cstring>

#include "core/platform/Platform.h"
#include "render/Scene.h"

BallSphereMesh ballSphereMesh;

namespace {

// 3D position, RGBA colour and four texture coordinates per feedback vertex.
constexpr int vertexFloats = 3 + 4 + 4;
// A triangle takes 2 + 3 * 11 = 35 floats, so one pass has room for 468 of them.
constexpr int feedbackFloats = 16384;
GLfloat feedback[3][feedbackFloats];

// One pass of the list through feedback with the given modelview. The
// projection halves every coordinate and the viewport doubles it again, so
// the window x is the list's own x, exactly (the window y may pass through
// the framebuffer's flip and lose bits; it is not used).
GLint feedbackPass(const GLfloat modelview[16], GLfloat* buffer) {
    // Halving also keeps a unit sphere well inside the clip volume: clipping would cut triangles
    // and add vertices that the list does not have. An x of 0.8 becomes 0.4 here, and the 4 wide
    // viewport centred on 0 makes it 0.8 again.
    static const GLfloat half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(half);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelview);
    glViewport(-2, -2, 4, 4);
    // The buffer has to be named before feedback mode is entered; GL raises an error otherwise.
    glFeedbackBuffer(feedbackFloats, GL_3D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    glCallList(ballSphereList);
    // Leaving feedback mode returns the number of floats written, or a negative number when the
    // buffer overflowed.
    return glRenderMode(GL_RENDER);
}

// Compares bits rather than values, so 0.0 and -0.0 count as different and a merged vertex is
// exactly the one the list sent.
bool sameBits(const float* a, const float* b, int n) {
    return std::memcmp(a, b, sizeof(float) * (size_t)n) == 0;
}

// The vertex with these bits, added when new; -1 when the table is full.
int vertexIndex(BallSphereMesh& m, const float p[3], const float t[2]) {
    // A linear search is enough, as it runs at capture and not per frame. Points that share a
    // place but not a texture coordinate, as along a texture seam, stay separate vertices.
    for (int i = 0; i < m.vertexCount; ++i)
        if (sameBits(m.positions[i], p, 3) && sameBits(m.texCoords[i], t, 2)) return i;
    if (m.vertexCount == BallSphereMesh::maxVertices) return -1;
    std::memcpy(m.positions[m.vertexCount], p, sizeof(float) * 3);
    std::memcpy(m.texCoords[m.vertexCount], t, sizeof(float) * 2);
    return m.vertexCount++;
}

// Passes: x as it is, y moved to x, z moved to x.
bool readTriangles(BallSphereMesh& m, const GLint count[3]) {
    // Rejects an empty pass, an overflowed one (negative) and passes of unequal length, whose
    // records could not be matched up.
    if (count[0] <= 0 || count[0] != count[1] || count[0] != count[2]) return false;
    for (GLint at = 0; at < count[0];) {
        // Each record must be a polygon token followed by a corner count of 3, at the same offset
        // in all three passes; anything else gives up on the mesh.
        for (const GLfloat* f : feedback)
            if (f[at] != (GLfloat)GL_POLYGON_TOKEN || f[at + 1] != 3.0f) return false;
        if (at + 2 + 3 * vertexFloats > count[0]) return false;
        int index[3];
        float p[3][3];
        const GLfloat* tex[3];
        for (int k = 0; k < 3; ++k) {
            // Corner k starts 11 floats after the one before: at + 2, at + 13, at + 24. Its
            // texture coordinates follow 3 floats of position and 4 of colour, hence the + 7
            // below.
            const int v = at + 2 + k * vertexFloats;
            for (int axis = 0; axis < 3; ++axis)
                p[k][axis] = feedback[axis][v];
            tex[k] = feedback[0] + v + 7;
            // The texture coordinates do not depend on the modelview, so a difference means that
            // the three passes are not describing the same corner.
            if (!sameBits(tex[k], feedback[1] + v + 7, 4) ||
                !sameBits(tex[k], feedback[2] + v + 7, 4))
                return false;
            // The mesh stores two texture coordinates, and GL fills in 0 and 1 for the other two;
            // a list that uses other values could not be reproduced.
            if (tex[k][2] != 0.0f || tex[k][3] != 1.0f) return false;
        }
        at += 2 + 3 * vertexFloats;
        // Two corners in one place: no pixel, whatever the transform.
        if (sameBits(p[0], p[1], 3) || sameBits(p[1], p[2], 3) || sameBits(p[0], p[2], 3)) continue;
        for (int k = 0; k < 3; ++k) {
            index[k] = vertexIndex(m, p[k], tex[k]);
            if (index[k] < 0) return false;
        }
        if (m.indexCount + 3 > BallSphereMesh::maxIndices) return false;
        for (int k = 0; k < 3; ++k)
            m.indices[m.indexCount++] = (unsigned short)index[k];
    }
    if (m.indexCount == 0) return false;
    // The normals are left unnormalised because ballSphereFacesFrom uses only the sign of a
    // product with them. They are turned to point away from the centre whatever the winding; the
    // indices keep the list's order.
    for (int t = 0; t < m.indexCount / 3; ++t) {
        const float* a = m.positions[m.indices[t * 3]];
        const float* b = m.positions[m.indices[t * 3 + 1]];
        const float* c = m.positions[m.indices[t * 3 + 2]];
        const double u[3] = {(double)b[0] - a[0], (double)b[1] - a[1], (double)b[2] - a[2]};
        const double v[3] = {(double)c[0] - a[0], (double)c[1] - a[1], (double)c[2] - a[2]};
        double* n = m.normals[t];
        n[0] = u[1] * v[2] - u[2] * v[1];
        n[1] = u[2] * v[0] - u[0] * v[2];
        n[2] = u[0] * v[1] - u[1] * v[0];
        if (n[0] * a[0] + n[1] * a[1] + n[2] * a[2] < 0.0)
            for (int k = 0; k < 3; ++k)
                n[k] = -n[k];
    }
    return true;
}

// The mesh is used only where this driver draws it exactly as the list: a
// few overlapping spheres at odd angles, textured with distinct texels, are
// drawn both ways into a corner of the back buffer and compared, colour and
// depth. The corner is given back as it was.
constexpr int checkSize = 48;
GLubyte savedColour[checkSize * checkSize * 4], listColour[checkSize * checkSize * 4],
    meshColour[checkSize * checkSize * 4];
GLfloat savedDepth[checkSize * checkSize], listDepth[checkSize * checkSize],
    meshDepth[checkSize * checkSize];

// Both ways use the same matrices, so a difference can come only from how the vertices are sent.
// The caller's scissor box confines the clear to the corner, and the caller must have set the
// arrays before asking for the mesh.
void drawCheckSpheres(bool fromMesh) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    static const float spheres[][6] = {
        // x, y, z, radius, angle, axis tilt
        {-0.6f, -0.5f, -4.0f, 0.9f, 37.0f, 0.3f}, {0.5f, -0.4f, -4.6f, 1.1f, 171.0f, -0.7f},
        {-0.3f, 0.6f, -3.6f, 0.7f, 263.0f, 1.9f}, {0.55f, 0.55f, -5.5f, 1.3f, 311.0f, 0.1f},
        {0.0f, 0.0f, -9.0f, 0.25f, 59.0f, -2.3f},
    };
    for (const auto& q : spheres) {
        glPushMatrix();
        glTranslatef(q[0], q[1], q[2]);
        glRotatef(q[4], q[5], 1.0f, 0.4f);
        glScalef(q[3], q[3], q[3]);
        if (fromMesh)
            gl::drawRangeElements(GL_TRIANGLES, 0, (GLuint)(ballSphereMesh.vertexCount - 1),
                                ballSphereMesh.indexCount, GL_UNSIGNED_SHORT,
                                ballSphereMesh.indices);
        else
            glCallList(ballSphereList);
        glPopMatrix();
    }
}

bool meshDrawsAsTheList() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Without room for the corner nothing can be compared, so the answer is no and the list stays
    // in use.
    if (viewport[2] < checkSize || viewport[3] < checkSize) return false;
    const GLint x = viewport[0], y = viewport[1];

    // Attribute groups do not include the matrices themselves, which is why those are pushed and
    // popped separately below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelZoom(1.0f, 1.0f);
    // Pixel transfer applies to reads, draws and texture uploads alike; with scale 1 and bias 0
    // the saved corner goes back unaltered.
    const GLenum scales[] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE,
                             GL_DEPTH_SCALE};
    const GLenum biases[] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS,
                             GL_DEPTH_BIAS};
    for (GLenum e : scales)
        glPixelTransferf(e, 1.0f);
    for (GLenum e : biases)
        glPixelTransferf(e, 0.0f);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glReadPixels(x, y, checkSize, checkSize, GL_RGBA, GL_UNSIGNED_BYTE, savedColour);
    glReadPixels(x, y, checkSize, checkSize, GL_DEPTH_COMPONENT, GL_FLOAT, savedDepth);

    // As 37 is odd, i * 37 modulo 256 takes a different value for each of the 256 texels (i = 7
    // gives 259, stored as 3), so red alone tells texels apart and a wrong texture coordinate
    // shows up.
    GLubyte texels[16 * 16 * 3];
    for (int i = 0; i < 16 * 16; ++i) {
        texels[i * 3] = (GLubyte)(i * 37);
        texels[i * 3 + 1] = (GLubyte)(i * 91 + 17);
        texels[i * 3 + 2] = (GLubyte)(i * 13 + 101);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, checkSize, checkSize);
    glViewport(x, y, checkSize, checkSize);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, ballSphereMesh.positions);
    glTexCoordPointer(2, GL_FLOAT, 0, ballSphereMesh.texCoords);

    drawCheckSpheres(false);
    glReadPixels(x, y, checkSize, checkSize, GL_RGBA, GL_UNSIGNED_BYTE, listColour);
    glReadPixels(x, y, checkSize, checkSize, GL_DEPTH_COMPONENT, GL_FLOAT, listDepth);
    drawCheckSpheres(true);
    glReadPixels(x, y, checkSize, checkSize, GL_RGBA, GL_UNSIGNED_BYTE, meshColour);
    glReadPixels(x, y, checkSize, checkSize, GL_DEPTH_COMPONENT, GL_FLOAT, meshDepth);
    const bool same = std::memcmp(listColour, meshColour, sizeof listColour) == 0 &&
                      std::memcmp(listDepth, meshDepth, sizeof listDepth) == 0;

    // The corner as it was: depth first with colour writes off, then colour.
    glDisable(GL_TEXTURE_2D);
    // With identity matrices (-1, -1) is the lower left of the viewport, the same pixel the corner
    // was read from.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2f(-1.0f, -1.0f);
    // The depth test stays enabled, since GL writes no depth without it; ALWAYS lets the saved
    // values replace whatever the check left.
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawPixels(checkSize, checkSize, GL_DEPTH_COMPONENT, GL_FLOAT, savedDepth);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Colour pixels carry the raster position's depth, which would overwrite the depth just
    // restored.
    glDepthMask(GL_FALSE);
    glDrawPixels(checkSize, checkSize, GL_RGBA, GL_UNSIGNED_BYTE, savedColour);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDeleteTextures(1, &texture);
    glPopClientAttrib();
    glPopAttrib();
    return same;
}

// The mesh's vertices and texture coordinates in one buffer object, where
// the driver has them (OpenGL 1.5): the driver keeps them, instead of copying
// them from our arrays at every sphere. The same numbers, so the same pixels.
struct MeshBuffer {
    PFNGLGENBUFFERSPROC gen = nullptr;
    PFNGLBINDBUFFERPROC bind = nullptr;
    PFNGLBUFFERDATAPROC data = nullptr;
    PFNGLBUFFERSUBDATAPROC subData = nullptr;
    PFNGLDELETEBUFFERSPROC remove = nullptr;
    GLuint name = 0;
    // Byte offset of the texture coordinates, which follow the positions in the buffer.
    GLintptr texCoordsAt = 0;

    // Any early return leaves `name` at 0, and point() then sends the caller to the plain arrays.
    void upload(const BallSphereMesh& m) {
        release();
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        int major = 0, minor = 0;
        // "1.4" gives 14 and stops here; "2.1" gives 21 and goes on.
        if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2 ||
            major * 10 + minor < 15)
            return;
        platform::loadGLCall(gen, "glGenBuffers");
        platform::loadGLCall(bind, "glBindBuffer");
        platform::loadGLCall(data, "glBufferData");
        platform::loadGLCall(subData, "glBufferSubData");
        platform::loadGLCall(remove, "glDeleteBuffers");
        if (!gen || !bind || !data || !subData || !remove) return;
        // For 100 vertices, 1200 bytes of positions come first and 800 of texture coordinates
        // start at offset 1200.
        const GLsizeiptr positions = (GLsizeiptr)sizeof(float) * 3 * m.vertexCount;
        const GLsizeiptr texCoords = (GLsizeiptr)sizeof(float) * 2 * m.vertexCount;
        // Errors raised before this call are not ours to judge.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
        gen(1, &name);
        bind(GL_ARRAY_BUFFER, name);
        data(GL_ARRAY_BUFFER, positions + texCoords, nullptr, GL_STATIC_DRAW);
        subData(GL_ARRAY_BUFFER, 0, positions, m.positions);
        subData(GL_ARRAY_BUFFER, positions, texCoords, m.texCoords);
        // While a buffer is bound, GL reads array pointers as offsets into it, so it must not stay
        // bound for code that passes real addresses.
        bind(GL_ARRAY_BUFFER, 0);
        texCoordsAt = positions;
        if (name == 0 || glGetError() != GL_NO_ERROR) release();
    }

    void release() {
        if (name != 0 && remove) remove(1, &name);
        name = 0;
    }

    // The arrays from the buffer; false when there is none.
    bool point() const {
        if (name == 0) return false;
        // The pointer calls record the buffer bound at that moment, so it can be unbound again
        // before drawing.
        bind(GL_ARRAY_BUFFER, name);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(texCoordsAt));
        bind(GL_ARRAY_BUFFER, 0);
        return true;
    }
};

MeshBuffer meshBuffer;

} // namespace

void captureBallSphere() {
    // Also sets the counts to zero, which readTriangles relies on because it appends to the mesh.
    releaseBallSphere();
    if (ballSphereList == 0) return;
    glPushAttrib(GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_ENABLE_BIT);
    // Culling happens before feedback and would drop part of the sphere's triangles.
    glDisable(GL_CULL_FACE);
    // A texture matrix other than identity would alter the coordinates that feedback reports.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    static const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The swaps bring y, then z, into window x, the one coordinate that is read: the point (1, 2,
    // 3) gives 1, 2 and 3 in the three passes.
    static const GLfloat swapXY[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const GLfloat swapXZ[16] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    const GLint count[3] = {feedbackPass(identity, feedback[0]), feedbackPass(swapXY, feedback[1]),
                            feedbackPass(swapXZ, feedback[2])};
    popMatrices();
    glPopAttrib();

    BallSphereMesh& m = ballSphereMesh;
    // The order matters: the check draws from the mesh that readTriangles has just filled.
    if (readTriangles(m, count) && meshDrawsAsTheList()) {
        m.ready = true;
        meshBuffer.upload(m);
    } else {
        releaseBallSphere();
    }
}

void releaseBallSphere() {
    meshBuffer.release();
    ballSphereMesh.vertexCount = 0;
    ballSphereMesh.indexCount = 0;
    ballSphereMesh.ready = false;
}

void beginBallSpheres() {
    // Must find the same `ready` as endBallSpheres does, or the client attribute stack loses its
    // balance; so no capture or release in between.
    if (!ballSphereMesh.ready) return;
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (meshBuffer.point()) return;
    glVertexPointer(3, GL_FLOAT, 0, ballSphereMesh.positions);
    glTexCoordPointer(2, GL_FLOAT, 0, ballSphereMesh.texCoords);
}

void endBallSpheres() {
    if (ballSphereMesh.ready) glPopClientAttrib();
}

// Returns the number of indices written, a multiple of 3 that may be 0; `out` needs room for the
// mesh's indexCount. `eye` and `deep` are in units of the sphere's radius, and `covered` may be
// null.
int ballSphereFacesFrom(const double eye[3], double deep, unsigned short* out,
                        const FaceCover* covered) {
    const BallSphereMesh& m = ballSphereMesh;
    const double ex = eye[0], ey = eye[1], ez = eye[2];
    const double distance2 = ex * ex + ey * ey + ez * ez;
    // An eye inside the sphere or close to its surface leaves out no deep faces; this also keeps
    // the division below away from zero.
    const bool cut = deep > 0.0 && distance2 > 1.1 * 1.1;
    // A vertex lies within the deep cone when the ray to it makes an angle with
    // the ray to the centre whose squared cosine is at least `least2`.
    const double least2 = cut ? 1.0 - deep * deep / distance2 : 1.0;
    bool deepVertex[BallSphereMesh::maxVertices]; // (several threads may ask at once)
    for (int i = 0; i < m.vertexCount && cut; ++i) {
        const float* p = m.positions[i];
        const double w[3] = {p[0] - ex, p[1] - ey, p[2] - ez};
        const double along = -(w[0] * ex + w[1] * ey + w[2] * ez); // w . (centre - eye)
        const double w2 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
        // Comparing squares avoids a root but loses the sign, so `along` is tested first to
        // exclude vertices behind the eye.
        deepVertex[i] = along > 0.0 && along * along >= w2 * distance2 * least2;
    }
    int count = 0;
    for (int t = 0; t < m.indexCount / 3; ++t) {
        const unsigned short* tri = m.indices + t * 3;
        // The cone is convex, so three corners inside it mean that the whole triangle is. One with
        // a corner outside is kept unless nearer balls cover it.
        if (cut && deepVertex[tri[0]] && deepVertex[tri[1]] && deepVertex[tri[2]]) {
            const float* a = m.positions[tri[0]];
            const double* n = m.normals[t];
            // The normal points outward, so a positive product with the ray from the eye means the
            // face is seen from inside the sphere.
            const bool back = n[0] * (a[0] - ex) + n[1] * (a[1] - ey) + n[2] * (a[2] - ez) > 0.0;
            if (back) continue;
        }
        if (covered && covered->covered(tri)) continue;
        out[count++] = tri[0];
        out[count++] = tri[1];
        out[count++] = tri[2];
    }
    return count;
}

void drawBallSphere() {
    const BallSphereMesh& m = ballSphereMesh;
    if (m.ready)
        gl::drawRangeElements(GL_TRIANGLES, 0, (GLuint)(m.vertexCount - 1), m.indexCount,
                            GL_UNSIGNED_SHORT, m.indices);
    else
        glCallList(ballSphereList);
}
