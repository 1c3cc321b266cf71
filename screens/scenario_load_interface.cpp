/*
 * Runs a timed sequence from a dark screen through title, name and picture to the progress bar and
 * the fade to black. Control is split: draw paints the current phase and advances those that end
 * by time or by a full bar, while input does the load itself, blocking inside the loading phase.
 * Meanwhile the loaders report progress and come back through redraw, whose display pass runs draw
 * again, so phase, phase_start and percent can change in the middle of input. After open, the
 * first input stamps the clock that draw measures against.
 */
#include "screens/scenario_load_interface.h"

#include <algorithm>
#include <cstdio>

#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/text_interf.h"
#include "game/game_file.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "screens/main_menu_interface.h"
#include "screens/screen_imports.h"

ScenarioLoadInterface scenario_load_interface;

namespace {

constexpr uint32_t BLEND = Renderer2D::BLEND_NORMAL;
constexpr int SCENARIO_WITH_PART_PICTURES = 5;
constexpr int SCENARIO_WITH_WIDE_NAME = 6;

// Entry i belongs to scenario i + 1, so the order here must follow the scenario numbers.
BmpRes* const picture_tables[ScenarioLoadInterface::PICTURE_SETS] = {
    &scenario_load_m1_res, &scenario_load_m2_res, &scenario_load_m3_res, &scenario_load_m4_res,
    &scenario_load_m5_res, &scenario_load_m6_res, &scenario_load_m7_res, &scenario_load_m8_res,
};

Colour white(int alpha) {
  return Colour(255, 255, 255, alpha);
}
Colour black(int alpha) {
  return Colour(0, 0, 0, alpha);
}

// The loaders' reports while the part loads or the saved game is restored.
}  // namespace

// With stage_count at 0 update_progress takes the base as it is, so stage values left from the
// previous series cannot shift the bar.
void ScenarioLoadInterface::report_base(int base) {
  base_percent = base;
  stage_count = 0;
  update_progress();
  redraw();
}

// The 100 is also the signal on which draw leaves the loading phase.
void ScenarioLoadInterface::report_done() {
  percent = 100;
  redraw();
}

// For a restore the save's own number is needed, because the game it holds is not resumed until
// the loading phase.
int ScenarioLoadInterface::scenario_number() const {
  if (mode == LoadScreenMode::restore_save && load_file)
    return static_cast<int16_t>(load_file->scenario_number);
  return static_cast<int16_t>(screen_imports.scenario_number());
}

void ScenarioLoadInterface::load_texture(int slot, const char* name) {
  // A slot still held (open without close) gives its reference back first.
  if (textures[slot]) texture_array.release(textures[slot]);
  textures[slot] = texture_array.get_texture(name, 1, 0);
}

void ScenarioLoadInterface::open() {
  bg_res = &scenario_load_bg_res;
  cp_res = &scenario_load_cp_res;
  bg1_res = &scenario_load_bg1_res;
  bg2_res = &scenario_load_bg2_res;
  com_res = &scenario_load_com_res;
  for (int i = 0; i < PICTURE_SETS; ++i) m_res[i] = picture_tables[i];

  // The mip setting belongs to the shared texture array, so it is kept here and put back after the
  // last texture of this screen.
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  load_texture(BACKGROUND_SLOT, "SL_BG1");
  load_texture(PROGRESS_SLOT, "SL_COM");
  const int n = scenario_number();
  // Scenario 0 borrows the pictures of scenario 1, as draw does when it falls back to m_res[0].
  if (n == 0 || n == 1) {
    load_texture(PROGRESS_SLOT + 1, "M1");
  } else if (n >= 2 && n <= PICTURE_SETS) {
    char name[4];
    std::snprintf(name, sizeof name, "M%d", n);
    // Scenario 8 lands in slot 4 + 8 = 12, the last of the 13, so more picture sets would need
    // more slots.
    load_texture(PROGRESS_SLOT + n, name);
  }
  texture_array.set_mip_levels(mip_levels);

  started = 0;
  base_percent = percent = stage_count = stage = step_count = step = 0;
}

void ScenarioLoadInterface::close() {
  // Taken by reference so that the member itself becomes null; a second close then releases
  // nothing.
  for (Texture*& t : textures) {
    if (!t) continue;
    texture_array.release(t);
    t = nullptr;
  }
}

// Call this before open, which picks the scenario texture through scenario_number and so depends
// on the mode set here.
void ScenarioLoadInterface::set_load_file(GameFile* slot) {
  if (!slot) return;
  load_file = slot;
  mode = LoadScreenMode::restore_save;
}

// Capping the elapsed time keeps the alpha at 255 or below when a frame comes late, since draw
// paints before it checks for the phase's end. Half way, 500 of 1000 ms, gives 127.
int ScenarioLoadInterface::fade(uint32_t duration) const {
  const uint32_t elapsed = std::min(frame_clock.real_ms - phase_start, duration);
  return static_cast<int>(static_cast<double>(elapsed) / duration * 255.0);
}

void ScenarioLoadInterface::next_phase(LoadScreenPhase next) {
  phase = next;
  phase_start = frame_clock.real_ms;
}

void ScenarioLoadInterface::draw() {
  if (phase_start == 0) return;
  mouse.hide_cursor();
  const int p = static_cast<int>(phase);
  if (p > static_cast<int>(LoadScreenPhase::fade_out)) return;
  const int n = scenario_number();
  const BmpRes* pictures = m_res[n >= 1 && n <= PICTURE_SETS ? n - 1 : 0];
  const bool with_bar = mode != LoadScreenMode::interlude;
  Renderer2D& r = screen_2d;

  r.draw_bitmap(0, 194, LAYER, "scr", pictures, white(255), BLEND, 0, 0, 0);
  r.draw_bitmap(0, 0, LAYER, "bg", bg1_res, white(255), BLEND, 0, 0, 0);
  // A black cover hides the picture band until the reveal, then thins out: 1000 ms into its 2000
  // the alpha is 255 - 127 = 128.
  if (p <= 3) {
    const int alpha = p == 3 ? 255 - fade(REVEAL_MS) : 255;
    r.draw_quad(0, 194, 1023, 581, LAYER, black(alpha), nullptr, BLEND, 1, 1, 0);
  }
  r.draw_quad(0, 0, 1023, 193, LAYER, black(255), nullptr, BLEND, 1, 1, 0);
  r.draw_quad(0, 582, 1023, 775, LAYER, black(255), nullptr, BLEND, 1, 1, 0);
  if (with_bar && p >= 4) {
    const int alpha = p == 4 ? fade(FADE_IN_MS) : 255;
    // Two pixels per percent plus 4: 50 percent gives 104 and 100 gives 204. From the loaded phase
    // on the width is fixed at 204, so the bar stays full although percent is zeroed on entering
    // the fade.
    const int width = p <= 5 ? static_cast<int>(percent / 100.0 * 200.0 + 4.0) : 204;
    r.draw_bitmap(408, 710, LAYER, "bg", com_res, white(alpha), BLEND, 0, 2, 1, 0, 0,
                  static_cast<int16_t>(width), 28);
    if (p == 4)
      r.draw_bitmap(410, 712, LAYER, "frame", com_res, white(alpha), BLEND, 0, 2, 1);
    else
      r.draw_bitmap(410, 712, LAYER, "frame", com_res, white(alpha), BLEND, 0, 0, 0);
    if (p <= 6) {
      Font2D& font = font_goudy_bold_18;
      const int h = font.line_height(1.0f);
      font.draw_text_centred(0, 744, 1023, 744 + h, LAYER, text_interf.sceload_1(), white(255), 0, 1, 2, 0,
                             1.0f, 1.0f);
    }
    if (p == 5)
      r.draw_bitmap(static_cast<int16_t>(405 + 2 * percent), 708, LAYER, "bar", com_res, white(255), BLEND, 0,
                    0, 0);
  }
  if (p >= 1) {
    if (p == 1)
      r.draw_bitmap(416, 72, LAYER, "title", pictures, white(fade(FADE_IN_MS)), BLEND, 0, 2, 1);
    else
      r.draw_bitmap(416, 72, LAYER, "title", pictures, white(255), BLEND, 0, 0, 0);
  }
  if (p >= 2) {
    const int16_t name_x = n == SCENARIO_WITH_WIDE_NAME ? 152 : 276;
    const bool fading = p == 2;
    const Colour colour = white(fading ? fade(FADE_IN_MS) : 255);
    const int16_t c2 = fading ? 2 : 0, c3 = fading ? 1 : 0;
    r.draw_bitmap(name_x, 352, LAYER, "name", pictures, colour, BLEND, 0, c2, c3);
    if (n == SCENARIO_WITH_PART_PICTURES && part_picture >= 1 && part_picture <= 4) {
      char part_name[12];
      std::snprintf(part_name, sizeof part_name, "s5-part%d", part_picture);
      r.draw_bitmap(320, 428, LAYER, part_name, pictures, colour, BLEND, 0, c2, c3);
    }
  }
  if (p == 7) r.draw_quad(0, 0, 1024, 768, LAYER, black(fade(FADE_OUT_MS)), nullptr, BLEND, 0, 2, 1);

  // Phases change only after the drawing, so a new phase is first seen in the next pass.
  const uint32_t elapsed = frame_clock.real_ms - phase_start;
  switch (phase) {
    case LoadScreenPhase::dark:
      if (elapsed >= DARK_MS) next_phase(LoadScreenPhase::title_in);
      break;
    case LoadScreenPhase::title_in:
      if (elapsed >= FADE_IN_MS) next_phase(LoadScreenPhase::name_in);
      break;
    case LoadScreenPhase::name_in:
      if (elapsed >= FADE_IN_MS) next_phase(LoadScreenPhase::reveal);
      break;
    case LoadScreenPhase::reveal:
      if (elapsed >= REVEAL_MS) next_phase(LoadScreenPhase::bar_in);
      break;
    case LoadScreenPhase::bar_in:
      // An interlude never moves on from here; input ends its hold and skips the loading phases.
      if (elapsed >= FADE_IN_MS && mode != LoadScreenMode::interlude) {
        next_phase(LoadScreenPhase::loading);
        // input starts the load only while percent is 0, so this must be cleared on entering the
        // loading phase.
        percent = 0;
      }
      break;
    case LoadScreenPhase::loading:
      if (percent == 100) next_phase(LoadScreenPhase::loaded);
      break;
    case LoadScreenPhase::loaded:
      if (elapsed >= LOADED_HOLD_MS) {
        next_phase(LoadScreenPhase::fade_out);
        percent = 0;
      }
      break;
    case LoadScreenPhase::fade_out:
      // Set directly, without a new phase_start: nothing is timed in done, and the next input call
      // ends the visit.
      if (elapsed >= FADE_OUT_MS) phase = LoadScreenPhase::done;
      break;
    case LoadScreenPhase::done:
      break;
  }
}

uint8_t ScenarioLoadInterface::input() {
  // The first step only stamps the clock, so the dark phase is timed from here and not from open.
  if (!started) {
    started = 1;
    phase_start = frame_clock.real_ms;
    return 0;
  }
  switch (phase) {
    case LoadScreenPhase::dark:
      screen_imports.set_game_speed(0.0f);
      return 0;
    case LoadScreenPhase::bar_in:
      if (mode == LoadScreenMode::interlude && frame_clock.real_ms - phase_start >= INTERLUDE_HOLD_MS)
        next_phase(LoadScreenPhase::fade_out);
      return 0;
    case LoadScreenPhase::loading:
      // The whole load runs inside this one call. Each way out of it changes the phase, so the
      // load is not started twice.
      if (percent == 0) {
        if (mode == LoadScreenMode::start_part) {
          if (!screen_imports.enter_battle_part()) {
            // The part could not start (the battle said why): back to the menu.
            started = 0;
            phase = LoadScreenPhase::dark;
            screen_imports.set_state(AppState::main_menu);
            return 1;
          }
          // Nested draws may already have reached this phase; entering it again restarts the
          // clock, so the full bar is held for 2000 ms after the load has returned.
          next_phase(LoadScreenPhase::loaded);
        } else if (mode == LoadScreenMode::restore_save) {
          if (!screen_imports.resume_battle(load_file)) {
            // The save could not be loaded: the box names the file and where it broke, and the
            // main menu opens its load menu again, nothing runs.
            if (load_file && !load_file->load_error.empty())
              error_reporter.warn("%s", load_file->load_error.c_str());
            main_menu_interface.reopen_load = 1;
            started = 0;
            phase = LoadScreenPhase::dark;
            mode = LoadScreenMode::start_part;
            load_file = nullptr;
            screen_imports.set_state(AppState::main_menu);
            return 1;
          }
          next_phase(LoadScreenPhase::loaded);
        }
        screen_imports.set_game_speed(0.0f);
      }
      return 0;
    case LoadScreenPhase::done:
      screen_imports.set_state(AppState::playing);
      started = 0;
      phase = LoadScreenPhase::dark;
      // load_file keeps its pointer, but with the mode back at start_part neither scenario_number
      // nor input reads it.
      mode = LoadScreenMode::start_part;
      screen_imports.set_game_speed(1.0f);
      part_picture = 0;
      return 1;
    default:
      return 0;
  }
}

void ScenarioLoadInterface::update_progress() {
  if (stage_count == 0) {
    percent = base_percent;
    return;
  }
  // In 64 bits: the loaders' values cannot overflow the products.
  const int64_t d = 100 - int64_t(base_percent);
  // Stages and steps count from 1, and only finished ones add to the value. With base 20, stage 3
  // of 4 and step 6 of 10: 20 + 80 * 2 / 4 = 60, then 20 * 5 / 10 = 10 more, giving 70. A stage of
  // 0 makes its term negative, which the clamp below catches.
  int64_t value = base_percent + (d * (int64_t(stage) - 1)) / stage_count;
  if (step_count != 0) value += ((d / stage_count) * (int64_t(step) - 1)) / step_count;
  percent = static_cast<int32_t>(std::clamp<int64_t>(value, 0, 100));
}

void ScenarioLoadInterface::redraw() {
  // A load run from another state reports progress too, but must not draw this screen.
  if (screen_imports.current_state() != AppState::scenario_loading) return;
  screen_imports.display();
  screen_imports.present();
  // At 100 the pass above has moved the loading phase on to loaded; this one draws that phase and
  // is not presented here.
  if (percent == 100) screen_imports.display();
}
