/*
 * Builds a life bar and a text label over a unit and keeps them placed, sized, coloured and in the
 * right scene. After init() has built them hidden, update() decides whether they show, then
 * refresh() sets the bar's fill and size and update_label() the label's text and size. Both
 * sprites take their colour from hostile when they are built, so a change of side means deleting
 * and rebuilding them. They also share shown_in_, so a sprite that enters a new scene first takes
 * both out of the old one. A shown sprite leaves its scene before it is deleted.
 */
#include "units/unit_status_bar.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "gui/font_2d.h"
#include "gui/life_bar.h"
#include "gui/quad_sprite.h"
#include "models/actor.h"
#include "models/material.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/world.h"

namespace {

constexpr int32_t COMMAND_MODE = 4;
// The unit can be hit by one of these: TRIGGER_ATTACK, TRIGGER_ARROW_ATTACK, TRIGGER_STONE_ATTACK,
// TRIGGER_DOWN_ATTACK, TRIGGER_EXPLOSIVE_ARROW_ATTACK, TRIGGER_EXPLOSIVE_KEG_ATTACK.
constexpr uint32_t HITTABLE_TRIGGERS = 0x1 | 0x2 | 0x40 | 0x400 | 0x2000 | 0x4000;
const Colour HOSTILE_TEXT{245, 65, 33, 255};
const Colour FRIENDLY_TEXT{76, 127, 255, 255};
void remove_from(Scene* scene, QuadSprite* s) {
  if (scene && s) scene->remove_sprite(s);
}

}  // namespace

UnitStatusBar::~UnitStatusBar() {
  deinit();
}

// The unit is looked up by its record number on each call and no pointer is kept, so once it is
// deleted the callers get null and do nothing.
Unit* UnitStatusBar::live_unit() const {
  if (unit <= 0 || unit_array.is_deleted(unit)) return nullptr;
  return unit_array[unit];
}

Scene* UnitStatusBar::scene() const {
  const Unit* u = live_unit();
  return u && u->world ? u->world->engine_scene() : nullptr;
}

bool UnitStatusBar::hostile_now(const Unit& u) const {
  const int32_t player = units_imports.controlled_unit();
  return player > 0 && u.is_hostile_to(static_cast<int16_t>(player));
}

// The height depends on the type's kind, with 95 for kinds not listed or a missing type; a mounted
// unit of such a kind gets 95 + 30 = 125.
float UnitStatusBar::bar_height(const Unit& u) {
  float h = 95.0f;
  if (const UnitType* t = unit_res[u.unit_type]) {
    switch (t->kind) {
      case UNIT_KIND_FAUCONNEAU:
        h = 85.0f;
        break;
      case UNIT_KIND_CROSSBOW:
        h = 77.0f;
        break;
      case UNIT_KIND_SEIGE_TOWER:
        h = 825.0f;
        break;
      case UNIT_KIND_TREBUCHET:
        h = 625.0f;
        break;
      case UNIT_KIND_BATTERING_RAM:
        h = 360.0f;
        break;
      default:
        break;
    }
  }
  return u.horse_recno != 0 ? h + RIDER_EXTRA : h;
}

float UnitStatusBar::distance_scale(Camera& camera, const float at[3], float* far) {
  return QuadSprite::screen_scale(camera, at, far);
}

void UnitStatusBar::init(int16_t unit_recno) {
  if (unit_recno <= 0 || unit_array.is_deleted(unit_recno) || !unit_array[unit_recno]) return;
  // The order matters: both draw calls find the unit through this field and choose their colour by
  // hostile, so the two are set first.
  unit = unit_recno;
  hostile = hostile_now(*unit_array[unit_recno]) ? 1 : 0;
  draw_life_bar();
  draw_name();
  bar_shown = label_shown = 0;
  hide_common = 1;
}

void UnitStatusBar::delete_bar() {
  if (!bar_sprite) return;
  if (bar_shown) remove_from(shown_in_, bar_sprite);
  bar_shown = 0;
  delete bar_sprite;
  bar_sprite = nullptr;
}

// Can be called repeatedly, as the destructor does after an earlier call: deleted sprites are null
// by then. Removal goes through shown_in_, so it works even when the unit is already gone.
void UnitStatusBar::deinit() {
  delete_bar();
  free_sprite();
  unit = 0;
}

void UnitStatusBar::draw_life_bar() {
  Unit* u = live_unit();
  if (!u || bar_sprite) return;
  const int32_t player = unit_array.player_unit;
  // A unit that is not run by the AI gets a bar only if it is the player's own.
  if (!u->ai_controlled && u->recno != player) return;
  const UnitType* t = unit_res[u->unit_type];
  if (!t || !(t->trigger_mask & HITTABLE_TRIGGERS)) return;

  bar_sprite = life_bar::make(u->position.x, u->position.y, u->position.z + bar_height(*u),
                              hostile ? "bar_english" : "bar_french", FILL_LIFT, 0.0f);
}

void UnitStatusBar::draw_name() {
  Unit* u = live_unit();
  if (!u || label_sprite) return;
  if (!u->ai_controlled && u->recno != unit_array.player_unit) return;
  Unit* leader = u->get_leader();
  if (!leader) return;
  std::snprintf(label_name, sizeof label_name, "%s",
                u->is_troop_leader() ? u->name.c_str() : leader->short_name.c_str());
  label_level = u->level;
  char text[NAME_SIZE + 16];
  // The buffer holds the longest case: 63 characters of name, 2 for the space and bracket, 11 for
  // the number, 1 for the closing bracket and the terminator make 78 of 80.
  std::snprintf(text, sizeof text, "%s (%d)", label_name, int(u->level));
  Font2D& font = font_verdana12_reg_outline;
  const float w = float(font.text_width(text)), h = float(font.text_height(1));
  label_w_ = w;
  label_h_ = h;
  label_sprite = new QuadSprite();
  label_sprite->create(u->position.x, u->position.y, u->position.z + LABEL_HEIGHT, w, h, nullptr, 0,
                       Colour{0, 0, 0, 0}, 0.0f, 0.0f, 0.0f, 0.0f, QuadSprite::TEXT_PRESET,
                       QuadSprite::TEXT_STAGE_MODULATE, 1);
  // The sprite's own quad carries no picture: collapsed, it adds nothing to the text's extent.
  Vertex24* v = life_bar::vertices(*label_sprite);
  for (int c = 0; c < 4; ++c) v[c].position = {0.0f, 0.0f, 0.0f};
  draw_text_with_font(*label_sprite, font, 0, 0, text, hostile ? HOSTILE_TEXT : FRIENDLY_TEXT, 0, 0);
  label_sprite->centre();
}

// label_name stays set, and update_label() draws a missing label only while that name is empty, so
// a label removed here is not built again on the next frame.
void UnitStatusBar::hide() {
  free_sprite();
}

void UnitStatusBar::free_sprite() {
  if (!label_sprite) return;
  if (label_shown) remove_from(shown_in_, label_sprite);
  label_shown = 0;
  delete label_sprite;
  label_sprite = nullptr;
}

// Both sprites live in one scene at a time: a unit that came into another world's scene leaves the
// old one first.
void UnitStatusBar::show_bar() {
  if (!bar_sprite) return;
  Scene* s = scene();
  if (!s || (bar_shown && s == shown_in_)) return;
  if (bar_shown) remove_from(shown_in_, bar_sprite);
  // The label must leave the old scene before shown_in_ is overwritten, or nothing would remember
  // where it was. Its cleared flag lets the next show_label() add it to the new scene.
  if (shown_in_ != s && label_shown) label_shown = 0, remove_from(shown_in_, label_sprite);
  shown_in_ = s;
  s->add_sprite(bar_sprite);
  bar_shown = 1;
}

void UnitStatusBar::show_label() {
  if (!label_sprite) return;
  Scene* s = scene();
  if (!s || (label_shown && s == shown_in_)) return;
  if (label_shown) remove_from(shown_in_, label_sprite);
  if (shown_in_ != s && bar_shown) bar_shown = 0, remove_from(shown_in_, bar_sprite);
  shown_in_ = s;
  s->add_sprite(label_sprite);
  label_shown = 1;
}

void UnitStatusBar::hide_bar() {
  if (!bar_sprite || !bar_shown) return;
  remove_from(shown_in_, bar_sprite);
  bar_shown = 0;
}

void UnitStatusBar::hide_all() {
  hide_bar();
  if (label_sprite && label_shown) {
    remove_from(shown_in_, label_sprite);
    label_shown = 0;
  }
}

void UnitStatusBar::update(Camera& camera) {
  Unit* u = live_unit();
  if (!u || !u->actor) return;
  const int32_t mode = units_imports.control_mode();
  const bool command = mode == COMMAND_MODE;
  const bool shown = u->actor->is_visible() && !units_imports.cut_scene_mode() &&
                     camera_manager.show_status_bars &&
                     (u->recno != units_imports.controlled_unit() || command) && u->update_tier < 3;
  if (!shown) {
    hide_all();
    return;
  }
  if (bar_sprite) {
    show_bar();
    show_label();
  }
  camera.update_projection();
  refresh(*u, camera, command);
  update_label(*u, camera, command);
}

void UnitStatusBar::refresh(Camera& camera) {
  if (Unit* u = live_unit()) refresh(*u, camera, units_imports.control_mode() == COMMAND_MODE);
}

void UnitStatusBar::refresh(Unit& unit_now, Camera& camera, bool command) {
  Unit* u = &unit_now;
  if (!bar_sprite || !camera_manager.show_status_bars) return;
  const int16_t now = hostile_now(*u) ? 1 : 0;
  if (now != hostile) {
    hostile = now;
    // The flags are saved first because deleting the sprites clears them, and the rebuilt sprites
    // start out of the scene.
    const bool was_shown = bar_shown, label_was = label_shown;
    delete_bar();
    draw_life_bar();
    if (label_sprite) {
      free_sprite();
      draw_name();
    }
    if (was_shown) show_bar();
    if (label_was) show_label();
    if (!bar_sprite) return;
  }
  const float at[3] = {u->position.x, u->position.y, u->position.z + bar_height(*u)};
  bar_sprite->set_position(at[0], at[1], at[2]);

  Vertex24* v = life_bar::vertices(*bar_sprite);
  const int32_t max = u->max_hit_point();
  if (max != 0) {
    const float w = (v[2].position.y - FILL_RIGHT) - (v[0].position.y + FILL_LEFT);
    const float f = float(u->hit_point) / float(max);
    // The two fill quads follow the frame's four vertices, at 4 and 8. Their left corners stay and
    // the right ones move: 50 of 200 hit points give f = 0.25, so the fill covers a quarter of w
    // from the left inset, and its texture is cut at a quarter of FILL_U to avoid squeezing the
    // picture.
    for (int q = 0; q < 2; ++q) {
      Vertex24* fill = v + 4 + 4 * q;
      fill[2].position.y = v[0].position.y + FILL_LEFT + f * w;
      fill[3].position.y = v[1].position.y + FILL_LEFT + f * w;
      fill[2].tex.u = fill[3].tex.u = FILL_U * f;
    }
    bar_sprite->plane()->mark_changed(Plane::CHANGE_VERTICES);
  }

  float far = 0.0f;
  const float scale = distance_scale(camera, at, &far);
  float height = 0.06f * scale, width = 0.24f * scale;
  const UnitType* t = unit_res[u->unit_type];
  const bool citizen = t && t->unit_class == UNIT_CITIZEN && hide_common;
  // Shrinking leaves the sprite in the scene with bar_shown still set. The command mode lifts the
  // distance limit but not the hiding of citizens.
  if ((far > FAR_DISTANCE && !command) || citizen) height = width = HIDDEN_SIZE;
  bar_sprite->set_height(height);
  bar_sprite->set_width(width);
}

void UnitStatusBar::update_label(Camera& camera) {
  if (Unit* u = live_unit()) update_label(*u, camera, units_imports.control_mode() == COMMAND_MODE);
}

void UnitStatusBar::update_label(Unit& unit_now, Camera& camera, bool command) {
  Unit* u = &unit_now;
  // In the command mode only units of the selected group keep a label, so one that update() has
  // just shown is taken out again here.
  if (command && !units_imports.rts_group_contains(u->recno)) {
    if (label_sprite && label_shown) {
      remove_from(shown_in_, label_sprite);
      label_shown = 0;
    }
    return;
  }
  Unit* leader = u->get_leader();
  // Catches up on a label that could not be drawn in init() because the unit had no leader yet.
  if (!label_sprite && leader && !label_name[0]) {
    draw_name();
    if (bar_shown) show_label();
  }
  if (!label_sprite || !camera_manager.show_name_labels) return;
  const bool rebuild = (hostile_now(*u) ? 1 : 0) != hostile || u->level != label_level;
  // Clearing the name as well lets the test above draw a new label once the unit has a leader
  // again.
  if (!leader) {
    free_sprite();
    label_name[0] = 0;
    return;
  }
  // The name is compared for followers only, since a leader's own label may carry name instead of
  // short_name.
  if (rebuild || (leader != u && strcasecmp(label_name, leader->short_name.c_str()) != 0)) {
    const bool was = label_shown;
    hostile = hostile_now(*u) ? 1 : 0;
    free_sprite();
    draw_name();
    if (was) show_label();
    if (!label_sprite) return;
  }
  const float at[3] = {u->position.x, u->position.y,
                       u->position.z + LABEL_HEIGHT + (u->horse_recno ? RIDER_EXTRA : 0)};
  float far = 0.0f;
  const float scale = distance_scale(camera, at, &far);
  float width = label_w_ * 0.0044f * scale;
  float height = label_h_ * 0.0044f * scale;
  if (far > FAR_DISTANCE && !command) width = height = HIDDEN_SIZE;
  // The lift grows with the scale as the sprite does, so the gap looks the same from afar: at a
  // scale of 500 it is 32 units, and a text 100 pixels wide becomes 220 wide.
  label_sprite->set_position(at[0], at[1], at[2] + 0.064f * scale);
  label_sprite->set_width(width);
  label_sprite->set_height(height);
}
