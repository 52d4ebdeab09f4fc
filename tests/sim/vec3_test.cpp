// SPDX-License-Identifier: GPL-2.0-or-later
// Vector operations and the random helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sim/Random.h"
#include "sim/Vec3.h"

namespace {

// A zero vector has no direction. Both forms must leave it at exactly zero, where a plain division
// by its length would give NaN.
TEST(Vec3, ZeroVectorSurvivesBothNormalisations) {
    Vec3 v;
    v.normalize();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    const Vec3 n = Vec3().normalized();
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
}

TEST(Vec3, NormalisedThreeFourFive) {
    const Vec3 n = Vec3(3.0f, 0.0f, 4.0f).normalized();
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    Vec3 m(3.0f, 0.0f, 4.0f);
    m.normalize();
    EXPECT_FLOAT_EQ(m.x, 0.6f);
    EXPECT_FLOAT_EQ(m.z, 0.8f);
    EXPECT_FLOAT_EQ(Vec3(3.0f, 0.0f, 4.0f).length(), 5.0f);
}

TEST(Vec3, NormalizedRoundsTheInverseToFloatFirst) {
    // The copy uses a float inverse, the in-place form a double one; for a
    // length whose inverse is not a float the two can differ in the last bit.
    int differing = 0;
    for (int i = 1; i < 2000; ++i) {
        const Vec3 v((float)i * 0.37f, 1.0f + (float)i, 0.5f);
        Vec3 a = v;
        a.normalize();
        const Vec3 b = v.normalized();
        // The casts widen each product, so the length carries double precision and the rounding of
        // inv alone separates the two expected values below.
        const double len = std::sqrt((double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z);
        const float inv = (float)(1.0 / len);
        EXPECT_EQ(b.x, (float)((double)inv * v.x));
        EXPECT_EQ(a.x, (float)((1.0 / len) * v.x));
        differing += a.x != b.x || a.y != b.y || a.z != b.z;
    }
    // Without one vector on which the forms disagree, the exact checks above could not tell the
    // two formulas apart.
    EXPECT_GT(differing, 0);
}

TEST(Vec3, ArithmeticAndDot) {
    const Vec3 a(1.0f, 2.0f, 3.0f), b(4.0f, -5.0f, 6.0f);
    const Vec3 s = a + b, d = a - b, k = a * 2.0f, l = 0.5f * b;
    EXPECT_EQ(s.x, 5.0f);
    EXPECT_EQ(s.y, -3.0f);
    EXPECT_EQ(d.z, -3.0f);
    EXPECT_EQ(k.y, 4.0f);
    EXPECT_EQ(l.x, 2.0f);
    // 1*4 + 2*(-5) + 3*6 = 4 - 10 + 18 = 12.
    EXPECT_EQ(dot(a, b), 12.0);
    Vec3 c = a;
    float* arr = c.asArray();
    // The array is the vector's own scratch member, so the pointer is good only while c lives.
    EXPECT_EQ(arr, c.scratch);
    EXPECT_EQ(arr[0], 1.0f);
    EXPECT_EQ(arr[2], 3.0f);
}

// Two directions of any length and the angle between them in radians.
struct AngleCase {
    Vec3 a, b;
    float expected;
};

TEST(Vec3, AngleBetween) {
    const float pi = 3.14159265f;
    const AngleCase cases[] = {
        {Vec3(1, 0, 0), Vec3(0, 0, 0), 0.0f},   // zero length
        {Vec3(1, 0, 0), Vec3(-1, 0, 0), pi},    // opposite
        {Vec3(1, 0, 0), Vec3(0, 3, 0), pi / 2}, // right angle
        {Vec3(1, 1, 0), Vec3(1, 0, 0), pi / 4},
    };
    for (const AngleCase& c : cases) {
        const float got = angleBetween(c.a, c.b);
        EXPECT_FALSE(std::isnan(got));
        EXPECT_NEAR(got, c.expected, 1e-6f) << c.a.x << "," << c.a.y << " vs " << c.b.x;
    }
    // Parallel pairs: near 0 by rounding, exactly 0 where the cosine rounds past 1.
    int pastOne = 0;
    for (int i = 1; i < 2000; ++i) {
        const Vec3 v(0.1f * (float)i, 0.7f, 1.3f / (float)i), w = v * 3.0f;
        const float got = angleBetween(v, w);
        EXPECT_FALSE(std::isnan(got));
        // The cosine is flat near 1: for a small angle t it is about 1 - t*t/2, so an error of
        // 1e-7 in it already gives an angle of about 4.5e-4. Hence the wide tolerance.
        EXPECT_NEAR(got, 0.0f, 1e-3f);
        // acos of a value above 1 is NaN, so such pairs need the cosine held at 1, which gives an
        // angle of exactly 0.
        if (dot(v, w) / ((double)w.length() * (double)v.length()) > 1.0) {
            EXPECT_EQ(got, 0.0f);
            ++pastOne;
        }
    }
    // Makes sure the loop really met the case above.
    EXPECT_GT(pastOne, 0);
}

TEST(Vec3, RandomIntCoversTheClosedRange) {
    gameSrand(99);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int r = randomInt(0, 4);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 4);
        seen.insert(r);
    }
    // Every draw was checked to lie in 0 to 4, so five different values mean that both ends occur.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(randomInt(5, 5), 5);
    for (int i = 0; i < 200; ++i) {
        const int r = randomInt(-7, -3);
        EXPECT_GE(r, -7);
        EXPECT_LE(r, -3);
    }
}

TEST(Vec3, RandomIntFollowsTheGenerator) {
    gameSrand(5);
    const int raw = gameRand();
    // Seeding again replays the draw just taken, so randomInt() sees the same raw value.
    gameSrand(5);
    // The raw value is scaled by the number of values in the range, here 100, and cut: 16384 gives
    // 50, and 32767 gives 99.997 and so 99.
    EXPECT_EQ(randomInt(0, 99), (int)(raw * 100.0 / 32768.0));
}

TEST(Vec3, RandomFloatStaysInItsInterval) {
    gameSrand(7);
    EXPECT_EQ(randomFloat(2.5f, 2.5f), 2.5f);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 5000; ++i) {
        const float v = randomFloat(-3.0f, 3.0f);
        ASSERT_GE(v, -3.0f);
        ASSERT_LE(v, 3.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // About 83 of the 5000 draws should fall in each outer tenth of the interval, which is 6 wide.
    EXPECT_LT(lo, -2.9f);
    EXPECT_GT(hi, 2.9f);
    // A draw of span/32768 steps: the first accepted value is lo + rand()/32768 * span.
    gameSrand(11);
    int raw;
    float expected;
    // Values above the upper end are drawn again: raw 8192 gives 0.5 and is taken, raw 24576 gives
    // 1.5 and is rejected.
    do {
        raw = gameRand();
        expected = (float)(0.0 + raw / 32768.0 * 2.0);
    } while (expected > 1.0f);
    // Back to the same seed, so that randomFloat() goes through the same rejected draws before the
    // accepted one.
    gameSrand(11);
    EXPECT_EQ(randomFloat(0.0f, 1.0f), expected);
}

} // namespace
