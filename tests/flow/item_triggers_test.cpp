// Triggers reaching the items of the update list by their footprints, as the game's trigger pass
// delivers them: explosive kegs set off by arrows and by each other's blasts, one step per pass, and
// removed by the item update once they have finished.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "engine3d/engine_imports.h"
#include "flow/game.h"
#include "flow/item_services.h"
#include "foundation/frame_clock.h"
#include "game/trigger_system.h"
#include "items/barricade.h"
#include "items/blast_obstacle.h"
#include "items/explosive_keg.h"
#include "items/gate.h"
#include "items/item_array.h"
#include "items/item_box.h"
#include "items/item_switch.h"
#include "items/items_imports.h"
#include "items/modify_item_array.h"
#include "items/path_item.h"
#include "items/structure_stages.h"
#include "items/wall.h"
#include "models/actor.h"
#include "nations/nation_array.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "world/world_imports.h"
#include "world/world_scene_objects.h"

namespace {

using TS = TriggerSystem;

// The fixture drives process-wide objects (trigger_system, item_array, modify_item_array,
// item_res, frame_clock), so whatever a test leaves in them would meet the next test. The
// destructor empties the lists and the type table but does not set frame_clock back; a test that
// depends on a certain clock value has to set it itself.
class KegTriggerTest : public ::testing::Test {
 protected:
  ~KegTriggerTest() override {
    trigger_system.clear();
    // Items go before item_res, because each item was created from a type number that item_res
    // handed out.
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
  }

  // A keg type (class 18, no model: it stays out of the world) with part lines of the given kinds.
  static int16_t keg_type(std::vector<uint8_t> kinds, int16_t class_code = 18) {
    ItemInfo t;
    t.class_code = class_code;
    t.name = "ITEM\\KEG";
    t.width = 2;
    t.height = 2;
    t.part_count = int32_t(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) t.part_kinds[i] = kinds[i];
    return item_res.add(t);
  }
  static Item* keg_at(int16_t type, float x) {
    // create() gives a record number, not a pointer, and item_array keeps the item. The returned
    // pointer is good only until the item is deleted or item_array.deinit() runs.
    Item* item = item_array[item_array.create(type)];
    item->position = D3DVECTOR{x, 0, 0};
    return item;
  }
  // The trigger is only queued here; nothing reacts until pass() runs. It is stamped with the
  // current game_ms at both clock arguments, and since pass() moves the clock after processing,
  // the trigger is handled at the very time it was stamped with.
  static void shoot(uint32_t type, uint32_t source_kind, float x) {
    trigger_system.add(type, TS::TO_ITEMS, 0, source_kind, 1, 1, x, 0, 0, 10, 0, frame_clock.game_ms,
                       frame_clock.game_ms, 1, nullptr, 0);
  }
  // The blasts waiting for the next pass (spent ones stay listed until they expire).
  static int blasts() {
    int n = 0;
    // Trigger slots count from 1 to count() inclusive, as the record numbers of the item array do.
    // Testing the type alone would also count blasts that have been delivered but not yet dropped
    // from the list.
    for (int i = 1; i <= trigger_system.count(); ++i)
      if (trigger_system[i]->type == TS::EXPLOSIVE_KEG_ATTACK && trigger_system[i]->waiting) ++n;
    return n;
  }
  static void pass() {
    // One pass delivers the triggers that are waiting; blasts created while it runs are left for
    // the following pass, which is why the tests can count them between two calls. The item update
    // is not run here, so a finished keg stays in item_array and its pointer remains usable.
    game.process_triggers();
    frame_clock.game_ms += 20;
  }
};

// The kind of trigger and the kind of source count together. An explosive arrow sets the keg off
// from a unit but not from an item, while a keg's blast is accepted from an item. A keg with one
// line shows a reaction as part 1 -> 0, and an ignored hit leaves it at 1.
TEST_F(KegTriggerTest, OnlyExplosiveHitsSetAKegOff) {
  struct Case {
    const char* what;
    uint32_t type, source_kind;
    int32_t part_after;
  };
  const Case cases[] = {
      {"an explosive arrow from a unit", TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 0},
      {"a keg's blast", TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, 0},
      {"an explosive arrow without a unit", TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_ITEM, 1},
      {"a stone", TS::STONE_ATTACK, TS::FROM_UNIT, 1},
      {"an ordinary arrow", TS::ARROW_ATTACK, TS::FROM_UNIT, 1},
      {"a melee hit", TS::ATTACK, TS::FROM_UNIT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item* keg = keg_at(keg_type({ItemInfo::PART_MODEL}), 0);
    ASSERT_EQ(keg->part, 1);
    shoot(c.type, c.source_kind, 0);
    pass();
    EXPECT_EQ(keg->part, c.part_after);
    // A keg that went off leaves two fresh blasts at position 0. The next case puts its keg on the
    // same spot, so without this clearing those blasts would set it off whatever trigger the case
    // sends.
    trigger_system.clear();
    item_array.deinit();
  }
}

// Kinds 0, 1 and 2 all bring the part from 1 to 0, so the part alone cannot tell them apart. The
// number of waiting blasts does: only kind 1 leaves a pair behind. Kinds 3 and 4 neither step nor
// explode.
TEST_F(KegTriggerTest, EachLineKindStepsAndExplodesItsOwnWay) {
  struct Case {
    const char* what;
    std::vector<uint8_t> kinds;
    int32_t part_after;
    int blasts_after;  // the blast triggers of one keg come in pairs (items, units)
  };
  const Case cases[] = {
      {"kind 0 out of the world: the part changes, no explosion", {ItemInfo::PART_ANIMATION}, 0, 0},
      {"kind 1 explodes", {ItemInfo::PART_MODEL}, 0, 2},
      {"kind 2 never explodes", {ItemInfo::PART_MODEL_ANIMATION}, 0, 0},
      {"kind 3 does nothing", {ItemInfo::PART_ADDED_MODEL}, 1, 0},
      {"kind 4 does nothing", {ItemInfo::PART_SECOND_MODEL}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item* keg = keg_at(keg_type(c.kinds), 0);
    shoot(TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 0);
    pass();
    EXPECT_EQ(keg->part, c.part_after);
    EXPECT_EQ(blasts(), c.blasts_after);
    trigger_system.clear();
    item_array.deinit();
  }
}

TEST_F(KegTriggerTest, AKegGoesOnExplodingOnItsOwnBlastWhileItsLinesExplode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> kinds;  // lines 1, 2
    std::vector<int32_t> parts;  // after passes 1, 2, 3
    std::vector<int> blasts;     // waiting after passes 1, 2, 3
  };
  const Case cases[] = {
      {"both lines explode: twice, on two passes",
       {ItemInfo::PART_MODEL, ItemInfo::PART_MODEL},
       {1, 0, 0},
       {2, 2, 0}},
      {"the next line has kind 2: one explosion and one more step",
       {ItemInfo::PART_MODEL_ANIMATION, ItemInfo::PART_MODEL},
       {1, 0, 0},
       {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item* keg = keg_at(keg_type(c.kinds), 0);
    shoot(TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 0);
    for (size_t i = 0; i < c.parts.size(); ++i) {
      pass();
      EXPECT_EQ(keg->part, c.parts[i]) << "pass " << i + 1;
      EXPECT_EQ(blasts(), c.blasts[i]) << "pass " << i + 1;
    }
    trigger_system.clear();
    item_array.deinit();
  }
}

TEST_F(KegTriggerTest, ARowOfKegsGoesOffOnePerPass) {
  // 150 apart: a blast of radius 200 reaches the next keg, not the one after it.
  const int16_t type = keg_type({ItemInfo::PART_MODEL});
  Item* row[3] = {keg_at(type, 0), keg_at(type, 150), keg_at(type, 300)};
  shoot(TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 0);
  // Rows are passes and columns are kegs. The arrow at 0 sets off the first keg, whose blast is
  // still waiting when the pass ends, so the keg at 150 follows on pass 2 and the one at 300 on
  // pass 3. If blasts were delivered within the pass that made them, the first row would already
  // hold more zeros.
  const int32_t expected[3][3] = {{0, 1, 1}, {0, 0, 1}, {0, 0, 0}};
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 3; ++k) {
      // The pass runs once per row, before its first keg is checked. Running it for each keg would
      // move the chain three steps between rows.
      if (k == 0) pass();
      EXPECT_EQ(row[k]->part, expected[p][k]) << "pass " << p + 1 << " keg " << k + 1;
    }
  // A keg at part 0 no longer reacts: the last blasts set nothing off.
  pass();
  EXPECT_EQ(blasts(), 0);
}

TEST_F(KegTriggerTest, AFinishedKegIsDeletedByTheNextUpdate) {
  struct Case {
    const char* what;
    std::vector<uint8_t> kinds;
    bool removed;
  };
  const Case cases[] = {
      {"line 1 of kind 1: gone at once", {ItemInfo::PART_MODEL}, true},
      {"line 1 of kind 0 without an animation running: gone", {ItemInfo::PART_ANIMATION}, true},
      {"line 1 of kind 3: never", {ItemInfo::PART_ADDED_MODEL}, false},
      {"no lines: never", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item* keg = keg_at(keg_type(c.kinds), 0);
    // The record number is read before the update, because the update may delete the keg and the
    // pointer must not be used after that.
    const int32_t recno = keg->recno;
    keg->part = 0;
    modify_item_array.process();
    EXPECT_EQ(item_array.is_deleted(recno), c.removed);
    item_array.deinit();
  }
}

// The common stage rule of the structures with hit points.
TEST_F(KegTriggerTest, AStructureStepsDownOnePartPerDamagingHit) {
  // Three lines with thresholds 60, 30 and 0 (listed from line 1).
  ItemInfo t;
  t.class_code = 8;
  t.part_count = 3;
  const int32_t values[3] = {0, 30, 60};
  for (int i = 0; i < 3; ++i) {
    t.part_kinds[i] = ItemInfo::PART_MODEL;
    t.part_values[i] = values[i];
  }
  // This item lives on the stack and never enters item_array. The stage functions need only its
  // type and its part, and the fixture is used for clearing item_res.
  Item item;
  item.init(item_res.add(t));
  item.part = structure_stages::last_part(item);
  ASSERT_EQ(item.part, 3);
  struct Hit {
    int32_t hit_points_after;
    int32_t part_after;
  };
  // Full to 0 at once steps only once; each further hit steps on.
  const Hit hits[] = {{0, 2}, {0, 1}, {0, 0}, {0, 0}};
  for (const Hit& h : hits) {
    structure_stages::step(item, h.hit_points_after);
    EXPECT_EQ(item.part, h.part_after);
  }
  // Above the threshold nothing steps.
  item.part = 3;
  // step() returns the kind of the line it left, or -1 when nothing happened, so a caller can tell
  // what to show. The comparison includes the value itself: 61 stays at part 3, 60 steps.
  EXPECT_EQ(structure_stages::step(item, 61), -1);
  EXPECT_EQ(item.part, 3);
  EXPECT_EQ(structure_stages::step(item, 60), ItemInfo::PART_MODEL);

  // A type without parts never steps.
  ItemInfo bare;
  Item plain;
  plain.init(item_res.add(bare));
  EXPECT_EQ(structure_stages::last_part(plain), 0);
  EXPECT_EQ(structure_stages::step(plain, 0), -1);
  EXPECT_EQ(plain.part, 0);
}

}  // namespace

namespace {

using TS = TriggerSystem;

// A unit as the gate sees it: where it stands and what hits.
struct FakeUnit {
  // The view answers where the unit stands and whether it reaches the item; the attacker part
  // answers who is hitting and how hard. They are served by two separate imports, so a test may
  // change one without touching the other.
  ItemUnitView view;
  ItemAttacker attacker;
};

// This is the state behind the import functions that GateTest installs. Some fields are answers
// the test prepares (units, kept_open, controlled), the others record what the items asked or
// reported: asked_radius, kept_open_asks, refused (unit to item number) and targets in the order
// they were set.
struct GateWorld {
  std::map<int32_t, FakeUnit> units;
  bool kept_open = false;  // a rider stands near the gate
  float asked_radius = 0;  // what the gate asked about
  int kept_open_asks = 0;
  std::map<int32_t, int16_t> refused;
  int32_t controlled = 0;
  std::vector<int32_t> targets;
};

GateWorld& gate_world() {
  static GateWorld w;
  return w;
}

// The later fixtures for obstacles, switches, path items, boxes and walls derive from this one.
// Their constructors run after GateTest(), so they can add units or replace imports without these
// being reset, and they rely on the destructor here to restore everything.
class GateTest : public ::testing::Test {
 protected:
  static constexpr int32_t OWN = 1, STRANGER = 2;  // nations
  GateTest() {
    // The state is a function-local static that outlives each test, so it has to be replaced here.
    // Item cleanup does not touch it either; a test that loops over cases clears the recorded
    // fields it checks.
    gate_world() = GateWorld();
    // Hostility is set once in each direction, since it is stored with the nation that feels it.
    nation_array.create_empty(OWN)->set_hostile(STRANGER, true);
    nation_array.create_empty(STRANGER)->set_hostile(OWN, true);
    items_imports.unit_view = [](int32_t unit, int32_t, ItemUnitView& out) {
      // An unknown record number returns false and leaves out untouched, which is how a unit that
      // no longer exists looks to the items. BoxTest uses this with unit 7.
      auto it = gate_world().units.find(unit);
      if (it == gate_world().units.end()) return false;
      out = it->second.view;
      return true;
    };
    items_imports.attacker = [](int32_t unit, ItemAttacker& out) {
      auto it = gate_world().units.find(unit);
      if (it == gate_world().units.end()) return false;
      out = it->second.attacker;
      return true;
    };
    items_imports.gate_kept_open = [](const Item&, float radius) {
      gate_world().asked_radius = radius;
      ++gate_world().kept_open_asks;
      return gate_world().kept_open;
    };
    items_imports.set_refused_item = [](int32_t unit, int16_t item) { gate_world().refused[unit] = item; };
    items_imports.controlled_unit = []() { return gate_world().controlled; };
    items_imports.set_target_item = [](int32_t item) { gate_world().targets.push_back(item); };
  }
  ~GateTest() override {
    trigger_system.clear();
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
    nation_array.deinit();
    // The imports are put back last. Removing a gate can still ask gate_kept_open, as
    // ARemovedGateLeavesItsFinalStateBehind shows, so the functions stay in place until the items
    // are gone.
    use_test_imports();
  }

  // A gate of 300 hit points with three lines (thresholds 0, 100 and 200 from line 1) blocking by
  // its box, facing +x at (1000, 2000, 0), 100 across and 41 deep.
  static Gate* make_gate(uint8_t needs_key = 0, int32_t structure_kind = 3, int32_t not_blocking = 0) {
    ItemInfo t;
    t.class_code = ItemArray::CLASS_GATE;
    t.name = "ITEM\\GATE";
    t.width = 100;
    t.height = 41;
    t.hit_points = 300;
    t.needs_key = needs_key;
    t.structure_kind = structure_kind;
    t.not_blocking = not_blocking;
    t.bounding_box = 1;
    t.part_count = 3;
    const uint8_t kinds[3] = {ItemInfo::PART_MODEL, ItemInfo::PART_MODEL_ANIMATION, ItemInfo::PART_ANIMATION};
    for (int i = 0; i < 3; ++i) {
      t.part_kinds[i] = kinds[i];
      t.part_values[i] = 100 * i;
    }
    Item* item = item_array[item_array.create(item_res.add(t))];
    item->nation = OWN;
    item->position = D3DVECTOR{1000, 2000, 0};
    return static_cast<Gate*>(item->as_gate());
  }
  // A unit 40 in front of the gate (or behind it), turned to it, reaching 100 with its swing.
  static void add_unit(int32_t recno, int16_t nation, const char* type_name, int16_t kind, float weapon,
                       float ranged, bool behind = false) {
    FakeUnit u;
    // The unit stands at x 1100 or, behind, at x 900, with the gate at 1000. The headings pi and 0
    // turn it to the gate from either side, so the swing from -30 to 30 covers it. A second call
    // with the same record number replaces the unit.
    u.view.in_world = true;
    u.view.nation = nation;
    u.view.position = D3DVECTOR{behind ? 900.0f : 1100.0f, 2000, 0};
    u.view.heading = behind ? 0.0f : 3.14159265f;
    u.view.attack_range = 100;
    u.view.swing_1 = -30;
    u.view.swing_2 = 30;
    u.attacker.type_name = type_name;
    u.attacker.kind = kind;
    u.attacker.weapon_damage = weapon;
    u.attacker.ranged_weapon_damage = ranged;
    gate_world().units[recno] = u;
  }
  static void hit(Item* item, uint32_t type, uint32_t source_kind, int16_t source) {
    // The trigger is put in the list and handed to the item directly, without a pass. Whether the
    // trigger's position reaches the item is therefore not tested here; only the item's own rules
    // decide. on_trigger() is expected to return 1 even when the hit does nothing, and the trigger
    // stays listed afterwards, which matters to a test that then runs process_triggers().
    const int t = trigger_system.add(type, TS::TO_ITEMS, 0, source_kind, source, 1, 1000, 2000, 0, 10, 0,
                                     frame_clock.game_ms, frame_clock.game_ms, 1, nullptr, 0);
    EXPECT_EQ(item->on_trigger(t), 1);
  }
};

// A trigger moves a gate only from CLOSED or OPEN; the states between are left by process(). The
// rider matters only on the way to closing: OPEN becomes WAITING_TO_CLOSE while one is near, and
// each frame asks again until the rider has gone. The type names no model, so no animation has to
// run out and one frame is enough to leave OPENING or CLOSING.
TEST_F(GateTest, EveryStateMovesAsTheTriggersAndTheFramesSay) {
  struct Case {
    const char* what;
    uint8_t from;
    bool trigger;  // a gate trigger, else one frame
    bool rider_near;
    uint8_t to;
  };
  const Case cases[] = {
      {"closed, triggered: opening", Gate::CLOSED, true, false, Gate::OPENING},
      {"opening, its animation over: open", Gate::OPENING, false, false, Gate::OPEN},
      {"open, triggered: closing", Gate::OPEN, true, false, Gate::CLOSING},
      {"open, triggered with a rider near: waiting", Gate::OPEN, true, true, Gate::WAITING_TO_CLOSE},
      {"waiting while the rider stays", Gate::WAITING_TO_CLOSE, false, true, Gate::WAITING_TO_CLOSE},
      {"waiting, the rider gone: closing", Gate::WAITING_TO_CLOSE, false, false, Gate::CLOSING},
      {"closing, its animation over: closed", Gate::CLOSING, false, false, Gate::CLOSED},
      {"closed stays closed by itself", Gate::CLOSED, false, true, Gate::CLOSED},
      {"open stays open by itself", Gate::OPEN, false, false, Gate::OPEN},
      {"opening ignores a trigger", Gate::OPENING, true, false, Gate::OPENING},
      {"closing ignores a trigger", Gate::CLOSING, true, false, Gate::CLOSING},
      {"waiting ignores a trigger", Gate::WAITING_TO_CLOSE, true, true, Gate::WAITING_TO_CLOSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gate* gate = make_gate();
    gate->state = c.from;
    gate_world().kept_open = c.rider_near;
    if (c.trigger)
      hit(gate, TS::GATE, TS::FROM_UNIT, 0);
    else
      gate->process();
    EXPECT_EQ(gate->state, c.to);
    item_array.deinit();
  }
  // Closing asks about riders within 300; opening never asks.
  Gate* gate = make_gate();
  // The cases above have asked many times, so the count starts again from 0 here.
  gate_world().kept_open_asks = 0;
  gate->set_open(1);
  EXPECT_EQ(gate_world().kept_open_asks, 0);
  // The state is set by hand to skip the opening frames. Closing starts from OPEN, and only then
  // does the gate ask about riders.
  gate->state = Gate::OPEN;
  gate->set_open(0);
  EXPECT_EQ(gate_world().asked_radius, 300.0f);
}

// The rider check protects someone standing in the walk area. A gate with not_blocking set has
// nothing to block, so set_blocking() reports success both ways and the gate goes from OPEN to
// CLOSING and CLOSED although kept_open stays true throughout.
TEST_F(GateTest, AGateThatBlocksNothingClosesEvenWithARiderNear) {
  Gate* gate = make_gate(0, 3, 1);
  gate_world().kept_open = true;
  EXPECT_EQ(gate->set_blocking(1), 1);
  EXPECT_EQ(gate->set_blocking(0), 1);
  gate->state = Gate::OPEN;
  hit(gate, TS::GATE, TS::FROM_UNIT, 0);
  EXPECT_EQ(gate->state, Gate::CLOSING);
  gate->process();
  EXPECT_EQ(gate->state, Gate::CLOSED);
}

// The unit has weapon 20 and ranged weapon 30. KORLEM takes 3 * 20 / 2 = 30 of the 300, a ram 20 /
// 2 = 10, a stone or an explosive arrow 30 / 2 = 15, and the keg its own 50. Only blows depend on
// reach: the explosive arrow still hurts when the unit has been moved away.
TEST_F(GateTest, AttacksHurtOnlyAClosedGateAndOnlyFromTheRightHands) {
  struct Case {
    const char* what;
    uint32_t type, source_kind;
    const char* attacker;
    int16_t kind;
    bool in_reach;
    uint8_t state;
    bool invincible;
    int32_t hit_points_after;
  };
  const Case cases[] = {
      {"KORLEM's blow: three times half his weapon", TS::ATTACK, TS::FROM_UNIT, "KORLEM", 0, true,
       Gate::CLOSED, false, 270},
      {"a ram's blow: half its weapon", TS::ATTACK, TS::FROM_UNIT, "RAM", 11, true, Gate::CLOSED, false, 290},
      {"a soldier's blow does nothing", TS::ATTACK, TS::FROM_UNIT, "SOLDIER", 0, true, Gate::CLOSED, false,
       300},
      {"a ram out of reach does nothing", TS::ATTACK, TS::FROM_UNIT, "RAM", 11, false, Gate::CLOSED, false,
       300},
      {"a stone: half the ranged weapon", TS::STONE_ATTACK, TS::FROM_UNIT, "SOLDIER", 0, true, Gate::CLOSED,
       false, 285},
      {"an explosive arrow: half the ranged weapon", TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, "SOLDIER", 0,
       false, Gate::CLOSED, false, 285},
      {"a stone without a unit", TS::STONE_ATTACK, TS::FROM_ITEM, "SOLDIER", 0, true, Gate::CLOSED, false,
       300},
      {"a keg's blast: the keg's damage", TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, "", 0, true, Gate::CLOSED,
       false, 250},
      {"a stone on an open gate", TS::STONE_ATTACK, TS::FROM_UNIT, "SOLDIER", 0, true, Gate::OPEN, false,
       300},
      {"KORLEM on an opening gate", TS::ATTACK, TS::FROM_UNIT, "KORLEM", 0, true, Gate::OPENING, false, 300},
      {"KORLEM on an invincible gate", TS::ATTACK, TS::FROM_UNIT, "KORLEM", 0, true, Gate::CLOSED, true, 300},
      {"a keg on an invincible gate", TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, "", 0, true, Gate::CLOSED,
       true, 300},
  };
  ItemInfo keg_type;
  keg_type.class_code = ItemArray::CLASS_KEG;
  keg_type.main_effect_base = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gate* gate = make_gate();
    // The keg has to be a real item, because its blast carries only the record number as its
    // source and the gate takes the damage from the keg found there.
    const int32_t keg = item_array.create(item_res.add(keg_type));
    gate->state = c.state;
    gate->invincible = c.invincible;
    add_unit(5, STRANGER, c.attacker, c.kind, 20, 30);
    // At 1400 the unit is 400 away from the gate, well past its attack range of 100.
    if (!c.in_reach) gate_world().units[5].view.position.x = 1400;
    hit(gate, c.type, c.source_kind, int16_t(c.source_kind == TS::FROM_ITEM ? keg : 5));
    EXPECT_EQ(gate->hit_points, c.hit_points_after);
    // Every attack marks the gate, whatever it did.
    EXPECT_EQ(gate->attacked, 1);
    item_array.deinit();
  }
}

TEST_F(GateTest, EachDamagingHitStepsOnePartUntilTheGateBreaksAndGoes) {
  Gate* gate = make_gate();
  add_unit(5, STRANGER, "KORLEM", 0, 400, 0);  // 600 a blow: the hit points fall to 0 at once
  gate_world().controlled = 5;
  // The blow is 3 * 400 / 2 = 600 against 300 hit points, and the result stops at 0 instead of
  // going negative. The part still needs three hits to get from 3 to 0. The fourth hit finds
  // nothing left to step and is not reported to the HUD, so targets holds three entries for four
  // hits.
  const int32_t parts[] = {2, 1, 0, 0};
  for (int32_t p : parts) {
    hit(gate, TS::ATTACK, TS::FROM_UNIT, 5);
    EXPECT_EQ(gate->hit_points, 0);
    EXPECT_EQ(gate->part, p);
  }
  // Three stepping hits were the controlled unit's: the HUD showed the gate each time.
  EXPECT_EQ(gate_world().targets, (std::vector<int32_t>{gate->recno, gate->recno, gate->recno}));
  // Line 1 changes the model only: the broken gate goes with the next update.
  const int32_t recno = gate->recno;
  modify_item_array.process();
  EXPECT_TRUE(item_array.is_deleted(recno));
}

TEST_F(GateTest, AGateStandsUntilItsHitPointsReachTheLinesValue) {
  Gate* gate = make_gate();
  add_unit(5, STRANGER, "RAM", 11, 100, 0);  // 50 a blow
  gate_world().controlled = 6;               // somebody else
  // 250, 200, 150, 100, 50, 0 hit points: the thresholds 200, 100 and 0 step it.
  const int32_t parts[] = {3, 2, 2, 1, 1, 0};
  for (int32_t p : parts) {
    EXPECT_FALSE(gate->is_removable());
    hit(gate, TS::ATTACK, TS::FROM_UNIT, 5);
    EXPECT_EQ(gate->part, p) << gate->hit_points;
  }
  EXPECT_TRUE(gate->is_removable());
  EXPECT_TRUE(gate_world().targets.empty());
}

// Three things are checked together: whose unit it is, on which side it stands and whether the
// gate needs a key. A refusal is remembered only for a friend at a locked gate; a stranger who
// cannot use the gate is turned away without an entry in refused.
TEST_F(GateTest, InteractionOpensForFriendsAndStrangersBehindUnlessLocked) {
  struct Case {
    const char* what;
    uint8_t needs_key;
    int32_t structure_kind;
    int16_t nation;
    bool behind;
    uint8_t state_after;
    bool refused;
  };
  const Case cases[] = {
      {"a friend opens it", 0, 3, OWN, false, Gate::OPENING, false},
      {"a locked gate refuses a friend, who remembers it", 1, 3, OWN, false, Gate::CLOSED, true},
      {"a stranger in front cannot use it", 0, 3, STRANGER, false, Gate::CLOSED, false},
      {"a stranger behind opens it", 0, 3, STRANGER, true, Gate::OPENING, false},
      {"a wooden door never opens for a stranger", 0, 5, STRANGER, true, Gate::CLOSED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gate* gate = make_gate(c.needs_key, c.structure_kind);
    add_unit(5, c.nation, "SOLDIER", 0, 0, 0, c.behind);
    hit(gate, TS::INTERACT, TS::FROM_UNIT, 5);
    EXPECT_EQ(gate->state, c.state_after);
    // count() is used because operator[] would insert an entry for unit 5 and so make a refusal
    // appear where there was none.
    EXPECT_EQ(gate_world().refused.count(5) != 0, c.refused);
    if (c.refused) EXPECT_EQ(gate_world().refused[5], gate->recno);
    // item_array.deinit() knows nothing of gate_world(), so the entry is dropped by hand;
    // otherwise the cases after the locked gate would seem refused as well.
    gate_world().refused.clear();
    item_array.deinit();
  }
  // The gate trigger opens a locked gate.
  Gate* locked = make_gate(1);
  hit(locked, TS::GATE, TS::FROM_UNIT, 0);
  EXPECT_EQ(locked->state, Gate::OPENING);
  // An open gate closes on interaction.
  Gate* open = make_gate();
  open->state = Gate::OPEN;
  add_unit(5, OWN, "SOLDIER", 0, 0, 0);
  hit(open, TS::INTERACT, TS::FROM_UNIT, 5);
  EXPECT_EQ(open->state, Gate::CLOSING);
}

// Deleting the gate applies final_state to the walk area. CLOSED leaves it blocked, and blocking
// first asks about a rider, which gives one question; OPEN frees it without asking. The count is
// therefore a way to see which of the two del() did.
TEST_F(GateTest, ARemovedGateLeavesItsFinalStateBehind) {
  // Blocking asks whether a rider stands near; freeing does not.
  for (uint8_t final_state : {Gate::CLOSED, Gate::OPEN}) {
    Gate* gate = make_gate();
    gate->final_state = final_state;
    gate_world().kept_open_asks = 0;
    item_array.del(gate->recno);
    EXPECT_EQ(gate_world().kept_open_asks, final_state == Gate::CLOSED ? 1 : 0);
  }
}

}  // namespace

namespace {

// Barricades and blast obstacles: 300 hit points, lines of kinds 1, 2, 0 with thresholds 0, 100, 200.
class ObstacleTest : public GateTest {
 protected:
  static Item* make_obstacle(int16_t class_code) {
    ItemInfo t;
    t.class_code = class_code;
    t.name = class_code == ItemArray::CLASS_BARRICADE ? "ITEM\\BARRICADE" : "ITEM\\BLAST";
    t.width = 100;
    t.height = 41;
    t.hit_points = 300;
    t.part_count = 3;
    const uint8_t kinds[3] = {ItemInfo::PART_MODEL, ItemInfo::PART_MODEL_ANIMATION, ItemInfo::PART_ANIMATION};
    for (int i = 0; i < 3; ++i) {
      t.part_kinds[i] = kinds[i];
      t.part_values[i] = 100 * i;
    }
    Item* item = item_array[item_array.create(item_res.add(t))];
    item->nation = OWN;
    item->position = D3DVECTOR{1000, 2000, 0};
    return item;
  }
  static const ObstacleHitPoints& stats_of(Item* item) {
    // The two classes keep their hit points in their own stats member, not in Item. Anything that
    // is not a barricade is taken for a blast obstacle, so only items from make_obstacle() may be
    // passed.
    if (Item* b = item->as_barricade()) return static_cast<Barricade*>(b)->stats;
    return static_cast<BlastObstacle*>(item->as_blast_obstacle())->stats;
  }
};

TEST_F(ObstacleTest, BarricadesYieldToMissilesKegsAndKorlemAloneBlastObstaclesToKegs) {
  struct Case {
    const char* what;
    int16_t class_code;
    uint32_t type, source_kind;
    const char* attacker;
    int16_t kind;
    int32_t hit_points_after;
    int32_t part_after;
  };
  const int16_t B = ItemArray::CLASS_BARRICADE, O = ItemArray::CLASS_BLAST_OBSTACLE;
  const Case cases[] = {
      {"KORLEM's blow on a barricade, not tripled", B, TS::ATTACK, TS::FROM_UNIT, "KORLEM", 0, 200, 2},
      {"a ram's blow on a barricade", B, TS::ATTACK, TS::FROM_UNIT, "RAM", 11, 300, 3},
      {"a soldier's blow on a barricade", B, TS::ATTACK, TS::FROM_UNIT, "SOLDIER", 0, 300, 3},
      {"a stone on a barricade", B, TS::STONE_ATTACK, TS::FROM_UNIT, "SOLDIER", 0, 150, 2},
      {"an explosive arrow on a barricade", B, TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, "SOLDIER", 0, 150,
       2},
      {"a stone without a unit", B, TS::STONE_ATTACK, TS::FROM_ITEM, "SOLDIER", 0, 300, 3},
      {"a keg on a barricade", B, TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, "", 0, 50, 2},
      {"a keg on a blast obstacle", O, TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, "", 0, 50, 2},
      {"a keg without an item", O, TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_UNIT, "", 0, 300, 3},
      {"KORLEM's blow on a blast obstacle", O, TS::ATTACK, TS::FROM_UNIT, "KORLEM", 0, 300, 3},
      {"a stone on a blast obstacle", O, TS::STONE_ATTACK, TS::FROM_UNIT, "SOLDIER", 0, 300, 3},
      {"an explosive arrow on a blast obstacle", O, TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, "SOLDIER", 0,
       300, 3},
  };
  ItemInfo keg_type;
  keg_type.class_code = ItemArray::CLASS_KEG;
  keg_type.main_effect_base = 250;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item* item = make_obstacle(c.class_code);
    const int32_t keg = item_array.create(item_res.add(keg_type));
    // Weapon 200 (100 a blow), ranged 300 (150 a shot); in reach without the sweep: facing the item.
    add_unit(5, STRANGER, c.attacker, c.kind, 200, 300);
    gate_world().units[5].view.bearing_to_item = 0;
    hit(item, c.type, c.source_kind, int16_t(c.source_kind == TS::FROM_ITEM ? keg : 5));
    EXPECT_EQ(stats_of(item).hit_points, c.hit_points_after);
    EXPECT_EQ(item->part, c.part_after);
    item_array.deinit();
  }
}

// A keg whose last line shows a model only is finished as it explodes; it stays until its blast
// has landed, which takes the keg's damage from the boulders beside it, and goes after that.
TEST_F(ObstacleTest, AKegStaysUntilItsBlastHasLandedWithItsDamage) {
  Item* rocks = make_obstacle(ItemArray::CLASS_BLAST_OBSTACLE);
  ItemInfo k;
  k.class_code = ItemArray::CLASS_KEG;
  k.name = "ITEM\\KEG";
  k.width = 2;
  k.height = 2;
  k.part_count = 1;
  k.part_kinds[0] = ItemInfo::PART_MODEL;
  k.main_effect_base = 120;
  Item* keg = item_array[item_array.create(item_res.add(k))];
  keg->position = D3DVECTOR{1100, 2000, 0};
  // The damage of the keg is filled from main_effect_base of its type when it is created. The
  // blast relies on this value later.
  ASSERT_EQ(keg->damage, 120);
  const int32_t keg_no = keg->recno;
  frame_clock.game_ms = 1000;  // a blast made at clock 0 would have no end time
  // Triggers come before the item update, as the keg's fate depends on it: the pass creates the
  // blast, and the update in the same frame already sees a finished keg that it must not delete
  // yet.
  const auto frame = [] {
    game.process_triggers();
    modify_item_array.process();
    frame_clock.game_ms += 20;
  };
  trigger_system.add(TS::EXPLOSIVE_ARROW_ATTACK, TS::TO_ITEMS, 0, TS::FROM_UNIT, 1, 1, 1100, 2000, 0, 10, 0,
                     frame_clock.game_ms, frame_clock.game_ms, 1, nullptr, 0);
  // Frame 1 delivers the arrow: the keg drops to part 0 and its blast waits, so the boulders still
  // have 300. Frame 2 delivers the blast and they fall to 300 - 120 = 180. Had the keg been
  // deleted in frame 1, the blast would no longer find the item whose damage it uses.
  frame();
  ASSERT_FALSE(item_array.is_deleted(keg_no)) << "exploded, its blast still to land";
  EXPECT_EQ(keg->part, 0);
  EXPECT_EQ(stats_of(rocks).hit_points, 300);
  frame();
  EXPECT_EQ(stats_of(rocks).hit_points, 180) << "the blast takes the keg's damage";
  // Spent blasts remain listed for a while, so the exact frame of removal is left open. The limit
  // of three frames makes a keg that never goes fail the test instead of looping for ever.
  for (int i = 0; i < 3 && !item_array.is_deleted(keg_no); ++i) frame();
  EXPECT_TRUE(item_array.is_deleted(keg_no)) << "the keg goes once its blasts are spent";
}

TEST_F(ObstacleTest, ABarricadeBrokenByTheControlledUnitIsShownAndGoes) {
  Item* item = make_obstacle(ItemArray::CLASS_BARRICADE);
  // The ranged weapon of 1000 gives 500 a shot, more than the 300 the barricade has. It still
  // takes three hits to bring the part to 0, and the barricade may be removed only then. Each of
  // the three steps is reported, as the shooter is the controlled unit.
  add_unit(5, STRANGER, "SOLDIER", 0, 0, 1000);  // 500 a shot: 0 hit points at once
  gate_world().controlled = 5;
  for (int32_t p : {2, 1, 0}) {
    EXPECT_FALSE(item->is_removable());
    hit(item, TS::STONE_ATTACK, TS::FROM_UNIT, 5);
    EXPECT_EQ(item->part, p);
  }
  EXPECT_EQ(gate_world().targets.size(), 3u);
  const int32_t recno = item->recno;
  modify_item_array.process();
  EXPECT_TRUE(item_array.is_deleted(recno));
}

}  // namespace

namespace {

// A lever beside two gates standing on one spot; it is linked to the second.
class SwitchTest : public GateTest {
 protected:
  // linked_name is only the name of the target; the lever looks the item up at its first trigger.
  // The item may therefore be created or named after the lever, as long as that happens before the
  // first use. trigger_mask is the type of trigger the lever sends.
  static ItemSwitch* make_switch(const char* linked_name, uint32_t mask) {
    ItemInfo t;
    t.class_code = ItemArray::CLASS_SWITCH;
    t.name = "ITEM\\LEVER";
    t.width = 10;
    t.height = 10;
    auto lever = std::make_unique<ItemSwitch>();
    lever->init(item_res.add(t));
    lever->set_linked_name(linked_name);
    lever->trigger_mask = mask;
    lever->nation = OWN;
    lever->position = D3DVECTOR{1050, 2000, 0};
    lever->heading = 3.14159265f;  // faces away from the unit: it stands in front
    std::snprintf(lever->name, sizeof lever->name, "LEVER");
    // adopt() takes over the item, and lever is empty after the move, so the pointer returned to
    // the test has to be read back from the array by record number.
    return static_cast<ItemSwitch*>(item_array[item_array.adopt(std::move(lever))]);
  }
  // The triggers a lever sent: aimed at one item.
  static int sent_triggers() {
    int n = 0;
    for (int i = 1; i <= trigger_system.count(); ++i)
      if (trigger_system[i]->source_kind == TS::FROM_ITEM && trigger_system[i]->victim > 0) ++n;
    return n;
  }
};

// The lookup ignores case, so keep_gate finds KEEP_GATE. Once found, the link is held as a record
// number in linked_item and linked_name is emptied. The two gates share one position, so only the
// victim of the trigger can decide which of them opens.
TEST_F(SwitchTest, ALeverOpensOnlyTheGateItNames) {
  Gate* other = make_gate();
  Gate* linked = make_gate();
  std::snprintf(linked->name, sizeof linked->name, "KEEP_GATE");
  ItemSwitch* lever = make_switch("keep_gate", TS::GATE);
  add_unit(5, OWN, "SOLDIER", 0, 0, 0);
  hit(lever, TS::INTERACT, TS::FROM_UNIT, 5);
  EXPECT_EQ(lever->linked_item, linked->recno);
  EXPECT_EQ(lever->linked_name[0], 0);
  ASSERT_EQ(sent_triggers(), 1);
  const Trigger* sent = trigger_system[trigger_system.count()];
  EXPECT_EQ(sent->type, TS::GATE);
  // The victim is the target's update_number, its place in the update list, and not its record
  // number; the source, by contrast, is the lever's record number. Mixing up the two numbers could
  // send the trigger to another item.
  EXPECT_EQ(sent->victim, linked->update_number);
  EXPECT_EQ(sent->source, lever->recno);
  EXPECT_EQ(sent->radius, 1.0f);
  // Only the lever's trigger goes on: the interaction itself would reach both gates.
  trigger_system.remove(1);
  game.process_triggers();
  EXPECT_EQ(linked->state, Gate::OPENING);
  EXPECT_EQ(other->state, Gate::CLOSED);
}

TEST_F(SwitchTest, ALeverSendsNothingUnlessUsedWithAMaskAndALiveLink) {
  struct Case {
    const char* what;
    const char* linked_name;
    uint32_t mask;
    uint32_t trigger;
    uint32_t source_kind;
    int16_t nation;
    bool delete_gate;
    int sent;
  };
  const Case cases[] = {
      {"interaction by a friend", "KEEP_GATE", TS::GATE, TS::INTERACT, TS::FROM_UNIT, OWN, false, 1},
      {"a mask of 0", "KEEP_GATE", 0, TS::INTERACT, TS::FROM_UNIT, OWN, false, 0},
      {"a stranger", "KEEP_GATE", TS::GATE, TS::INTERACT, TS::FROM_UNIT, STRANGER, false, 0},
      {"an item's interaction", "KEEP_GATE", TS::GATE, TS::INTERACT, TS::FROM_ITEM, OWN, false, 0},
      {"a blow", "KEEP_GATE", TS::GATE, TS::ATTACK, TS::FROM_UNIT, OWN, false, 0},
      {"the gate deleted", "KEEP_GATE", TS::GATE, TS::INTERACT, TS::FROM_UNIT, OWN, true, 0},
      {"no item of that name", "POSTERN", TS::GATE, TS::INTERACT, TS::FROM_UNIT, OWN, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gate* gate = make_gate();
    std::snprintf(gate->name, sizeof gate->name, "KEEP_GATE");
    ItemSwitch* lever = make_switch(c.linked_name, c.mask);
    add_unit(5, c.nation, "SOLDIER", 0, 0, 0);
    // The gate is deleted before the lever is first used, so the name is looked up when no such
    // item is left.
    if (c.delete_gate) item_array.del(gate->recno);
    hit(lever, c.trigger, c.source_kind, c.source_kind == TS::FROM_UNIT ? 5 : lever->recno);
    EXPECT_EQ(sent_triggers(), c.sent);
    trigger_system.clear();
    item_array.deinit();
    modify_item_array.deinit();
  }
}

// The failed lookup is remembered. Three triggers reach the lever, but the message box appears
// once, at the first of them, and no trigger is sent even after a gate with the right name exists.
// Names that levers refer to must therefore be in place before a lever receives its first trigger.
TEST_F(SwitchTest, AnUnknownLinkWarnsOnceAndLeavesTheLeverInert) {
  ItemSwitch* lever = make_switch("POSTERN", TS::GATE);
  add_unit(5, OWN, "SOLDIER", 0, 0, 0);
  captured_boxes().clear();
  hit(lever, TS::PLAY_ANIMATION, TS::FROM_UNIT, 5);  // any first trigger looks the link up
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("POSTERN"), std::string::npos);
  // A gate of that name made later is not found: the link is looked up once.
  Gate* gate = make_gate();
  std::snprintf(gate->name, sizeof gate->name, "POSTERN");
  hit(lever, TS::INTERACT, TS::FROM_UNIT, 5);
  hit(lever, TS::INTERACT, TS::FROM_UNIT, 5);
  EXPECT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(sent_triggers(), 0);
}

class PathItemTest : public GateTest {
 protected:
  // A path item is unusual in having no box or hit points here; what counts is its blocked flag,
  // which process() derives from the owner. It is only adopted into item_array, and the tests call
  // process() themselves.
  static PathItem* make_path_item() {
    ItemInfo t;
    t.class_code = ItemArray::CLASS_PATH_ITEM;
    t.name = "ITEM\\PATHBLOCK";
    auto p = std::make_unique<PathItem>();
    p->init(item_res.add(t));
    return static_cast<PathItem*>(item_array[item_array.adopt(std::move(p))]);
  }
};

std::map<int32_t, int32_t>& mount_states() {
  static std::map<int32_t, int32_t> states;
  return states;
}

// The path item reads the wall's part on every process() call and is not told of changes. Any part
// above 0 blocks, part 0 frees, and going back from 0 to 2 blocks again, so a repaired wall closes
// the way. Once the owner is deleted its record is no longer followed and blocked keeps the last
// value, here 0.
TEST_F(PathItemTest, AWallsPathItemFollowsTheWallsPart) {
  PathItem* path = make_path_item();
  EXPECT_EQ(path->blocked, 1);
  ItemInfo w;
  w.class_code = ItemArray::CLASS_WALL;
  w.part_count = 2;
  Item* wall = item_array[item_array.create(item_res.add(w))];
  wall->part = 1;
  path->set_owner(PathItem::OWNER_ITEM, wall->recno);
  struct Step {
    int32_t wall_part;
    int32_t blocked;
  };
  const Step steps[] = {{1, 1}, {0, 0}, {0, 0}, {2, 1}};
  for (const Step& s : steps) {
    wall->part = s.wall_part;
    path->process();
    EXPECT_EQ(path->blocked, s.blocked) << s.wall_part;
  }
  // A deleted owner leaves the walk area as it was.
  wall->part = 0;
  path->process();
  item_array.del(wall->recno);
  path->process();
  EXPECT_EQ(path->blocked, 0);
}

// MOUNTING and LEAVING are requests that process() carries out: it changes the walk area and then
// stores the settled state MOUNTED or NOT_MOUNTED. As the settled states cause no change, the work
// is done once per request.
TEST_F(PathItemTest, ASiegeTowersPathItemOpensWhenItMountsAndClosesWhenItLeaves) {
  items_imports.siege_tower_mount_state = [](int32_t unit) {
    auto it = mount_states().find(unit);
    // -1 tells the path item that the unit is no siege tower, and it then leaves the walk area
    // alone.
    return it == mount_states().end() ? int32_t{-1} : it->second;
  };
  items_imports.set_siege_tower_mount_state = [](int32_t unit, int32_t state) {
    mount_states()[unit] = state;
  };
  struct Case {
    const char* what;
    int32_t state_before;  // -1: not a siege tower
    int32_t blocked_before;
    int32_t state_after;
    int32_t blocked_after;
  };
  const Case cases[] = {
      {"mounting: opened, then mounted", PathItem::MOUNTING, 1, PathItem::MOUNTED, 0},
      {"leaving: closed, then not mounted", PathItem::LEAVING, 0, PathItem::NOT_MOUNTED, 1},
      {"mounted stays", PathItem::MOUNTED, 0, PathItem::MOUNTED, 0},
      {"not mounted stays", PathItem::NOT_MOUNTED, 1, PathItem::NOT_MOUNTED, 1},
      {"a unit that is no siege tower is ignored", -1, 1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mount_states().clear();
    if (c.state_before >= 0) mount_states()[9] = c.state_before;
    PathItem* path = make_path_item();
    path->blocked = c.blocked_before;
    path->set_mounted_unit(9);
    EXPECT_EQ(path->owner_kind, PathItem::OWNER_SIEGE_TOWER);
    path->process();
    EXPECT_EQ(path->blocked, c.blocked_after);
    EXPECT_EQ(c.state_before >= 0 ? mount_states()[9] : -1, c.state_after);
    item_array.deinit();
  }
  // mount_states() is a static that the GateTest constructor does not reset, so it is emptied here
  // as well as before each case.
  mount_states().clear();
}

// The cases run on one path item and build on each other. OWNER_ITEM stores 4; OWNER_NONE changes
// the kind but leaves the 4; OWNER_SIEGE_TOWER stores 6; the unknown kind 5 is taken as the kind
// while the 6 stays. So owner has a meaning only together with owner_kind. set_mounted_unit(0) is
// different: it resets both.
TEST_F(PathItemTest, TheOwnerKeepsItsValueOnlyForTowersAndItems) {
  PathItem* path = make_path_item();
  const struct {
    int32_t kind, value, owner_after;
  } cases[] = {{PathItem::OWNER_ITEM, 4, 4},
               {PathItem::OWNER_NONE, 8, 4},
               {PathItem::OWNER_SIEGE_TOWER, 6, 6},
               {5, 9, 6}};
  for (const auto& c : cases) {
    path->set_owner(c.kind, c.value);
    EXPECT_EQ(path->owner_kind, c.kind);
    EXPECT_EQ(path->owner, c.owner_after) << c.kind;
  }
  path->set_mounted_unit(0);
  EXPECT_EQ(path->owner_kind, PathItem::OWNER_NONE);
  EXPECT_EQ(path->owner, 0);
  // It is never hit and never removed.
  hit(path, TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, 1);
  EXPECT_FALSE(path->is_removable());
}

}  // namespace

namespace {

std::vector<int16_t>& given_uniques() {
  static std::vector<int16_t> given;
  return given;
}
int& food_crates() {
  static int n = 0;
  return n;
}

// Crates (broken) and chests (opened on interaction) of one or two kind-1 lines, holding a ring.
class BoxTest : public GateTest {
 protected:
  // GateTest() has already replaced gate_world(), so the units and the controlled unit set here
  // survive. Unit 5 belongs to OWN and is the controlled one, which makes OWN the player's side;
  // unit 6 is the enemy. The crown is a copy of the ring type that differs in its name and in
  // being unique.
  BoxTest() {
    given_uniques().clear();
    food_crates() = 0;
    items_imports.unique_item_already_given = [](int16_t type) {
      return std::find(given_uniques().begin(), given_uniques().end(), type) != given_uniques().end();
    };
    items_imports.food_crate_got = []() { ++food_crates(); };
    ItemInfo ring;
    ring.class_code = 7;
    ring.name = "ITEM\\RING";
    ring.default_count = 1;
    ring_ = item_res.add(ring);
    ItemInfo unique = ring;
    unique.name = "ITEM\\CROWN";
    unique.unique = 1;
    crown_ = item_res.add(unique);
    add_unit(5, OWN, "SOLDIER", 0, 100, 100);
    add_unit(6, STRANGER, "SOLDIER", 0, 100, 100);
    gate_world().controlled = 5;
  }
  ItemBox* make_box(bool chest, uint8_t locked = 0, std::vector<uint8_t> kinds = {ItemInfo::PART_MODEL}) {
    ItemInfo t;
    t.class_code = ItemArray::CLASS_BOX;
    t.name = chest ? "ITEM\\CHEST" : "ITEM\\CRATE";
    t.width = 100;
    t.height = 41;
    t.opens_on_interaction = chest;
    t.needs_key = locked;
    t.part_count = int32_t(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) t.part_kinds[i] = kinds[i];
    auto made = std::make_unique<ItemBox>();
    made->init(item_res.add(t));
    const int32_t n = item_array.adopt(std::move(made));
    // The box is entered in the update list by hand after adoption, so that
    // modify_item_array.process() reaches it; the chest tests depend on this for the drop and the
    // removal.
    modify_item_array.add(item_array, n);
    Item* item = item_array[n];
    item->nation = OWN;
    item->position = D3DVECTOR{1000, 2000, 0};
    ItemBox* box = static_cast<ItemBox*>(item->as_box());
    box->content_type = ring_;
    box->content_level = 3;
    return box;
  }
  // The ground stacks lying about.
  static std::vector<const SectorEntry*> stacks() {
    std::vector<const SectorEntry*> out;
    // Deleted records leave empty slots, so a null item is skipped, and get_stack() is null for an
    // item that is no stack. The pointers returned lead into the items and end with them.
    for (int32_t n = 1; n <= item_array.size(); ++n)
      if (const Item* item = item_array[n]; item && item->get_stack()) out.push_back(item->get_stack());
    return out;
  }
  int16_t ring_ = 0, crown_ = 0;
};

// A crate breaks by the attacker's side, not by the kind of weapon: even an ordinary arrow does it
// if unit 5 shot it, while unit 6 and the missing unit 7 have no effect. A keg's blast needs no
// side. A chest ignores all of these, blasts included.
TEST_F(BoxTest, ACrateBreaksForThePlayersSideAndKegsOnly) {
  struct Case {
    const char* what;
    uint32_t type, source_kind;
    int16_t source;  // 5 the player's side, 6 an enemy
    bool chest;
    bool broken;
  };
  const Case cases[] = {
      {"an arrow of the player's side", TS::ARROW_ATTACK, TS::FROM_UNIT, 5, false, true},
      {"an enemy's arrow", TS::ARROW_ATTACK, TS::FROM_UNIT, 6, false, false},
      {"a stone of the player's side", TS::STONE_ATTACK, TS::FROM_UNIT, 5, false, true},
      {"an explosive arrow of the player's side", TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 5, false, true},
      {"a blow of the player's side in reach", TS::ATTACK, TS::FROM_UNIT, 5, false, true},
      {"an arrow of a deleted unit", TS::ARROW_ATTACK, TS::FROM_UNIT, 7, false, false},
      {"a keg's blast", TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, 1, false, true},
      {"a keg's blast on a chest", TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, 1, true, false},
      {"an arrow on a chest", TS::ARROW_ATTACK, TS::FROM_UNIT, 5, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemBox* box = make_box(c.chest);
    // The name, not the content, makes a box count as a food crate, and case does not matter:
    // K4_Food counts here as k4_food does for the chest below.
    std::snprintf(box->name, sizeof box->name, "K4_Food");
    // A blow reaches only a box of another nation.
    if (c.type == TS::ATTACK) box->nation = STRANGER;
    gate_world().units[5].view.bearing_to_item = 0;
    hit(box, c.type, c.source_kind, c.source);
    EXPECT_EQ(box->part == 0, c.broken);
    // The content drops at once, as a stack of the ring at its level; the food crate is counted.
    ASSERT_EQ(stacks().size(), c.broken ? 1u : 0u);
    if (c.broken) {
      EXPECT_EQ(stacks()[0]->entry.type, ring_);
      EXPECT_EQ(stacks()[0]->entry.level, 3);
      EXPECT_EQ(stacks()[0]->owner_nation, box->nation);
    }
    EXPECT_EQ(food_crates(), c.broken ? 1 : 0);
    food_crates() = 0;
    // This also removes the dropped stack. A stack left over would make the next case find one
    // more than it expects.
    item_array.deinit();
    modify_item_array.deinit();
  }
}

// A crate drops its content while the hit is handled, a chest only in the update after it was
// opened. The interaction lowers the part to 0 with done still 0; the first update drops the ring;
// the second removes the chest. The crate beside it shows that the update does not drop anything
// for a crate.
TEST_F(BoxTest, AChestOpensOnInteractionDropsItsContentThenGoes) {
  ItemBox* chest = make_box(true);
  const int32_t recno = chest->recno;
  // A crate beside it is left alone by the update.
  ItemBox* crate = make_box(false);
  crate->part = 0;
  crate->done = 1;
  crate->process();
  EXPECT_TRUE(stacks().empty());

  hit(chest, TS::INTERACT, TS::FROM_UNIT, 5);
  EXPECT_EQ(chest->part, 0);
  EXPECT_EQ(chest->done, 0);
  EXPECT_TRUE(stacks().empty());  // the update drops it
  EXPECT_TRUE(gate_world().refused.empty());
  modify_item_array.process();
  EXPECT_EQ(stacks().size(), 1u);
  // Without a model it goes at the next pass.
  modify_item_array.process();
  EXPECT_TRUE(item_array.is_deleted(recno));
}

TEST_F(BoxTest, ALockedChestRefusesAndTheGateTriggerOpensIt) {
  // Two lines make the opening visible step by step: the refused interaction leaves part 2, the
  // first gate trigger gives 1 and the second 0. The third finds part 0 and changes nothing, but
  // the food count still rises with each gate trigger, to 3.
  ItemBox* chest = make_box(true, 1, {ItemInfo::PART_MODEL, ItemInfo::PART_MODEL});
  std::snprintf(chest->name, sizeof chest->name, "k4_food");
  hit(chest, TS::INTERACT, TS::FROM_UNIT, 5);
  EXPECT_EQ(chest->part, 2);
  EXPECT_EQ(gate_world().refused[5], chest->recno);
  EXPECT_EQ(food_crates(), 0);
  hit(chest, TS::GATE, TS::FROM_UNIT, 5);
  EXPECT_EQ(chest->part, 1);
  EXPECT_EQ(food_crates(), 1);
  hit(chest, TS::GATE, TS::FROM_UNIT, 5);
  hit(chest, TS::GATE, TS::FROM_UNIT, 5);  // already open: counted again
  EXPECT_EQ(chest->part, 0);
  EXPECT_EQ(food_crates(), 3);
}

// Whether unique content was already given is asked when the content is about to drop. The crate
// breaks as usual but stays empty, while the chest replaces the crown by a draw from
// unique_random_list.
TEST_F(BoxTest, UniqueContentAlreadyGivenDropsNothingFromACrateAndADrawFromAChest) {
  given_uniques() = {crown_};
  ItemBox* crate = make_box(false);
  crate->content_type = crown_;
  hit(crate, TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, 1);
  EXPECT_EQ(crate->part, 0);
  EXPECT_TRUE(stacks().empty());

  // The draw list holds the ring alone.
  const std::string list = "Number: 1\r\nName: unique_random_list\r\nITEM\\RING 1,3\r\nEnd\r\n";
  ItemLookup lookup;
  // The list names its items by text, and this function turns each name into the type number that
  // the draw returns. The ring type therefore has to exist before the list is added.
  lookup.find = [](const char* name) { return item_res.find(name); };
  drop_item_res.add_from_text(reinterpret_cast<const uint8_t*>(list.data()), uint32_t(list.size()), "test",
                              "unique_random_list", lookup);
  ItemBox* chest = make_box(true);
  chest->content_type = crown_;
  hit(chest, TS::INTERACT, TS::FROM_UNIT, 5);
  chest->process();
  ASSERT_EQ(stacks().size(), 1u);
  EXPECT_EQ(stacks()[0]->entry.type, ring_);
  drop_item_res.deinit();

  // An empty draw drops nothing, never an item of type 0.
  ItemBox* second = make_box(true);
  second->content_type = crown_;
  hit(second, TS::INTERACT, TS::FROM_UNIT, 5);
  // The list was just released, so the draw has nothing to return. The one stack still counted is
  // the first chest's ring, and the unchanged array size shows that not even an unusable item was
  // created.
  const int32_t before = item_array.size();
  second->process();
  EXPECT_EQ(stacks().size(), 1u);
  EXPECT_EQ(item_array.size(), before);
}

}  // namespace

namespace {

TEST_F(BoxTest, AMapEntryFillsTheBoxFromADropListOrAnItemType) {
  WorldImports w;
  // This fills the table with the game's own functions, so create_map_item() below runs the real
  // path from a map entry to a finished item.
  connect_world_item_services(w);
  ItemInfo gem;
  gem.class_code = 7;
  gem.name = "ITEM\\GEM";
  gem.min_level = 2;
  const int16_t gem_type = item_res.add(gem);
  const std::string list = "Number: 1\r\nName: crate_list\r\nITEM\\RING 1,3\r\nEnd\r\n";
  ItemLookup lookup;
  lookup.find = [](const char* name) { return item_res.find(name); };
  drop_item_res.add_from_text(reinterpret_cast<const uint8_t*>(list.data()), uint32_t(list.size()), "test",
                              "crate_list", lookup);
  const int16_t crate_type = make_box(false)->item_type;
  struct Case {
    const char* content;
    int level;
    int16_t type_after;
    int32_t level_after;
    bool warned;
  };
  // The content name is tried as an item type, without regard to case, and as a drop list. For a
  // type the level comes from the entry, and -1 means its min_level, here 2. For a list the level
  // 9 of the entry is not used. A level_after of -1 means the level is not checked.
  const Case cases[] = {
      {"ITEM\\GEM", 5, gem_type, 5, false},
      {"item\\gem", -1, gem_type, 2, false},  // the type's lowest level
      {"crate_list", 9, ring_, -1, false},    // the list gives type and level
      {"NO_SUCH_THING", 1, 0, 0, true},
      {"", 1, 0, 0, false},
      {"-", 1, 0, 0, false},  // none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    MapItemDesc d;
    d.type = crate_type;
    d.name = "k4_crate";
    d.content = c.content;
    d.content_level = c.level;
    captured_boxes().clear();
    Item* item = item_array[w.create_map_item(d)];
    // The warning names the box, not only the unknown content, so that the entry can be found in
    // the map. The text is passed on to the check below, where it is printed if the case fails.
    const std::string said = captured_boxes().empty() ? "" : captured_boxes()[0].text;
    ASSERT_NE(item, nullptr);
    ItemBox* box = static_cast<ItemBox*>(item->as_box());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->content_type, c.type_after);
    if (c.level_after >= 0) EXPECT_EQ(box->content_level, c.level_after);
    EXPECT_EQ(said.find("k4_crate") != std::string::npos, c.warned) << said;
  }
  drop_item_res.deinit();
}

// -1 stands for a state that the map does not give. It leaves the gate's own value, CLOSED, and so
// do numbers that are no valid start or end state, such as 7 and 2. A trigger mask of 0 is
// replaced by INTERACT, so a gate without flags can still be used by hand.
TEST_F(GateTest, AMapEntryGivesTheGateItsStatesAndTriggerMask) {
  WorldImports w;
  connect_world_item_services(w);
  const int16_t type = make_gate()->item_type;
  struct Case {
    const char* what;
    int init_state, final_state;
    uint32_t trigger_flags;
    uint8_t state, final_state_after;
    uint32_t mask;
  };
  const Case cases[] = {
      {"none given: closed, closed behind, interaction", -1, -1, 0, Gate::CLOSED, Gate::CLOSED, TS::INTERACT},
      {"open, open behind, gate triggers", 1, 1, TS::GATE, Gate::OPEN, Gate::OPEN, TS::GATE},
      {"states out of range are left", 7, 2, 0, Gate::CLOSED, Gate::CLOSED, TS::INTERACT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapItemDesc d;
    d.type = type;
    d.init_state = c.init_state;
    d.final_state = c.final_state;
    d.trigger_flags = c.trigger_flags;
    Item* item = item_array[w.create_map_item(d)];
    ASSERT_NE(item, nullptr);
    Gate* gate = static_cast<Gate*>(item->as_gate());
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->state, c.state);
    EXPECT_EQ(gate->final_state, c.final_state_after);
    EXPECT_EQ(gate->trigger_mask, c.mask);
  }
}

}  // namespace

namespace {

std::vector<std::string>& started_effects() {
  static std::vector<std::string> names;
  return names;
}

// A wall section of 400 hit points with two lines (thresholds 0 and 200) blocking by its box.
class WallTest : public GateTest {
 protected:
  WallTest() {
    // The list is a static that outlives the test, and the base constructor does not know of it.
    started_effects().clear();
    items_imports.effect_add = [](const char* script, SceneSector*, const float*, const float*, uint8_t,
                                  float, uint32_t, uint32_t) {
      started_effects().push_back(script);
      // The effect number is the length of the list after adding, so the first effect gets 1 and
      // no effect gets 0.
      return int32_t(started_effects().size());
    };
    items_imports.effect_attach = [](int32_t, Actor*) {};
    items_imports.effect_delete = [](int32_t) {};
  }
  static int32_t& scenario() {
    static int32_t n = 1;
    return n;
  }
  static Wall* make_wall(std::vector<uint8_t> kinds, int32_t structure_kind = 2, int32_t hit_points = 400) {
    // Each wall puts the scenario back to 1. A test that needs another one must set scenario()
    // after calling make_wall(), or its value is lost. The import reads the variable at each call,
    // so the change takes effect at once.
    scenario() = 1;
    engine_imports.scenario_number = [] { return scenario(); };
    ItemInfo t;
    t.class_code = ItemArray::CLASS_WALL;
    t.name = "ITEM\\WALL";
    t.width = 100;
    t.height = 41;
    t.hit_points = hit_points;
    t.structure_kind = structure_kind;
    t.bounding_box = 1;
    t.part_count = int32_t(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
      t.part_kinds[i] = kinds[i];
      t.part_values[i] = 200 * int32_t(i);
    }
    Item* item = item_array[item_array.create(item_res.add(t))];
    item->nation = STRANGER;
    item->position = D3DVECTOR{1000, 2000, 0};
    return static_cast<Wall*>(item->as_wall());
  }
  static int fires() {
    return int(std::count(started_effects().begin(), started_effects().end(), std::string("towerfire.txt")));
  }
};

TEST_F(WallTest, OnlyRamsStonesKegsAndScenarioFoursExplosiveArrowsHurtAWall) {
  struct Case {
    const char* what;
    uint32_t type, source_kind;
    int16_t kind;
    int32_t scenario;
    bool invincible;
    int32_t hit_points_after;
  };
  // The unit has weapon 200 and ranged weapon 300: a ram takes 100 of the 400, a stone 150, and
  // the keg its own 250. An explosive arrow does the damage of a stone, but only in scenario 4.
  // The ram is known by its kind 11, not by its type name, which is SOLDIER in every case.
  const Case cases[] = {
      {"a ram's blow: half its weapon", TS::ATTACK, TS::FROM_UNIT, 11, 1, false, 300},
      {"KORLEM's blow does nothing", TS::ATTACK, TS::FROM_UNIT, 0, 1, false, 400},
      {"a stone: half the ranged weapon", TS::STONE_ATTACK, TS::FROM_UNIT, 0, 1, false, 250},
      {"a stone without a unit", TS::STONE_ATTACK, TS::FROM_ITEM, 0, 1, false, 400},
      {"an explosive arrow in scenario 1", TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 0, 1, false, 400},
      {"an explosive arrow in scenario 4", TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 0, 4, false, 250},
      {"a keg's blast", TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, 0, 1, false, 150},
      {"a keg's blast on an invincible wall", TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, 0, 1, true, 400},
      {"a ram on an invincible wall", TS::ATTACK, TS::FROM_UNIT, 11, 1, true, 400},
      {"an ordinary arrow", TS::ARROW_ATTACK, TS::FROM_UNIT, 0, 1, false, 400},
  };
  ItemInfo keg_type;
  keg_type.class_code = ItemArray::CLASS_KEG;
  keg_type.main_effect_base = 250;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wall* wall = make_wall({ItemInfo::PART_ANIMATION, ItemInfo::PART_ANIMATION});
    // This comes after make_wall(), which has just set the scenario to 1.
    scenario() = c.scenario;
    wall->invincible = c.invincible;
    const int32_t keg = item_array.create(item_res.add(keg_type));
    add_unit(5, OWN, "SOLDIER", c.kind, 200, 300);
    gate_world().units[5].view.bearing_to_item = 0;
    hit(wall, c.type, c.source_kind, int16_t(c.source_kind == TS::FROM_ITEM ? keg : 5));
    EXPECT_EQ(wall->hit_points, c.hit_points_after);
    item_array.deinit();
  }
}

TEST_F(WallTest, EachLineKindStepsTheWallAndItsLastStepFreesTheWalkArea) {
  struct Case {
    const char* what;
    uint8_t kind;           // of both lines
    int32_t part_after[2];  // after the first hit (to 150) and the second (to 0)
    bool fading, added;     // after the first hit
  };
  const Case cases[] = {
      {"kind 0 plays and steps", ItemInfo::PART_ANIMATION, {1, 0}, false, false},
      {"kind 1 cross-fades to the next model", ItemInfo::PART_MODEL, {1, 0}, true, false},
      {"kind 2 plays and steps", ItemInfo::PART_MODEL_ANIMATION, {1, 0}, false, false},
      {"kind 3 lowers two parts at once", ItemInfo::PART_ADDED_MODEL, {0, 0}, false, false},
      {"kind 4 steps", ItemInfo::PART_SECOND_MODEL, {1, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wall* wall = make_wall({c.kind, c.kind});
    wall->active = 1;
    wall->actor = new Actor();
    // The first update sets the blocking of the standing wall. Without it, the check for blocked
    // == 0 at the end could not show that anything was freed.
    wall->process();
    ASSERT_EQ(wall->blocked, 1);
    add_unit(5, OWN, "SOLDIER", 0, 0, 500);  // 250 a stone
    hit(wall, TS::STONE_ATTACK, TS::FROM_UNIT, 5);
    EXPECT_EQ(wall->hit_points, 150);
    EXPECT_EQ(wall->part, c.part_after[0]);
    EXPECT_EQ(wall->fading_actor != nullptr, c.fading);
    hit(wall, TS::STONE_ATTACK, TS::FROM_UNIT, 5);
    EXPECT_EQ(wall->hit_points, 0);
    EXPECT_EQ(wall->part, c.part_after[1]);
    // A ruin no longer blocks, and the update pass leaves it free; it is never removed.
    wall->process();
    if (c.kind != ItemInfo::PART_ADDED_MODEL) EXPECT_EQ(wall->blocked, 0);
    EXPECT_FALSE(wall->is_removable());
    item_array.deinit();
  }
}

TEST_F(WallTest, TheControlledUnitsStoneShowsTheWall) {
  Wall* wall = make_wall({ItemInfo::PART_ANIMATION, ItemInfo::PART_ANIMATION});
  add_unit(5, OWN, "SOLDIER", 0, 0, 100);
  add_unit(6, OWN, "SOLDIER", 0, 0, 100);
  gate_world().controlled = 5;
  hit(wall, TS::STONE_ATTACK, TS::FROM_UNIT, 5);
  hit(wall, TS::STONE_ATTACK, TS::FROM_UNIT, 6);
  EXPECT_EQ(gate_world().targets, (std::vector<int32_t>{wall->recno}));
}

// Burning needs structure_kind 1, hit points above 0 and below half of the maximum, and a scenario
// other than 4. Of 400 hit points 196 is 49 % and burns, while 200 is exactly half and does not.
// Being invincible does not matter.
TEST_F(WallTest, ATowerBurnsBelowHalfItsHitPointsOutsideScenarioFour) {
  struct Case {
    const char* what;
    int32_t structure_kind;
    int32_t hit_points;
    int32_t scenario;
    bool invincible;
    bool burns;
  };
  const Case cases[] = {
      {"a tower at 49 %", 1, 196, 1, false, true},
      {"a tower at 50 %", 1, 200, 1, false, false},
      {"a tower at 0 hit points", 1, 0, 1, false, false},
      {"a tower at 49 % in scenario 4", 1, 196, 4, false, false},
      {"a wall at 10 %", 2, 40, 1, false, false},
      {"an invincible tower at 49 % still burns", 1, 196, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    started_effects().clear();
    Wall* wall = make_wall({ItemInfo::PART_ANIMATION, ItemInfo::PART_ANIMATION}, c.structure_kind);
    scenario() = c.scenario;
    wall->actor = new Actor();
    wall->hit_points = c.hit_points;
    wall->invincible = c.invincible;
    EXPECT_EQ(wall->burns(), c.burns);
    // Any trigger runs the check, also one that does nothing; a burning tower's fire starts once.
    hit(wall, TS::ARROW_ATTACK, TS::FROM_UNIT, 5);
    hit(wall, TS::ARROW_ATTACK, TS::FROM_UNIT, 5);
    EXPECT_EQ(fires(), c.burns ? 1 : 0);
    EXPECT_EQ(started_effects().size(), c.burns ? 2u : 0u);
    item_array.deinit();
  }
}

TEST_F(WallTest, AHugeWallsFireCheckNeitherOverflowsNorDividesByZero) {
  Wall* wall = make_wall({ItemInfo::PART_ANIMATION}, 1, INT32_MAX);
  // The hit points are 1073741822 of 2147483647. Times 100 that is about 107 thousand million,
  // which 32 bits cannot hold, and a wrapped result could give any percentage.
  wall->hit_points = INT32_MAX / 2 - 1;  // just below half: x 100 overflows 32 bits
  EXPECT_TRUE(wall->burns());
  // With a maximum of 0 there is no share to work out, and the wall counts as not burning.
  wall->max_hit_points = 0;
  wall->hit_points = 0;
  EXPECT_FALSE(wall->burns());
}

}  // namespace
