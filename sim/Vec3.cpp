/*
 * Measures, normalises and compares vectors, and maps draws from the game's shared random sequence
 * onto ranges. The random functions redraw until a value fits, so one call can advance that
 * sequence more than once and shift what later draws return.
 */
#include "sim/Vec3.h"

#include <cmath>

#include "sim/Random.h"

float Vec3::length() const {
    return (float)std::sqrt((double)x * x + (double)y * y + (double)z * z);
}

void Vec3::normalize() {
    double len = std::sqrt((double)x * x + (double)y * y + (double)z * z);
    if (len == 0.0) return;
    double inv = 1.0 / len;
    x = (float)(inv * x);
    y = (float)(inv * y);
    z = (float)(inv * z);
}

Vec3 Vec3::normalized() const {
    double len = std::sqrt((double)x * x + (double)y * y + (double)z * z);
    if (len == 0.0) return *this;
    // The inverse is rounded to float here but kept in double by normalize(), so the two can
    // differ in the last bits.
    float inv = (float)(1.0 / len);
    return Vec3((float)((double)inv * x), (float)((double)inv * y), (float)((double)inv * z));
}

float* Vec3::asArray() {
    scratch[0] = x;
    scratch[1] = y;
    scratch[2] = z;
    return scratch;
}

float angleBetween(const Vec3& a, const Vec3& b) {
    double cosine = dot(a, b) / ((double)b.length() * (double)a.length());
    double angle = std::acos(cosine);
    if (std::isnan(angle)) return 0.0f;
    return (float)angle;
}

int randomInt(int lo, int hi) {
    for (;;) {
        int r = (int)((double)lo + (double)gameRand() * ((double)hi - lo + 1.0) / 32768.0);
        if (lo <= r && r <= hi) return r;
    }
}

float randomFloat(float lo, float hi) {
    float span = (float)((double)hi - lo + 1.0);
    for (;;) {
        // For 0 to 1 the span is 2: a draw of 8192 gives 0.5, while 24576 gives 1.5 and is
        // redrawn.
        float v = (float)((double)lo + (double)gameRand() / 32768.0 * span);
        if (lo <= v && v <= hi) return v;
    }
}

Vec3 lookDirection(float pitch, float yaw) {
    const double cp = std::cos((double)pitch);
    return Vec3((float)(cp * std::cos((double)yaw)), (float)-std::sin((double)pitch),
                (float)(cp * std::sin((double)yaw)));
}
