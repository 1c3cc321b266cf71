// The frame clock (global `frame_clock`): the one place every layer reads the frame's times from.
// The main loop writes it once a frame; nothing else does, except tests that drive time themselves.
#pragma once

#include <cstdint>

struct FrameClock {
  uint32_t real_ms = 0;         // the real clock in ms, advanced by the clamped elapsed time
  uint32_t elapsed_ms = 0;      // the frame's real elapsed time, clamped to 1000 ms
  uint32_t game_ms = 0;         // the game clock: elapsed time times the game speed; still while paused
  int32_t game_elapsed_ms = 0;  // the frame's game time (0 while paused)
  uint32_t display_frames = 0;  // frames drawn so far (the render queue's ages)
  uint32_t logic_frames = 0;    // logic passes run so far
  // When set, every frame counts as this many ms whatever the wall clock says, and the logic's
  // share of work follows the frames too: the same seed then gives the same game.
  uint32_t fixed_ms = 0;
};

extern FrameClock frame_clock;
