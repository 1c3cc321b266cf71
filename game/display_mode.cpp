/*
 * Keeps a one-entry table of display modes and the global current mode; the setter copies a table
 * record only after the lookup accepts its index.
 */
#include "game/display_mode.h"

DisplayMode display_mode;

namespace {
constexpr DisplayMode DISPLAY_MODES[] = {
    {0, 1024, 768, 16, 0, 0, 1023, 767, 0, 100, 0, 0, 1023, 767, {}},
};
}  // namespace

const DisplayMode* get_display_mode(int index) {
  if (index < 0 || index >= static_cast<int>(sizeof(DISPLAY_MODES) / sizeof(DISPLAY_MODES[0])))
    return nullptr;
  return &DISPLAY_MODES[index];
}

void set_display_mode(int index) {
  if (const DisplayMode* mode = get_display_mode(index)) display_mode = *mode;
}
