// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The MENU state's backdrop: a grey-white-grey gradient and the banner line.

// The banner printed near the bottom left.
extern const char* const menuBannerText;

// Draws the gradient over the whole window and the banner (GL).
void drawMenuBackground();
