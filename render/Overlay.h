// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A window-pixel frame for the 2D layers (HUD, fade, crosshair, console,
// menu background): saves the viewport, the matrix mode and both matrices,
// then sets an orthographic projection and an identity modelview.
void beginOverlay(double left, double right, double bottom, double top, double zNear, double zFar);
// Restores everything beginOverlay saved; the modelview is current afterwards.
void endOverlay();
