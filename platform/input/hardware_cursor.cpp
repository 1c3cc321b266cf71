/*
 * Records the cursor's picture, position and visibility in one shared state and passes them on to
 * SDL once its video subsystem runs; without video the setters still record, so the state can be
 * read back. The SDL cursor made from the picture is owned here until it is replaced or released.
 * Window scale depends on the back-buffer size that the last positioning call stored.
 */
#include "platform/input/hardware_cursor.h"

#include <SDL.h>

#include <cstring>

#include "platform/input/sdl_input_backend.h"
#include "platform/os/os_dialog.h"
#include "platform/window/os_window.h"

namespace input {

namespace {

HwCursorState state;
SDL_Cursor* cursor = nullptr;

}  // namespace

const HwCursorState& hw_cursor_state() {
  return state;
}

bool hw_cursor_set_image(const uint32_t* argb, int hot_x, int hot_y) {
  std::memcpy(state.pixels, argb, sizeof(state.pixels));
  state.hot_x = hot_x;
  state.hot_y = hot_y;
  state.has_image = true;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // The surface borrows state.pixels instead of copying them; a row is 32 * 4 = 128 bytes.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(state.pixels, CURSOR_SIZE, CURSOR_SIZE, 32,
                                                            CURSOR_SIZE * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return false;
  // Clamped into the picture for SDL (40 becomes 31), while state keeps the values as given.
  int hx = hot_x < 0 ? 0 : (hot_x >= CURSOR_SIZE ? CURSOR_SIZE - 1 : hot_x);
  int hy = hot_y < 0 ? 0 : (hot_y >= CURSOR_SIZE ? CURSOR_SIZE - 1 : hot_y);
  SDL_Cursor* made = SDL_CreateColorCursor(surface, hx, hy);
  SDL_FreeSurface(surface);
  if (!made) return false;
  // The new cursor becomes active before the old one is freed, so the active one is never
  // destroyed.
  SDL_SetCursor(made);
  if (cursor) SDL_FreeCursor(cursor);
  cursor = made;
  return true;
}

double picture_scale(int ww, int wh, int bw, int bh) {
  if (ww <= 0 || wh <= 0 || bw <= 0 || bh <= 0) return 1.0;
  // Cross-multiplied test for the smaller ratio: a 1280 x 1024 window and a 1024 x 768 buffer give
  // 1.25, not 1.33.
  return ww * static_cast<double>(bh) < wh * static_cast<double>(bw) ? static_cast<double>(ww) / bw
                                                                     : static_cast<double>(wh) / bh;
}

double window_picture_scale() {
  SDL_Window* window = win::sdl_window(os::main_window());
  if (!window || !SDL_WasInit(SDL_INIT_VIDEO)) return 1.0;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  return picture_scale(ww, wh, state.buffer_width, state.buffer_height);
}

void hw_cursor_set_position(int x, int y, int buffer_width, int buffer_height) {
  state.x = x;
  state.y = y;
  state.buffer_width = buffer_width;
  state.buffer_height = buffer_height;
  SDL_Window* window = win::sdl_window(os::main_window());
  if (!window || !SDL_WasInit(SDL_INIT_VIDEO) || buffer_width <= 0 || buffer_height <= 0) return;
  // Without this, the warp would pull the pointer away from another window.
  if (SDL_GetMouseFocus() != window) return;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  // The back buffer is shown scaled with its aspect kept and centred.
  const double scale = picture_scale(ww, wh, buffer_width, buffer_height);
  // In that example the picture is 960 high, so buffer row 0 lands on window row 32.
  int wx = static_cast<int>((ww - buffer_width * scale) / 2 + x * scale);
  int wy = static_cast<int>((wh - buffer_height * scale) / 2 + y * scale);
  int px = 0, py = 0;
  SDL_GetMouseState(&px, &py);
  if (px != wx || py != wy) sdl_warp_mouse(window, wx, wy);
}

void hw_cursor_show(bool show) {
  state.shown = show;
  // Without a picture the pointer stays hidden even when show is true.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show && cursor ? SDL_ENABLE : SDL_DISABLE);
}

void hw_cursor_release() {
  state = HwCursorState{};
  if (cursor) {
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(cursor);
    cursor = nullptr;
  }
}

}  // namespace input
