// The SDL2 input backend: mouse and keyboard events are caught by an event watch as SDL queues them
// and kept in two device buffers (200 mouse items, 16 keyboard items; a full buffer loses new
// items). An acquired mouse keeps the pointer inside a full-screen window (inside a plain window only
// when asked for); its axes are relative.
// Game controllers come from SDL's game-controller API, other joysticks from the joystick API.
#pragma once

namespace input {

// Moves the system pointer to a window position without the move counting as mouse input.
void sdl_warp_mouse(void* window, int x, int y);

}  // namespace input
