// A unit's life: made from its type, shown while its scene is loaded, hidden and released with it,
// moved between worlds, and released for good.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/level_res.h"
#include "data/model_res.h"
#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "units/anim_res.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "world/weapon_trail.h"
#include "world/world.h"

namespace {

// Unit kinds (the type's kind word).
enum : int16_t {
  KIND_HORSE = 2,
  KIND_ELEPHANT = 3,
  KIND_CANNON = 4,
  KIND_FAUCONNEAU = 5,
  KIND_CROSSBOW = 6,
  KIND_ANIMAL = 7,
  KIND_SEIGE_TOWER = 8,
  KIND_BOMBARD = 9,
  KIND_TREBUCHET = 10,
  KIND_BATTERING_RAM = 11,
  KIND_AUTOBOW = 12,
  KIND_CART = 13,
};

constexpr float BODY_MASS = 60.0f;
constexpr int16_t BODY_MATERIAL = 2;

// Accepts null and an actor in no sector, so callers pass their pointers untested. The removal
// goes through the actor's own sector pointer, not the unit's scene_sector, and so works even
// where the two differ.
void leave_sector(SceneActor* a) {
  if (a && a->sector) a->sector->remove_actor(a);
}

// A recno of 0 means an empty hand and gives null without touching the array, so one test of the
// result covers both an empty hand and a missing item.
Item* live_item(int32_t recno) {
  return recno ? item_array[recno] : nullptr;
}

// The selection circle of a kind: 1 the small engines, 2 towers and rams, 3 the trebuchet, 0 others.
int circle_of_kind(int16_t kind) {
  switch (kind) {
    case KIND_CANNON:
    case KIND_FAUCONNEAU:
    case KIND_CROSSBOW:
    case KIND_BOMBARD:
      return 1;
    case KIND_SEIGE_TOWER:
    case KIND_BATTERING_RAM:
      return 2;
    case KIND_TREBUCHET:
      return 3;
    default:
      return 0;
  }
}

// The collision kind of a unit kind; 0 keeps the default.
int32_t body_kind_of(int16_t kind) {
  switch (kind) {
    case KIND_HORSE:
      return 6;
    case KIND_ELEPHANT:
      return 8;
    case KIND_CANNON:
      return 9;
    case KIND_FAUCONNEAU:
      return 10;
    case KIND_CROSSBOW:
      return 11;
    case KIND_ANIMAL:
      return 12;
    case KIND_SEIGE_TOWER:
      return 13;
    case KIND_BOMBARD:
      return 14;
    case KIND_TREBUCHET:
      return 15;
    case KIND_BATTERING_RAM:
      return 16;
    case KIND_AUTOBOW:
      return 17;
    case KIND_CART:
      return 19;
    default:
      return 0;
  }
}

// The drop chance in percent of a type: by class for soldiers and captains, certain for generals
// and kings, none otherwise.
int32_t drop_chance(const UnitType& t) {
  using namespace unit_constants;
  const int c = t.unit_class;
  // Outside the range of foot classes the rank alone decides: general or above gives 100, anything
  // lower gives 0. Inside it the rank picks one of the two tables below.
  if (c < UNIT_LIGHT_INFANTRY || c > UNIT_CROSSBOW_MAN) return t.rank >= RANK_GENERAL ? 100 : 0;
  // Class minus 1 indexes both tables, so their order must follow the class numbers: class 2 reads
  // hinf_di for a soldier and hcap_di for a captain.
  const int16_t soldiers[] = {linf_di, hinf_di, pole_di, mace_di, arc_di, cro_di};
  const int16_t captains[] = {lcap_di, hcap_di, pcap_di, mcap_di, acap_di, ccap_di};
  switch (t.rank) {
    case RANK_INFANTRY:
    case RANK_ARCHER:
    case RANK_CAVALRY:
      return soldiers[c - 1];
    case RANK_CAPTAIN:
      return captains[c - 1];
    case RANK_GENERAL:
    case RANK_KING:
      return 100;
    default:
      return 0;
  }
}

}  // namespace

// ---- made from the type --------------------------------------------------------------------------

void Unit::init_from_type(int16_t type_id) {
  // An unknown type leaves the unit exactly as it was, since this test comes before the first
  // field is written.
  UnitType* t = unit_res.get(type_id);
  if (!t) return;
  unit_type = type_id;
  jump_flag = 0;
  action = 1;  // IDLE
  stance = 1;
  mood = 0;
  combo_letters[0] = 255;
  idle_letters[0] = 255;
  combo_count = 0;
  idle_letter_count = 0;
  combo_step = 0;
  airborne_time = 0;
  airborne = 0;
  action_is_new = 0;
  waypoint_index = 0;
  path_value = 0;
  // Both start equal. Later wait_count is set back to wait_limit when the unit takes a rider, so
  // wait_limit has to keep the full value.
  wait_limit = wait_count = unit_constants::init_w_c;
  init_flag = 1;

  name = t->display_name;
  short_name = t->short_name;
  rank = 0;

  max_hit_point_base = t->hit_points;
  set_hit_point(max_hit_point_base);
  // Read back from hit_point, not from the type, so it must follow set_hit_point and takes
  // whatever value that call stored.
  critical_mark = hit_point;
  max_energy_point_base = t->energy_points;
  set_energy_point(max_energy_point_base);

  extra_text = t->extra_text;
  unit_value = t->unit_value;
  race = t->race;
  initial_extra_lives = extra_lives = t->extra_lives;

  set_strength_base(t->strength);
  set_dexterity_base(t->dexterity);
  set_defense_base(t->defense);
  set_leadership_base(t->leadership);
  armour = t->armour;
  armour_item = t->armour_item;
  // The array counts from 0 and the numbered fields from 1: unit_param_3 comes from
  // unit_params[2], unit_param_5 from unit_params[4]. Entry 3 is handled apart further down
  // because its range is checked.
  unit_param_1 = t->unit_params[0];
  morale = t->unit_params[1];
  unit_param_3 = t->unit_params[2];

  // Every unit wears accessories; captains and above carry the two bags as well.
  equipment = std::make_unique<UnitEquipment>();
  // The accessory grid has to exist before the type's armour item is placed further down, where a
  // free place is searched in it.
  equipment->ensure_accessory_grid();
  if (t->rank > RANK_CAVALRY) equipment->ensure_grids();

  // The clamp keeps the count within the letter array whatever the draw gives. With a count of 0
  // the fill writes nothing and the 255 set above stays as the first letter.
  idle_letter_count = static_cast<int8_t>(std::clamp(misc.random_int(0, 3), 0, int(LETTER_COUNT)));
  std::fill(idle_letters, idle_letters + idle_letter_count, uint8_t('A'));

  // The type's items, each at its type's lowest level: the weapon set, the ammunition (a stack),
  // the ranged weapon and an accessory worn as its armour item.
  const auto level_of = [](const ItemInfo& info) {
    // The clamp comes before the narrowing to 16 bits: a minimum level of 40000 becomes 32767
    // instead of wrapping to a negative number, and a negative one becomes 0.
    return static_cast<int16_t>(std::clamp(info.min_level, 0, 32767));
  };
  // A type without this item leaves the slot empty. Hand mode 1 is set by the first hand item
  // alone; the second one below fills its slot but does not choose the mode.
  if (const ItemInfo* info = item_res[t->hand_items[0]]) {
    equipment->set_hand_slot(1, 0, t->hand_items[0], level_of(*info), 1);
    equipment->hand_mode = 1;
  }
  if (const ItemInfo* info = item_res[t->hand_items[1]])
    equipment->set_hand_slot(1, 1, t->hand_items[1], level_of(*info), 1);
  if (const ItemInfo* info = item_res[t->ammo_item]) {
    // The stack starts full, and a stack_max of 0 still gives one piece.
    equipment->set_ammo_slot(t->ammo_item, level_of(*info), std::max<int16_t>(info->stack_max, 1));
    // Ammunition chooses mode 2 only when no hand item has chosen mode 1 before it, so a unit with
    // both starts with the hand items. The order of these blocks decides that.
    if (equipment->hand_mode == 0) equipment->hand_mode = 2;
  }
  if (const ItemInfo* info = item_res[t->two_hand_item])
    equipment->set_ranged_slot(t->two_hand_item, level_of(*info), 1);
  if (const ItemInfo* info = item_res[t->armour_item]; info && info->class_code == 9) {
    InventoryGrid* grid = equipment->grid(UnitEquipment::ACCESSORY_GRID);
    int32_t page = 0, column = 0, row = 0;
    // A width or height below 1 is searched as one cell, so a 0 by 2 item looks for 1 by 2. When
    // the grid has no room the item is left out and the unit is still made.
    if (grid && grid->find_free(std::max<int32_t>(1, info->width), std::max<int32_t>(1, info->height), &page,
                                &column, &row, 0))
      equipment->place_in_accessory_grid(t->armour_item, level_of(*info), 1, 0, 0, 0, page, column, row);
  }

  // Drop lists are numbered from 1, so 0 means no list, and a number above the count is ignored
  // before it can index the table.
  if (t->drop_list >= 1 && t->drop_list <= drop_item_res.count()) {
    // A chance of 0 (a class that drops nothing) never drops, though the draw is made.
    const int32_t chance = drop_chance(*t);
    if (misc.random(100) <= chance && chance > 0) {
      int16_t item = 0, item_level = 0;
      drop_item_res[t->drop_list].pick(item, item_level);
      drop_item = item;
      drop_item_level = item_level;
    }
  }

  for (int i = 0; i < ABILITY_COUNT; ++i) abilities[i] = t->abilities[i];
  level = t->level;
  experience = 0;
  // The row below the unit's level holds the experience it starts with: level 5 reads row 4. Level
  // 1 or a missing row leaves 0.
  if (level >= 2)
    if (const LevelRow* row = level_res.find(level - 1)) experience = row->experience;
  level_extra = t->level_extra;

  // Values outside 1 to 4 are ignored and unit_mode keeps what it had.
  if (t->unit_params[3] >= 1 && t->unit_params[3] <= 4) unit_mode = t->unit_params[3];
  unit_param_5 = t->unit_params[4];
  unit_param_6 = t->unit_params[5];
  balance = t->unit_params[6];
  combo_window = 0;
  aim_point = D3DVECTOR{0, 0, 0};
  right_trail.reset();
  left_trail.reset();
  horse_recno = rider_recno = 0;
  interact_stage = 0;
  critical_count_a = critical_count_b = 0;
  crew.clear();
  crew_b.clear();
  has_crew = 0;
  if (t->crew_slot_count() > 0) {
    // Entry i belongs to crew slot i of the type and 0 marks an empty place. carry_crew walks the
    // list and the type's slots side by side, so the sizes are meant to agree.
    crew.assign(size_t(t->crew_slot_count()), 0);
    crew_b.assign(size_t(t->crew_slot_count()), 0);
    has_crew = 1;
  }
  crew_position = -1;
  // What the type knows from the start: its level 0 upgrades, each applied once. The list starts
  // empty, so a unit made again from a type does not learn them twice.
  upgrades.free();
  learn_level_upgrades(0);
  // The list counts from 1 up to and including count(), and apply_pending takes the upgrade's
  // number, not its place in the list.
  for (int32_t i = 1; i <= upgrades.count(); ++i) upgrades.apply_pending(upgrades[i]->upgrade);

  attack_behaviour = 1;  // NEAREST
  accuracy = base_accuracy();
  can_be_ridden = 1;
  vision_range = unit_constants::vision_r;
  task_b.init(0, 0, 1, 0, 0, 0);
}

// ---- the body in the scene -----------------------------------------------------------------------

void Unit::create_actor() {
  // Without a type nothing is built and actor stays null, which show_in_scene tests before going
  // on. Otherwise the steps below fill in what is missing, so an existing body, bar, circle or
  // hand item is reused.
  UnitType* t = unit_res[unit_type];
  if (!t) return;
  if (!own_actor) {
    const int32_t v = model_variant;
    const ModelRecord* record = model_res[t->models[v]];
    t->acquire_model(v);
    // Remembers which variant was acquired. model_variant may change while the body exists, and
    // the release must name the same variant that was taken here.
    held_model_variant = v;
    own_anim_group = animation_res.group(t->anim_entries[v]);
    own_model = record ? record->model : nullptr;
    own_actor = new_body(record, position, facing, this);
  }
  // actor points at the body on show and owns nothing; own_actor is the pointer that gets deleted.
  // That is why the release code sets one to null and deletes the other.
  actor = own_actor;
  anim_group = own_anim_group;
  // The bar finds its unit by number, so a unit that has no recno yet gets none.
  if (!status_bar && recno > 0) {
    status_bar = std::make_unique<UnitStatusBar>();
    status_bar->init(recno);
  }

  if (!selection_circle) {
    // Kept in a field because the release needs the same model number again. It is acquired only
    // when its record exists.
    circle_model = unit_array.circle_model(circle_of_kind(t->kind));
    const ModelRecord* record = model_res[circle_model];
    if (record) {
      model_res.acquire(circle_model);
      selection_circle = new Actor();
      selection_circle->definition = record->model;
      selection_circle->init();
      // Hung under the body's frame, the circle follows the unit without being moved itself. It
      // must be deleted before the body whose frame carries it, and both release methods keep that
      // order.
      if (selection_circle->get_frame() && actor->get_frame())
        selection_circle->get_frame()->set_parent(actor->get_frame());
      if (scene_sector) scene_sector->add_actor(selection_circle);
      selection_circle->set_visible(0);
    }
  }

  // Hand items: a crew member of a live engine holds the engine's tool, everyone else what the
  // equipment's hand mode says.
  const auto give = [&](int16_t& hand, int16_t type_id, int32_t bone, bool left) {
    // The hand is a reference to the unit's own field, so a newly created item is recorded there.
    // A hand that already holds an item keeps it, and showing the unit again makes no second one.
    if (!hand && type_id) hand = static_cast<int16_t>(item_array.create(type_id));
    if (Item* item = live_item(hand)) {
      item->prepare();
      item->set_visible(true);
      set_hand_item(hand, bone, left, nullptr);
    }
  };
  // A dead engine counts as none, so its crew member falls through to the hand mode of its own
  // equipment.
  const Unit* engine = manned_engine ? unit_array[manned_engine] : nullptr;
  if (engine && !engine->is_dead()) {
    const UnitType* et = unit_res[engine->unit_type];
    // The slot is checked against the type's crew list first. A slot outside it gives tool 0: no
    // item is created, though one already in the hand is still shown.
    const int16_t tool = et && engine_slot >= 0 && engine_slot < et->crew_slot_count()
                             ? et->crew[size_t(engine_slot)].item
                             : 0;
    give(right_hand_item, tool, 2, false);
  } else if (equipment && equipment->hand_mode == 1) {
    // Bone 2 carries the right hand and bone 3 the left; the last argument must agree with the
    // bone.
    give(right_hand_item, equipment->hand_slot_type(0), 2, false);
    give(left_hand_item, equipment->hand_slot_type(1), 3, true);
  } else if (equipment && equipment->hand_mode >= 2) {
    give(left_hand_item, equipment->ranged_item_type(), 3, true);
  }

  // A unit shown again (or loaded) resumes its animation, also one started at game time 0.
  if (anim_entry > 0 && anim_group) {
    const AnimGroupEntry* entry = (*anim_group)[anim_entry];
    const AnimResEntry* anim = entry ? animation_res[entry->anim_entry] : nullptr;
    // Passing the stored start time instead of the present one lets the animation go on where it
    // would be by now. If the entry or its definition is missing, the fallback pose further down
    // takes over.
    if (anim && anim->definition)
      actor->set_action(anim->definition.get(), entry->action_id, anim_start_time, anim_loop, 0, 0.0f);
  } else {
    const uint32_t kept = anim_start_time;
    // Cleared before the start so that the test afterwards can tell whether start_animation found
    // an entry. The start time is saved first because the call may overwrite it.
    anim_entry = 0;
    start_animation(find_anim_entry(), frame_clock.game_ms, -1);
    // A unit without an animation record plays nothing: its start time stays as it was.
    if (anim_entry == 0) anim_start_time = kept;
  }
  // Until the actions run, a body stands in the pose of its group's first animated record (a
  // skinned body without any pose would collapse onto its bones).
  if (!actor->animation && anim_group) {
    // Records without an animation or a loaded definition are passed over. The pose goes to the
    // actor alone and anim_entry is not set, so the unit still counts as having no animation of
    // its own.
    for (const AnimGroupEntry& r : anim_group->records) {
      const AnimResEntry* anim = r.anim_entry ? animation_res[r.anim_entry] : nullptr;
      if (!anim || !anim->definition) continue;
      actor->set_action(anim->definition.get(), r.action_id, frame_clock.game_ms, 0, 0, 0.0f);
      break;
    }
  }

  // Three steps, the later overriding the earlier: a point for everyone, the type's shape for the
  // living, then the unit's own sphere if its radius in own_sphere[3] is above 0. A dead unit
  // therefore stays a point.
  own_actor->shape_kind = Actor::SHAPE_POINT;
  if (!is_dead()) give_type_shape(*own_actor, *t);
  if (!is_dead() && own_sphere[3] > 0.0f) {
    own_actor->shape_kind = Actor::SHAPE_SPHERE;
    std::copy(own_sphere, own_sphere + 4, own_actor->sphere);
  }
  // The status bar above the unit comes with its own work.
}

void Unit::show_in_scene() {
  // The flag makes repeated calls harmless. It is set before the body is built and stays set when
  // that fails, until hide_from_scene clears it.
  if (in_scene) return;
  in_scene = 1;
  create_actor();
  if (!actor) return;
  for (int16_t hand : {right_hand_item, left_hand_item}) {
    if (Item* item = live_item(hand)) {
      item->prepare();
      item->set_visible(true);
      WorldScene::move_item(world_scene, item->scene_links);
    }
  }
  if (world) {
    WorldScene* found_scene = world_scene;
    SceneSector* found_sector = scene_sector;
    // The search works on copies, so a failed one leaves the members as they were. Only the sector
    // is taken over; world_scene is set by update_sector.
    if (world->locate(found_scene, found_sector, position) && found_sector) {
      scene_sector = found_sector;
      scene_sector->add_actor(actor);
      if (selection_circle) scene_sector->add_actor(selection_circle);
      for (int16_t hand : {right_hand_item, left_hand_item})
        if (Item* item = live_item(hand); item && item->actor) scene_sector->add_actor(item->actor);
      if (right_trail) right_trail->set_sector(scene_sector);
      if (left_trail) left_trail->set_sector(scene_sector);
    }
  }
  // A collision number of 0 means the body is not registered yet, so a body that already has one
  // is not added twice.
  if (!own_actor->collision) {
    own_actor->collision = physis_sys.add(own_actor, BODY_MASS, ai_controlled, 0, BODY_MATERIAL, 0);
    // The kind is changed after registration, and only where body_kind_of names one: a cannon gets
    // 9, while a kind it does not list returns 0 and keeps the kind that add gave.
    if (const UnitType* t = unit_res[unit_type]; t && own_actor->collision > 0)
      if (const int32_t k = body_kind_of(t->kind))
        if (CollisionObject* body = physis_sys.get(own_actor->collision)) body->kind = k;
  }
  if (model_option == 1) create_alt_actor(1);
  // create_actor has just put the items into the hands, so emptying them for a ladder carrier or a
  // prisoner has to come after it.
  if (ladder_item || prisoner) {
    set_hand_item(0, 0, false, nullptr);
    set_hand_item(0, 0, true, nullptr);
  }
}

void Unit::hide_from_scene() {
  if (!in_scene) return;
  in_scene = 0;
  if (scene_sector) {
    // The trails are taken out of the sector but not destroyed, and show_in_scene gives them the
    // new sector.
    if (left_trail) left_trail->set_sector(nullptr);
    if (Item* item = live_item(left_hand_item)) leave_sector(item->actor);
    if (right_trail) right_trail->set_sector(nullptr);
    if (Item* item = live_item(right_hand_item)) leave_sector(item->actor);
    leave_sector(selection_circle);
    leave_sector(actor);
    scene_sector = nullptr;
  }
  if (world_scene) {
    for (int16_t hand : {right_hand_item, left_hand_item})
      if (Item* item = live_item(hand)) WorldScene::remove_item(item->scene_links);
  }
  // Comes last because it empties the hands and deletes the actors that the steps above still have
  // to take out of the sector and the scene lists.
  release_scene_objects();
}

void Unit::release_mount_links() {
  auto other = [](int32_t r) { return r > 0 && !unit_array.is_deleted(r) ? unit_array[r] : nullptr; };
  // A link is cut only if the partner points back at this unit, so a partner that has since been
  // paired with another keeps that one. attach_unit(0) also gives the horse back its ordinary body
  // and computer control; a rider merely has its fields cleared.
  if (Unit* m = other(horse_recno); m && m->rider_recno == recno) m->attach_unit(0);
  if (Unit* r = other(rider_recno); r && r->horse_recno == recno) r->horse_recno = 0, r->mount_state_a = 0;
  if (Unit* c = other(cart_recno); c && c->cart_rider_recno == recno) c->attach_cart_rider(0);
  if (Unit* r = other(cart_rider_recno); r && r->cart_recno == recno) r->cart_recno = 0;
  horse_recno = rider_recno = cart_recno = cart_rider_recno = 0;
}

void Unit::release_scene_objects() {
  status_bar.reset();
  // The hands are emptied while the body they hang on still exists; own_actor is deleted further
  // down.
  set_hand_item(0, 0, false, nullptr);
  set_hand_item(0, 0, true, nullptr);
  if (selection_circle) {
    leave_sector(selection_circle);
    delete selection_circle;
    selection_circle = nullptr;
    if (model_res[circle_model]) model_res.release(circle_model);  // the table may be gone at exit
  }
  if (effect_actor) {
    leave_sector(effect_actor);
    delete effect_actor;
    effect_actor = nullptr;
  }
  leave_sector(actor);
  actor = nullptr;
  anim_group = nullptr;
  delete alt_actor;
  alt_actor = nullptr;
  alt_model = nullptr;
  alt_anim = nullptr;
  // With the option back at 0 the next show_in_scene starts with the unit's own body, unless the
  // option is set to 1 again in between.
  model_option = 0;
  if (own_actor) {
    // Its body in the collision world goes with it.
    delete own_actor;
    own_actor = nullptr;
  }
  own_model = nullptr;
  own_anim_group = nullptr;
  // A value of -1 means no model is held. Resetting it pairs each acquire_model in create_actor
  // with one release, even when the unit is hidden first and then removed.
  if (held_model_variant >= 0) {
    if (UnitType* t = unit_res[unit_type]) t->release_model(held_model_variant);
    held_model_variant = -1;
  }
}

void Unit::deinit() {
  // The partners are let go first, while this unit still has its number and its links, by which
  // they are matched.
  release_mount_links();
  if (leader_recno) leave_leader();
  disband_troop();
  if (Nation* n = get_nation()) leave_nation(*n);
  reset_path();
  action_queue.reset();
  // The ammunition's item models are held with the equipment's own work.
  ammo_type = 0;
  if (selection_circle) {
    leave_sector(selection_circle);
    delete selection_circle;
    selection_circle = nullptr;
    if (model_res[circle_model]) model_res.release(circle_model);  // the table may be gone at exit
  }
  equipment.reset();
  set_hand_item(0, 0, false, nullptr);
  set_hand_item(0, 0, true, nullptr);
  right_hand_item = left_hand_item = 0;
  crew.clear();
  crew_b.clear();
  crew_position = -1;
  // Takes the unit out of its scene list and its body out of the sector, and so must run before
  // actor is set to null below.
  set_world(nullptr);
  if (effect_actor) {
    leave_sector(effect_actor);
    delete effect_actor;
    effect_actor = nullptr;
  }
  leave_sector(actor);
  actor = nullptr;
  // The type's model reference goes once: a hidden unit gave it back already.
  if (held_model_variant >= 0) {
    if (UnitType* t = unit_res[unit_type]) t->release_model(held_model_variant);
    held_model_variant = -1;
  }
  delete own_actor;
  own_actor = nullptr;
  own_anim_group = nullptr;
  delete alt_actor;
  alt_actor = nullptr;
  alt_anim = nullptr;
  right_trail.reset();
  left_trail.reset();
  if (Unit* horse = horse_recno ? unit_array[horse_recno] : nullptr) horse->rider_recno = 0;
  if (Unit* rider = rider_recno ? unit_array[rider_recno] : nullptr) rider->horse_recno = 0;
  if (Unit* c = cart_recno ? unit_array[cart_recno] : nullptr) c->cart_rider_recno = 0;
  if (Unit* r = cart_rider_recno ? unit_array[cart_rider_recno] : nullptr) r->cart_recno = 0;
  horse_recno = rider_recno = cart_recno = cart_rider_recno = 0;
  in_scene = 0;
  // set_world returns at once for a unit that had no world, so the scene links are taken out here
  // in that case too.
  WorldScene::remove_unit(scene_links);
  world_scene = nullptr;
  scene_sector = nullptr;
}

void Unit::set_world(World* to) {
  if (to == world) return;
  WorldScene::remove_unit(scene_links);
  leave_sector(actor);
  // world_scene and scene_sector keep their old values here; the next update_sector compares them
  // with the new place and moves, shows or hides the unit.
  world = to;
  // The change is noted only if the array really holds this unit under its number.
  if (recno > 0 && unit_array[recno] == this) unit_array.note_changed(recno);
}

void Unit::update_sector() {
  // The old values are kept apart because the members change on the way, while the later branches
  // still have to compare against where the unit was.
  WorldScene* const old_scene = world_scene;
  SceneSector* const old_sector = scene_sector;
  WorldScene* s = world_scene;
  SceneSector* c = scene_sector;
  if (world) {
    // Outside any sector c becomes null, which further down means the unit is not active and gets
    // hidden.
    if (world->locate(s, c, position) == 0) c = nullptr;
  } else {
    s = nullptr;
    c = nullptr;
  }
  // The old sector is left before the unit is shown, hidden or moved on. With scene_sector then
  // null, hide_from_scene skips its own sector removal.
  if (c != old_sector && old_sector) {
    if (left_trail) left_trail->set_sector(nullptr);
    if (Item* item = live_item(left_hand_item)) leave_sector(item->actor);
    if (right_trail) right_trail->set_sector(nullptr);
    if (Item* item = live_item(right_hand_item)) leave_sector(item->actor);
    leave_sector(selection_circle);
    leave_sector(actor);
    scene_sector = nullptr;
  }
  // The links are compared as well as the scene: set_world takes the unit off its scene list
  // without touching world_scene, so an unchanged scene pointer does not prove that the unit is
  // still listed.
  if (s != old_scene || scene_links.scene != s) {
    // The follow cameras of the scenes come with the cameras' own work.
    world_scene = s;
    WorldScene::move_unit(s, scene_links);
    for (int16_t hand : {right_hand_item, left_hand_item})
      if (Item* item = live_item(hand)) WorldScene::move_item(s, item->scene_links);
  }
  const bool active = s && s->state != WorldScene::UNLOADED && c;
  if (active && !in_scene) {
    // Set before the call because create_actor already puts the new selection circle into
    // scene_sector.
    scene_sector = c;
    show_in_scene();
  } else if (!active && in_scene) {
    hide_from_scene();
  } else if (c != old_sector && c) {
    scene_sector = c;
    c->add_actor(actor);
    if (selection_circle) c->add_actor(selection_circle);
    if (Item* item = live_item(right_hand_item); item && item->actor) c->add_actor(item->actor);
    if (right_trail) right_trail->set_sector(c);
    if (Item* item = live_item(left_hand_item); item && item->actor) c->add_actor(item->actor);
    if (left_trail) left_trail->set_sector(c);
  }
  carry_crew();
}

void Unit::carry_crew() {
  const UnitType* t = unit_res[unit_type];
  if (!t || !has_crew || t->crew_slot_count() == 0) return;
  D3DMATRIX m;
  if (actor) actor->get_world_matrix(m);
  // Bounded by both the type's slots and the unit's own list, so a shorter list is not read past
  // its end.
  for (int32_t slot = 0; slot < t->crew_slot_count() && slot < int32_t(crew.size()); ++slot) {
    Unit* member = crew[size_t(slot)] ? unit_array[crew[size_t(slot)]] : nullptr;
    // Empty places and dead members are skipped; a dead one is no longer carried along.
    if (!member || member->is_dead()) continue;
    const CrewSlot& cs = t->crew[size_t(slot)];
    D3DVECTOR p{cs.pos[0], cs.pos[1], cs.pos[2]};
    if (actor) {
      // The slot's offset times the world matrix, as a row vector with the translation in the
      // fourth row. An unrotated engine at (100, 50, 0) with a slot at (10, 0, 0) puts the member
      // at (110, 50, 0).
      p = D3DVECTOR{cs.pos[0] * m.m[0][0] + cs.pos[1] * m.m[1][0] + cs.pos[2] * m.m[2][0] + m.m[3][0],
                    cs.pos[0] * m.m[0][1] + cs.pos[1] * m.m[1][1] + cs.pos[2] * m.m[2][1] + m.m[3][1],
                    cs.pos[0] * m.m[0][2] + cs.pos[1] * m.m[1][2] + cs.pos[2] * m.m[2][2] + m.m[3][2]};
    } else {
      // Without a body there is no matrix, so the offset is added unturned and the engine's facing
      // does not affect the place.
      p = D3DVECTOR{position.x + cs.pos[0], position.y + cs.pos[1], position.z + cs.pos[2]};
    }
    PathSpace* space = nullptr;
    int32_t polygon = 0;
    D3DVECTOR normal;
    float floor = 0.0f;
    if (physis_sys.block_count > 0) {
      physis_sys.ground_at(normal, floor, space, polygon, member->ai_controlled ? 1 : 0, p.x, p.y, p.z, 0.0f,
                           0);
      // A polygon of 0 means no ground was found and the computed height stays. Otherwise the
      // slot's height counts from the floor: floor 12 and slot height 3 give 15.
      if (polygon) p.z = floor + cs.pos[2];
    }
    member->set_position(p.x, p.y, p.z);
    // Slot facings are in degrees and unit facings in radians, while move angles are in degrees
    // again. Facing 0 with a slot at 90 gives a heading of about 1.571 and a move angle of 90.
    const float heading = facing + cs.facing * float(std::numbers::pi / 180.0);
    member->set_facing(heading);
    member->set_move_angle(heading * float(180.0 / std::numbers::pi));
  }
}

// ---- processing ----------------------------------------------------------------------------------

void Unit::stop() {
  // Drops the path and nothing else. The mount code calls the overload with two arguments instead.
  reset_path();
}
