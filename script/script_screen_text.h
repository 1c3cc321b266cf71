// Texts that scripts put on the screen (display_string, display_number): the logic pass queues them
// and the next display pass draws each once with "testfont" in opaque white on layer 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScriptScreenText {
  int32_t x = 0;
  int32_t y = 0;
  std::string text;
};

class ScriptScreenTexts {
 public:
  static constexpr int LAYER = 1;
  void queue(int32_t x, int32_t y, std::string text);
  // Draws the queued texts and empties the queue.
  void draw();
  void clear() { queued.clear(); }
  std::vector<ScriptScreenText> queued;
};

extern ScriptScreenTexts script_screen_texts;
