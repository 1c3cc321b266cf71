/*
 * Drives a gate through its states and through its damage stages. Triggers ask for a change,
 * process() completes it once the running animation has ended, and set_blocking() applies it to
 * the walk area, the anti-portals and the actor's shape. Opening frees the way only after the
 * animation, while closing must win the walk area first and animates afterwards. Damage takes a
 * separate path: on_trigger() takes hit points off, on_damage() steps part down towards 0, and
 * check_broken() frees the way. State and part are independent, so a battered gate still counts as
 * CLOSED.
 */
#include "items/gate.h"

#include <cmath>
#include <cstring>
#include <string>

#include "data/item_res.h"
#include "engine3d/math3d.h"
#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "game/save_stream.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "items/structure_stages.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

constexpr int32_t UNIT_KIND_BATTERING_RAM = 11;
constexpr float ANTI_PORTAL_MARGIN = 50.0f;

bool is_korlem(const ItemAttacker& a) {
  return a.type_name && std::strcmp(a.type_name, "KORLEM") == 0;
}

}  // namespace

Gate::~Gate() {
  Gate::deinit();
}

// The blocking call has to come before Item::deinit(), which unlinks the scene and deletes the
// actor that set_blocking() uses. Clearing the list drops only the indices; the scene keeps its
// portal records.
void Gate::deinit() {
  // The final state stays behind in the walk area; a second deinit finds the gate already gone.
  if (!finished_) {
    finished_ = true;
    set_blocking(final_state == CLOSED ? 1 : 0);
    anti_portals.clear();
  }
  Item::deinit();
}

void Gate::init(int16_t type) {
  Item::init(type);
  const ItemInfo* t = item_res[type];
  max_hit_points = hit_points = t ? t->hit_points : 0;
  // Item::init() sets part to 0, so this must follow it. An intact gate starts at its highest part
  // and counts down as it is battered.
  part = structure_stages::last_part(*this);
  needs_key = t ? t->needs_key : 0;
  invincible = 0;
  state = CLOSED;
  trigger_mask = TriggerSystem::INTERACT;
}

// The number counts from 1, so sound 1 is sound_names[0]. Opening and closing share sound 1, a
// KORLEM hit plays 2 and breaking plays 3. An unset or unregistered name is silent.
void Gate::play_type_sound(int n) {
  const ItemInfo* type = item_res[item_type];
  const char* name = type ? type->sound_names[n - 1] : nullptr;
  if (!name || !*name || sound_res.find_index(name) <= 0) return;
  sound_man.play_sound_at(name, position);
}

void Gate::set_open(int open) {
  if (open) {
    if (actor) {
      play_once("f_open");
      play_type_sound(1);
    }
    // The walk area stays blocked during OPENING; process() frees it when the animation ends.
    // Without an actor no time is left, so that happens on the next process().
    state = OPENING;
    return;
  }
  if (set_blocking(1))
    start_closing();
  else
    state = WAITING_TO_CLOSE;
}

void Gate::start_closing() {
  if (actor) {
    play_once("f_close");
    play_type_sound(1);
  }
  state = CLOSING;
}

void Gate::process() {
  switch (state) {
    case CLOSING:
      if (action_time_left() == 0.0f) state = CLOSED;
      break;
    case OPENING:
      if (action_time_left() == 0.0f) {
        set_blocking(0);
        state = OPEN;
      }
      break;
    // No animation or sound has started yet in this state. Each call retries the blocking, and
    // start_closing() runs only once it succeeds.
    case WAITING_TO_CLOSE:
      if (set_blocking(1)) start_closing();
      break;
    default:
      break;
  }
}

// Poses a fresh actor to match a resting state, which matters after a load or a return to the
// world. The moving states are left to process().
void Gate::create_model() {
  Item::create_model();
  if (state == OPEN) {
    play_once("f_opened");
    set_blocking(0);
  } else if (state == CLOSED) {
    play_once("f_closed");
    set_blocking(1);
  }
}

// Item::enter_world() runs setup_shape() after create_model(), which puts the type's shape back
// over the point shape set for an open gate. This hook runs last and restores the point shape. A
// gate waiting to close is still passable, so it is treated like an open one.
void Gate::on_enter_world() {
  if ((state != OPEN && state != WAITING_TO_CLOSE) || !actor) return;
  actor->shape_kind = Actor::SHAPE_POINT;
  if (actor->collision > 0) physis_sys.set_active(actor->collision, 0);
}

bool Gate::selector(int& out) const {
  const ItemInfo* type = item_res[item_type];
  // 255 stands in for an unknown type and falls through to the default, so the caller gives up
  // instead of using a wrong selector.
  switch (type ? type->item_usage : 255) {
    case 0:
      out = -1;
      return true;
    case 1:
      out = 1;
      return true;
    case 2:
      out = 0;
      return true;
    default:
      return false;
  }
}

int Gate::set_blocking(int block) {
  const ItemInfo* type = item_res[item_type];
  if (!type) return 0;
  // Nothing to block: the walk area is always as asked, so that closing never waits.
  if (type->not_blocking) return 1;
  // Only blocking can be refused here; freeing the walk area never waits for anyone nearby.
  if (block && items_imports.gate_kept_open(*this, KEEP_OPEN_RADIUS)) return 0;
  int sel = 0;
  if (!selector(sel)) return 0;
  const int32_t state_asked = block ? PathPolygon::BLOCKED : PathPolygon::OPEN;
  if (type->bounding_box) {
    D3DMATRIX m;
    if (actor) {
      actor->get_world_matrix(m);
    } else {
      // Without an actor the box is placed from the item's own angles and position, so a gate that
      // has no model can still block.
      matrix_rotation_angles(m, heading, pitch, roll);
      matrix_set_position(m, position);
    }
    const float* v = type->box_values;
    return physis_sys.block_box(v[0], v[1], v[2], v[3], v[4], v[5], &m, sel, state_asked, 0);
  }
  PathSpace* space = nullptr;
  const int polygon = physis_sys.block_point(position.x, position.y, position.z, sel, state_asked, &space);
  if (!polygon) return 0;
  WorldScene* scene = scene_links.scene;
  if (block) {
    const PathPolygon* p = space ? space->polygon(polygon) : nullptr;
    // A gate that has closed before already owns its portal records. They are made ready again, so
    // repeated closing does not add more to the scene.
    if (scene && !anti_portals.empty()) {
      for (int32_t n : anti_portals)
        if (AntiPortal* a = scene->portal_record(n)) a->set_ready();
    } else if (scene && p) {
      const int count = p->vertex_count();
      // The portals reach past the gate at both ends: at z 100 with height 200 they span 50 to
      // 350.
      const float low = position.z - ANTI_PORTAL_MARGIN;
      const float high = position.z + float(type->height) + ANTI_PORTAL_MARGIN;
      for (int i = 1; i <= count; ++i) {
        const PathPoint* a = p->vertex(i);
        // Vertices count from 1 and the last edge returns to the first: four vertices give the
        // edges 1-2, 2-3, 3-4 and 4-1, one upright quad for each.
        const PathPoint* b = p->vertex(i == count ? 1 : i + 1);
        const int32_t n = scene->add_portal_record();
        AntiPortal* q = scene->portal_record(n);
        if (!q) continue;
        anti_portals.push_back(n);
        // Polygon vertices are relative to the scene's origin, so the origin is added to get the
        // coordinates the portals use.
        const float ax = float(a->x + scene->origin_x), ay = float(a->y + scene->origin_y);
        const float bx = float(b->x + scene->origin_x), by = float(b->y + scene->origin_y);
        q->set_ready();
        q->set_point(0, D3DVECTOR{ax, ay, low});
        q->set_point(1, D3DVECTOR{bx, by, low});
        q->set_point(2, D3DVECTOR{bx, by, high});
        q->set_point(3, D3DVECTOR{ax, ay, high});
        q->set_up();
      }
    }
    if (actor) actor->shape_kind = type->collision_shape;
  } else {
    // The records are only switched off and their indices kept, ready for the next closing.
    for (int32_t n : anti_portals)
      if (AntiPortal* a = scene ? scene->portal_record(n) : nullptr) a->ready = 0;
    if (actor) actor->shape_kind = Actor::SHAPE_POINT;
  }
  if (actor && actor->collision > 0) physis_sys.set_active(actor->collision, 0);
  return 1;
}

// Works in double because a float cannot hold every 32-bit count exactly. The fraction is dropped:
// 10 less 2.5 leaves 7. The result is held between 0 and INT32_MAX before the cast.
void Gate::take_damage(float amount) {
  const double left = std::trunc(double(hit_points) - double(amount));
  hit_points = left <= 0.0 ? 0 : left >= double(INT32_MAX) ? INT32_MAX : int32_t(left);
}

float Gate::melee_damage(int32_t unit) {
  ItemAttacker a;
  if (!items_imports.attacker(unit, a)) return 0.0f;
  // With weapon damage 40 a KORLEM deals 60 and another attacker 20. The full amount is answered
  // even when fewer hit points were left.
  const float d = a.weapon_damage * 0.5f * (is_korlem(a) ? 3.0f : 1.0f);
  take_damage(d);
  return d;
}

float Gate::missile_damage(int32_t unit) {
  ItemAttacker a;
  if (!items_imports.attacker(unit, a)) return 0.0f;
  const float d = a.ranged_weapon_damage * 0.5f;
  take_damage(d);
  return d;
}

float Gate::keg_damage(int32_t item) {
  const Item* keg = item_array[item];
  const float d = keg ? float(keg->damage) : 0.0f;
  take_damage(d);
  return d;
}

// Moves down at most one stage per hit, however large the damage. Needs part to be at least 1,
// which on_trigger() tests first, since the stage's values are read at part - 1.
int Gate::on_damage(const D3DVECTOR& hit_point) {
  const float a = angle_to(hit_point);
  const ItemInfo* type = item_res[item_type];
  // Kind and animation are read for the current part, before set_part() changes it.
  const int kind = structure_stages::line_kind(*this, part);
  if (!type || kind < 0) return 1;
  // The stage holds while the hit points are above its value: with a value of 100, 101 stays and
  // 100 steps down.
  if (hit_points > type->part_values[part - 1]) return 1;
  const char* animation = structure_stages::line_animation(*this, part);
  switch (kind) {
    case ItemInfo::PART_MODEL:
      set_part(part - 1);
      break;
    case ItemInfo::PART_ANIMATION:
    case ItemInfo::PART_MODEL_ANIMATION: {
      set_part(part - 1);
      // set_part() may have swapped the actor or failed to build one, so the pointer is tested
      // only now.
      if (active && actor) {
        std::string name = animation ? animation : "";
        const std::string back = name + "F";
        // A hit from more than 90 degrees to either side prefers the variant with "F" appended, if
        // the animation has it.
        if (std::fabs(a) > 90.0f && actor->animation && actor->animation->find_action(back.c_str()) >= 0)
          name = back;
        play_once(name.c_str());
        if (kind == ItemInfo::PART_MODEL_ANIMATION)
          structure_stages::start_fade(*this, structure_stages::FADE_MEDIUM);
      }
      break;
    }
    default:
      return 0;
  }
  // Emitter scripts 0 and 1 belong to Item::create_model(); 2 goes with a stage change and 3 with
  // a KORLEM hit.
  const char* script = type->emitter_scripts[2];
  if (active && actor && script && *script)
    add_effect(emitter_file(script).c_str(), type->emitter_offsets[2], type->emitter_angles[2], 0, EFFECT_MS,
               1);
  return 1;
}

// Called straight after on_damage(). The callers skip both once part is 0, so later hits do not
// repeat the breaking sound.
void Gate::check_broken() {
  if (part != 0 || structure_stages::last_part(*this) <= 0 || hit_points != 0) return;
  play_type_sound(3);
  set_blocking(0);
}

void Gate::show_as_target(const Trigger& t) {
  if (t.source_kind != TriggerSystem::FROM_UNIT || t.source == 0) return;
  if (t.source == items_imports.controlled_unit()) items_imports.set_target_item(recno);
}

int Gate::on_trigger(int trigger_recno) {
  const Trigger* t = trigger_system[trigger_recno];
  if (!t) return 1;
  const bool from_unit = t->source_kind == TriggerSystem::FROM_UNIT;
  const D3DVECTOR centre{t->position[0], t->position[1], t->position[2]};
  switch (t->type) {
    case TriggerSystem::STONE_ATTACK:
    case TriggerSystem::EXPLOSIVE_ARROW_ATTACK: {
      attacked = 1;
      // Being attacked is recorded even when the hit is then ignored. Only a fully CLOSED gate
      // takes damage, not one that is open or moving.
      if (invincible || !from_unit || state != CLOSED) break;
      const float d = missile_damage(t->source);
      if (part != 0 && d != 0.0f) {
        on_damage(centre);
        check_broken();
        show_as_target(*t);
      }
      break;
    }
    case TriggerSystem::ATTACK: {
      attacked = 1;
      if (invincible || !from_unit || state != CLOSED || !in_attack_reach(t->source, true)) break;
      ItemAttacker a;
      if (!items_imports.attacker(t->source, a)) break;
      const bool korlem = is_korlem(a);
      if (!korlem && a.kind != UNIT_KIND_BATTERING_RAM) break;
      const float d = melee_damage(t->source);
      if (part == 0 || d == 0.0f) break;
      on_damage(centre);
      check_broken();
      show_as_target(*t);
      if (!korlem) break;
      play_type_sound(2);
      const ItemInfo* type = item_res[item_type];
      const char* script = type ? type->emitter_scripts[3] : nullptr;
      if (script && *script)
        add_effect(emitter_file(script).c_str(), type->emitter_offsets[3],
                   type->emitter_angles[3] + a.heading * 180.0f / 3.14159265f, 0, EFFECT_MS, 1, &centre);
      break;
    }
    case TriggerSystem::EXPLOSIVE_KEG_ATTACK: {
      attacked = 1;
      if (invincible || t->source_kind != TriggerSystem::FROM_ITEM || state != CLOSED) break;
      const float d = keg_damage(t->source);
      if (part != 0 && d != 0.0f) {
        on_damage(centre);
        check_broken();
      }
      break;
    }
    case TriggerSystem::GATE:
      // Requests that arrive while the gate is moving or waiting are dropped, not queued.
      if (state == CLOSED)
        set_open(1);
      else if (state == OPEN)
        set_open(0);
      break;
    case TriggerSystem::INTERACT:
      if (!trigger_mask || !from_unit || !can_be_used_by(t->source)) break;
      if (!needs_key) {
        if (state == CLOSED)
          set_open(1);
        else if (state == OPEN)
          set_open(0);
      }
      // A toggle above has already moved the state away from CLOSED, so only a closed gate that
      // needs a key gets here and is reported as refused.
      if (state == CLOSED) items_imports.set_refused_item(t->source, recno);
      break;
    default:
      break;
  }
  return 1;
}

bool Gate::is_removable() {
  if (part != 0 || structure_stages::last_part(*this) <= 0 || hit_points != 0) return false;
  // Part is already 0, so the kind is taken from stage 1, the last one left. It decides what must
  // finish first: the animation, nothing, or both fade and animation.
  switch (structure_stages::line_kind(*this, 1)) {
    case ItemInfo::PART_ANIMATION:
      return !actor || action_time_left() == 0.0f;
    case ItemInfo::PART_MODEL:
      return true;
    case ItemInfo::PART_MODEL_ANIMATION:
      return structure_stages::fade_over(*this) && action_time_left() == 0.0f;
    default:
      return false;
  }
}

// Three 4-byte values, five single bytes and two more 4-byte values make the 25 bytes of
// BLOCK_SIZE. The order must match read_gate_block().
void Gate::write_gate_block(std::vector<uint8_t>& out) const {
  bytes::Writer w(out);
  w.i32(hit_points);
  w.i32(max_hit_points);
  w.i32(reserved);
  w.u8(needs_key);
  w.u8(invincible);
  w.u8(attacked);
  w.u8(state);
  w.u8(final_state);
  w.i32(int32_t(anti_portals.size()));
  w.u32(anti_portals.empty() ? 0 : 1);  // 21 the list
}

bool Gate::read_gate_block(const uint8_t in[BLOCK_SIZE]) {
  bytes::Reader r(in, BLOCK_SIZE);
  // Everything is read into locals and tested before a member changes, so a rejected block leaves
  // the gate as it was. The portal count is only checked, not kept.
  const int32_t hp = r.i32(), max_hp = r.i32(), res = r.i32();
  const uint8_t key = r.u8(), inv = r.u8(), att = r.u8(), st = r.u8(), fin = r.u8();
  const int32_t count = r.i32();
  const uint32_t list = r.u32();
  if (hp < 0 || max_hp < 0 || hp > max_hp || key > 1 || inv > 1 || att > 1 || st > WAITING_TO_CLOSE ||
      fin > OPEN || count < 0 || count > ANTI_PORTAL_MAX || list > 1 || (list == 0) != (count == 0))
    return false;
  hit_points = hp;
  max_hit_points = max_hp;
  reserved = res;
  needs_key = key;
  invincible = inv;
  attacked = att;
  state = st;
  final_state = fin;
  return true;
}

int Gate::save(SaveWriter& w) const {
  return save_with_block(w, [this](std::vector<uint8_t>& block) { write_gate_block(block); });
}

int Gate::load(SaveReader& r) {
  return load_with_block(r, BLOCK_SIZE, "gate",
                         [this](const uint8_t* block) { return read_gate_block(block); });
}

void Gate::after_load() {
  Item::after_load();
  // The indices themselves are not saved, so the list starts empty and the next blocking adds new
  // portal records.
  anti_portals.clear();
}
