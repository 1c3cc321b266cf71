// The screen of state 12 (scenario loading): over a fixed background it fades in the scenario's
// picture, title and name, then shows a progress bar while the part is loaded or a saved game is
// restored, holds the full bar, fades to black and leads into play. In the interlude mode (asked
// for by an event script) it only shows the title cards and goes back to play.
//
// The state's handlers drive it: open on entering, draw in the display pass, input as the
// per-frame step (it reads no input event), close on leaving. The loaders write the progress
// fields, call update_progress and redraw, which runs a display pass nested inside the input pass.
#pragma once

#include <cstdint>

class BmpRes;
class GameFile;
class Texture;

enum class LoadScreenMode : uint8_t { start_part = 0, restore_save = 1, interlude = 2 };

enum class LoadScreenPhase : uint8_t {
  dark = 0,
  title_in = 1,
  name_in = 2,
  reveal = 3,
  bar_in = 4,
  loading = 5,
  loaded = 6,
  fade_out = 7,
  done = 8,
};

class ScenarioLoadInterface {
 public:
  static constexpr int TEXTURE_SLOTS = 13;
  static constexpr int PICTURE_SETS = 8;
  static constexpr int LAYER = 5;
  // Texture slots: the background, the progress bitmaps, and slot 4 + n for picture set n.
  static constexpr int BACKGROUND_SLOT = 2;
  static constexpr int PROGRESS_SLOT = 4;
  // How long the phases last (ms).
  static constexpr uint32_t DARK_MS = 3000;
  static constexpr uint32_t FADE_IN_MS = 1000;
  static constexpr uint32_t REVEAL_MS = 2000;
  static constexpr uint32_t INTERLUDE_HOLD_MS = 5000;
  static constexpr uint32_t LOADED_HOLD_MS = 2000;
  static constexpr uint32_t FADE_OUT_MS = 500;

  ScenarioLoadInterface() = default;
  // The game frees the screen (close) before the textures go; at exit the texture manager may
  // already be gone, so the destructor releases nothing.
  ~ScenarioLoadInterface() = default;
  ScenarioLoadInterface(const ScenarioLoadInterface&) = delete;
  ScenarioLoadInterface& operator=(const ScenarioLoadInterface&) = delete;

  // Points at the tables, loads the background, progress and scenario textures (without mip
  // levels) and clears the progress. Phase, mode and the saved-game slot stay as they are.
  void open();
  // Releases the textures held.
  void close();
  // The saved game to restore in this visit (mode restore_save); null changes nothing.
  void set_load_file(GameFile* slot);
  // Adds this frame's primitives of the current phase on layer 5 and advances the timed phases.
  void draw();
  // The per-frame step; answers 1 in the frame that requests state 9.
  uint8_t input();
  // percent from base_percent, stage_count, stage, step_count and step.
  void update_progress();
  // Shows the screen now from inside a long load (only in state 12).
  void redraw();
  // The loaders' reports: the base percentage of a new stage series, and a finished load.
  void report_base(int base);
  void report_done();

  // The scenario whose pictures are shown (low 16 bits of the game's or the saved game's).
  int scenario_number() const;

  Texture* textures[TEXTURE_SLOTS] = {};
  BmpRes* bg_res = nullptr;
  BmpRes* cp_res = nullptr;
  BmpRes* bg1_res = nullptr;
  BmpRes* bg2_res = nullptr;
  BmpRes* com_res = nullptr;
  BmpRes* m_res[PICTURE_SETS] = {};
  uint8_t started = 0;
  int32_t base_percent = 0;
  int32_t percent = 0;
  int32_t stage_count = 0;
  int32_t stage = 0;
  int32_t step_count = 0;
  int32_t step = 0;
  LoadScreenPhase phase = LoadScreenPhase::dark;
  uint32_t phase_start = 0;  // frame clock at the phase's start; 0 before the first step ever
  uint8_t part_picture = 0;  // 1..4: the part picture of scenario 5
  LoadScreenMode mode = LoadScreenMode::start_part;
  GameFile* load_file = nullptr;  // owned by the saved-game list

 private:
  void load_texture(int slot, const char* name);
  // trunc(min(elapsed, duration) / duration x 255).
  int fade(uint32_t duration) const;
  void next_phase(LoadScreenPhase next);
};

extern ScenarioLoadInterface scenario_load_interface;
