// The objective book (global `objective_menu_interface`): a wooden frame with a tab index leading to
// the book's pages. Opened in mode 2 by the victory notice it is the scenario-end screen: its first
// tab leads to the debrief, and retry, load and continue lead on. The other pages and modes 0 and 1
// are not built yet: their tabs are shown disabled. It pauses the game while open.
#pragma once

#include <cstdint>

#include "gui/button_2d.h"
#include "gui/image_2d.h"

class StoredUnit;
class Texture;
class Unit;

// What the debrief shows of a hero: a live unit or the copy the scenario kept of a fallen one.
struct DebriefHero {
  const Unit* unit = nullptr;
  const StoredUnit* copy = nullptr;
  explicit operator bool() const { return unit || copy; }
  int16_t unit_type() const;
  int16_t nation() const;
  const char* name() const;
  int32_t level() const;
  int32_t experience() const;
  int32_t kills() const;
  // As a troop's leader: kills made by its members, members of it killed.
  int32_t troop_kills() const;
  int32_t troop_losses() const;
  int32_t model_variant() const;
};

class ObjectiveMenuInterface {
 public:
  enum Mode : int { HOT_KEY = 0, IN_GAME_MENU = 1, SCENARIO_END = 2 };
  enum Page : int8_t { TAB_INDEX = 0, BRIEFING = 1, CLOSING = 6, DEBRIEF = 7 };
  enum Action : uint8_t { NO_ACTION = 0, RETRY = 1, CONTINUE = 2 };
  static constexpr int TABS = 7;
  static constexpr int HEROES = 4;
  static constexpr int LAYER = 2;
  static constexpr int DEBRIEF_LAYER = 7;
  static constexpr int FRAME_TEXTURES = 8;
  static constexpr int SCENARIOS = 8;
  static constexpr int16_t TAB_X = 256, TAB_REST_Y = 62, TAB_FIRST_Y = 210, TAB_STEP = 63;
  static constexpr float SLIDE_SPEED = 3500.0f, SLIDE_ACCELERATION = -1500.0f, FADE_SPEED = 6.0f;
  static constexpr int KEY_ESCAPE = 27;
  // The last scenario of the campaign: continue after it opens the good ending.
  static constexpr int32_t LAST_SCENARIO = 8;

  void build();
  void free();
  void open(int mode);
  void close();
  int is_active() const { return is_open; }
  int input();
  void animate();
  // Pass 1 under the interface 3D views, pass 2 over them.
  void draw(int pass);
  void load_images();
  void unload_images();
  void reset_widgets();
  void switch_page(int new_page);
  static int draw_tab_button(Button2D* button, int32_t layer, uint8_t flags);
  static int draw_bar_button(Button2D* button, int32_t layer, uint8_t flags);
  // The first scenario after n whose file the data holds (n + 1 to 8), 0 when none is left.
  static int32_t next_scenario(int32_t n);
  // "h:mm:ss".
  static const char* play_time_text(uint32_t ms);

  // ---- the debrief page ----
  void debrief_build();
  void debrief_free();
  void debrief_reset() {}
  void debrief_open();
  void debrief_close();
  void debrief_animate() {}
  void debrief_load_heroes();
  int debrief_input();
  void debrief_draw();
  void debrief_unload_images();
  static int debrief_draw_portrait(Button2D* button, int32_t layer, uint8_t flags);
  // The grade points of the chosen hero (-1: no grade outside scenarios 1 to 8).
  double debrief_score(const DebriefHero& hero) const;

  uint8_t is_open = 0;
  uint8_t scenario_end_mode = 0;
  uint8_t from_ingame_menu = 0;
  uint8_t pending_action = NO_ACTION;
  Texture* textures[FRAME_TEXTURES] = {};
  Texture* scenario_pictures[SCENARIOS] = {};
  Image2D top_bar, bottom_bar;
  Button2D tab_buttons[TABS];
  Button2D back_button, retry_button, load_button, continue_button;
  int8_t page = TAB_INDEX;

  Image2D debrief_frame, debrief_portrait;
  Button2D debrief_portrait_buttons[HEROES];
  DebriefHero debrief_heroes[HEROES];
  Texture* debrief_texture = nullptr;
  Texture* debrief_variant_textures[3] = {};
  int32_t debrief_selected = -1;

 private:
  void leave_page();
  void enter_page();
  void scenario_end_action();
  void finish_close();
  void draw_common();
  void draw_play_times();
};

extern ObjectiveMenuInterface objective_menu_interface;
