// The critical-attack display (global `critical_attack_display`): now and then the controlled hero is
// offered a short sequence of light and heavy attacks, shown as letters at the bottom of the screen;
// entered in time, it makes his next blow critical, with the "CRITATT" sound and a banner that zooms
// in at the screen centre with three glows. A critical blow that kills shows the kill banner.
#pragma once

#include <cstdint>
#include <vector>

class BmpRes;
class Texture;

class CriticalAttackDisplay {
 public:
  static constexpr int LETTERS = 6;

  // With `tables_only` set (at start-up), only its bitmap tables; else (a scenario part starts or
  // resumes) the combos the controlled hero may be offered, and nothing on screen.
  void init(int tables_only);
  // Releases the textures and forgets the combos.
  void deinit();
  // Offers the hero a combo drawn from his list among those flagged available; nothing when none is.
  void pick_combo();
  // An attack-related input of the hero ('A' light, 'B' heavy, 'C' guard, 'D' jump, 'E' energy);
  // `restart` starts the sequence over first.
  void enter_letter(uint8_t letter, bool restart);
  // A critical blow killed: the kill banner plays.
  void start_kill_banner() { kill_banner = 1; }
  // The letters and the banner of this frame, in the 2D layers.
  void draw();

  // What a banner shows `t` ms after it started: its scale and alpha (0..1), up to two of its glows
  // (0..2) with their alphas, and whether it has ended. Phases of no length are skipped.
  struct BannerFrame {
    float scale = 1.0f, alpha = 1.0f;
    int glow[2] = {-1, -1};
    float glow_alpha[2] = {};
    bool over = false;
  };
  static BannerFrame banner_frame(double t);

  Texture* critical_texture = nullptr;
  Texture* critical_fatal_texture = nullptr;  // stays empty
  Texture* critical_kill_texture = nullptr;
  const BmpRes* critical_table = nullptr;
  const BmpRes* critical_fatal_table = nullptr;
  const BmpRes* critical_kill_table = nullptr;
  uint8_t letters_shown = 0;
  uint8_t attack_banner = 0;
  uint8_t fatal_banner = 0;  // nothing starts it
  uint8_t kill_banner = 0;
  uint8_t initialised = 0;
  int16_t position = 0;  // letters entered correctly so far
  char letters[LETTERS] = {};
  int16_t letter_count = 0;  // the 'A' and 'B' of the sequence
  double offer_time = 0.0;   // game ms
  double banner_time = 0.0;  // game ms
  uint8_t ready = 0;         // from a completed sequence until the next offer
  // Whether the display works at all; scripts switch it.
  uint8_t enabled = 1;
  // The records of the hero's animation group whose combos may be offered.
  std::vector<int16_t> combos;
};

extern CriticalAttackDisplay critical_attack_display;
