// The application's display modes: a table of mode records (media/display_mode.h) and the current
// mode, which every screen reads for its size.
#pragma once

#include "media/display_mode.h"

// The current mode, chosen by the application object before it starts the engine.
extern DisplayMode display_mode;

// The record of mode `index` of the mode table; only mode 0 exists, null for any other index.
const DisplayMode* get_display_mode(int index);
// Copies mode `index` into display_mode; any index but 0 leaves display_mode unchanged.
void set_display_mode(int index);
