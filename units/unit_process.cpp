// A unit's work for one frame, in the four phases the unit array's scheduler runs: 0 bookkeeping and
// the player's hero, 1 action, turning, movement and regeneration, 2 troop, queue and physics
// activity, 3 the AI tick. Every time is the game clock's.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine3d/scene_sector.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/particle_emitter_res.h"
#include "world/water_array.h"
#include "world/weapon_trail.h"
#include "world/world_array.h"
#include "world/world_scene.h"

namespace uc = unit_constants;

namespace {

// Action codes of the animation groups that the phases look at (anim_action holds the others).
constexpr int16_t IDLE_T = 7;
constexpr int16_t ENGATK2 = 31, ENGATK3 = 32;
constexpr int16_t ATTKED2 = 36;
constexpr int16_t DNATKED = 41;
constexpr int16_t KNOCKDN = 64, KNOCKDN2 = 65, KNOCKDN3 = 66;
constexpr int16_t H_WALK = 68, H_BACK = 69, H_RUN = 70;
constexpr int16_t H_DMNT_L = 81, H_DMNT_R = 82;

constexpr int16_t KIND_BATTERING_RAM = 11;
constexpr int32_t UNIT_MODE_ACTIVE = 2, UNIT_MODE_IDLE = 3;
constexpr int32_t COMMAND_MODE = 4;
constexpr int32_t ENEMY_RANGE = 800;
constexpr uint32_t WADING_INTERVAL = 2000;
constexpr float WADING_RISE = 5.0f;
constexpr uint32_t WADING_DURATION = 50;
constexpr float PUSH_CLEARANCE = 200.0f;
constexpr float SHAPE_MARGIN = 20.0f;
constexpr int16_t BODY_MATERIAL = 2;
constexpr int32_t RESHAPE_DELAY = 20;

// Milliseconds from `since` to `now`, negative when `since` lies ahead (a timer from a saved game).
int64_t since(uint32_t now, uint32_t since) {
  return int64_t{now} - int64_t{since};
}

bool is_live(const Unit* u) {
  return u && !u->is_dead();
}

const UnitType* type_of(const Unit& u) {
  return unit_res[u.unit_type];
}

int32_t type_shape(const Unit& u) {
  const UnitType* t = type_of(u);
  return t ? t->shape : SHAPE_NONE;
}

CollisionObject* body_of(const Unit& u) {
  return u.actor && u.actor->collision ? physis_sys.get(u.actor->collision) : nullptr;
}

bool is_knocked_down(int16_t action) {
  return action == KNOCKDN || action == KNOCKDN2 || action == KNOCKDN3 || action == DNATKED;
}

// The actions during which a distant unit keeps its collision object active.
bool keeps_body_active(int16_t action) {
  using namespace anim_action;
  switch (action) {
    case WALK:
    case RUN:
    case H_WALK:
    case H_RUN:
    case H_BACK:
    case ATTACK:
    case JATTACKB:
    case CHAIN:
    case ATTACKED:
    case ATTKED2:
    case ATTKEDR:
    case ENGATK:
    case ENGATK2:
    case ENGATK3:
    case ENGATK4:
    case THROW:
    case THROWN:
    case STANDUP:
    case RUSH:
    case DOWNATK:
    case JUMP_B:
    case JUMP_R:
    case JUMP_L:
      return true;
    default:
      return false;
  }
}

// How near a unit pushing a siege engine may come before it loses its shape: 200, or the engine
// body's reach + 20 when that is more.
float push_clearance(const Unit& engine) {
  float r = PUSH_CLEARANCE;
  if (const Actor* a = engine.actor) {
    switch (a->shape_kind) {
      case Actor::SHAPE_SPHERE:
        r = a->sphere[3] + SHAPE_MARGIN;
        break;
      case Actor::SHAPE_BOX:
        r = std::max(std::hypot(a->box.min.x, a->box.min.y), std::hypot(a->box.max.x, a->box.max.y)) +
            SHAPE_MARGIN;
        break;
      case Actor::SHAPE_CYLINDER:
        r = a->cylinder[3] + SHAPE_MARGIN;
        break;
      default:
        break;
    }
  }
  return std::max(r, PUSH_CLEARANCE);
}

float distance(const D3DVECTOR& a, const D3DVECTOR& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The actor takes its type's shape again; without room for it the shape goes back to none.
bool restore_shape(Unit& u) {
  u.actor->shape_kind = type_shape(u);
  if (physis_sys.actor_fits(*u.actor, u.ai_controlled)) return true;
  u.actor->shape_kind = Actor::SHAPE_POINT;
  return false;
}

// A unit pushing a siege engine (task 15) has no shape near it, so that it can come close; phase 0
// ends here for it. Answers whether the unit pushes a live engine.
bool update_engine_push(Unit& u) {
  if (u.task.code != UnitTask::LARGE_WEAPON_PUSH) return false;
  const Unit* engine = unit_array[u.task.param1];
  if (!is_live(engine)) return false;
  if (!u.actor) return true;
  if (distance(u.position, engine->position) >= push_clearance(*engine)) {
    restore_shape(u);
  } else {
    u.actor->shape_kind = Actor::SHAPE_POINT;
    u.reshape_wait = 1;
  }
  if (is_live(unit_array[u.manned_engine]) && u.actor->collision)
    physis_sys.set_active(u.actor->collision, 0);
  return true;
}

// A crewman at a live engine's point is carried with it: he has no shape, so that he does not stand
// in the way of its turning and rolling. The shape comes back once he leaves the point.
bool update_engine_crew(Unit& u) {
  if (!u.actor || !is_live(unit_array[u.manned_engine])) return false;
  u.actor->shape_kind = Actor::SHAPE_POINT;
  u.reshape_wait = 1;
  return true;
}

void phase_0(Unit& u) {
  u.interact_unit = 0;
  u.interact_item = 0;
  u.pickup_items();
  if (u.recno && u.recno == units_imports.controlled_unit()) u.update_player_unit();
  if (u.right_trail) u.right_trail->follow();
  if (u.left_trail) u.left_trail->follow();
  u.expire_action_start();
  if (u.prisoner && u.action != IDLE_T && u.anim_group) {
    u.stop(0, 1);
    const int16_t idle = u.tied ? IDLE_T : int16_t{anim_action::IDLE};
    if (u.can_set_action(idle)) u.set_action(idle, 0, 0);
  }
  const UnitType* type = type_of(u);
  if (type && type->kind == KIND_BATTERING_RAM && u.world_scene && u.world_scene->track_res)
    u.set_track("BAT_TRK");
  if (update_engine_push(u) || update_engine_crew(u)) return;
  if (u.reshape_wait == 1 && u.actor && restore_shape(u)) {
    if (CollisionObject* body = body_of(u))
      physis_sys.update_shape(body->handle, body->mass, body->kind, 0, BODY_MATERIAL, 1);
    u.reshape_wait = 0;
  }
  if (u.task.code == UnitTask::RETREAT && u.task.param3 > 0) u.task.param3 -= frame_clock.game_elapsed_ms;
}

void show_selection_circle(Unit& u) {
  Actor* circle = u.selection_circle;
  if (!circle) return;
  if (u.is_dead()) {
    circle->set_visible(0);
  } else if (circle->sector != u.scene_sector && u.scene_sector) {
    u.scene_sector->add_actor(circle);
  }
}

void regenerate(Unit& u, uint32_t now) {
  const bool cut_scene = units_imports.cut_scene_mode();
  if (u.hit_point == 0 || u.energy_point >= u.max_energy_point()) {
    u.ep_regen_time = now;
  } else if (since(now, u.ep_regen_time) >= uc::recov_t) {
    u.ep_regen_time = now;
    if (!cut_scene) u.set_energy_point(u.energy_point + uc::recov_mp);
  }
  if (u.balance < 100 && since(now, u.balance_regen_time) >= 1000) {
    u.balance_regen_time = now;
    // A fallen unit gets up sooner the better its defence.
    const double gain = is_knocked_down(u.action) ? (double(u.defense()) * uc::def_fall + 1.0) * 10.0
                                                  : 1.0 + 10.0 * double(uc::def_fall);
    u.set_balance(static_cast<int32_t>(std::trunc(gain + u.balance)));
  }
  if (u.hit_point == 0 || u.hit_point >= u.max_hit_point() || u.retreat == -1) {
    u.hp_regen_time = now;
  } else if (since(now, u.hp_regen_time) >= uc::recov_hp) {
    u.hp_regen_time = now;
    if (!cut_scene) {
      const double g = std::max(double(u.defense()) * uc::def_hp_r, 1.0);
      u.set_hit_point(static_cast<int32_t>(std::trunc(u.hit_point + g)));
    }
  }
}

void phase_1(Unit& u) {
  const uint32_t now = frame_clock.game_ms;
  u.update_mount();
  u.update_cart_ride();
  if (u.level_up_shown && since(now, u.level_up_time) > uc::levelarr) u.level_up_shown = 0;
  if (u.actor) {
    u.update_action();
    const int32_t turning = u.turn_step();
    if (Unit::steps_this_frame(turning, u.ai_controlled == 0, units_imports.cut_scene())) u.move_step();
    if (turning) {
      // A computer unit turns on the spot: its body loses the horizontal motion it had.
      if (CollisionObject* body = body_of(u)) {
        body->current.velocity.x = body->current.velocity.y = 0.0f;
        body->current.walk.vector.x = body->current.walk.vector.y = 0.0f;
      }
    }
  }
  show_selection_circle(u);
  if (u.reshape_pending && u.actor) {
    if (restore_shape(u))
      u.reshape_pending = 0;
    else
      u.reshape_delay = RESHAPE_DELAY;
  }
  if (u.effect_actor) u.update_effect_actor();
  regenerate(u, now);
  if (u.invincibility_time > 0) u.invincibility_time -= frame_clock.game_elapsed_ms;
  const UnitType* type = type_of(u);
  if (u.upgrade_time && since(now, u.upgrade_time) >= uc::upg_time && !(type && type->is_hero)) {
    u.apply_learned_upgrades();
    u.upgrade_time = 0;
  }
  u.last_process_time = now;
}

// Near units keep their bodies in the collision world; distant ones that stand still leave it.
void update_physics_activity(Unit& u) {
  CollisionObject* body = body_of(u);
  if (!body) return;
  if (u.update_tier == 1) {
    const bool dismounting = u.action == H_DMNT_L || u.action == H_DMNT_R;
    if (!u.horse_recno && !u.cart_recno && !is_live(unit_array[u.manned_engine]) && !dismounting &&
        !u.ladder_item && !u.direct_move)
      physis_sys.set_active(body->handle, 1);
  } else if (u.update_tier >= 2 && u.update_tier <= 4) {
    // At rest: not rising, and standing on its floor.
    const bool at_rest = body->current.velocity.z <= 0.0f && body->current.resting != 0;
    if (!keeps_body_active(u.action) && at_rest) physis_sys.set_active(body->handle, 0);
  }
}

void phase_2(Unit& u) {
  if (units_imports.victory_shown()) return;
  u.gather_troop();
  if (u.troop) u.troop->update_formation(0);
  if (u.action_queue) u.action_queue->process(u);
  update_physics_activity(u);
}

}  // namespace

int32_t Unit::process(int32_t phase) {
  if (world != world_array.current) return 0;
  switch (phase) {
    case 0:
      phase_0(*this);
      break;
    case 1:
      phase_1(*this);
      break;
    case 2:
      phase_2(*this);
      break;
    case 3:
      if (!units_imports.victory_shown()) ai_tick();
      break;
    default:
      break;
  }
  return 1;
}

bool Unit::steps_this_frame(int32_t turning, bool player_driven, bool cut_scene) {
  return turning == 0 || (player_driven && !cut_scene);
}

void Unit::update_player_unit() {
  const uint32_t now = frame_clock.game_ms;
  unit_mode = find_target("E", ENEMY_RANGE, false, 0, 0, 0) > 0 ? UNIT_MODE_ACTIVE : UNIT_MODE_IDLE;
  if (units_imports.control_mode() == COMMAND_MODE) return;
  if (critical_mark - hit_point > uc::cri_diff) {
    units_imports.offer_critical_combo();
    critical_mark = hit_point;
  }
  if (anim_entry && anim_group && actor) {
    const AnimGroupEntry* entry = (*anim_group)[anim_entry];
    const AnimScrRecord* script = entry ? animation_script_res[entry->event_script] : nullptr;
    // The slot's minimum interval keeps the ground effect from coming every frame.
    if (script && script->emitter_flag && script->ground_effect == 1 && script->slot_used(0))
      animation_particle_effect_array.spawn_for_unit(*script, actor->sector, 0, *this);
  }
  const WaterRegion* water = water_array.find_region(position, 0);
  if (water && actor && position.z < water->box.max.z && water->script_count > 1 &&
      since(now, water_effect_time) > WADING_INTERVAL) {
    if (ParticleEmitter* splash = particle_emitter_res[water->scripts[water->script_count - 1]]) {
      const float none[3] = {0.0f, 0.0f, 0.0f};
      const float at[3] = {position.x, position.y, water->box.max.z + WADING_RISE};
      animation_particle_effect_array.add(actor->sector, splash, none, at, 1, 0.0f, 0, WADING_DURATION);
    }
    water_effect_time = now;
  }
}

void Unit::update_effect_actor() {
  const AnimAction* played = effect_actor->animation ? effect_actor->animation->get_action(
                                                           effect_actor->action, effect_actor->sub_definition)
                                                     : nullptr;
  const double duration = played ? double(played->end - played->start) : 0.0;
  if (double(since(frame_clock.game_ms, effect_actor->action_start)) < duration) return;
  if (effect_actor->sector) effect_actor->sector->remove_actor(effect_actor);
  delete effect_actor;
  effect_actor = nullptr;
}

void Unit::ai_tick() {
  const uint32_t now = frame_clock.game_ms;
  const bool driven_by_player = recno && recno == units_imports.controlled_unit() && ai_controlled == 0;
  if (driven_by_player || rider_recno) {
    think_now = 0;
    return;
  }
  if (action_queue && action_queue->has_actions()) return;
  const UnitType* type = type_of(*this);
  bool think = think_now != 0;
  if (!think) {
    // Units made together spread their first decisions over half a second.
    if (ai_think_time == 0) ai_think_time = now + static_cast<uint32_t>(misc.random(500));
    think = int64_t{ai_think_time} + (type ? type->ai_interval : 0) < int64_t{now};
  }
  if (think) {
    expire_task();
    if (type && type->ai_script) {
      if (units_imports.think(type->ai_script, *this) == 0 && ai_block)
        units_imports.run_ai_block(ai_block, *this);
      ai_think_time = now;
    }
  }
  think_now = 0;
}
