// A unit's life bar and name label: two camera-facing sprites in the scene of the unit's world,
// rescaled with the distance to the camera each frame so that they keep their apparent size. The
// bar is a frame with two fill quads over a second material, coloured by whether the unit is hostile
// to the player's unit; the label shows the troop's name and the unit's level. The unit owns it: made
// with its actor, deleted with it.
#pragma once

#include <cstdint>

#include "gui/life_bar.h"

class Camera;
class QuadSprite;
class Scene;
class Unit;

class UnitStatusBar {
 public:
  static constexpr int NAME_SIZE = 64;
  // Bar and label heights above the unit's position; riders carry theirs higher.
  static constexpr float LABEL_HEIGHT = 96.0f;
  static constexpr float RIDER_EXTRA = 30.0f;
  // Beyond this distance from the eye, outside the command mode, both shrink to nothing.
  static constexpr float FAR_DISTANCE = 1000.0f;
  static constexpr float HIDDEN_SIZE = 0.01f;
  // The fill's insets inside the frame (in the frame's unit square) and its texture's extent.
  static constexpr float FILL_LEFT = life_bar::FILL_LEFT, FILL_RIGHT = life_bar::FILL_RIGHT;
  static constexpr float FILL_TOP = life_bar::FILL_TOP, FILL_BOTTOM = life_bar::FILL_BOTTOM;
  static constexpr float FILL_U = life_bar::FILL_U, FILL_V = life_bar::FILL_V;
  // How far the fill stands in front of the frame, toward the eye (world units).
  static constexpr float FILL_LIFT = 0.25f;

  UnitStatusBar() = default;
  ~UnitStatusBar();
  UnitStatusBar(const UnitStatusBar&) = delete;
  UnitStatusBar& operator=(const UnitStatusBar&) = delete;

  // Nothing for a deleted unit; else builds the bar and the label it qualifies for, both hidden.
  void init(int16_t unit_recno);
  // Removes and deletes both sprites.
  void deinit();
  // Per frame: shows and refreshes both for a visible unit of the near tiers, else hides them.
  void update(Camera& camera);
  void draw_life_bar();
  void draw_name();
  // Remove (and delete) the label.
  void hide();
  void free_sprite();
  // Into the scene or out of it, each only when its shown flag says so.
  void show_bar();
  void show_label();
  void hide_bar();
  void hide_all();
  void refresh(Camera& camera);
  void update_label(Camera& camera);

  // The bar's height above the unit by its type's kind (the label's is LABEL_HEIGHT); riders add
  // RIDER_EXTRA.
  static float bar_height(const Unit& u);
  // The scale that keeps a sprite at `at` the same size on screen: the eye's distance to the point
  // over its distance to where that line meets the camera's near plane; the first in `far`.
  static float distance_scale(Camera& camera, const float at[3], float* far);

  int16_t unit = 0;
  int32_t label_level = 0;
  char label_name[NAME_SIZE] = {};
  int16_t hostile = 0;
  uint8_t label_shown = 0;
  uint8_t bar_shown = 0;
  QuadSprite* label_sprite = nullptr;
  QuadSprite* bar_sprite = nullptr;
  // While 1, a citizen's bar is shrunk to nothing (the kill panels clear it).
  uint8_t hide_common = 0;

 private:
  Unit* live_unit() const;
  Scene* scene() const;
  bool hostile_now(const Unit& u) const;
  void delete_bar();
  // The per-frame work for the live unit, `command` while the command mode runs.
  void refresh(Unit& u, Camera& camera, bool command);
  void update_label(Unit& u, Camera& camera, bool command);

  // The scene the shown sprites were added to: they leave that one, whatever became of the unit.
  Scene* shown_in_ = nullptr;
  // The label text's size in pixels, taken when it was drawn.
  float label_w_ = 0.0f, label_h_ = 0.0f;
};
