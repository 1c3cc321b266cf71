// The ending (global `ending_interface`): the closing slide show of the campaign, in a good and a
// bad version. It fades the view to black, shows large panning or zooming pictures with a text
// each and a narration cue for most slides, then a "fin" picture; at the end it ends the running
// part and hands over to the credits. The game is paused and the cursor hidden while it runs; it
// takes no input.
#pragma once

#include <cstdint>

#include "gui/image_2d.h"

class Texture;

class EndingInterface {
 public:
  enum Kind : uint8_t { GOOD = 0, BAD = 1 };
  static constexpr int LAYER = 1;
  static constexpr uint32_t FADE_MS = 3000;
  static constexpr int16_t TEXT_GAP = 2, ENDING_TEXT_GAP = 10;

  void build();
  void free();
  // Kinds other than 0 and 1 are ignored.
  void open(int kind);
  void close();
  int is_active() const { return shown; }
  // Runs the sequence one frame and draws it.
  void draw();
  void animate();
  void load_images();
  void unload_images();
  // The picture texture of a kind and stage (null: none).
  static const char* picture_texture(int kind, int stage);
  // The alpha of the black overlay.
  int overlay_alpha() const { return stage == 0 ? int(uint64_t(timer) * 255 / FADE_MS) : 255; }

  Texture* picture_tex = nullptr;
  Texture* ending_tex = nullptr;
  Image2D picture, text, fin;
  uint32_t timer = 0;
  int16_t stage = 0;
  uint8_t kind = GOOD;
  uint8_t shown = 0;
  uint8_t cue_played = 0;
  // The cues played, for the tests.
  int32_t cues_played = 0;

 private:
  void step();
  void step_good();
  void step_bad();
  // Steps a stage of the slide table; false when the stage is not one of them.
  bool step_slide();
  void enter(int new_stage);
  void set_up(const char* name, int x, int y, int fade_delay = 0, float extra_scale = 0.0f);
  void place_text(int text_number, int x1, int y1, int x2, int y2, int second_text = 0);
  void cue(const char* name, uint32_t at);
  void finish();
  void reload();
};

extern EndingInterface ending_interface;
