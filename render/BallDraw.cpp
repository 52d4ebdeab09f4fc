// SPDX-License-Identifier: GPL-2.0-or-later
// Ball drawing: the spheres first, then the bursts of destroyed balls over
// them, as the frame's animation left them.
#include "core/platform/OpenGL.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "render/TextureSet.h"
#include "render/BallSphere.h"
#include "render/Occlusion.h"
#include "render/OrderedJobs.h"
#include "render/Scene.h"
#include "render/ViewVolume.h"
#include "sim/Ball.h"
#include "sim/WorldScale.h"

BallSubmission ballSubmission = BallSubmission::skipHidden;
BallDrawCounts ballDrawCounts;

namespace {

int sphereTexture(BallKind kind) {
    switch (kind) {
    case HEALTH:
        return TEX_HEALTH_BALL;
    case AMMO:
        return TEX_AMMO_BALL;
    case STALL:
        return TEX_TIMER;
    default:
        return TEX_BALL;
    }
}

int burstTexture(BallKind kind) {
    switch (kind) {
    case HEALTH:
        return TEX_MEDIC_SPARK;
    case AMMO:
        return TEX_AMMO_SPARK;
    case STALL:
        return TEX_TIMER;
    default:
        return TEX_SPARK;
    }
}

// Share of a ball's radius that its 10 x 10 sphere is sure to cover: the
// least distance from the centre to the plane of a face.
double innerShare() {
    static const double share = [] {
        constexpr int n = 10;
        constexpr double pi = 3.14159265358979323846;
        auto corner = [](int slice, int stack, double p[3]) {
            const double theta = 2.0 * pi * slice / n, phi = pi * stack / n;
            p[0] = std::sin(phi) * std::sin(theta);
            p[1] = std::sin(phi) * std::cos(theta);
            p[2] = std::cos(phi);
        };
        double least = 1.0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                double q[4][3];
                corner(i, j, q[0]);
                corner(i + 1, j, q[1]);
                corner(i + 1, j + 1, q[2]);
                corner(i, j + 1, q[3]);
                // Both ways of splitting the quad; at the poles one half is empty.
                const int halves[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}};
                for (const auto& t : halves) {
                    const double* a = q[t[0]];
                    const double* b = q[t[1]];
                    const double* c = q[t[2]];
                    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                    const double m[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                         u[0] * v[1] - u[1] * v[0]};
                    const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                    if (length < 1e-9) continue;
                    const double d = std::fabs(m[0] * a[0] + m[1] * a[1] + m[2] * a[2]) / length;
                    least = std::min(least, d);
                }
            }
        return least * 0.999;
    }();
    return share;
}

// Back faces whose rays all pass within `deep` of the centre (a share of the
// inner sphere's radius) lie behind the front faces by at least the chord of
// the inner sphere there. The deeper the cut, the more back faces it leaves
// out, but the shorter that chord, and far off the depth buffer no longer
// tells the two faces apart: each ball takes the deepest share that its
// distance resolves.
constexpr double deepShares[] = {0.999, 0.99, 0.97, 0.93, 0.85, 0.7, 0.5};

double deepChord(double deep, float radius) {
    return 2.0 * std::sqrt(1.0 - deep * deep) * innerShare() * radius;
}

// The eye in the coordinates of the ball's unit sphere: the ball's scale,
// turn and place undone.
void eyeInSphere(const Ball& ball, float angle, const Vec3& axis, const double* eye,
                 double out[3]) {
    const double r = ball.radius;
    const double v[3] = {(eye[0] - ball.pos.x) / r, (eye[1] - ball.pos.y) / r,
                         (eye[2] - ball.pos.z) / r};
    const double a[3] = {axis.x, axis.y, axis.z};
    const double theta = (double)angle * (3.14159265358979323846 / 180.0);
    const double c = std::cos(theta), s = std::sin(theta);
    const double dot = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
    const double cross[3] = {a[1] * v[2] - a[2] * v[1], a[2] * v[0] - a[0] * v[2],
                             a[0] * v[1] - a[1] * v[0]};
    // The turn backwards: by -theta about the same axis.
    for (int k = 0; k < 3; ++k)
        out[k] = v[k] * c - cross[k] * s + a[k] * dot * (1.0 - c);
}

// The triangles of a ball's mesh that nearer balls in the grid cover.
class CoveredFaces final : public FaceCover {
  public:
    // False when there is nothing to ask: the grid not in use, the mesh not
    // read back, or no cover nearer than the ball on a few spots of its image.
    bool place(const OcclusionGrid& grid, const Ball& ball, float angle, const Vec3& axis,
               double nearest) {
        const BallSphereMesh& m = ballSphereMesh;
        if (!m.ready) return false;
        // The ball's model matrix as glTranslatef, glRotatef and glScalef build it.
        const double theta = (double)angle * (3.14159265358979323846 / 180.0);
        const double c = std::cos(theta), s = std::sin(theta), k = 1.0 - c;
        const double x = axis.x, y = axis.y, z = axis.z, r = ball.radius;
        const double model[12] = {
            (x * x * k + c) * r, (x * y * k - z * s) * r, (x * z * k + y * s) * r, ball.pos.x,
            (y * x * k + z * s) * r, (y * y * k + c) * r, (y * z * k - x * s) * r, ball.pos.y,
            (x * z * k - y * s) * r, (y * z * k + x * s) * r, (z * z * k + c) * r, ball.pos.z};
        grid_ = &grid;
        const float bound = grid.coverBound(nearest);
        if (!grid.coversSomeOf(ball.pos, ball.radius, bound) ||
            !grid.placeVertices(model, m.positions, m.vertexCount, placed_))
            return false;
        grid.mapCover(placed_, m.vertexCount, bound, map_);
        return true;
    }

    bool covered(const unsigned short* t) const override {
        return grid_->coversTriangle(placed_[t[0]], placed_[t[1]], placed_[t[2]], map_);
    }

  private:
    const OcclusionGrid* grid_ = nullptr;
    OcclusionGrid::Vertex placed_[BallSphereMesh::maxVertices];
    OcclusionGrid::CoverMap map_;
};

// One for each thread that shapes spheres (see OrderedJobs).
CoveredFaces coveredFaces[OrderedJobs::maxHelpers + 1];

// The ball's place, turn and size on the modelview stack (pushed).
void placeSphere(const Ball& ball, float angle, const Vec3& axis) {
    glPushMatrix();
    glTranslatef(ball.pos.x, ball.pos.y, ball.pos.z);
    glRotatef(angle, axis.x, axis.y, axis.z);
    // The list holds a unit sphere; scaling by the radius gives the same
    // vertices and texture coordinates as a sphere of that radius.
    glScalef(ball.radius, ball.radius, ball.radius);
}

void sendSphere(const Ball& ball, float angle, const Vec3& axis) {
    placeSphere(ball, angle, axis);
    glCallList(ballSphereList);
    glPopMatrix();
}

void sendBurst(const Ball& ball) {
    glColor4f(1.0f, 1.0f, 1.0f, ball.burstAlpha);
    glPushMatrix();
    const float s = ball.burstScale;
    glScalef(s, s, s);
    glTranslatef(ball.pos.x / s, ball.pos.y / s, ball.pos.z / s);
    glCallList(spriteCrossList);
    glPopMatrix();
}

// ---- every ball on its own -------------------------------------------------

// A ball's turn as the animation left it: the spin's length in degrees about its direction.
void sendSphere(const Ball& ball) {
    sendSphere(ball, ball.spin.length(), ball.spin.normalized());
}

// A burst that faded out in this frame's animation still had its texture
// bound and its state set, as the other dying balls.
bool burstShown(const Ball& ball) {
    return ball.visible && (ball.state == DYING || ball.state == DEAD);
}

void drawEveryBall(const BallList& list) {
    for (int i = 0; i < list.count; ++i) {
        const Ball& ball = list.items[i];
        if (!ball.visible || ball.state != ACTIVE) continue;
        ++ballDrawCounts.spheres;
        glBindTexture(GL_TEXTURE_2D, textureSet.names[sphereTexture(ball.kind)]);
        sendSphere(ball);
    }
    for (int i = 0; i < list.count; ++i) {
        const Ball& ball = list.items[i];
        if (!burstShown(ball)) continue;
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, textureSet.names[burstTexture(ball.kind)]);
        if (ball.state == DYING) {
            sendBurst(ball);
            ++ballDrawCounts.bursts;
        }
        glDepthMask(GL_TRUE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glDisable(GL_BLEND);
    }
}

// ---- hidden balls skipped, each texture bound once per run ----------------

// The texture unit's binding as this pass left it.
struct Binding {
    bool known = false;
    unsigned int name = 0;

    void bind(unsigned int texture) {
        if (known && name == texture) return;
        glBindTexture(GL_TEXTURE_2D, texture);
        known = true;
        name = texture;
    }
};

// The burst sprite is two crossed quads of 100 x 80 design units, scaled.
float burstRadius(const Ball& ball) {
    const double a = 50.0 * (double)worldScale, b = 40.0 * (double)worldScale;
    return (float)((double)ball.burstScale * std::sqrt(a * a + b * b));
}

// Bounds of a ball's 10 x 10 sphere, with room for the driver's rounding: no
// vertex lies farther from the centre than the outer bound, and every ray
// through the inner sphere meets a face (the least distance from the centre
// to the plane of a face).
float outerBound(float radius) {
    return std::fabs(radius) * 1.02f + 0.01f;
}

// A tighter one for what may hide behind others: the vertices lie on the
// sphere but for float rounding.
float closeBound(float radius) {
    return std::fabs(radius) * 1.001f + 1e-4f;
}

float innerBound(float radius) {
    return (float)(radius * innerShare());
}

// Whether the spheres, as the state stands, hide what lies behind them: opaque
// fragments that all pass the alpha test and write a depth tested with LESS
// or LEQUAL.
bool spheresHide() {
    if (!glIsEnabled(GL_DEPTH_TEST) || glIsEnabled(GL_BLEND) || glIsEnabled(GL_STENCIL_TEST))
        return false;
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    GLint func = 0, modes[2] = {0, 0};
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    if (!mask || (func != GL_LEQUAL && func != GL_LESS)) return false;
    if (modes[0] != GL_FILL || modes[1] != GL_FILL) return false;
    if (glIsEnabled(GL_CULL_FACE)) {
        GLint face = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &face);
        if (face != GL_BACK) return false;
    }
    if (glIsEnabled(GL_ALPHA_TEST)) {
        GLfloat colour[4] = {0, 0, 0, 0}, ref = 1.0f;
        GLint alphaFunc = 0;
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
        glGetFloatv(GL_ALPHA_TEST_REF, &ref);
        const bool passes = (alphaFunc == GL_ALWAYS) ||
                            ((alphaFunc == GL_GREATER) && colour[3] > ref) ||
                            ((alphaFunc == GL_GEQUAL) && colour[3] >= ref);
        if (!passes) return false;
    }
    return true;
}

// A texture without alpha gives every fragment the colour's alpha.
bool opaqueTexture(Binding& binding, unsigned int name) {
    binding.bind(name);
    GLint alpha = 1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    return alpha == 0;
}

// Per frame: which balls lie in the view, and the ones that may hide others
// (no allocation in the frame).
unsigned char inView[BallList::capacity + 1];
struct Occluder {
    int index;
    double distance;
    bool opaque;
};
Occluder occluders[BallList::capacity + 1];
OcclusionGrid occlusion;

double ballDistance(const ViewVolume& view, const Ball& ball) {
    const double* e = view.eye();
    const double dx = ball.pos.x - e[0], dy = ball.pos.y - e[1], dz = ball.pos.z - e[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) - ball.radius;
}

// What the pass's helpers read and write while the spheres are sent: the
// frame's view and grid (fixed by then), the balls to draw in the list's
// order, and for each the faces to send.
struct SphereShape {
    float angle;
    Vec3 axis;
    int faces; // indices kept in `kept`; below 0: the whole sphere
};
struct BallPass {
    const BallList* list = nullptr;
    const ViewVolume* view = nullptr;
    const signed char* opaque = nullptr; // by texture: unknown, no, yes
    int stride = 0;                      // indices of one sphere in `kept`
    int drawn[BallList::capacity + 1];
    SphereShape shapes[BallList::capacity + 1];
    unsigned short kept[(BallList::capacity + 1) * BallSphereMesh::maxIndices];
};
BallPass ballPass;

int helpersWanted() {
    const int cores = (int)std::thread::hardware_concurrency();
    return std::clamp(cores - 1, 0, 2);
}

OrderedJobs& ballJobs() {
    static OrderedJobs jobs(helpersWanted());
    return jobs;
}

// The turn of sphere `t` of the pass and the faces it sends: an opaque
// sphere wholly beyond the near plane, whose inside the depth buffer
// resolves, may leave out its deep back faces, and the faces that nearer
// balls cover.
void shapeSphere(void* context, int t, int worker) {
    BallPass& pass = *static_cast<BallPass*>(context);
    const Ball& ball = pass.list->items[pass.drawn[t]];
    SphereShape& shape = pass.shapes[t];
    shape.angle = ball.spin.length();
    shape.axis = ball.spin.normalized();
    shape.faces = -1;
    const float outer = outerBound(ball.radius);
    double deep = 0.0;
    const FaceCover* covered = nullptr;
    if (occlusion.active() && pass.opaque[sphereTexture(ball.kind)] == 1 &&
        occlusion.beyondNear(ball.pos, outer)) {
        const double distance = ballDistance(*pass.view, ball);
        for (const double share : deepShares)
            if (occlusion.resolves(distance, 0.5 * deepChord(share, ball.radius))) {
                deep = share;
                break;
            }
        // Nothing of the mesh lies nearer than its outer bound allows.
        const double nearest = distance + ball.radius - outer;
        CoveredFaces& faces = coveredFaces[worker];
        if (deep > 0.0 && faces.place(occlusion, ball, shape.angle, shape.axis, nearest))
            covered = &faces;
    }
    if (deep > 0.0 && ball.radius > 0.0f && ballSphereMesh.ready) {
        double local[3];
        eyeInSphere(ball, shape.angle, shape.axis, pass.view->eye(), local);
        shape.faces =
            ballSphereFacesFrom(local, deep * innerShare(), pass.kept + t * pass.stride, covered);
    }
}

// What one pass has done to the GL state so far: the binding, and what the
// plain way would have left bound (its last bind).
struct PassBinding {
    Binding binding;
    bool anyBind = false;
    unsigned int lastBind = 0;
    // Opacity of each sphere texture by table index: unknown, no, yes.
    signed char opaque[TextureSet::count];

    PassBinding() { std::fill(opaque, opaque + TextureSet::count, (signed char)-1); }
    void wouldBind(unsigned int name) {
        lastBind = name;
        anyBind = true;
    }
};

// The view of the frame, and the grid started when the spheres may hide others.
void beginPass(ViewVolume& view) {
    double modelview[16], projection[16];
    GLint viewport[4] = {0, 0, 0, 0}, depthBits = 0;
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    view.set(modelview, projection);
    if (!spheresHide() || !occlusion.begin(modelview, projection, viewport, depthBits))
        occlusion.stop();
}

// Marks the shown balls in view; those may hide others and become the
// occluder candidates. Returns how many there are.
int markBallsInView(const BallList& list, const ViewVolume& view, PassBinding& state) {
    int occluderCount = 0;
    for (int i = 0; i < list.count; ++i) {
        const Ball& ball = list.items[i];
        inView[i] = 0;
        if (!ball.visible || ball.state != ACTIVE) continue;
        const int texture = sphereTexture(ball.kind);
        state.wouldBind(textureSet.names[texture]);
        if (!view.mayShow(ball.pos, ball.radius)) continue;
        inView[i] = 1;
        if (!occlusion.active()) continue;
        if (state.opaque[texture] < 0)
            state.opaque[texture] = opaqueTexture(state.binding, state.lastBind) ? 1 : 0;
        occluders[occluderCount].index = i;
        occluders[occluderCount].distance = ballDistance(view, ball);
        occluders[occluderCount].opaque = state.opaque[texture] == 1;
        ++occluderCount;
    }
    return occluderCount;
}

// Nearest first (see OcclusionGrid::addOccluder). Whatever can hide a ball
// is nearer than its nearest point and so comes before it: a ball hidden by
// the ones before is not drawn, and adds nothing as an occluder.
void hideCoveredBalls(const BallList& list, int occluderCount) {
    std::sort(occluders, occluders + occluderCount,
              [](const Occluder& a, const Occluder& b) { return a.distance < b.distance; });
    for (int k = 0; k < occluderCount; ++k) {
        const int i = occluders[k].index;
        const Ball& ball = list.items[i];
        if (occlusion.hidden(ball.pos, closeBound(ball.radius)))
            inView[i] = 0;
        else if (occluders[k].opaque)
            occlusion.addOccluder(ball.pos, innerBound(ball.radius), outerBound(ball.radius));
    }
}

// Which faces of each sphere in view to send is worked out by the helper
// threads ahead of the sending, from the finished grid; the spheres go out in
// the list's order, as the plain way sends them.
void sendSpheresInView(const BallList& list, const ViewVolume& view, PassBinding& state) {
    BallPass& pass = ballPass;
    pass.list = &list;
    pass.view = &view;
    pass.opaque = state.opaque;
    pass.stride = ballSphereMesh.indexCount;
    int drawn = 0;
    for (int i = 0; i < list.count; ++i)
        if (inView[i]) pass.drawn[drawn++] = i;
    OrderedJobs& jobs = ballJobs();
    jobs.start(&shapeSphere, &pass, drawn);
    // A software rasteriser (llvmpipe) starts on what was flushed while the
    // rest is still being sent: the frame so far before the balls, and every
    // run of flushEvery spheres. The picture is the same. (Each flush ends
    // one of its scenes, and its threads meet at the end of every scene:
    // with the faces worked out by the helpers, runs of 128 keep them
    // busier than runs of 64.)
    constexpr int flushEvery = 128;
    glFlush();
    beginBallSpheres();
    for (int t = 0; t < drawn; ++t) {
        jobs.await(t);
        const Ball& ball = list.items[pass.drawn[t]];
        const SphereShape& shape = pass.shapes[t];
        state.binding.bind(textureSet.names[sphereTexture(ball.kind)]);
        placeSphere(ball, shape.angle, shape.axis);
        if (shape.faces < 0)
            drawBallSphere();
        else if (shape.faces > 0)
            gl::drawRangeElements(GL_TRIANGLES, 0, (GLuint)(ballSphereMesh.vertexCount - 1),
                                shape.faces, GL_UNSIGNED_SHORT, pass.kept + t * pass.stride);
        glPopMatrix();
        if (++ballDrawCounts.spheres % flushEvery == 0) glFlush();
    }
    jobs.finish();
    endBallSpheres();
}

// The bursts over the spheres, leaving the state exactly as the plain way does.
void drawBurstsInView(const BallList& list, const ViewVolume& view, PassBinding& state) {
    bool anyBurst = false;
    bool burstState = false;
    for (int i = 0; i < list.count; ++i) {
        const Ball& ball = list.items[i];
        if (!burstShown(ball)) continue;
        anyBurst = true;
        state.wouldBind(textureSet.names[burstTexture(ball.kind)]);
        if (ball.state != DYING) continue;
        // A scale that is not a positive number cannot be bounded: sent as is.
        if (ball.burstScale > 0.0f && std::isfinite(ball.burstScale)) {
            const float reach = burstRadius(ball);
            if (!view.mayShow(ball.pos, outerBound(reach)) ||
                occlusion.hidden(ball.pos, closeBound(reach)))
                continue;
        }
        if (!burstState) {
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            burstState = true;
        }
        state.binding.bind(state.lastBind);
        sendBurst(ball);
        ++ballDrawCounts.bursts;
    }
    if (anyBurst) {
        glDepthMask(GL_TRUE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glDisable(GL_BLEND);
    }
}

void drawSkippingHidden(const BallList& list) {
    ViewVolume view;
    PassBinding state;
    beginPass(view);
    hideCoveredBalls(list, markBallsInView(list, view, state));
    sendSpheresInView(list, view, state);
    drawBurstsInView(list, view, state);
    if (state.anyBind) state.binding.bind(state.lastBind);
}

} // namespace

void startBallPassHelpers() {
    ballJobs();
}

void drawBalls(const BallList& list) {
    ballDrawCounts = BallDrawCounts();
    if (!list.items) return;
    if (ballSphereList == 0) buildBallSphereList();
    if (ballSubmission == BallSubmission::everyBall)
        drawEveryBall(list);
    else
        drawSkippingHidden(list);
}
