// SPDX-License-Identifier: GPL-2.0-or-later
// The two tests that let ball drawing skip a ball: outside the view volume,
// and behind balls that are sure to cover it. Plain arithmetic, no GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/Occlusion.h"
#include "render/ViewVolume.h"
#include "sim/Vec3.h"

namespace {

struct Matrix {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // column-major
};

// As gluPerspective builds it.
Matrix perspective(double fovy, double aspect, double zNear, double zFar) {
    Matrix p;
    const double f = 1.0 / std::tan(fovy * 3.14159265358979323846 / 360.0);
    for (double& v : p.m)
        v = 0.0;
    p.m[0] = f / aspect;
    p.m[5] = f;
    p.m[10] = (zFar + zNear) / (zNear - zFar);
    p.m[11] = -1.0;
    p.m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return p;
}

// As gluLookAt builds it.
Matrix lookAt(double ex, double ey, double ez, double cx, double cy, double cz) {
    double f[3] = {cx - ex, cy - ey, cz - ez};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f)
        v /= fl;
    const double up[3] = {0, 1, 0};
    double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2],
                   f[0] * up[1] - f[1] * up[0]};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s)
        v /= sl;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                         s[0] * f[1] - s[1] * f[0]};
    Matrix m;
    for (int c = 0; c < 3; ++c) {
        m.m[c * 4 + 0] = s[c];
        m.m[c * 4 + 1] = u[c];
        m.m[c * 4 + 2] = -f[c];
    }
    m.m[12] = -(s[0] * ex + s[1] * ey + s[2] * ez);
    m.m[13] = -(u[0] * ex + u[1] * ey + u[2] * ez);
    m.m[14] = f[0] * ex + f[1] * ey + f[2] * ez;
    return m;
}

const Matrix identity;
const Matrix projection = perspective(45.0, 1024.0 / 768.0, 0.1, 100.0);

struct SphereCase {
    const char* name;
    Vec3 centre;
    float radius;
    bool shown;
};

} // namespace

// The eye at the origin looks down -z; the right plane leans out at about 28.9
// degrees from the axis, the near plane is at 0.1 and the far one at 100.
TEST(ViewVolume, KeepsWhatTouchesTheFrustumOrTheEyeAndNothingWhollyOutside) {
    ViewVolume view;
    view.set(identity.m, projection.m);
    ASSERT_TRUE(view.valid());
    const double right = std::atan(std::tan(22.5 * 3.14159265358979 / 180.0) * 4.0 / 3.0);
    const float edgeX = (float)(10.0 * std::tan(right)); // on the right plane at depth 10
    const SphereCase cases[] = {
        {"in front", Vec3(0, 0, -5), 0.5f, true},
        {"behind, away from the eye", Vec3(0, 0, 5), 0.5f, false},
        {"behind but near the eye", Vec3(0, 0, 1.2f), 0.5f, true},
        {"around the eye", Vec3(0, 0, 0), 0.1f, true},
        {"beyond the far plane", Vec3(0, 0, -150), 1.0f, false},
        {"reaching back over the far plane", Vec3(0, 0, -100.5f), 1.0f, true},
        {"right, well outside", Vec3(edgeX + 3.0f, 0, -10), 1.0f, false},
        {"right, touching the side", Vec3(edgeX + 1.0f, 0, -10), 1.0f, true},
        {"right, centre outside by less than the radius", Vec3(edgeX + 0.5f, 0, -10), 1.0f, true},
        {"above, well outside", Vec3(0, 9, -10), 1.0f, false},
        {"below, partly in", Vec3(0, -4.5f, -10), 1.0f, true},
    };
    for (const SphereCase& c : cases)
        EXPECT_EQ(view.mayShow(c.centre, c.radius), c.shown) << c.name;
}

TEST(ViewVolume, FollowsTheViewTransform) {
    ViewVolume view;
    // From (5, 1, 0) towards the origin: -x is ahead, +x behind.
    const Matrix mv = lookAt(5, 1, 0, 0, 1, 0);
    view.set(mv.m, projection.m);
    ASSERT_TRUE(view.valid());
    EXPECT_TRUE(view.mayShow(Vec3(0, 1, 0), 0.3f));
    EXPECT_FALSE(view.mayShow(Vec3(9, 1, 0), 0.3f));
    EXPECT_TRUE(view.mayShow(Vec3(5.5f, 1, 0), 0.3f)) << "near the eye";
    EXPECT_FALSE(view.mayShow(Vec3(0, 1, 6), 0.3f)) << "far off to the side";
}

TEST(ViewVolume, AViewItCannotBoundShowsEverything) {
    Matrix projective = identity;
    projective.m[3] = 0.5; // bottom row no longer (0, 0, 0, 1)
    Matrix flat = identity;
    flat.m[0] = flat.m[5] = flat.m[10] = 0.0; // no inverse
    for (const Matrix* mv : {&projective, &flat}) {
        ViewVolume view;
        view.set(mv->m, projection.m);
        EXPECT_FALSE(view.valid());
        EXPECT_TRUE(view.mayShow(Vec3(0, 0, 50), 0.1f));
    }
    ViewVolume view;
    view.set(identity.m, projection.m);
    const float nan = std::nanf("");
    EXPECT_TRUE(view.mayShow(Vec3(nan, 0, 5), 0.1f));
    EXPECT_TRUE(view.mayShow(Vec3(0, 0, 5), nan));
}

// ---- occlusion ----------------------------------------------------------------

namespace {

const int viewport[4] = {0, 0, 1024, 768};

// The grid is large; one per test binary.
OcclusionGrid grid;

bool startGrid(const Matrix& mv = identity) {
    return grid.begin(mv.m, projection.m, viewport, 24);
}

// A ball of radius r whose 10 x 10 sphere covers at least 0.94 r.
void occluder(Vec3 centre, float radius) {
    grid.addOccluder(centre, radius * 0.94f, radius * 1.02f + 0.01f);
}

} // namespace

TEST(OcclusionGrid, ANearBallHidesWhatIsWhollyBehindIt) {
    ASSERT_TRUE(startGrid());
    occluder(Vec3(0, 0, -3), 1.0f);
    const SphereCase cases[] = {
        {"far behind", Vec3(0, 0, -10), 0.3f, false},
        {"just behind its centre", Vec3(0, 0, -3.5f), 0.3f, false},
        {"reaching in front of its centre", Vec3(0, 0, -3.2f), 0.3f, true},
        {"off to the side", Vec3(4.0f, 0, -10), 0.3f, true},
        {"behind its rim", Vec3(2.9f, 0, -10), 0.5f, true},
        {"bigger than its shadow", Vec3(0, 0, -10), 4.0f, true},
        {"in front of it", Vec3(0, 0, -1.5f), 0.2f, true},
    };
    for (const SphereCase& c : cases)
        EXPECT_EQ(!grid.hidden(c.centre, c.radius), c.shown) << c.name;
}

TEST(OcclusionGrid, TwoBallsTogetherHideWhatNeitherHidesAlone) {
    // Their covered discs overlap in a narrow seam; the far ball straddles it.
    const Vec3 far(0, 0, -20);
    const float farRadius = 1.0f; // about 0.15 units wide at depth 3
    ASSERT_TRUE(startGrid());
    occluder(Vec3(-0.62f, 0, -3), 0.75f);
    EXPECT_FALSE(grid.hidden(far, farRadius)) << "the left ball alone";
    ASSERT_TRUE(startGrid());
    occluder(Vec3(0.62f, 0, -3), 0.75f);
    EXPECT_FALSE(grid.hidden(far, farRadius)) << "the right ball alone";
    ASSERT_TRUE(startGrid());
    occluder(Vec3(-0.62f, 0, -3), 0.75f);
    occluder(Vec3(0.62f, 0, -3), 0.75f);
    EXPECT_TRUE(grid.hidden(far, farRadius)) << "both";
}

TEST(OcclusionGrid, AFartherPieceDoesNotSpoilWhatNearerPiecesCover) {
    // The near pair covers the seam within 3; a far ball adds a piece there
    // too, its edge across the seam. What lies at 10 behind the seam is still
    // hidden.
    const Vec3 middle(0, 0, -10);
    ASSERT_TRUE(startGrid());
    occluder(Vec3(-0.62f, 0, -3), 0.75f);
    occluder(Vec3(0.62f, 0, -3), 0.75f);
    occluder(Vec3(2.87f, 0, -15), 3.0f);
    EXPECT_TRUE(grid.hidden(middle, 0.5f));
    // Without the near pair the far piece hides nothing in front of it.
    ASSERT_TRUE(startGrid());
    occluder(Vec3(2.87f, 0, -15), 3.0f);
    EXPECT_FALSE(grid.hidden(middle, 0.5f));
}

TEST(OcclusionGrid, BallsThatMayBeClippedOrViewsItCannotMeasureHideNothing) {
    ASSERT_TRUE(startGrid());
    occluder(Vec3(0, 0, -0.5f), 0.45f); // reaches through the near plane
    EXPECT_FALSE(grid.hidden(Vec3(0, 0, -10), 0.2f));

    const Matrix ortho = [] {
        Matrix o;
        o.m[0] = o.m[5] = 0.1;
        o.m[10] = -0.02;
        o.m[14] = -1.0;
        return o;
    }();
    EXPECT_FALSE(grid.begin(identity.m, ortho.m, viewport, 24)) << "orthographic";
    EXPECT_FALSE(grid.hidden(Vec3(0, 0, -10), 0.2f));
    Matrix scaled = identity;
    scaled.m[0] = scaled.m[5] = scaled.m[10] = 2.0;
    EXPECT_FALSE(grid.begin(scaled.m, projection.m, viewport, 24)) << "a view that scales";
    const int huge[4] = {0, 0, 4096, 2160};
    EXPECT_FALSE(grid.begin(identity.m, projection.m, huge, 24)) << "beyond the grid";
}

TEST(OcclusionGrid, ANewFrameForgetsTheLastOnesCover) {
    ASSERT_TRUE(startGrid());
    occluder(Vec3(0, 0, -3), 1.0f);
    ASSERT_TRUE(grid.hidden(Vec3(0, 0, -10), 0.3f));
    ASSERT_TRUE(startGrid());
    EXPECT_FALSE(grid.hidden(Vec3(0, 0, -10), 0.3f));
    // The same balls seen from elsewhere no longer line up.
    ASSERT_TRUE(startGrid(lookAt(2, 0, 0, 2, 0, -1)));
    occluder(Vec3(0, 0, -3), 1.0f);
    EXPECT_FALSE(grid.hidden(Vec3(0, 0, -10), 0.3f));
}

TEST(OcclusionGrid, ACoarseDepthBufferNeedsAWiderGap) {
    // With 16 bits the buffer cannot tell 10 and 10.2 apart well enough.
    const Matrix mv = identity;
    ASSERT_TRUE(grid.begin(mv.m, projection.m, viewport, 16));
    occluder(Vec3(0, 0, -10), 2.0f);
    EXPECT_FALSE(grid.hidden(Vec3(0, 0, -10.4f), 0.2f));
    EXPECT_TRUE(grid.hidden(Vec3(0, 0, -30), 0.2f));
    ASSERT_TRUE(grid.begin(mv.m, projection.m, viewport, 24));
    occluder(Vec3(0, 0, -10), 2.0f);
    EXPECT_TRUE(grid.hidden(Vec3(0, 0, -10.4f), 0.2f));
}

TEST(OcclusionGrid, ATriangleIsCoveredOnlyWhereNearerCoverReachesAllItsPixels) {
    ASSERT_TRUE(startGrid());
    occluder(Vec3(0, 0, -3), 1.0f);
    // Triangles given in the world (the model matrix leaves points as they
    // are); `nearest` is what the caller knows of the shape's distance.
    const double model[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // Asked through a map of the three corners alone, through one that also
    // holds a vertex some cells to the side, and through one made so wide by a
    // vertex far to the side that the grid is asked cell by cell: all must
    // give the same answer.
    auto covers = [&](const float(*corners)[3], double nearest, const char* name) {
        float five[5][3] = {{}, {}, {}, {1.5f, 0, -10}, {-4.0f, 0, -10}};
        std::copy(&corners[0][0], &corners[0][0] + 9, &five[0][0]);
        OcclusionGrid::Vertex v[5];
        EXPECT_TRUE(grid.placeVertices(model, five, 5, v)) << name;
        static OcclusionGrid::CoverMap map;
        grid.mapCover(v, 3, grid.coverBound(nearest), map);
        const bool answer = grid.coversTriangle(v[0], v[1], v[2], map);
        OcclusionGrid::Vertex beside[4] = {v[0], v[1], v[2], v[3]};
        grid.mapCover(beside, 4, grid.coverBound(nearest), map);
        EXPECT_EQ(grid.coversTriangle(v[0], v[1], v[2], map), answer) << name << ", beside";
        grid.mapCover(v, 5, grid.coverBound(nearest), map);
        EXPECT_EQ(grid.coversTriangle(v[0], v[1], v[2], map), answer) << name << ", cell by cell";
        return answer;
    };
    struct TriangleCase {
        const char* name;
        float corners[3][3];
        double nearest;
        bool covered;
    } const cases[] = {
        {"small, far behind", {{-0.5f, -0.5f, -10}, {0.5f, -0.5f, -10}, {0, 0.5f, -10}}, 9.9, true},
        {"behind, but the shape reaches in front of the cover",
         {{-0.5f, -0.5f, -10}, {0.5f, -0.5f, -10}, {0, 0.5f, -10}},
         2.9,
         false},
        {"reaching out past the rim",
         {{-0.5f, -0.5f, -10}, {5.0f, -0.5f, -10}, {0, 0.5f, -10}},
         9.9,
         false},
        {"just past the rim at one corner",
         {{2.4f, -0.5f, -10}, {3.6f, -0.5f, -10}, {3.0f, 0.5f, -10}},
         9.9,
         false},
        {"large, far behind", {{-1.2f, -1.2f, -10}, {1.2f, -1.2f, -10}, {0, 1.2f, -10}}, 9.9, true},
        {"a corner within the near plane",
         {{0, 0, -0.05f}, {0.5f, -0.5f, -10}, {0, 0.5f, -10}},
         9.9,
         false},
        {"off the screen", {{60, 0, -10}, {61, 0, -10}, {60, 1, -10}}, 9.9, false},
        {"in front of it",
         {{-0.1f, -0.1f, -1.5f}, {0.1f, -0.1f, -1.5f}, {0, 0.1f, -1.5f}},
         1.4,
         false},
    };
    for (const TriangleCase& c : cases)
        EXPECT_EQ(covers(c.corners, c.nearest, c.name), c.covered) << c.name;
    // The cover must also be in front by what the depth buffer resolves.
    ASSERT_TRUE(grid.begin(identity.m, projection.m, viewport, 16));
    occluder(Vec3(0, 0, -10), 2.0f);
    const float behind[3][3] = {{-0.1f, -0.1f, -10.2f}, {0.1f, -0.1f, -10.2f}, {0, 0.1f, -10.2f}};
    EXPECT_FALSE(covers(behind, 10.2, "just behind"));
    EXPECT_TRUE(covers(behind, 30, "far behind"));
    EXPECT_FALSE(grid.coversSomeOf(Vec3(0, 0, -10.2f), 0.1f, grid.coverBound(10.2)));
    EXPECT_TRUE(grid.coversSomeOf(Vec3(0, 0, -30), 0.1f, grid.coverBound(29.9)));
    grid.stop();
    OcclusionGrid::Vertex v[3];
    EXPECT_FALSE(grid.placeVertices(model, behind, 3, v)) << "a grid not in use";
}
