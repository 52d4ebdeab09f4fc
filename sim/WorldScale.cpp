/*
 * Lengths are multiplied by the shared worldScale, so computeWorldScale() has to run first: the
 * factor starts at 0, which would turn every scaled length into 0.
 */
#include "sim/WorldScale.h"

#include "sim/Vec3.h"

float worldSize = 10.0f;
float worldScale = 0.0f;

void computeWorldScale() {
    const float oneOver600 = 0.0016666667f; // 0x3ADA740E
    worldScale = (float)((double)worldSize * (double)oneOver600);
}

void scaleInPlace(float& v) { v = (float)((double)worldScale * (double)v); }

float scaled(float v) { return (float)((double)worldScale * (double)v); }

float inverseWorldScale() { return (float)(1.0 / (double)worldScale); }

void scaleVec3InPlace(Vec3& v) {
    scaleInPlace(v.x);
    scaleInPlace(v.y);
    scaleInPlace(v.z);
}
