#include "render/Occlusion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/Vec3.h"

namespace {

constexpr float uncovered = std::numeric_limits<float>::infinity();
constexpr uint16_t allBits = 0xFFFF;
// Rounding in the driver moves an edge by far less than a pixel (vertices
// snap to 1/256 of one); shapes are grown and coverage shrunk by this many.
constexpr double pixelSlack = 0.75;
// Pixels this close to the viewport's edge are never counted as covered:
// clipping at the sides may leave slivers there.
constexpr int edgePixels = 2;
// Window-depth steps (of the buffer or of the rasteriser's own arithmetic)
// by which an occluder must lie in front of what it hides.
constexpr double depthSteps = 16.0;
constexpr double halfPi = 1.57079632679489661923;

double at(const double m[16], int row, int column) {
    return m[column * 4 + row];
}

// The extent of a sphere's image along one screen axis: the tangents from the
// eye to the sphere's shadow on the plane of that axis and the view axis.
bool axisBounds(double a, double b, double radius, double& lo, double& hi) {
    const double length = std::sqrt(a * a + b * b);
    if (!(length > radius)) return false;
    const double centre = std::atan2(a, b), half = std::asin(radius / length);
    const double low = centre - half, high = centre + half;
    if (!(low > -halfPi + 1e-3) || !(high < halfPi - 1e-3)) return false;
    lo = std::tan(low);
    hi = std::tan(high);
    return true;
}

// Bits of the pixel columns first..last (clipped to the cell) in one row of a
// cell whose first column is `left`.
uint16_t rowBits(int first, int last, int left, int rowInCell) {
    const int lo = std::max(first, left) - left;
    const int hi = std::min(last, left + OcclusionGrid::cellSize - 1) - left;
    if (hi < lo) return 0;
    const unsigned run = ((1u << (hi - lo + 1)) - 1u) << lo;
    return (uint16_t)(run << (rowInCell * OcclusionGrid::cellSize));
}

} // namespace

bool OcclusionGrid::begin(const double mv[16], const double pr[16], const int viewport[4],
                          int depthBits) {
    active_ = false;
    // A rigid view: rotation and translation only, so distances stay distances.
    if (at(mv, 3, 0) != 0.0 || at(mv, 3, 1) != 0.0 || at(mv, 3, 2) != 0.0 || at(mv, 3, 3) != 1.0)
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += at(mv, r, k) * at(mv, c, k);
            if (!(std::fabs(sum - (r == c ? 1.0 : 0.0)) < 1e-5)) return false;
        }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            view_[r * 4 + c] = at(mv, r, c);
    // A symmetric perspective as gluPerspective makes it.
    const int zeros[][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 2}, {1, 3},
                            {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 3}};
    for (const auto& z : zeros)
        if (at(pr, z[0], z[1]) != 0.0) return false;
    if (at(pr, 3, 2) != -1.0 || !(at(pr, 0, 0) > 0.0) || !(at(pr, 1, 1) > 0.0)) return false;
    const double c = at(pr, 2, 2), d = at(pr, 2, 3);
    near_ = d / (c - 1.0);
    far_ = d / (c + 1.0);
    if (!(near_ > 0.0) || !(far_ > near_) || !std::isfinite(far_)) return false;

    width_ = viewport[2];
    height_ = viewport[3];
    if (width_ <= 2 * edgePixels || height_ <= 2 * edgePixels) return false;
    columns_ = (width_ + cellSize - 1) / cellSize;
    rows_ = (height_ + cellSize - 1) / cellSize;
    if (columns_ > maxColumns || rows_ > maxRows) return false;
    sx_ = width_ * 0.5 * at(pr, 0, 0);
    sy_ = height_ * 0.5 * at(pr, 1, 1);
    unitsPerRow_ = 1.0 / sy_;
    cx_ = width_ * 0.5;
    cy_ = height_ * 0.5;
    // A float depth buffer resolves about 24 bits near 1; the rasteriser's
    // interpolation is trusted to about 20.
    depthStep_ = std::ldexp(1.0, -std::clamp(depthBits, 1, 20));
    // Only what the last frame wrote needs clearing.
    for (int r = dirtyTop_; r <= dirtyBottom_; ++r) {
        std::fill(whole_[r] + dirtyLeft_, whole_[r] + dirtyRight_ + 1, uncovered);
        std::fill(masked_[r] + dirtyLeft_, masked_[r] + dirtyRight_ + 1, 0.0f);
        std::fill(mask_[r] + dirtyLeft_, mask_[r] + dirtyRight_ + 1, (uint16_t)0);
    }
    dirtyTop_ = maxRows;
    dirtyBottom_ = -1;
    dirtyLeft_ = maxColumns;
    dirtyRight_ = -1;
    active_ = true;
    return true;
}

bool OcclusionGrid::toEye(const Vec3& w, double e[3]) const {
    const double p[3] = {w.x, w.y, w.z};
    for (int r = 0; r < 3; ++r)
        e[r] = view_[r * 4] * p[0] + view_[r * 4 + 1] * p[1] + view_[r * 4 + 2] * p[2] +
               view_[r * 4 + 3];
    return std::isfinite(e[0]) && std::isfinite(e[1]) && std::isfinite(e[2]);
}

double OcclusionGrid::windowDepth(double distance) const {
    return far_ / (far_ - near_) * (1.0 - near_ / distance);
}

float OcclusionGrid::coverBound(double nearest) const {
    // Off the view axis the same gap in distance is a larger gap in depth, and
    // a point's depth is at most its distance: the bound holds for either.
    // With the depth rising with the distance, the margin and the depth steps
    // are one bound on the distance, drawn in a little.
    if (!(nearest > near_)) return 0.0f;
    const double steps = windowDepth(nearest) - depthSteps * depthStep_;
    if (!(steps > 0.0)) return 0.0f;
    const double atSteps = near_ / (1.0 - steps * (far_ - near_) / far_);
    const double bound = std::min(nearest - (1e-3 + 1e-4 * nearest), atSteps * (1.0 - 1e-9));
    float within = (float)bound;
    if ((double)within > bound) within = std::nextafter(within, 0.0f);
    return within > (float)near_ ? within : 0.0f;
}

bool OcclusionGrid::placeVertices(const double model[12], const float (*positions)[3], int count,
                                  Vertex* out) const {
    if (!active_) return false;
    // Model to eye in one step.
    double m[12];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r * 4 + c] = view_[r * 4] * model[c] + view_[r * 4 + 1] * model[4 + c] +
                           view_[r * 4 + 2] * model[8 + c] + (c == 3 ? view_[r * 4 + 3] : 0.0);
    const double nearPlane = near_, farPlane = far_, cx = cx_, cy = cy_, sx = sx_, sy = sy_;
    const int width = width_, height = height_;
    for (int i = 0; i < count; ++i) {
        constexpr Vertex none{1, 0, 1, 0};
        out[i] = none;
        const double x = positions[i][0], y = positions[i][1], z = positions[i][2];
        const double depth = -(m[8] * x + m[9] * y + m[10] * z + m[11]);
        if (!(depth > nearPlane) || !(depth < farPlane)) continue;
        // (The product by the reciprocal moves the point by rounding only,
        // far inside the slack.)
        const double perDepth = 1.0 / depth;
        const double px = cx + sx * (m[0] * x + m[1] * y + m[2] * z + m[3]) * perDepth;
        const double py = cy + sy * (m[4] * x + m[5] * y + m[6] * z + m[7]) * perDepth;
        if (!(px > 0.0 && px < width && py > 0.0 && py < height)) continue;
        // Window pixels: a pixel is reached when its centre (i + 0.5) lies
        // within the slack of the point. Cells at or past the viewport's edge
        // are never covered: a reach that starts left of or above the first
        // pixel (its ceiling below 0) gives none; none can end past the last.
        const double x0 = px - pixelSlack - 0.5, y0 = py - pixelSlack - 0.5;
        if (!(x0 > -1.0) || !(y0 > -1.0)) continue;
        const double x1 = px + pixelSlack - 0.5, y1 = py + pixelSlack - 0.5;
        // Ceilings and floors by truncation: x0 and y0 lie above -1, x1 and
        // y1 above 0.
        int left = (int)x0, top = (int)y0, right = (int)x1, bottom = (int)y1;
        left += left < x0;
        top += top < y0;
        if (right >= width || bottom >= height) continue;
        out[i] = Vertex{left / cellSize, right / cellSize, top / cellSize, bottom / cellSize};
    }
    return true;
}

bool OcclusionGrid::coversSomeOf(const Vec3& centre, float radius, float bound) const {
    double e[3];
    if (!active_ || !(bound > 0.0f) || !toEye(centre, e) || !(-e[2] > near_)) return false;
    const double x = cx_ + sx_ * e[0] / -e[2], y = cy_ + sy_ * e[1] / -e[2];
    const double reach = 0.6 * std::min(sx_, sy_) * radius / -e[2];
    static const double spots[9][2] = {{0, 0},  {1, 0},   {-1, 0},    {0, 1},    {0, -1},
                                       {0.7, 0.7}, {-0.7, 0.7}, {0.7, -0.7}, {-0.7, -0.7}};
    for (const auto& spot : spots) {
        const double px = x + reach * spot[0], py = y + reach * spot[1];
        if (!(px >= 0.0 && px < width_ && py >= 0.0 && py < height_)) continue;
        if (whole_[(int)py / cellSize][(int)px / cellSize] < bound) return true;
    }
    return false;
}

void OcclusionGrid::mapCover(const Vertex* placed, int count, float bound, CoverMap& map) const {
    map.bound_ = bound;
    map.left_ = columns_;
    map.right_ = -1;
    map.top_ = rows_;
    map.bottom_ = -1;
    map.bits_ = false;
    for (int i = 0; i < count; ++i) {
        const Vertex& v = placed[i];
        if (v.right < v.left) continue;
        map.left_ = std::min(map.left_, v.left);
        map.right_ = std::max(map.right_, v.right);
        map.top_ = std::min(map.top_, v.top);
        map.bottom_ = std::max(map.bottom_, v.bottom);
    }
    if (!active_ || !(bound > 0.0f) || map.right_ < map.left_ ||
        map.right_ - map.left_ >= CoverMap::maxWidth)
        return;
    map.bits_ = true;
    const int width = map.right_ - map.left_ + 1;
    for (int row = map.top_; row <= map.bottom_; ++row) {
        const float* whole = whole_[row] + map.left_;
        uint64_t bits = 0;
        for (int c = 0; c < width; ++c)
            bits |= (uint64_t)(whole[c] < bound) << c;
        map.rows_[row - map.top_] = bits;
    }
}

bool OcclusionGrid::coversTriangle(const Vertex& a, const Vertex& b, const Vertex& c,
                                   const CoverMap& map) const {
    const float bound = map.bound_;
    if (!(bound > 0.0f) || a.right < a.left || b.right < b.left || c.right < c.left) return false;
    // The pixels whose centres the triangle may hold lie in the box of its
    // corners' reach.
    const int left = std::min(a.left, std::min(b.left, c.left));
    const int right = std::max(a.right, std::max(b.right, c.right));
    const int top = std::min(a.top, std::min(b.top, c.top));
    const int bottom = std::max(a.bottom, std::max(b.bottom, c.bottom));
    if (map.bits_ && left >= map.left_ && right <= map.right_ && top >= map.top_ &&
        bottom <= map.bottom_) {
        const int width = right - left + 1;
        const uint64_t run = width >= 64 ? ~(uint64_t)0 : ((uint64_t)1 << width) - 1;
        const uint64_t needed = run << (left - map.left_);
        for (int row = top; row <= bottom; ++row)
            if ((map.rows_[row - map.top_] & needed) != needed) return false;
        return true;
    }
    if (!active_ || left < 0 || top < 0 || right >= columns_ || bottom >= rows_) return false;
    return cellsCovered(left, right, top, bottom, bound);
}

bool OcclusionGrid::cellsCovered(int left, int right, int top, int bottom, float bound) const {
    for (int row = top; row <= bottom; ++row) {
        const float* whole = whole_[row];
        for (int column = left; column <= right; ++column)
            if (!(whole[column] < bound)) return false;
    }
    return true;
}

bool OcclusionGrid::beyondNear(const Vec3& centre, double radius) const {
    double e[3];
    return active_ && toEye(centre, e) && -e[2] - radius > near_;
}

bool OcclusionGrid::resolves(double distance, double gap) const {
    // Off the view axis the same gap in distance is a larger gap in depth.
    return active_ && distance > near_ && gap > 0.0 &&
           windowDepth(distance + gap) - windowDepth(distance) > depthSteps * depthStep_;
}

bool OcclusionGrid::screenBounds(const double e[3], double radius, double& x0, double& y0,
                                 double& x1, double& y1) const {
    const double depth = -e[2];
    if (!(depth - radius > 0.5 * near_)) return false;
    double lo = 0, hi = 0;
    if (!axisBounds(e[0], depth, radius, lo, hi)) return false;
    x0 = cx_ + sx_ * lo;
    x1 = cx_ + sx_ * hi;
    if (!axisBounds(e[1], depth, radius, lo, hi)) return false;
    y0 = cy_ + sy_ * lo;
    y1 = cy_ + sy_ * hi;
    return true;
}

OcclusionGrid::Cone OcclusionGrid::cone(const double axis[3], double cosine) {
    Cone c{axis[0], axis[1], axis[2], cosine * cosine, 0.0, 0.0};
    c.spread = c.cos2 - c.a0 * c.a0;
    if (c.spread > 0.0) c.spreadShare = 1.0 / c.spread;
    return c;
}

bool OcclusionGrid::rowSpan(const Cone& c, int py, int lo, int hi, int& first, int& last) const {
    // The ray (x, y, -1) lies in the cone when (a.u)^2 >= |u|^2 cos^2 and
    // a.u > 0; for this row's y that is an interval of x. (Products by
    // reciprocals move the ends by rounding only, far inside the slack.)
    if (!(c.spreadShare > 0.0)) return false;
    const double y = (py + 0.5 - cy_) * unitsPerRow_;
    const double k = c.a1 * y - c.a2;
    if (!(k > 0.0)) return false;
    const double d = k * k - c.spread * (y * y + 1.0);
    if (!(d > 0.0)) return false;
    const double root = std::sqrt(c.cos2 * d);
    const double x0 = (c.a0 * k - root) * c.spreadShare, x1 = (c.a0 * k + root) * c.spreadShare;
    first = std::max(lo, (int)std::ceil(cx_ + sx_ * x0 - 0.5));
    last = std::min(hi, (int)std::floor(cx_ + sx_ * x1 - 0.5));
    return first <= last;
}

bool OcclusionGrid::rowSpans(const Cone& cone, int row, int top, int bottom, int lo, int hi,
                             RowSpans& out) const {
    out.lo = hi + 1;
    out.hi = lo - 1;
    int innerLo = lo, innerHi = hi;
    bool everyRow = true;
    for (int k = 0; k < cellSize; ++k) {
        const int py = row * cellSize + k;
        out.has[k] =
            py >= top && py <= bottom && rowSpan(cone, py, lo, hi, out.first[k], out.last[k]);
        if (!out.has[k]) {
            everyRow = false;
            continue;
        }
        out.lo = std::min(out.lo, out.first[k]);
        out.hi = std::max(out.hi, out.last[k]);
        innerLo = std::max(innerLo, out.first[k]);
        innerHi = std::min(innerHi, out.last[k]);
    }
    // Cells whose four columns every row covers.
    out.fullLo = 1;
    out.fullHi = 0;
    if (everyRow && innerLo <= innerHi) {
        out.fullLo = (innerLo + cellSize - 1) / cellSize;
        out.fullHi = (innerHi + 1) / cellSize - 1;
    }
    return out.lo <= out.hi;
}

uint16_t OcclusionGrid::RowSpans::bits(int column) const {
    if (column >= fullLo && column <= fullHi) return allBits;
    uint16_t b = 0;
    for (int k = 0; k < cellSize; ++k)
        if (has[k]) b |= rowBits(first[k], last[k], column * cellSize, k);
    return b;
}

void OcclusionGrid::coverPart(int column, int row, uint16_t bits, float distance) {
    float& whole = whole_[row][column];
    // Nothing farther can improve a cell that is already covered nearer.
    if (bits == 0 || whole <= distance) return;
    uint16_t& mask = mask_[row][column];
    float& masked = masked_[row][column];
    mask |= bits;
    masked = std::max(masked, distance);
    // Pieces that together cover the cell cover it within the farthest one;
    // with the occluders added nearest first that is the least such distance.
    if (mask == allBits) whole = std::min(whole, masked);
}

void OcclusionGrid::addOccluder(const Vec3& centre, float inner, float outer) {
    if (!active_ || !(inner > 0.0f) || !(outer >= inner)) return;
    double e[3];
    if (!toEye(centre, e)) return;
    const double depth = -e[2];
    // Nothing of it may be clipped away at the near or far plane.
    if (!(depth - outer > near_) || !(depth + outer < far_)) return;
    const double distance = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    // Every ray through the inner sphere meets the surface before it enters
    // the inner sphere, and so before it passes the centre's distance.
    const double angle = std::asin(inner / distance) - pixelSlack / std::min(sx_, sy_);
    if (!(angle > 0.0)) return;
    const double cosine = std::cos(angle);
    const double axis[3] = {e[0] / distance, e[1] / distance, e[2] / distance};
    double x0, y0, x1, y1;
    if (!screenBounds(e, inner, x0, y0, x1, y1)) return;
    float value = (float)(distance * (1.0 + 1e-6));
    if ((double)value < distance) value = std::nextafter(value, uncovered);

    const int top = std::max(edgePixels, (int)std::ceil(y0 - 0.5));
    const int bottom = std::min(height_ - 1 - edgePixels, (int)std::floor(y1 - 0.5));
    if (top > bottom) return;
    const int right = width_ - 1 - edgePixels;
    const Cone inside = cone(axis, cosine);
    RowSpans spans;
    for (int row = top / cellSize; row <= bottom / cellSize; ++row) {
        if (!rowSpans(inside, row, top, bottom, edgePixels, right, spans)) continue;
        const int c0 = spans.lo / cellSize, c1 = spans.hi / cellSize;
        dirtyTop_ = std::min(dirtyTop_, row);
        dirtyBottom_ = std::max(dirtyBottom_, row);
        dirtyLeft_ = std::min(dirtyLeft_, c0);
        dirtyRight_ = std::max(dirtyRight_, c1);
        float* whole = whole_[row];
        for (int c = c0; c <= c1; ++c) {
            if (c == spans.fullLo && c <= spans.fullHi) {
                // The cells it covers wholly, in one run.
                for (; c <= spans.fullHi; ++c)
                    whole[c] = std::min(whole[c], value);
                if (c > c1) break;
            }
            coverPart(c, row, spans.bits(c), value);
        }
    }
}

bool OcclusionGrid::hidden(const Vec3& centre, float radius) const {
    if (!active_ || !(radius >= 0.0f)) return false;
    double e[3];
    if (!toEye(centre, e)) return false;
    const double r = radius;
    double x0, y0, x1, y1;
    if (!screenBounds(e, r, x0, y0, x1, y1)) return false;
    const int left = std::max(0, (int)std::floor(x0 - pixelSlack));
    const int right = std::min(width_ - 1, (int)std::ceil(x1 + pixelSlack));
    const int top = std::max(0, (int)std::floor(y0 - pixelSlack));
    const int bottom = std::min(height_ - 1, (int)std::ceil(y1 + pixelSlack));
    // Nothing of it on the screen: the frustum test decides, not this one.
    if (right < left || bottom < top) return false;

    const double distance = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    const double nearest = distance - r;
    if (!(nearest > near_)) return false;
    // The pixels it may touch: centres within its cone, grown by the slack.
    const double angle = std::asin(r / distance) + pixelSlack / std::min(sx_, sy_);
    if (!(angle < 0.5 * halfPi)) return false;
    const double cosine = std::cos(angle);
    const double axis[3] = {e[0] / distance, e[1] / distance, e[2] / distance};
    const float within = coverBound(nearest);
    if (!(within > 0.0f)) return false;

    // Far behind a large occluder every cell of its box is often covered
    // wholly: that answers without the pixel rows. (The cells it may touch
    // lie in the box; any that is not covered wholly leaves it to the rows.)
    if (cellsCovered(left / cellSize, right / cellSize, top / cellSize, bottom / cellSize, within))
        return true;

    const Cone reach = cone(axis, cosine);
    RowSpans spans;
    for (int row = top / cellSize; row <= bottom / cellSize; ++row) {
        if (!rowSpans(reach, row, top, bottom, left, right, spans)) continue;
        const float* whole = whole_[row];
        for (int c = spans.lo / cellSize; c <= spans.hi / cellSize; ++c) {
            // The cells it may cover wholly: each covered wholly nearer, or
            // else looked at one by one below.
            if (c == spans.fullLo && c <= spans.fullHi &&
                cellsCovered(spans.fullLo, spans.fullHi, row, row, within)) {
                c = spans.fullHi;
                continue;
            }
            const uint16_t needed = spans.bits(c);
            if (needed == 0 || whole[c] < within) continue;
            if ((mask_[row][c] & needed) == needed && masked_[row][c] < within) continue;
            return false;
        }
    }
    return true;
}
