// The kill-count panels (global `kill_interface`): up to two small counters at the top of the
// screen that scenario scripts switch on: citizens killed, foreign citizens killed, houses burnt, a
// countdown, citizens saved or gold crates found, each against its limit.
#pragma once

#include <cstdint>

class BmpRes;
class Texture;

class KillInterface {
 public:
  static constexpr int LAYER = 6;

  void build();
  void free();
  // Shows panel 1 or 2 with that kind (an up panel changes its kind).
  void start(uint8_t type);
  void start_2(uint8_t type);
  void end();
  void end_2();
  bool is_active() const { return shown_1 || shown_2; }
  void load_images();
  void unload_images();
  void draw();
  // The kind's counter text ("count/limit", or "m:s" for the countdown); empty for an unknown kind.
  static void counter_text(uint8_t type, int32_t limit, char* out, int size);
  // Kinds that count kills of citizens: ordinary units show their life bars while one is up.
  static bool counts_citizens(uint8_t type) { return type == 0 || type == 1 || type == 4; }

  Texture* texture = nullptr;
  const BmpRes* table = nullptr;
  uint8_t shown_1 = 0;
  uint8_t shown_2 = 0;
  int32_t limit_1 = 0;
  int32_t limit_2 = 0;
  uint8_t type_1 = 0;
  uint8_t type_2 = 0;
  // What the panels last told the ordinary units' life bars: 1 hidden, 0 shown.
  uint8_t common_bars_hidden = 1;

 private:
  void set_common_bars_hidden(bool hidden);
  void draw_panel(uint8_t type, int32_t limit, int y) const;
};

extern KillInterface kill_interface;
