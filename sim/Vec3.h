// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Single-precision vector used for every position, velocity and direction.
// Each operation computes in double and rounds the stored result to float.

struct Vec3 {
    float x, y, z;
    // Copy of x, y, z handed to float-array calls (sound positions); refreshed
    // by asArray right before each use, never copied.
    float scratch[3];

    constexpr Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3(const Vec3& o) : x(o.x), y(o.y), z(o.z) {}
    constexpr Vec3& operator=(const Vec3& o) {
        x = o.x;
        y = o.y;
        z = o.z;
        return *this;
    }

    float length() const;
    void normalize();
    Vec3 normalized() const;
    float* asArray();
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
    return Vec3((float)((double)a.x + (double)b.x), (float)((double)a.y + (double)b.y),
                (float)((double)a.z + (double)b.z));
}

inline Vec3 operator-(const Vec3& a, const Vec3& b) {
    return Vec3((float)((double)a.x - (double)b.x), (float)((double)a.y - (double)b.y),
                (float)((double)a.z - (double)b.z));
}

inline Vec3 operator*(const Vec3& a, float s) {
    return Vec3((float)((double)a.x * (double)s), (float)((double)a.y * (double)s),
                (float)((double)a.z * (double)s));
}

inline Vec3 operator*(float s, const Vec3& a) {
    return a * s;
}

inline double dot(const Vec3& a, const Vec3& b) {
    return (double)a.x * (double)b.x + (double)a.y * (double)b.y + (double)a.z * (double)b.z;
}

// Unit view direction for a pitch (positive looks down) and a yaw (0 along +x,
// growing towards +z), both in radians.
Vec3 lookDirection(float pitch, float yaw);

// Angle in radians; 0 when either vector is zero or the cosine rounds past +-1.
float angleBetween(const Vec3& a, const Vec3& b);

// Uniform draws over the game's rand(); callers keep lo <= hi.
int randomInt(int lo, int hi);
float randomFloat(float lo, float hi);
