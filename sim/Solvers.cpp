/*
 * Finds polynomial roots in closed form. solveQuartic drops the cubic term, hands a resolvent to
 * solveCubic and uses the largest root it gets back to split the quartic into two quadratics.
 * solveCubic uses cubeRoot when it finds one real root and trigonometry when it finds three.
 */
#include "sim/Solvers.h"

#include <cmath>

double cubeRoot(double v) {
    if (v == 0.0) return 0.0;
    // pow gives NaN for a negative base with a fractional exponent, so the sign is put back
    // afterwards.
    double r = std::pow(std::fabs(v), 1.0 / 3.0);
    return v < 0.0 ? -r : r;
}

int solveCubic(double c0, double c1, double c2, double c3, double roots[3]) {
    const double a = c3, b = c2, c = c1, d = c0;
    // With x = t - A the cubic becomes t^3 + 3Q t - 2R = 0, and the sign of D tells one root from
    // three.
    const double A = b / (3.0 * a);
    const double Q = c / (3.0 * a) - A * A;
    const double R = -0.5 * (2.0 * A * A * A - (A * c - d) / a);
    const double D = R * R + Q * Q * Q;
    int n;
    if (D >= 0.0) {
        const double s = std::sqrt(D);
        roots[0] = cubeRoot(R + s) + cubeRoot(R - s) - A;
        n = 1;
    } else {
        const double negQ3 = -(Q * Q * Q);
        double cosTheta = R / std::sqrt(negQ3);
        // Rounding can carry the quotient just past 1 in size, where acos returns NaN.
        if (cosTheta < -1.0) cosTheta = -1.0;
        if (cosTheta > 1.0) cosTheta = 1.0;
        const double theta = std::acos(cosTheta);
        const double m = std::pow(negQ3, 1.0 / 6.0);
        const double twoPi = 6.283185307179586;
        // k = 0 gives the largest, k = 1 the smallest, k = 2 the middle one.
        roots[0] = 2.0 * m * std::cos((theta + twoPi * 1.0) / 3.0) - A;
        roots[1] = 2.0 * m * std::cos((theta + twoPi * 2.0) / 3.0) - A;
        roots[2] = 2.0 * m * std::cos(theta / 3.0) - A;
        // Rounding can disturb that order at near-double roots.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2 - i; ++j)
                if (roots[j] > roots[j + 1]) {
                    double t = roots[j];
                    roots[j] = roots[j + 1];
                    roots[j + 1] = t;
                }
        n = 3;
    }
    for (int i = 0; i < n; ++i) {
        const double x = roots[i];
        const double f = ((a * x + b) * x + c) * x + d;
        const double df = (3.0 * a * x + 2.0 * b) * x + c;
        // A zero slope, as at a repeated root, would divide by zero.
        if (df != 0.0) roots[i] = x - f / df;
    }
    return n;
}

int solveQuartic(double c0, double c1, double c2, double c3, double c4, double re[4],
                 double im[4]) {
    const double a = c4, b = c3, c = c2, d = c1, e = c0;
    if (a == 0.0) return 0;

    const double a2 = a * a, a3 = a2 * a, a4 = a2 * a2;
    const double b2 = b * b, b3 = b2 * b, b4 = b2 * b2;
    // With x = t - b / (4a) the quartic becomes t^4 + p t^2 + q t + r.
    const double p = (8.0 * a * c - 3.0 * b2) / (8.0 * a2);
    const double q = (b3 - 4.0 * a * b * c + 8.0 * a2 * d) / (8.0 * a3);
    const double r =
        (16.0 * a * b2 * c - 64.0 * a2 * b * d - 3.0 * b4 + 256.0 * a3 * e) / (256.0 * a4);

    // Resolvent 8y^3 - 4p y^2 - 8r y + (4pr - q^2) = 0: its largest real root.
    double cubic[3];
    const int nc = solveCubic(4.0 * p * r - q * q, -8.0 * r, -4.0 * p, 8.0, cubic);
    double y = -1e99;
    for (int i = 0; i < nc; ++i)
        if (cubic[i] > y) y = cubic[i];

    const double s = std::sqrt(2.0 * y - p);
    const double h = q / (2.0 * s);
    // The discriminants of t^2 - s t + (y + h) and t^2 + s t + (y - h). For the roots 1, 2, 3 and
    // 4, p = -2.5, q = 0, y = 0.75 and s = 2, so both are 1 and re ends as 4, 3, 2, 1.
    const double D1 = 2.0 * y - p - 4.0 * (y + h);
    const double D2 = 2.0 * y - p - 4.0 * (y - h);

    int n;
    if (D1 >= 0.0 && D2 >= 0.0) {
        const double r1 = std::sqrt(D1), r2 = std::sqrt(D2);
        re[0] = (s + r1) / 2.0;
        re[1] = (s - r1) / 2.0;
        re[2] = (r2 - s) / 2.0;
        re[3] = (-s - r2) / 2.0;
        im[0] = im[1] = im[2] = im[3] = 0.0;
        n = 4;
    } else if (D1 >= 0.0) {
        const double r1 = std::sqrt(D1), i2 = std::sqrt(-D2 / 4.0);
        re[0] = (s + r1) / 2.0;
        re[1] = (s - r1) / 2.0;
        re[2] = re[3] = -s / 2.0;
        im[0] = im[1] = 0.0;
        im[2] = i2;
        im[3] = -i2;
        n = 2;
    } else if (D2 >= 0.0) {
        // Only the second quadratic has real roots here; they still go first, so the first n
        // entries are the real ones.
        const double r2 = std::sqrt(D2), i1 = std::sqrt(-D1 / 4.0);
        re[0] = (r2 - s) / 2.0;
        re[1] = (-s - r2) / 2.0;
        re[2] = re[3] = s / 2.0;
        im[0] = im[1] = 0.0;
        im[2] = i1;
        im[3] = -i1;
        n = 2;
    } else {
        const double i1 = std::sqrt(-D1 / 4.0), i2 = std::sqrt(-D2 / 4.0);
        re[0] = re[1] = -s / 2.0;
        im[0] = i2;
        im[1] = -i2;
        re[2] = re[3] = s / 2.0;
        im[2] = i1;
        im[3] = -i1;
        n = 0;
    }
    const double shift = -b / (4.0 * a);
    for (int i = 0; i < 4; ++i)
        re[i] += shift;
    return n;
}
