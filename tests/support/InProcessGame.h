#pragma once
// The real game inside the test process, brought up as runGame brings it up
// (settings, bindings, window and textures, every game object), in a private
// folder beside the built data and on the process's own Xvfb. Once per
// process; later calls report how the first went.
#include <functional>
#include <string>
#include <utility>
#include <vector>

bool startGameInProcess(const std::string& folderName,
                        const std::vector<std::pair<std::string, std::string>>& settings = {});
// Hands every waiting event to the window procedure, as the main loop does.
void pumpGameEvents();
// Frames of the main loop: the events first, then the frame.
void runGameFrames(int n = 1);
// Frames until `done` holds; false when the deadline passed first (a
// sanitized game on a software renderer is slow: the deadline is generous).
bool runGameFramesUntil(const std::function<bool()>& done, double seconds = 30);
