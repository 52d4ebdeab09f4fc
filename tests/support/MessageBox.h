#pragma once
// The game's message boxes on its private X server, found by their titles.
#include "support/GameHarness.h"

#include <string>

// The id of the message box titled `title`, "" while there is none. The box
// keeps its title in a UTF-8 WM_NAME that xdotool cannot search, so the window
// is found in xwininfo's tree.
std::string findBox(const GameHarness& g, const std::string& title);

// Answers the message box titled `title` with a key (Return = the default
// button) once the box can take the focus; false when none came in time.
bool answerBox(const GameHarness& g, const std::string& title, const std::string& key,
               double seconds = 60);
