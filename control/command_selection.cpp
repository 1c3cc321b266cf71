// The command mode's selection: the working selection (group 0), nine stored groups and the current
// group the orders go to, filled by clicks, dragged boxes, hero keys and party portraits. Every
// selected unit shows its selection circle.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "foundation/misc.h"
#include "media/mouse_key.h"
#include "models/actor.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_task.h"
#include "world/camera_manager.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

constexpr float SELECT_PITCH = 3.14159265358979f / 4.0f;
constexpr float CENTRE_STEP = 200.0f;
// The unit-type kind of animals.
constexpr int16_t KIND_ANIMAL = 7;

// A unit whose record exists and which is not dead.
Unit* living(int32_t recno) {
  Unit* u = recno > 0 ? unit_array[recno] : nullptr;
  return u && !u->is_dead() ? u : nullptr;
}

// The last live unit of the hero key's type; null for slot 0, 9 or a type that is not there.
Unit* slot_unit(int32_t slot) {
  if (slot < 1 || slot > PlayerController::HERO_SLOTS) return nullptr;
  const int32_t type = unit_res.find(PlayerController::HERO_SLOT_NAMES[slot - 1]);
  return type > 0 ? unit_array[unit_array.find_by_type(static_cast<int16_t>(type))] : nullptr;
}

bool is_rank_leader(const Unit& u) {
  return u.rank == RANK_GENERAL || u.rank == RANK_KING;
}

}  // namespace

const char* const PlayerController::HERO_SLOT_NAMES[HERO_SLOTS] = {
    "ZERA_OF_VOL", "BRUL_DE_KOVS", "KORLEM", "MIRVALD", "BELMOR", "queldan7", "borven_de_quarmelin", "QUILM"};

namespace {

struct Groups {
  PlayerController& c;

  bool listed(int g, int32_t recno) const {
    for (int k = 0; k < c.group_count[g]; ++k)
      if (c.groups[g][k] == recno) return true;
    return false;
  }
  // Appends to group 0 while it has room; false when it is full.
  bool append(int32_t recno) {
    if (c.group_count[0] >= PlayerController::GROUP_SIZE) return false;
    c.groups[0][c.group_count[0]++] = recno;
    return true;
  }
  // The troop's selectable members, unless already listed (with `check`).
  void append_troop(const Unit& leader, bool check) {
    if (!leader.troop) return;
    for (int32_t m : leader.troop->members) {
      if (c.group_count[0] >= PlayerController::GROUP_SIZE) return;
      if (!c.rts_is_selectable(m) || (check && listed(0, m))) continue;
      append(m);
    }
  }
  // The recalled group becomes the working selection: its living units, group 0 current.
  void take_recalled() {
    const int g = c.current_group;
    if (g == 0 || g >= PlayerController::GROUPS) return;
    c.group_count[0] = 0;
    for (int k = 0; k < c.group_count[g]; ++k)
      if (living(c.groups[g][k])) append(c.groups[g][k]);
    c.current_group = 0;
  }
  void show(int g, bool on) const {
    for (int k = 0; k < c.group_count[g]; ++k)
      if (Unit* u = living(c.groups[g][k])) u->show_selection_circle(on);
  }
};

}  // namespace

bool PlayerController::rts_is_selectable(int32_t recno) const {
  const Unit* u = recno > 0 ? unit_array[recno] : nullptr;
  if (!u) return false;
  const UnitType* type = unit_res[u->unit_type];
  if (!type || type->unit_class == UNIT_CITIZEN) return false;
  if (type->kind == UNIT_KIND_HORSE || type->kind == KIND_ANIMAL) return false;
  if (u->control_flag != 0 || u->task.code == UnitTask::LARGE_WEAPON_PUSH || u->manned_engine != 0)
    return false;
  if (u->is_dead()) return false;
  if (type->crew_slot_count() > 0 && !u->crew_complete(CREW_M) && !u->crew_complete(CREW_F)) return false;
  return true;
}

bool PlayerController::rts_group_contains(int32_t recno) const {
  const int g = current_group < GROUPS ? current_group : 0;
  for (int k = 0; k < group_count[g] && k < GROUP_SIZE; ++k)
    if (groups[g][k] == recno) return true;
  return false;
}

void PlayerController::rts_clear_marks() {
  for (int g = 0; g < GROUPS - 1; ++g)
    for (int k = 0; k < group_count[g] && k < GROUP_SIZE; ++k)
      if (Unit* u = groups[g][k] > 0 ? unit_array[groups[g][k]] : nullptr) u->show_selection_circle(false);
  rts_hero_slot = 0;
  rts_entry_hero = 0;
}

void PlayerController::rts_show_selection(bool show) {
  if (mode != COMMAND_MODE || current_group >= GROUPS) return;
  Groups{*this}.show(current_group, show);
}

void PlayerController::rts_heroes_potion(bool heal) {
  if (current_group >= GROUPS) return;
  for (int k = 0; k < group_count[current_group]; ++k) {
    const Unit* u = living(groups[current_group][k]);
    if (!u || !is_rank_leader(*u)) continue;
    if (heal)
      quick_heal(u->recno);
    else
      quick_energy(u->recno);
  }
}

bool PlayerController::rts_click_select(bool replace) {
  D3DVECTOR point{};
  const Actor* picked = rts_pick_unit(int32_t(rts_press_x), int32_t(rts_press_y), point);
  const bool unit = picked && picked->kind == Actor::KIND_UNIT && picked->owner;
  return rts_select_picked(unit ? static_cast<const Unit*>(picked->owner)->recno : 0, replace);
}

bool PlayerController::rts_select_picked(int32_t picked, bool replace) {
  Groups g{*this};
  bool had = current_group == 0 && group_count[0] > 0;
  if (replace) {
    rts_clear_marks();
    group_count[0] = 0;
    current_group = 0;
    rts_entry_hero = 0;
    had = false;
  } else if (current_group != 0) {
    g.take_recalled();
    rts_entry_hero = 0;
  }
  Unit* u = picked > 0 ? unit_array[picked] : nullptr;
  if (control_imports.minimap_mouse_over() || !u) return false;
  // A mount or a cart answers for its rider.
  if (Unit* rider = living(u->rider_recno)) u = rider;
  const Unit* h = hero();
  if (!rts_is_selectable(u->recno) || !h) return false;
  if (u != h && !h->is_allied_with(static_cast<int16_t>(u->recno))) return false;
  if (!g.listed(0, u->recno)) g.append(u->recno);
  current_group = 0;
  g.append_troop(*u, true);
  rts_entry_hero = !had && is_rank_leader(*u) ? u->recno : 0;
  selected_unit = u->recno;
  g.show(current_group, true);
  rts_voice_select();
  return true;
}

void PlayerController::rts_drag_volume(float x1, float y1, float x2, float y2, D3DXPLANE planes[6],
                                       BBox& box) {
  // Viewport pixels, as the camera's rays take them.
  const float ox = float(main_camera.x1), oy = float(main_camera.y1);
  const float left = std::floor(std::min(x1, x2)) - ox, right = std::floor(std::max(x1, x2)) - ox;
  const float top = std::floor(std::min(y1, y2)) - oy, bottom = std::floor(std::max(y1, y2)) - oy;
  const float w = float(main_camera.width), h = float(main_camera.height);
  const D3DMATRIX& p = main_camera.get_projection_matrix();
  const float px = p.m[2][3] / p.m[0][0], py = p.m[2][3] / p.m[1][1];
  const D3DMATRIX& world = main_camera.get_world_matrix();
  // Corners in the order top-left, top-right, bottom-right, bottom-left.
  const float sx[4] = {left, right, right, left}, sy[4] = {top, top, bottom, bottom};
  D3DVECTOR near_c[4], far_c[4];
  box = BBox{};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 2; ++k) {
      const float z = k == 0 ? main_camera.near_plane : main_camera.far_plane;
      const D3DVECTOR local{z * px * (2.0f * sx[i] / w - 1.0f), z * py * (2.0f * sy[i] / h - 1.0f), z};
      D3DVECTOR& out = k == 0 ? near_c[i] : far_c[i];
      point_transform(out, local, world);
      box.add_point(out);
    }
  }
  const D3DVECTOR centre = (near_c[0] + near_c[2] + far_c[0] + far_c[2]) * 0.25f;
  auto through = [&](D3DXPLANE& out, const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c) {
    plane_from_points(out, a, b, c);
    // Normals point inward.
    if (plane_distance(out, centre) < 0.0f) {
      out.a = -out.a;
      out.b = -out.b;
      out.c = -out.c;
      out.d = -out.d;
    }
  };
  through(planes[0], near_c[0], near_c[1], near_c[2]);
  through(planes[1], far_c[0], far_c[2], far_c[1]);
  through(planes[2], near_c[0], far_c[0], far_c[3]);  // left
  through(planes[3], near_c[1], far_c[2], far_c[1]);  // right
  through(planes[4], near_c[0], far_c[1], far_c[0]);  // top
  through(planes[5], near_c[3], far_c[3], far_c[2]);  // bottom
}

bool PlayerController::rts_box_select(bool replace) {
  Groups g{*this};
  D3DXPLANE planes[6];
  BBox box;
  rts_drag_volume(rts_press_x, rts_press_y, float(rts_mouse_x), float(rts_mouse_y), planes, box);
  auto inside = [&](const D3DVECTOR& p) {
    for (const D3DXPLANE& plane : planes)
      if (plane_distance(plane, p) < 0.0f) return false;
    return true;
  };
  if (replace) {
    rts_clear_marks();
    drag_base_count = 0;
  } else if (current_group != 0) {
    g.take_recalled();
    drag_base_count = group_count[0];
    rts_entry_hero = 0;
  } else {
    rts_entry_hero = 0;
  }
  if (current_group != 0) {
    group_count[0] = 0;
    current_group = 0;
    rts_entry_hero = 0;
  } else {
    // Units this drag took and that left the box are dropped again; those before it stay.
    int32_t copy[GROUP_SIZE];
    const int n = std::min<int>(group_count[0], GROUP_SIZE);
    const int base = std::min<int>(drag_base_count, n);
    for (int k = 0; k < n; ++k) {
      copy[k] = groups[0][k];
      Unit* u = living(copy[k]);
      if (!u) {
        copy[k] = 0;
      } else if (k >= base && !inside(u->position)) {
        u->show_selection_circle(false);
        copy[k] = 0;
      }
    }
    group_count[0] = 0;
    drag_base_count = 0;
    for (int k = 0; k < n; ++k) {
      if (copy[k] == 0) continue;
      g.append(copy[k]);
      if (k < base) ++drag_base_count;
    }
    current_group = 0;
    rts_entry_hero = 0;
  }
  // The units in the box, with their leaders' troops.
  const Unit* h = hero();
  if (h) {
    for (int32_t r = unit_array.size(); r >= 1 && group_count[0] < GROUP_SIZE; --r) {
      Unit* u = unit_array[r];
      if (!u || !box.contains(u->position) || !inside(u->position)) continue;
      if (!rts_is_selectable(r)) continue;
      if (u != h && !h->is_allied_with(static_cast<int16_t>(r))) continue;
      if (!g.listed(0, r)) g.append(r);
      g.append_troop(*u, true);
    }
  }
  current_group = 0;
  rts_entry_hero = 0;
  // A box names no selected unit of its own: `selected_unit` stays the last unit chosen alone, by a
  // click or a hero key, which the party portraits blink for.
  g.show(0, true);
  return true;
}

bool PlayerController::rts_store_group(int32_t g) {
  if (g <= 0 || g >= 10 || group_count[0] == 0) return false;
  const int n = std::min<int>(group_count[0], GROUP_SIZE);
  std::copy(groups[0], groups[0] + n, groups[g]);
  group_count[g] = static_cast<uint8_t>(n);
  rts_play_voice("RTS_NARRATOR_001");
  return true;
}

bool PlayerController::rts_recall_group(int32_t g) {
  if (g <= 0 || g >= 10 || group_count[g] == 0) return false;
  rts_clear_marks();
  current_group = static_cast<uint8_t>(g);
  Groups{*this}.show(g, true);
  char name[16];
  std::snprintf(name, sizeof name, "RTS_LTINF_00%d", misc.random_int(2, 4));
  rts_play_voice(name);
  return true;
}

bool PlayerController::rts_select_hero(int32_t slot, int32_t unit, bool centre, bool replace) {
  Groups g{*this};
  Unit* u = nullptr;
  if (unit != 0) {
    u = unit_array[unit];
    for (int s = 1; s <= HERO_SLOTS; ++s)
      if (u && slot_unit(s) == u) {
        slot = s;
        break;
      }
  } else {
    if (slot == 0) return false;
    u = slot_unit(slot);
  }
  if (!u || u->is_dead() || u->control_flag != 0) return false;
  const bool party = is_hero_unit(u->recno);
  if (!party && !control_imports.minimap_contains(u->position.x, u->position.y)) return false;

  // A second press of the same key, or a double click on the portrait.
  if (replace && (slot == rts_hero_slot || centre)) {
    if (party) switch_to_next_hero(slot);
    // The command view centres on him, as high as the map allows.
    if (camera_manager.motions) {
      CameraMotion& motion = camera_manager.camera(camera_manager.mode());
      CameraView v = motion.get_target();
      v.target = u->position;
      v.pitch = SELECT_PITCH;
      const float least = camera_follow_distance;
      while (v.distance >= least) {
        if (rts_view_footprint(v) || v.distance == least) {
          motion.start(v, v, Misc::now_ms());
          break;
        }
        v.distance = std::max(least, v.distance - CENTRE_STEP);
      }
    }
  }
  rts_voice_select();

  if (replace || (current_group == 0 && group_count[0] == 0)) {
    rts_clear_marks();
    rts_hero_slot = static_cast<uint8_t>(slot);
    group_count[0] = 0;
    current_group = 0;
    rts_entry_hero = u->recno;
  } else {
    if (current_group != 0) g.take_recalled();
    rts_entry_hero = 0;
  }
  // Listed without looking: a second press in add mode lists him twice. Every append checks room.
  g.append(u->recno);
  g.append_troop(*u, false);
  selected_unit = u->recno;
  g.show(current_group, true);
  return true;
}
