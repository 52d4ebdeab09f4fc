// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pages of the MENU state. The game owns which one is shown; the menus
// draw it and act on its items.

enum PageId : int {
    PAGE_MAIN = 0,
    PAGE_DIFFICULTY = 1,
    PAGE_PAUSED = 2,
    PAGE_OPTIONS = 3,
    PAGE_RESTART = 4,
    PAGE_EXIT_CONFIRM = 5,
    PAGE_NAME = 6,
    PAGE_SCORES = 7,
    PAGE_CONGRATULATIONS = 8,
    PAGE_CREDITS = 9,
    PAGE_MENU_HELP = 10,
    PAGE_GAME_HELP = 11,
    PAGE_CONTROLS = 12,
    PAGE_SOUND = 13,
    PAGE_DISPLAY = 14
};

