#include "render/ViewVolume.h"

#include <cmath>

#include "sim/Vec3.h"

namespace {

// Rounding in the driver's transform must never turn a skipped ball into a
// missing pixel: the bound grows by a share of the radius and a fixed amount.
constexpr double relativeSlack = 0.02;
constexpr double absoluteSlack = 0.01;
// Anything this close to the eye (world units beyond its radius) is drawn.
constexpr double nearEye = 1.0;

double at(const double m[16], int row, int column) {
    return m[column * 4 + row];
}

} // namespace

void ViewVolume::set(const double mv[16], const double pr[16]) {
    valid_ = false;
    // The view must be affine: its bottom row (0, 0, 0, 1).
    if (at(mv, 3, 0) != 0.0 || at(mv, 3, 1) != 0.0 || at(mv, 3, 2) != 0.0 || at(mv, 3, 3) != 1.0)
        return;

    // Rows of clip = projection * modelview.
    double clip[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += at(pr, r, k) * at(mv, k, c);
            clip[r][c] = sum;
        }
    // -w <= x, y, z <= w: left, right, bottom, top, near, far.
    for (int p = 0; p < 6; ++p) {
        const int axis = p / 2;
        const double sign = (p % 2 == 0) ? 1.0 : -1.0;
        double length = 0.0;
        for (int c = 0; c < 4; ++c) {
            planes_[p][c] = clip[3][c] + sign * clip[axis][c];
            if (c < 3) length += planes_[p][c] * planes_[p][c];
        }
        length = std::sqrt(length);
        if (!(length > 0.0) || !std::isfinite(length)) return;
        for (double& v : planes_[p])
            v /= length;
    }

    // Eye = -A^-1 t for the view's linear part A and translation t.
    const double a = at(mv, 0, 0), b = at(mv, 0, 1), c = at(mv, 0, 2);
    const double d = at(mv, 1, 0), e = at(mv, 1, 1), f = at(mv, 1, 2);
    const double g = at(mv, 2, 0), h = at(mv, 2, 1), i = at(mv, 2, 2);
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return;
    const double inv[3][3] = {
        {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
        {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
        {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det},
    };
    const double t[3] = {at(mv, 0, 3), at(mv, 1, 3), at(mv, 2, 3)};
    for (int r = 0; r < 3; ++r)
        eye_[r] = -(inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2]);
    valid_ = true;
}

bool ViewVolume::mayShow(const Vec3& centre, float radius) const {
    if (!valid_) return true;
    const double x = centre.x, y = centre.y, z = centre.z;
    const double r = std::fabs((double)radius);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(r))
        return true;
    const double dx = x - eye_[0], dy = y - eye_[1], dz = z - eye_[2];
    const double toEye = r + nearEye;
    if (dx * dx + dy * dy + dz * dz <= toEye * toEye) return true;
    const double bound = r * (1.0 + relativeSlack) + absoluteSlack;
    for (const auto& p : planes_)
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < -bound) return false;
    return true;
}
