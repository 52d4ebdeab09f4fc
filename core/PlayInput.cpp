/*
 * Defines the shared input record and a press counter, both zero-initialised.
 */
#include "core/PlayInput.h"

PlayInput playInput;
int mouseButtonPresses = 0;
