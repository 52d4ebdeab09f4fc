// SPDX-License-Identifier: GPL-2.0-or-later
// The Sound page: the music and effects volumes, shares of the master volume.
#include "audio/SoundSystem.h"
#include "core/Config.h"
#include "game/Game.h"
#include "ui/Menu.h"

using namespace menuSettings;

void MenuSystem::showSound() {
    MenuItem* snd = menus[PAGE_SOUND].items.get();
    // The rows are indexed only when the page holds all its items. choiceOf rounds to the nearest
    // step, so a volume of 47 shows as 45 but stays 47 until the row is changed.
    if (menus[PAGE_SOUND].itemCount == SND_ITEM_COUNT) {
        snd[SND_MUSIC].currentChoice = volumeSteps.choiceOf(musicVolume);
        snd[SND_EFFECTS].currentChoice = volumeSteps.choiceOf(effectsVolume);
    }
    game.page = PAGE_SOUND;
}

void MenuSystem::soundChanged(int item) {
    const int value = volumeSteps.valueOf(menus[PAGE_SOUND].items[item].currentChoice);
    if (item == SND_MUSIC) {
        musicVolume = value;
        keepSetting("musicVolume", value);
    } else if (item == SND_EFFECTS) {
        effectsVolume = value;
        keepSetting("effectsVolume", value);
    }
    // Both volumes go out together, whichever row changed, as shares of 1: 45 becomes 0.45.
    soundSystem.setVolumes((float)musicVolume / 100.0f, (float)effectsVolume / 100.0f);
}
