// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// World scale: design units (arena radius 600) to world units.
struct Vec3;

extern float worldSize;  // 10.0, never changed
extern float worldScale; // worldSize * (float)(1/600), 0 until computed

void computeWorldScale();
void scaleInPlace(float& v);
float scaled(float v);
float inverseWorldScale();
void scaleVec3InPlace(Vec3& v);
