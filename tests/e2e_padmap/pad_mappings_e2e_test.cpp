// Pads SDL has no mapping for become the game's through a mapping in
// SDL_GAMECONTROLLERCONFIG or in gamecontrollerdb.txt in the player's folder.
// The pads are SDL's virtual joysticks of no known kind, the game the real one
// in this process. The first test sets the environment before the game
// starts: it runs first in its binary (and alone under ctest).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/App.h"
#include "core/Input.h"
#include "core/platform/Platform.h"
#include "game/Game.h"
#include "support/Files.h"
#include "support/InProcessGame.h"

namespace {

// A plain joystick: SDL knows nothing of which button is which.
SDL_Joystick* plainJoystick(const char* name, uint16_t product, int& index) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 4;
    desc.nbuttons = 8;
    desc.vendor_id = 0x1234;
    desc.product_id = product;
    desc.name = name;
    index = SDL_JoystickAttachVirtualEx(&desc);
    return index >= 0 ? SDL_JoystickOpen(index) : nullptr;
}

// A mapping line for such a joystick, by the GUID SDL gives a virtual one
// (bus 0xff, vendor, product, driver 'v'; no name check), as a player would
// write it: its first buttons are A, B, X, Y, Back, Start.
std::string mappingFor(uint16_t product, const char* name) {
    SDL_JoystickGUID guid{};
    guid.data[0] = 0xff;
    guid.data[4] = 0x34;
    guid.data[5] = 0x12;
    guid.data[8] = (Uint8)(product & 0xff);
    guid.data[9] = (Uint8)(product >> 8);
    guid.data[14] = 'v';
    char text[64];
    SDL_JoystickGetGUIDString(guid, text, sizeof text);
    return std::string(text) + "," + name +
           ",a:b0,b:b1,x:b2,y:b3,back:b4,start:b5,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
           "platform:Linux,";
}

std::string log() {
    return fileText("log.txt");
}

} // namespace

TEST(PadMappingsEndToEnd, AMappingInTheEnvironmentMakesAPadOfAJoystick) {
    // Before the game opens the display, which takes the environment's mappings.
    setenv("SDL_GAMECONTROLLERCONFIG", mappingFor(0x5678, "Mapped by the environment").c_str(), 1);
    ASSERT_TRUE(startGameInProcess("padmap"));
    ASSERT_EQ(platform::padCount(), 0);
    int index = -1;
    SDL_Joystick* joystick = plainJoystick("Plain stick one", 0x5678, index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    ASSERT_TRUE(runGameFramesUntil([] { return platform::padCount() == 1; }));
    EXPECT_NE(log().find("Gamepad connected: Mapped by the environment\n"), std::string::npos)
        << log();
    // Its button 5 is Start: it pauses the game.
    game.state = GAME;
    runGameFrames(2);
    SDL_JoystickSetVirtualButton(joystick, 5, 1);
    ASSERT_TRUE(runGameFramesUntil([] { return game.state == MENU; }));
    EXPECT_EQ(game.page, PAGE_PAUSED);
    SDL_JoystickSetVirtualButton(joystick, 5, 0);
    runGameFrames(2);
}

TEST(PadMappingsEndToEnd, AMappingInThePlayersFileMakesAPadOfAJoystick) {
    ASSERT_TRUE(startGameInProcess("padmap"));
    const int before = platform::padCount();
    int index = -1;
    SDL_Joystick* joystick = plainJoystick("Plain stick two", 0x9abc, index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    runGameFrames(3);
    EXPECT_EQ(platform::padCount(), before) << "no mapping, no pad";
    std::ofstream("gamecontrollerdb.txt") << "# the player's own mappings\n"
                                          << mappingFor(0x9abc, "Mapped by the player") << "\n"
                                          << "not a mapping at all\n";
    loadPadMappings();
    ASSERT_TRUE(runGameFramesUntil([&] { return platform::padCount() == before + 1; }));
    const std::string l = log();
    EXPECT_NE(l.find("gamecontrollerdb.txt: 1 pad mappings\n"), std::string::npos) << l;
    EXPECT_NE(l.find("Gamepad connected: Mapped by the player\n"), std::string::npos) << l;

    // A file that is no file, and one far too large, are not read and change nothing.
    std::remove("gamecontrollerdb.txt");
    std::filesystem::create_directory("gamecontrollerdb.txt");
    loadPadMappings();
    EXPECT_NE(log().find("Couldn't read gamecontrollerdb.txt: it is a folder, not a file\n"),
              std::string::npos)
        << log();
    std::filesystem::remove("gamecontrollerdb.txt");
    std::ofstream("gamecontrollerdb.txt") << std::string(5 << 20, '#');
    loadPadMappings();
    EXPECT_NE(log().find("Couldn't read gamecontrollerdb.txt: File too large\n"), std::string::npos)
        << log();
    EXPECT_EQ(platform::padCount(), before + 1);
}

// A file of mappings as large as the game reads (the community file is of
// this kind): the pads plugged in get theirs from it at start-up, and so
// does a pad plugged in later.
TEST(PadMappingsEndToEnd, ABigFileGivesThePadsPluggedInNowAndLaterTheirMappings) {
    ASSERT_TRUE(startGameInProcess("padmap"));
    const int before = platform::padCount();
    int index = -1;
    SDL_Joystick* now = plainJoystick("Plain stick three", 0x4242, index);
    ASSERT_NE(now, nullptr) << SDL_GetError();
    runGameFrames(3);
    ASSERT_EQ(platform::padCount(), before) << "no mapping yet, no pad";

    constexpr int generated = 42799;
    std::string text = "# generated for the test\n";
    char line[160];
    for (int i = 0; i < generated; ++i) {
        std::snprintf(line, sizeof line,
                      "03000000%08x0000%08x0000,Pad %d,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,"
                      "platform:Linux,\n",
                      i, i, i);
        text += line;
        // The two pads' own among them, and mappings of another platform.
        if (i == generated / 3) text += mappingFor(0x4242, "Big file pad now") + "\n";
        if (i == 2 * generated / 3) text += mappingFor(0x4343, "Big file pad later") + "\n";
        if (i % 1000 == 0)
            text += "03000000aaaaaaaa0000bbbbbbbb0000,Elsewhere,a:b0,platform:Windows,\n";
    }
    ASSERT_LE(text.size(), (size_t)4 << 20) << "within the limit the game reads";
    std::ofstream("gamecontrollerdb.txt") << text;
    loadPadMappings();
    ASSERT_TRUE(runGameFramesUntil([&] { return platform::padCount() == before + 1; }));
    const std::string counted =
        "gamecontrollerdb.txt: " + std::to_string(generated + 2) + " pad mappings\n";
    EXPECT_NE(log().find(counted), std::string::npos) << log();
    EXPECT_NE(log().find("Gamepad connected: Big file pad now\n"), std::string::npos) << log();

    int laterIndex = -1;
    SDL_Joystick* later = plainJoystick("Plain stick four", 0x4343, laterIndex);
    ASSERT_NE(later, nullptr) << SDL_GetError();
    ASSERT_TRUE(runGameFramesUntil([&] { return platform::padCount() == before + 2; }));
    EXPECT_NE(log().find("Gamepad connected: Big file pad later\n"), std::string::npos) << log();
    std::remove("gamecontrollerdb.txt");
}
