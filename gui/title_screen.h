// The timed caption (global `title_screen`): one short text over a black screen for a given time,
// fading in and out on the game clock, so it pauses with the game. Scripts start it and wait until
// `is_done`; the display pass draws it, the logic pass ends it when its time is up.
#pragma once

#include <cstdint>

class TitleScreen {
 public:
  static constexpr int TEXT_MAX = 30;
  static constexpr float TEXT_SCALE = 5.0f;
  static constexpr int KEY_ENTER = 13;

  // The two alphas at game time `now`.
  struct Alphas {
    int text;
    int black;
  };

  void clear();
  // Starts (or replaces) the caption; the text is cut to 30 characters.
  void show(uint32_t start, const char* caption, uint32_t total, uint32_t fade_in_ms, uint32_t fade_out_ms);
  void draw();
  // Ends the caption in the first call after its time is up.
  void update();
  int is_done() const { return shown ? 0 : 1; }
  // 1 while shown when the frame's key press is Enter.
  int skip_requested() const;
  Alphas alphas(uint32_t now) const;

  uint8_t shown = 0;
  uint32_t start_time = 0;
  uint32_t total_time = 0;
  uint32_t fade_in = 0;
  uint32_t fade_out = 0;
  char text[TEXT_MAX + 1] = {};

 private:
  // The text, centred on the screen in white with the given alpha.
  void draw_text(int text_alpha) const;
};

extern TitleScreen title_screen;
