// The command mode's cursor: an animated frame of the "RTSICON" pictures that follows what lies under
// the mouse, its draw with the dragged selection rectangle, and the unit body under a screen point.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "control/screen_pick.h"
#include "engine3d/camera.h"
#include "engine3d/colour.h"
#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "gui/bmp_res.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "models/actor.h"
#include "models/plane.h"
#include "physics/segment_casts.h"
#include "physics/shape_records.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

// A cursor animation: its frame names' prefix, first and last number, and where a looping one
// starts again (-1: it ends).
struct CursorFamily {
  int32_t anim;
  const char* prefix;
  int first, last, loop_from;
};

// Animations 6 and 14 share the same pictures. A loop may leave out its opening frame: after
// WEAPON09 comes WEAPON01, not WEAPON00.
constexpr CursorFamily CURSOR_FAMILIES[] = {
    {1, "POINT", 0, 5, -1},   {2, "HVYATT", 0, 8, -1},   {3, "INFATT", 0, 8, -1},   {4, "ARCATT", 0, 8, -1},
    {6, "MOVTO", 0, 10, -1},  {14, "MOVTO", 0, 10, -1},  {7, "CMOVTO", 0, 10, -1},  {8, "ASSTO_", 0, 10, -1},
    {9, "ASSIGN", 1, 15, -1}, {10, "FOLLOW", 1, 17, -1}, {11, "CASSTO", 0, 10, -1}, {15, "BARR", 1, 18, 1},
    {16, "WEAPON", 0, 9, 1},  {17, "IRON", 1, 9, 1},     {18, "WOOD", 1, 17, 1},
};

// Null for numbers without a family, such as 0, the still cursor.
const CursorFamily* family_of(int32_t anim) {
  for (const CursorFamily& f : CURSOR_FAMILIES)
    if (f.anim == anim) return &f;
  return nullptr;
}

// These are the looping families of the table. They never run out by themselves, so
// rts_animate_cursor ends them when the hover changes.
bool is_facility_anim(int32_t anim) {
  return anim >= 15 && anim <= 18;
}

// The field holds eight characters and the terminator, which "FOLLOW17" fills exactly; a longer
// prefix would be cut. Numbers below 10 get a leading zero, as in "POINT05".
void set_frame(char (&frame)[9], const char* prefix, int number) {
  if (std::snprintf(frame, sizeof frame, "%s%02d", prefix, number) < 0) frame[0] = 0;
}

// Half the side of the search box and its depth under the view's point.
constexpr float PICK_SIDE = 1000.0f, PICK_BELOW = 5000.0f;

using screen_pick::actor_hit;

}  // namespace

// Recovers the frame number from the name itself, so no separate counter has to be kept:
// "HVYATT07" gives 7. A name left over from another family gives the current family's first
// number.
int32_t PlayerController::rts_cursor_number() const {
  const CursorFamily* f = family_of(rts_cursor_anim);
  if (!f) return 0;
  // The name is read within its field only: one without its terminator counts as the first frame.
  if (!std::memchr(rts_cursor_frame, 0, sizeof rts_cursor_frame)) return f->first;
  const size_t n = std::strlen(f->prefix);
  if (std::strncmp(rts_cursor_frame, f->prefix, n) != 0) return f->first;
  const char* digits = rts_cursor_frame + n;
  if (digits[0] < '0' || digits[0] > '9') return f->first;
  int value = 0;
  // The terminator found above stops the digits inside the field.
  for (const char* d = digits; *d >= '0' && *d <= '9' && d < rts_cursor_frame + sizeof rts_cursor_frame; ++d)
    value = value * 10 + (*d - '0');
  return value;
}

void PlayerController::rts_animate_cursor() {
  const uint32_t now = frame_clock.game_ms;
  // A facility cursor lasts only while hover kind 10 is under the mouse.
  if (is_facility_anim(rts_cursor_anim) && rts_hover_kind != 10) rts_cursor_anim = 0;
  if (rts_cursor_anim == 0) {
    set_frame(rts_cursor_frame, "POINT", 0);
    return;
  }
  const CursorFamily* f = family_of(rts_cursor_anim);
  if (!f) return;
  // The unsigned difference stays right when the clock wraps: 5 minus 4294967291 is 10.
  if (now - rts_cursor_time <= uint32_t(CURSOR_STEP_MS)) return;
  int number = rts_cursor_number();
  if (number < f->first || number > f->last) number = f->first;
  // One frame per call, however late the call comes, so a slow stretch delays the animation
  // instead of skipping pictures.
  if (number < f->last) {
    set_frame(rts_cursor_frame, f->prefix, number + 1);
  } else if (f->loop_from >= 0) {
    set_frame(rts_cursor_frame, f->prefix, f->loop_from);
  } else {
    // A finished animation leaves its last name in place; rts_draw then chooses the still frame
    // from the hover kind.
    rts_cursor_anim = 0;
    return;
  }
  rts_cursor_time = now;
}

namespace {

// The attack cursor for the hovered target.
void attack_cursor(PlayerController& c, bool target_exists) {
  // A group number out of range falls back to group 0, which keeps the array accesses below in
  // bounds.
  const int g = c.current_group < PlayerController::GROUPS ? c.current_group : 0;
  if (!target_exists || c.group_count[g] == 0) {
    set_frame(c.rts_cursor_frame, "POINT", 0);
    return;
  }
  // Only a group of exactly one unit gets a cursor for its class. Several units, or one whose unit
  // or type is not found, show the infantry picture.
  const Unit* only = c.group_count[g] == 1 ? unit_array[c.groups[g][0]] : nullptr;
  const UnitType* type = only ? unit_res[only->unit_type] : nullptr;
  if (!type) {
    set_frame(c.rts_cursor_frame, "INFATT", 0);
    return;
  }
  switch (type->unit_class) {
    case UNIT_HEAVY_INFANTRY:
    case UNIT_POLEMAN:
    case UNIT_MACEMAN:
      set_frame(c.rts_cursor_frame, "HVYATT", 0);
      break;
    case UNIT_ARCHER:
    case UNIT_CROSSBOW_MAN:
      set_frame(c.rts_cursor_frame, "ARCATT", 0);
      break;
    case UNIT_CAVALRY:
      break;
    default:
      set_frame(c.rts_cursor_frame, "INFATT", 0);
      break;
  }
}

}  // namespace

void PlayerController::rts_draw() {
  // Outside a running game only a pending confirmation is drawn, and the mouse cursor is hidden
  // for it.
  if (!control_imports.game_running()) {
    if (rts_confirm_pending) {
      mouse.hide_cursor();
      control_imports.popup_draw();
    }
    return;
  }
  if (units_imports.cut_scene() || control_imports.scenario_lost() || !rts_cursor_set) return;
  mouse.show_cursor();
  const Colour white(255, 255, 255, 255);
  if (rts_dragging) {
    const int x1 = int(rts_press_x), y1 = int(rts_press_y);
    // The drag may run in any direction, so the corners are sorted: a press at 300 released toward
    // 100 gives left 100 and right 300.
    const int left = std::min(x1, mouse.x), right = std::max(x1, mouse.x);
    const int top = std::min(y1, mouse.y), bottom = std::max(y1, mouse.y);
    screen_2d.draw_quad(int16_t(left), int16_t(top), int16_t(right), int16_t(bottom), 1,
                        Colour(255, 255, 255, 204), nullptr, Renderer2D::BLEND_NORMAL, 0, 0, 0);
  }
  // The hover chooses the picture only while no animation runs; otherwise it would overwrite the
  // name that carries the animation's progress.
  if (rts_cursor_anim == 0) {
    switch (rts_hover_kind) {
      case 0:
        set_frame(rts_cursor_frame, "POINT", 0);
        break;
      case 1:
        attack_cursor(*this, unit_array[rts_hover_target] != nullptr);
        control_imports.set_target_unit(rts_hover_target);
        break;
      case 2:
        attack_cursor(*this, rts_hover_target > 0);
        control_imports.set_target_item(rts_hover_target);
        break;
      case 6:
        set_frame(rts_cursor_frame, "ASSTO_", 0);
        break;
      case 7:
        set_frame(rts_cursor_frame, "ASSIGN", 1);
        break;
      case 8:
        set_frame(rts_cursor_frame, "FOLLOW", 1);
        break;
      default:
        break;
    }
    // Refreshed with each still draw, so an animation that starts afterwards counts its first step
    // from the latest one.
    rts_cursor_time = frame_clock.game_ms;
  }
  const auto* cursors = static_cast<const BmpRes*>(rts_cursor_set);
  // One zeroed byte more than the field, so the copy is terminated even when the field is not.
  char name[sizeof rts_cursor_frame + 1] = {};
  std::memcpy(name, rts_cursor_frame, sizeof rts_cursor_frame);
  int x = mouse.x, y = mouse.y;
  // The pointer is drawn from the mouse position itself. A centred picture 32 wide and 24 high
  // moves 16 left and 12 up.
  if (std::strncmp(name, "POINT", 5) != 0) {
    // Any other frame is centred on the mouse.
    if (const BmpEntry* e = cursors->find(name)) {
      x -= e->width / 2;
      y -= e->height / 2;
    }
  }
  screen_2d.draw_bitmap(int16_t(x), int16_t(y), 1, name, cursors, white, Renderer2D::BLEND_NORMAL, 0, 0, 0);
}

// Casts the ray under the screen point through the sectors around the view and returns the unit
// body with the smallest hit parameter, or null. The point is written only on a hit.
Actor* PlayerController::rts_pick_unit(int32_t x, int32_t y, D3DVECTOR& point) const {
  World* world = world_array.current;
  Scene* scene = world ? world->engine_scene() : main_camera.get_scene();
  if (!scene || !main_camera.frame) return nullptr;
  CameraView view;
  main_camera.get_view(view);
  BBox box;
  // The box selects sectors, not units: 1000 to each side of the view's point and 5000 down from
  // it.
  box.min = D3DVECTOR{view.target.x - PICK_SIDE, view.target.y - PICK_SIDE, view.target.z - PICK_BELOW};
  box.max = D3DVECTOR{view.target.x + PICK_SIDE, view.target.y + PICK_SIDE, view.target.z};
  int32_t vx = 0, vy = 0;
  if (!main_camera.screen_to_viewport(x, y, vx, vy)) return nullptr;
  Segment segment;
  main_camera.screen_ray(vx, vy, segment);
  std::vector<SceneSector*> sectors;
  scene->sectors_in_box(box, sectors);
  // The smallest parameter so far; hits at 2 or beyond do not count.
  float best = 2.0f;
  Actor* found = nullptr;
  for (auto s = sectors.rbegin(); s != sectors.rend(); ++s) {
    // Skips a sector the ray misses before its actors are tested one by one.
    if (!segment_intersects_box(segment, (*s)->box)) continue;
    for (SceneActor* a = (*s)->first_actor(); a; a = (*s)->next_actor(a)) {
      auto* actor = dynamic_cast<Actor*>(a);
      // Only bodies that belong to a unit count; one without an owner is passed over.
      if (!actor || actor->kind != Actor::KIND_UNIT || !actor->owner) continue;
      float t = 0.0f;
      // The strict comparison lets the first of two equal hits win, which is the one from the
      // later sector, as the list is walked backwards.
      if (actor_hit(*actor, segment, t) && t < best) {
        best = t;
        found = actor;
      }
    }
  }
  if (found) segment_point_at(point, segment, best);
  return found;
}
