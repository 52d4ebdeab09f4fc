// SPDX-License-Identifier: GPL-2.0-or-later
// The sphere table read back from the ball sphere list, and the faces it
// leaves out when the eye is known.
#include <cmath>
#include <cstring>
#include <set>

#include "SceneFixture.h"
#include "render/BallSphere.h"
#include "render/Scene.h"

namespace {

const float* corner(int index) {
    return ballSphereMesh.positions[ballSphereMesh.indices[index]];
}

double length(const float* p) {
    return std::sqrt((double)p[0] * p[0] + (double)p[1] * p[1] + (double)p[2] * p[2]);
}

} // namespace

TEST_F(SceneGL, SphereTableHoldsTheListsTrianglesWithoutEmptyOnes) {
    const BallSphereMesh& m = ballSphereMesh;
    ASSERT_TRUE(m.ready);
    // 10 x 10 quads as 200 triangles, less the 20 empty ones at the poles.
    EXPECT_EQ(m.indexCount, 180 * 3);
    for (int t = 0; t < m.indexCount / 3; ++t) {
        const float* a = corner(t * 3);
        const float* b = corner(t * 3 + 1);
        const float* c = corner(t * 3 + 2);
        EXPECT_NE(std::memcmp(a, b, 12), 0) << t;
        EXPECT_NE(std::memcmp(b, c, 12), 0) << t;
        EXPECT_NE(std::memcmp(a, c, 12), 0) << t;
        for (const float* p : {a, b, c})
            EXPECT_NEAR(length(p), 1.0, 1e-6) << "on the unit sphere, triangle " << t;
        const double* n = m.normals[t];
        EXPECT_GT(n[0] * a[0] + n[1] * a[1] + n[2] * a[2], 0.0) << "outward, triangle " << t;
    }
    // Every vertex is used, texture coordinates within 0 .. 1.
    std::set<int> used(m.indices, m.indices + m.indexCount);
    EXPECT_EQ((int)used.size(), m.vertexCount);
    for (int i = 0; i < m.vertexCount; ++i) {
        EXPECT_GE(m.texCoords[i][0], 0.0f);
        EXPECT_LE(m.texCoords[i][0], 1.0f);
        EXPECT_GE(m.texCoords[i][1], 0.0f);
        EXPECT_LE(m.texCoords[i][1], 1.0f);
    }
}

TEST_F(SceneGL, OnlyDeepBackFacesAreLeftOut) {
    const BallSphereMesh& m = ballSphereMesh;
    ASSERT_TRUE(m.ready);
    const double deep = 0.9;
    unsigned short kept[BallSphereMesh::maxIndices];
    const double eyes[][3] = {{0, 0, 6}, {3, -2, 1}, {-1.5, 0.4, -0.9}};
    for (const auto& eye : eyes) {
        SCOPED_TRACE(eye[0]);
        const int count = ballSphereFacesFrom(eye, deep, kept);
        EXPECT_LT(count, m.indexCount) << "something is left out";
        EXPECT_GT(count, m.indexCount / 2) << "every front face stays";
        // The kept faces are the table's in its order; each one left out faces
        // away and has its corners seen within the deep sphere.
        const double d2 = eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2];
        int next = 0;
        for (int t = 0; t < m.indexCount / 3; ++t) {
            if (next < count && std::memcmp(kept + next, m.indices + t * 3, 6) == 0) {
                next += 3;
                continue;
            }
            const double* n = m.normals[t];
            const float* a = corner(t * 3);
            EXPECT_GT(n[0] * (a[0] - eye[0]) + n[1] * (a[1] - eye[1]) + n[2] * (a[2] - eye[2]), 0.0)
                << "left out a front face " << t;
            for (int k = 0; k < 3; ++k) {
                const float* p = corner(t * 3 + k);
                const double w[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
                const double wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
                // Distance from the centre to the ray through the corner.
                const double along = -(w[0] * eye[0] + w[1] * eye[1] + w[2] * eye[2]) / wl;
                EXPECT_LE(std::sqrt(std::max(0.0, d2 - along * along)), deep + 1e-9) << t;
            }
        }
        EXPECT_EQ(next, count) << "kept faces out of order";
    }
    // Near the sphere, or with nothing deep, everything is drawn.
    const double close[3] = {0, 0, 1.05};
    EXPECT_EQ(ballSphereFacesFrom(close, deep, kept), m.indexCount);
    EXPECT_EQ(ballSphereFacesFrom(eyes[0], 0.0, kept), m.indexCount);
}
