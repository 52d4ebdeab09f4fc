// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Drawing flat for a moment (text, the scaled canvas): the caller's texture,
// projection and modelview matrices wait on their stacks while identity
// texture and modelview matrices and an orthographic projection of
// [0, width] x [0, height] are in force. The modelview matrix is current
// after either call; the caller's matrix mode comes back with its
// GL_TRANSFORM_BIT attribute.

void pushFlatMatrices(double width, double height);
// Pops the texture, projection and modelview stacks once each: the end of
// pushFlatMatrices, or of any push of all three.
void popMatrices();
