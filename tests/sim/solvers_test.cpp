// SPDX-License-Identifier: GPL-2.0-or-later
// Root solvers of the arena contacts against polynomials with known roots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/Solvers.h"

namespace {

// Negative inputs matter because std::pow with a fractional exponent gives NaN for them. The
// tolerance is absolute for roots up to 1 and relative above.
TEST(CubeRoot, KeepsTheSign) {
    const double cases[][2] = {{27.0, 3.0}, {-8.0, -2.0}, {0.0, 0.0}, {1e-9, 1e-3}, {-0.125, -0.5}};
    for (const auto& c : cases)
        EXPECT_NEAR(cubeRoot(c[0]), c[1], 1e-12 * std::max(1.0, std::fabs(c[1]))) << c[0];
}

// Coefficients c0..cn of the product of (t - r) over the roots.
std::vector<double> fromRoots(const std::vector<double>& roots, double lead) {
    // Starts with the constant lead and multiplies by (t - r) for each root: t * c[i] moves up one
    // place, -r * c[i] stays. With lead 1 and roots 1 and 2, {1} becomes {-1, 1} and then {2, -3,
    // 1}, that is t^2 - 3t + 2.
    std::vector<double> c{lead};
    for (double r : roots) {
        std::vector<double> next(c.size() + 1, 0.0);
        for (size_t i = 0; i < c.size(); ++i) {
            next[i + 1] += c[i];
            next[i] -= r * c[i];
        }
        c = next;
    }
    return c;
}

TEST(SolveCubic, ThreeRealRootsAscending) {
    const std::vector<std::vector<double>> cases = {
        {1.0, 2.0, 3.0}, {-5.0, 0.5, 7.25}, {-1e-3, 0.0, 1e-3}, {2.0, 2.0001, 40.0}};
    for (const auto& roots : cases) {
        // A leading coefficient other than 1 checks that the solver divides it out. The roots are
        // listed in ascending order because the results are compared by index.
        const auto c = fromRoots(roots, 8.0);
        double got[3];
        ASSERT_EQ(solveCubic(c[0], c[1], c[2], c[3], got), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], roots[i], 1e-6 * std::max(1.0, std::fabs(roots[i])));
        EXPECT_LE(got[0], got[1]);
        EXPECT_LE(got[1], got[2]);
    }
}

TEST(SolveCubic, OneRealRoot) {
    // (t - r)(t^2 + b t + c) with b^2 < 4c.
    const double cases[][3] = {{2.0, 1.0, 5.0}, {-3.5, 0.0, 1.0}, {0.25, -2.0, 10.0}};
    for (const auto& k : cases) {
        const double r = k[0], b = k[1], c = k[2];
        // t^3 + (b - r) t^2 + (c - r b) t - r c
        double got[3];
        // For the first case this is t^3 - t^2 + 3t - 10, with the root 2. Only got[0] is read, as
        // just one root is reported.
        ASSERT_EQ(solveCubic(-r * c, c - r * b, b - r, 1.0, got), 1);
        EXPECT_NEAR(got[0], r, 1e-9);
    }
}

TEST(SolveQuartic, FourRealRoots) {
    const std::vector<std::vector<double>> cases = {
        {1.0, 2.0, 3.0, 4.0}, {-2.0, -0.5, 0.75, 6.0}, {0.01, 0.02, 5.0, 9.0}};
    for (const auto& roots : cases) {
        const auto c = fromRoots(roots, 0.7);
        double re[4], im[4];
        ASSERT_EQ(solveQuartic(c[0], c[1], c[2], c[3], c[4], re, im), 4);
        std::vector<double> got(re, re + 4);
        // Unlike the cubic, the quartic promises no order, so the roots are sorted before
        // comparing.
        std::sort(got.begin(), got.end());
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[i], roots[i], 1e-6) << i;
            EXPECT_EQ(im[i], 0.0);
        }
    }
}

TEST(SolveQuartic, TwoRealRootsAndAComplexPair) {
    // (t - 1)(t - 3)(t^2 + 4) = t^4 - 4t^3 + 7t^2 - 16t + 12
    double re[4], im[4];
    // The real roots come first, in places 0 and 1, and the pair follows in 2 and 3. Which of +2i
    // and -2i leads is left open, hence the fabs below.
    ASSERT_EQ(solveQuartic(12.0, -16.0, 7.0, -4.0, 1.0, re, im), 2);
    std::vector<double> real{re[0], re[1]};
    std::sort(real.begin(), real.end());
    EXPECT_NEAR(real[0], 1.0, 1e-9);
    EXPECT_NEAR(real[1], 3.0, 1e-9);
    EXPECT_EQ(im[0], 0.0);
    EXPECT_EQ(im[1], 0.0);
    EXPECT_NEAR(re[2], 0.0, 1e-9);
    EXPECT_NEAR(re[3], 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(im[2]), 2.0, 1e-9);
    EXPECT_EQ(im[2], -im[3]);
}

TEST(SolveQuartic, NoRealRoots) {
    // (t^2 + 1)(t^2 + 2t + 5)
    // = t^4 + 2t^3 + 6t^2 + 2t + 5
    double re[4], im[4];
    EXPECT_EQ(solveQuartic(5.0, 2.0, 6.0, 2.0, 1.0, re, im), 0);
    // The roots are +-i and -1 +- 2i. Conjugates sit side by side, so places 0 and 2 take one from
    // each pair.
    std::vector<double> imag{std::fabs(im[0]), std::fabs(im[2])};
    std::sort(imag.begin(), imag.end());
    EXPECT_NEAR(imag[0], 1.0, 1e-9);
    EXPECT_NEAR(imag[1], 2.0, 1e-9);
}

TEST(SolveQuartic, ZeroLeadingCoefficientReportsNothing) {
    // The sevens show that the arrays stay untouched. A return of 0 alone does not tell this from
    // a quartic without real roots, where the arrays are filled.
    double re[4] = {7, 7, 7, 7}, im[4] = {7, 7, 7, 7};
    EXPECT_EQ(solveQuartic(1.0, 2.0, 3.0, 4.0, 0.0, re, im), 0);
    EXPECT_EQ(re[0], 7.0);
    EXPECT_EQ(im[3], 7.0);
}

} // namespace
