// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the current projection and view can show: the six planes of the view
// frustum in world space and the eye. Used to skip balls that cannot add a
// pixel; every answer errs towards "may show".
struct Vec3;

class ViewVolume {
  public:
    // Column-major 4 x 4 matrices as GL keeps them. A view that is not a plain
    // affine transform, or that cannot be inverted, shows everything.
    void set(const double modelview[16], const double projection[16]);
    // False only when the sphere lies wholly beyond one frustum plane (with a
    // margin) and is not near the eye.
    bool mayShow(const Vec3& centre, float radius) const;
    bool valid() const { return valid_; }
    // The eye in world space (meaningful when valid).
    const double* eye() const { return eye_; }

  private:
    bool valid_ = false;
    double planes_[6][4] = {};
    double eye_[3] = {};
};
