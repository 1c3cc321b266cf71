/*
 * Fills the callback tables through which items, models and the world reach the rest of the
 * running game. The lambdas capture nothing and work on the global arrays, finding units, items
 * and effects by record number at each call, so a caller holds a number rather than a pointer.
 * When a lookup fails, the lambdas that look up a record answer 0, null or false, or do nothing.
 * The world's table also covers the life of a map item: its type is found by name, the item is
 * created and configured, shown when its scene loads and hidden before the scene goes.
 */
#include "flow/item_services.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "data/nation_res.h"
#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "flow/facility_services.h"
#include "flow/game.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "items/gate.h"
#include "items/item_array.h"
#include "items/item_box.h"
#include "items/item_switch.h"
#include "items/items_imports.h"
#include "items/path_item.h"
#include "items/throw_item.h"
#include "items/throw_item_array.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/model.h"
#include "models/models_imports.h"
#include "nations/nation_array.h"
#include "screens/main_game_interface.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/map_prop_types.h"
#include "world/particle_emitter_res.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"
#include "world/world_scene_objects.h"

namespace {

// The event script of the unit's current animation record, null when none.
const AnimScrRecord* attack_script(const Unit& u) {
  AnimGroup* group = u.anim_group;
  const AnimGroupEntry* entry = group ? (*group)[u.anim_entry] : nullptr;
  // An event_script of 0 counts as no script, so the table is read only for a nonzero number.
  return entry && entry->event_script ? animation_script_res[entry->event_script] : nullptr;
}

}  // namespace

// The models hand back plain void pointers, and the casts fix what they must be: item_moved has to
// be given an Item and projectile_moved a ThrowItem. Passing the one for the other compiles but
// reads the wrong object.
void connect_item_model_services(ModelsImports& m) {
  m.item_moved = [](void* item) { static_cast<Item*>(item)->relocate(); };
  m.projectile_moved = [](void* projectile, const D3DVECTOR& at) {
    // The projectile knows its item only by record number, so an item that has been deleted
    // meanwhile is skipped. The position is stored before relocate runs, so that relocate works
    // from the new place.
    if (Item* item = item_array[static_cast<ThrowItem*>(projectile)->item]) {
      item->position = at;
      item->relocate();
    }
  };
}

void connect_item_services(ItemsImports& i) {
  i.unit_in_box = unit_in_box;
  i.spawn_unit = spawn_unit;
  i.unit_type_value = unit_type_value;
  i.unit_footprint_radius = unit_footprint_radius;
  i.unit_fits_at = unit_fits_at;
  i.delete_unit = delete_unit;
  i.workshop_finished = workshop_finished;
  // Passes on the address of what item_values() refers to, not a copy, so a caller should use it
  // at once and not keep it beyond the unit's life.
  i.unit_values = [](int32_t unit) -> const ItemUserValues* {
    const Unit* u = unit_array[unit];
    return u ? &u->item_values() : nullptr;
  };
  i.unit_type = [](int32_t unit) -> int16_t {
    const Unit* u = unit_array[unit];
    return u ? u->unit_type : int16_t{0};
  };
  i.hand_weapon = [](int32_t unit, int32_t hand, int16_t type) {
    if (Unit* u = unit_array[unit]) u->take_hand_weapon(hand, type);
  };
  i.unique_item_given = [](int16_t type) { game.add_unique_item_given(type); };
  i.effect_add = [](const char* script, SceneSector* sector, const float offset[3], const float base[3],
                    uint8_t attach, float heading, uint32_t delay, uint32_t duration) -> int32_t {
    ParticleEmitter* system = particle_emitter_res[particle_emitter_res.find(script, true)];
    // A script without an emitter gives effect number 0, so a caller must treat 0 as no effect.
    if (!system) return 0;
    return animation_particle_effect_array.add(sector, system, offset, base, attach, heading, delay,
                                               duration);
  };
  i.effect_state = [](int32_t n, ItemEffectState& out) {
    AnimationParticleEffect* e = animation_particle_effect_array[n];
    // On false, out is left untouched, so the caller must test the result before reading the
    // state.
    if (!e) return false;
    out.attached = e->attached_actor;
    out.start_time = e->start_time;
    out.expired = e->is_expired();
    out.carrier = e->system.actor();
    for (int k = 0; k < 3; ++k) out.offset[k] = e->offset[k];
    out.heading = e->heading;
    return true;
  };
  i.effect_attach = [](int32_t n, Actor* actor) {
    if (AnimationParticleEffect* e = animation_particle_effect_array[n]) e->set_attachment(actor, nullptr);
  };
  i.effect_move = [](int32_t n, const D3DVECTOR& at) {
    if (AnimationParticleEffect* e = animation_particle_effect_array[n])
      e->system.set_position(at.x, at.y, at.z);
  };
  i.effect_delete = [](int32_t n) {
    // The number is checked first, so deleting an effect that has already gone does nothing.
    if (animation_particle_effect_array[n]) animation_particle_effect_array.del(n);
  };
  i.unit_view = [](int32_t unit, int32_t item, ItemUnitView& out) {
    Unit* u = unit_array[unit];
    if (!u) return false;
    // Resetting the view first matters for a unit without an attack script: its range and swing
    // angles then keep their defaults instead of values from an earlier call.
    out = ItemUnitView();
    out.in_world = u->in_scene != 0;
    out.nation = u->nation_recno;
    out.position = u->position;
    out.heading = u->facing;
    if (const AnimScrRecord* s = attack_script(*u)) {
      out.attack_range = s->range;
      out.swing_1 = s->start_horizontal_angle;
      out.swing_2 = s->end_horizontal_angle;
    }
    const Item* first = item_array[u->right_hand_item];
    const Item* second = item_array[u->left_hand_item];
    // Index 0 is the right hand and index 1 the left; a hand without a live item reports type 0.
    out.hand_item_types[0] = first ? first->item_type : 0;
    out.hand_item_types[1] = second ? second->item_type : 0;
    out.bearing_to_item = u->bearing_to_item(item);
    return true;
  };
  i.attacker = [](int32_t unit, ItemAttacker& out) {
    const Unit* u = unit_array[unit];
    const UnitType* type = u ? unit_res[u->unit_type] : nullptr;
    // A unit whose type has no record fails here as well, not only a missing unit, and out is then
    // left as it was.
    if (!type) return false;
    out = ItemAttacker();
    out.type_name = type->name;
    out.kind = type->kind;
    out.heading = u->facing;
    out.weapon_damage = u->weapon_damage();
    out.ranged_weapon_damage = u->ranged_weapon_damage();
    return true;
  };
  // The unit bodies in the scene sectors around the gate.
  i.gate_kept_open = [](const Item& gate, float radius) {
    Scene* scene = gate.world ? gate.world->engine_scene() : nullptr;
    if (!scene) return false;
    BBox box;
    // This cube only picks the sectors to search. With the gate at (10, 20, 0) and a radius of 5
    // it runs from (5, 15, -5) to (15, 25, 5); the exact distance is tested for each unit further
    // down.
    box.min = D3DVECTOR{gate.position.x - radius, gate.position.y - radius, gate.position.z - radius};
    box.max = D3DVECTOR{gate.position.x + radius, gate.position.y + radius, gate.position.z + radius};
    int count = 0;
    SceneSector* const* sectors = scene->sectors_in_box(box, count);
    for (int k = 0; k < count; ++k)
      for (SceneActor* a = sectors[k]->first_actor(); a; a = a->older) {
        // The kind is tested before the owner is cast to Unit, because actors of other kinds may
        // have another sort of owner.
        if (a->kind != SceneActor::KIND_UNIT || a == gate.actor) continue;
        const Unit* u = static_cast<const Unit*>(static_cast<Actor*>(a)->owner);
        const UnitType* type = u ? unit_res[u->unit_type] : nullptr;
        // Only siege weapons, horses and units that have a horse can hold the gate open. Others
        // are passed over however near they stand.
        if (!type ||
            (type->unit_class != UNIT_SIEGE_WEAPON && type->kind != UNIT_KIND_HORSE && !u->get_horse()))
          continue;
        const float dx = u->position.x - gate.position.x, dy = u->position.y - gate.position.y;
        // Height plays no part, and comparing squares avoids a root. With a radius of 5, a unit 3
        // away in x and 4 in y gives 25 <= 25 and still counts, since the edge is included.
        if (dx * dx + dy * dy <= radius * radius) return true;
      }
    return false;
  };
  i.set_refused_item = [](int32_t unit, int16_t item) {
    if (Unit* u = unit_array[unit]) u->interact_item = item;
  };
  i.controlled_unit = []() { return units_imports.controlled_unit(); };
  i.shot_unit = [](int32_t unit, ShotUnit& out) {
    Unit* u = unit_array[unit];
    if (!u) return false;
    // Unlike attacker, a missing type record does not fail the call: the type's fields fall back
    // to 0 or an empty name, and the unit's own fields are still filled.
    const UnitType* t = unit_res[u->unit_type];
    out.actor = u->actor;
    out.world = u->world;
    out.position = u->position;
    out.heading = u->get_facing();
    out.type_kind = t ? t->kind : int16_t{0};
    out.type_name = t ? t->name : "";
    out.height = t ? float(t->height) : 0.0f;
    out.ammo_item = t ? t->ammo_item : int16_t{0};
    out.nation = u->nation_recno;
    // The aimed number can outlive its target, so it is passed on only while that unit exists and
    // is not dead; otherwise the shot has target 0. For an aimed item, existence alone is enough.
    const Unit* aimed = u->aim_unit ? unit_array[u->aim_unit] : nullptr;
    out.target_unit = aimed && !aimed->is_dead() ? u->aim_unit : 0;
    out.target_item = u->aim_item && item_array[u->aim_item] ? u->aim_item : 0;
    out.attached = u->attached_to();
    out.controlled = unit == units_imports.controlled_unit();
    out.equipment = u->equipment.get();
    return true;
  };
  i.unit_of_actor = [](const Actor& body) -> int32_t {
    // Two neighbouring kinds are accepted here, KIND_UNIT and the one after it, whereas the gate
    // and busy-unit tests take KIND_UNIT alone. A body without an owner gives 0.
    if (body.kind != SceneActor::KIND_UNIT && body.kind != SceneActor::KIND_UNIT + 1) return 0;
    return body.owner ? static_cast<const Unit*>(body.owner)->recno : 0;
  };
  i.bone_position = [](int32_t unit, int32_t bone, D3DVECTOR& out) {
    const Unit* u = unit_array[unit];
    Frame* frame = u ? u->bone_frame(bone) : nullptr;
    if (!frame) return false;
    // The bones are posed before the matrix is read, so that the position belongs to the present
    // pose and not to an earlier one.
    u->actor->pose_bones();
    matrix_get_position(out, *frame->get_world_matrix());
    return true;
  };
  i.random_aim_error = [](int32_t unit) -> int16_t {
    const Unit* u = unit_array[unit];
    return u ? u->random_aim_error() : int16_t{0};
  };
  i.set_move_angle = [](int32_t unit, float degrees) {
    if (Unit* u = unit_array[unit]) u->set_move_angle(degrees);
  };
  i.set_target_item = [](int32_t item) { main_game_interface.set_target_item(item); };
  // The units keep no siege-tower mount state yet: no unit is a mounting tower.
  i.siege_tower_mount_state = [](int32_t) { return int32_t{-1}; };
  i.set_siege_tower_mount_state = [](int32_t, int32_t) {};
  i.unique_item_already_given = [](int16_t type) { return game.is_unique_item_given(type); };
  i.food_crate_got = []() {
    // The count stops at INT32_MAX, because going past it would overflow a signed integer, which
    // is undefined in C++.
    if (game.scenario.food_crates < INT32_MAX) ++game.scenario.food_crates;
  };
  // A unit is busy while it runs an action; a unit without one stands idle.
  i.busy_unit_actor = [](SceneActor* a, const D3DVECTOR& centre, float radius) {
    if (a->kind != SceneActor::KIND_UNIT) return false;
    const Unit* u = static_cast<const Unit*>(static_cast<Actor*>(a)->owner);
    if (!u || u->action == 0) return false;
    const float dx = u->position.x - centre.x, dy = u->position.y - centre.y, dz = u->position.z - centre.z;
    // Here height counts, unlike in the gate test. With a radius of 5, a unit offset by (3, 4, 0)
    // gives 25 and is inside; at (3, 4, 1) it gives 26 and is outside.
    return dx * dx + dy * dy + dz * dz <= radius * radius;
  };
}

namespace {

// A map item of a "CreateObject" entry: made, named, placed; linked into the scene of its position
// and in the world when that scene is loaded. A type that can be picked up lies there as a stack.
// A box's content: a draw from the drop list of that name, else the item type of that name at the
// entry's level (the type's lowest for -1). A name that is neither leaves the box empty, with a warning.
void set_box_content(ItemBox& box, const MapItemDesc& d) {
  // The drop lists are searched first, so a name that is both a list and an item type is taken as
  // a list.
  if (const int list = drop_item_res.find(d.content)) {
    int16_t type = 0, level = 0;
    drop_item_res[list].pick(type, level);
    // A drawn type that the item table lacks becomes 0, while the drawn level is stored all the
    // same.
    box.content_type = item_res[type] ? type : int16_t{0};
    box.content_level = level;
    return;
  }
  if (const int16_t type = item_res.find(d.content)) {
    box.content_type = type;
    // With a lowest level of 3, an entry level of -1 gives 3, but 0 stays 0 and 5 stays 5: only
    // negative levels are replaced.
    box.content_level = d.content_level >= 0 ? d.content_level : item_res[type]->min_level;
    return;
  }
  // A box without a name is reported under its type's name. That lookup relies on d.type being
  // known, which create_map_item has checked before it calls this.
  error_reporter.warn(
      "The box %s holds \"%s\", which is neither a drop list nor an item type; it stays empty.",
      d.name && *d.name ? d.name : item_res[d.type]->name, d.content);
}

// Answers the new item's record number, or 0 for an unknown type, in which case nothing has been
// created. Everything that describes the item is set first, and it is placed in the world near the
// end.
int create_map_item(const MapItemDesc& d) {
  const ItemInfo* type = item_res[d.type];
  if (!type) return 0;
  int16_t nation = 0;
  // A null, empty or "-" nation leaves the item with nation 0. Otherwise the name goes through two
  // steps, first to a table code and then to the record of the nation that has this code.
  if (d.nation && *d.nation && std::strcmp(d.nation, "-") != 0) {
    if (const int code = nation_res.find(d.nation)) nation = int16_t(nation_array.find_by_res_id(code));
  }
  const int32_t recno = item_array.create(d.type);
  Item* item = item_array[recno];
  // A name longer than the item's buffer is cut to fit and still ends in a zero.
  if (d.name && *d.name) std::snprintf(item->name, sizeof item->name, "%s", d.name);
  item->nation = nation;
  // A scale of 0 or less means the entry gives none, and the item keeps the one it was created
  // with.
  if (d.scale > 0.0f) item->set_scale(d.scale);
  // The entry's states and trigger, before the item enters the world and blocks its walk area.
  if (d.trigger_flags) item->trigger_mask = d.trigger_flags;
  if (Item* g = item->as_gate()) {
    Gate* gate = static_cast<Gate*>(g);
    // The range is checked before the cast to uint8_t, which would turn a value such as -1 into
    // 255. A state outside the range leaves the gate's own value. The final state is narrower:
    // only CLOSED or OPEN is accepted.
    if (d.init_state >= Gate::CLOSED && d.init_state <= Gate::WAITING_TO_CLOSE)
      gate->state = uint8_t(d.init_state);
    if (d.final_state == Gate::CLOSED || d.final_state == Gate::OPEN)
      gate->final_state = uint8_t(d.final_state);
  }
  if (Item* lever = item->as_switch()) static_cast<ItemSwitch*>(lever)->set_linked_name(d.trigger_item_name);
  if (Item* b = item->as_box(); b && d.content && *d.content && std::strcmp(d.content, "-") != 0)
    set_box_content(*static_cast<ItemBox*>(b), d);
  if (type->pickable) {
    auto stack = std::make_unique<SectorEntry>();
    // The stack starts at the type's lowest level with its default count, and it carries the
    // item's record number so that the two can be matched.
    stack->entry.init(d.type, int16_t(type->min_level), type->default_count);
    stack->item = int16_t(recno);
    stack->owner_nation = nation;
    stack->set_world(d.world);
    stack->set_heading(d.heading);
    // Ownership of the stack passes to the item here, so the local pointer must not be used
    // afterwards.
    item->set_stack(std::move(stack));
  }
  item->set_world(d.world);
  item->set_heading(d.heading);
  item->set_roll(d.roll);
  // The position is set last, once world, heading and roll are known, because it decides which
  // scene the item is linked into.
  item->set_position(d.position.x, d.position.y, d.position.z);
  // A negative state leaves the path as it is; 0 opens it and anything above blocks it, so 2 is
  // passed on as 1.
  if (Item* path = item->as_path_item(); path && d.init_state >= 0)
    static_cast<PathItem*>(path)->set_path_blocked(d.init_state ? 1 : 0);
  return recno;
}

// The items standing in a scene's item list.
template <class F>
void each_scene_item(WorldScene* scene, F&& f) {
  // Record numbers start at 1 and the size is read once, before the walk. Each number is looked up
  // afresh, so a slot that is empty when its turn comes is skipped.
  for (int32_t n = item_array.size(); n >= 1; --n)
    if (Item* item = item_array[n]; item && item->scene_links.scene == scene) f(*item);
}

}  // namespace

void connect_world_item_services(WorldImports& w) {
  // A map object is an item type; until every map prop is one, a name the item table lacks is the
  // prop of that name, numbered below 0 so that its release is told apart.
  w.find_item_type = [](const char* name, MapItemType& out) {
    const int16_t id = item_res.find(name);
    ItemInfo* t = id ? item_res.get(id) : nullptr;
    if (!t) {
      if (!find_prop_type(name, out)) return false;
      // A prop with id 7 is answered as -7. Item ids stay positive, so release_item_type can tell
      // by the sign that a prop holds no item reference.
      out.id = int16_t(-out.id);
      return true;
    }
    out = MapItemType();
    out.id = id;
    out.has_world_object = t->has_world_object() ? 1 : 0;
    out.kind = t->type_code;
    out.item_class = t->class_code;
    out.enlarge_scene_sector = t->enlarges_scene_sector;
    // The || binds tighter than the ?:, so this is 1 for a type that can be picked up and also for
    // a gate or wall.
    out.keeps_stack_entry = t->pickable || t->is_gate_or_wall() ? 1 : 0;
    out.model_path = t->model_folder;
    // A static mesh holds its model until it is released.
    if (out.kind == MapItemType::KIND_STATIC_MESH) {
      // Each successful find of a static mesh takes one reference, which one release_item_type
      // call must give back. The mesh is read afterwards through the record and its model; a null
      // on the way leaves it null.
      t->add_ref(0);
      const ModelRecord* m = model_res[t->main_model];
      out.mesh = m && m->model && m->model->model ? m->model->model->plane : nullptr;
    }
    return true;
  };
  w.release_item_type = [](int16_t id) {
    // This test has to match the one under which find_item_type took the reference, or the count
    // would drift.
    if (ItemInfo* t = id > 0 ? item_res.get(id) : nullptr; t && t->type_code == MapItemType::KIND_STATIC_MESH)
      t->release(0);
  };
  w.create_map_item = create_map_item;
  w.delete_map_item = [](int recno) {
    if (item_array[recno]) item_array.del(recno);
  };
  w.find_item_by_name = [](const char* name) { return int(item_array.find_by_name(name)); };
  w.item_actor = [](int32_t recno) -> Actor* {
    const Item* item = item_array[recno];
    return item ? item->actor : nullptr;
  };
  w.camera_item = [](const Actor& actor, CameraItem& out) {
    // The kind must be one of the two item kinds before the owner may be cast to Item; other
    // actors answer false.
    if ((actor.kind != Actor::KIND_ITEM && actor.kind != Actor::KIND_ITEM_CLASS_6) || !actor.owner)
      return false;
    const auto* item = static_cast<const Item*>(actor.owner);
    // If the type has no record, the three camera properties are 0 but the item's record is still
    // answered with true.
    const ItemInfo* type = item_res[item->item_type];
    out.record = item->recno;
    out.modifies_camera = type ? type->modifies_camera : 0;
    out.can_be_transparent = type ? type->can_be_transparent : 0;
    out.has_path = type ? type->has_path : 0;
    return true;
  };
  // Stage 2 of a scene's load: its map items enter the world (the units' hand items come with
  // their units in stage 3).
  w.show_scene_items = [](WorldScene* scene) {
    each_scene_item(scene, [](Item& item) {
      // An item linked to the scene but without a world is passed over, as it has nothing to
      // enter.
      if (item.world) item.enter_world();
    });
  };
  // Before a scene is released: the items of its list that live while it is unloaded leave the
  // world; the others are deleted with what the load made.
  w.drop_projectiles = [] { throw_item_array.deinit(); };
  w.hide_scene_items = [](WorldScene* scene) {
    // The projectiles over the scene go with it.
    if (scene) throw_item_array.purge_in_sector(*scene);
    each_scene_item(scene, [](Item& item) {
      const ItemInfo* type = item_res[item.item_type];
      if (type && type->has_world_object()) item.leave_world();
      // The scene's sectors go with its files: a stack finds its sector again when it moves.
      if (SectorEntry* stack = item.get_stack()) stack->sector = nullptr;
    });
  };
}
