// The pixels of a program window as the X server holds them: what the player sees in it.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

// The window's width x height pixels from its top-left corner (0xRRGGBB, row by row); false when the
// window is not an X window or cannot be read.
bool x_window_pixels(SDL_Window* window, int width, int height, std::vector<uint32_t>& pixels);
