// A soldier's combo, frame by frame, against a trace written by hand from the rules of the action
// state machine and the per-action update (fixtures/attack_combo_trace.txt): per frame its action,
// animation record, combo letters, and the triggers and effects each frame starts. And the splashes
// of a unit wading through water.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/trigger_system.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/particle_emitter_res.h"
#include "world/particle_system.h"
#include "world/water_array.h"

namespace fs = std::filesystem;

namespace {

// Each test builds its own small world. The fixture writes one emitter script into a temporary
// directory, pins the game clock and the random seed, and empties the global arrays it fills when
// the test ends. The tests assemble animation records, event scripts, a unit type and items by
// hand, put one unit in record 1 and drive it with set_action, and in the trace test with
// update_action too. Game time moves only where a test sets frame_clock, and the results are read
// back from the global trigger and effect arrays as well as from the unit.
constexpr uint32_t START_MS = 50000;
constexpr int16_t HERO = 1;

// One effect slot; for slots 2 and 3 `hand` names the hand item that carries it (0 right, 1 left).
std::string slot(const std::string& name, int delay, int duration, int mode, int hand = 0) {
  return "Effect: " + name + "  Delay: " + std::to_string(delay) + "  Duration: " + std::to_string(duration) +
         "  X: 0  Y: 0  Z: 0  Attach: " + std::to_string(mode) + "  Spare: " + std::to_string(hand) + "\r\n";
}

// Builds an event script as text. The order in which slot lines are joined into `effects` decides
// their slot numbers, so a slot that is to stay empty still needs a "none" line before a later
// one.
std::string script(const char* code, int start, int range, const std::string& effects) {
  std::string s = std::string("EventScript 1\r\nCode: ") + code + "\r\nStartTime: " + std::to_string(start) +
                  "\r\nRange: " + std::to_string(range) + "\r\n";
  // With no effects, as for SWING_B, the emitter lines are left out altogether rather than written
  // with empty slots.
  if (!effects.empty()) s += "EmitterFlag: 1\r\nGroundEffect: 0\r\n" + effects;
  return s + "END\r\n";
}

class UnitActionTraceTest : public ::testing::Test {
 protected:
  // The order matters: the emitter script must be on disk and the working directory changed before
  // the emitter table is set up, because the tests look up "flash" by name alone.
  void SetUp() override {
    use_test_imports();
    saved_services_ = particle_services;
    // No texture is loaded in these tests; every lookup of a texture name gives null.
    particle_services.find_texture = [](const char*) -> Texture* { return nullptr; };
    fs::create_directories(dir_ / "SCRIPT" / "PSCRIPT");
    write_file(dir_ / "SCRIPT" / "PSCRIPT" / "flash.txt",
               "ParticleSystem \"flash\" 1.00 {\r\n  EventSequence \"_p_\" {\r\n    Texture = \"_spark_\"\r\n"
               "    LifeTime = 0.3\r\n    EmitRate = 100\r\n    NumParticles = 10\r\n  }\r\n}\r\n");
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    os::Path::forget_listings();
    particle_emitter_res.init();
    frame_clock = FrameClock{};
    frame_clock.game_ms = START_MS;
    misc.set_seed(2024);
    trigger_system.clear();
    units_imports.controlled_unit = [] { return int32_t{HERO}; };
  }
  // Takes things apart from the users to the used: effects hold a pointer to the actor they ride
  // on, so they go before the actor, and the units go before the type and animation tables they
  // were made from.
  void TearDown() override {
    // The fixture owns the actor, and the animation group is a local of a test body that has
    // already returned. Both pointers are cut so that clearing the units cannot reach them.
    if (Unit* u = unit_array[HERO]) u->actor = nullptr, u->anim_group = nullptr;
    animation_particle_effect_array.clear();
    actor_.reset();
    unit_array.clear();
    item_array.deinit();
    item_res.deinit();
    unit_res.deinit();
    animation_res.deinit();
    animation_script_res.deinit();
    particle_emitter_res.deinit();
    trigger_system.clear();
    particle_services = saved_services_;
    // Leaves the temporary directory while it still exists; dir_ itself is destroyed only with the
    // fixture.
    cwd_.reset();
    os::Path::forget_listings();
    use_test_imports();
  }

  // Returns the script's record number, which an animation record carries in event_script; the
  // idle records use 0. Callers pass temporaries, so the text lives only until this call returns.
  static int32_t add_script(const std::string& text) {
    return animation_script_res.add(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
  }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  ParticleServices saved_services_;
  std::unique_ptr<Actor> actor_;
};

TEST_F(UnitActionTraceTest, ACombosFramesFollowTheRules) {
  const int32_t swing_a =
      add_script(script("SWING_A", 200, 40, slot("flash", 100, 300, 0) + slot("none", 0, 0, 0)));
  const int32_t swing_b = add_script(script("SWING_B", 250, 50, ""));
  const int32_t swing_c =
      add_script(script("SWING_C", 300, 60, slot("none", 0, 0, 0) + slot("flash", 0, 400, 1)));
  // A nonzero emitter number shows that the name in the slot was resolved. Without this check a
  // missing file would show up only as effects lacking from the trace.
  ASSERT_NE(animation_script_res[swing_a]->effect_emitters[0], 0) << "flash.txt is found";

  struct Rec {
    int16_t action;
    const char* combo;
    float length;
    int32_t script;
  };
  // The combo strings are cumulative: the orders A, A, B below lead through the records "A", "AA"
  // and "AAB", each with its own script and length.
  const Rec recs[] = {{act::IDLE, "", 2000.0f, 0},
                      {act::ATTACK, "A", 600.0f, swing_a},
                      {act::ATTACK, "AA", 700.0f, swing_b},
                      {act::ATTACK, "AAB", 800.0f, swing_c}};
  AnimGroup group;
  auto def = std::make_unique<AnimDef>();
  for (const Rec& r : recs) {
    AnimGroupEntry e;
    e.action = r.action;
    std::snprintf(e.combo, sizeof e.combo, "%s", r.combo);
    e.available = 'Y';
    e.stance = 0;
    e.mood = 0;
    e.event_script = r.script;
    // The size is read before the push, so the ids run from R1 to R4 in step with the record
    // numbers. The AnimAction gets the same id, which ties it to its group record.
    std::snprintf(e.action_id, sizeof e.action_id, "R%zu", group.records.size() + 1);
    AnimAction a{};
    std::snprintf(a.action_id, sizeof a.action_id, "%s", e.action_id);
    a.end = r.length;
    def->actions.push_back(a);
    group.records.push_back(e);
  }
  def->action_count = int32_t(def->actions.size());
  def->sort_actions();
  const int32_t anim = animation_res.add();
  animation_res[anim]->definition = std::move(def);
  // The animation's number exists only once it has been added, so the records are filled in
  // afterwards.
  for (AnimGroupEntry& e : group.records) e.anim_entry = anim;

  UnitType t;
  std::snprintf(t.name, sizeof t.name, "SOLDIER");
  t.hit_points = 100;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  ItemInfo sword;
  sword.reach = 35;
  const int16_t sword_type = item_res.add(sword);

  // The unit must land in record 1, because the controlled_unit import and TearDown both refer to
  // it as HERO.
  ASSERT_EQ(unit_array.add(type), HERO);
  Unit& u = *unit_array[HERO];
  u.ai_controlled = 0;
  u.stance = 0;
  u.mood = 0;
  u.idle_letter_count = 0;
  u.anim_group = &group;
  u.right_hand_item = int16_t(item_array.create(sword_type));
  actor_ = std::make_unique<Actor>();
  actor_->init();
  u.actor = actor_.get();
  u.action = act::IDLE;
  // The idle is set directly and marked new, so that one update starts it before the trace begins.
  // Records count from 1, so the idle, pushed first, is record 1.
  u.action_is_new = 1;
  u.update_action();  // standing in its idle
  ASSERT_EQ(u.anim_entry, 1);

  // Order times must be multiples of 100 within the 2000 ms run: they are compared for equality
  // with the frame time, and one that falls between two frames would never be given.
  const struct {
    uint32_t at;
    uint8_t letter;
  } orders[] = {{0, 'A'}, {400, 'A'}, {900, 'B'}};
  std::ostringstream trace;
  int triggers_seen = 0;
  // Starts at the present count, so that only effects begun during the traced frames are written.
  int32_t effects_seen = animation_particle_effect_array.count();
  // Runs 21 frames, from 0 to 2000 inclusive. The first has no elapsed time and the others 100 ms
  // each. An order is given before the frame's update, so its result already shows in that frame's
  // lines.
  for (uint32_t t_ms = 0; t_ms <= 2000; t_ms += 100) {
    frame_clock.game_ms = START_MS + t_ms;
    frame_clock.game_elapsed_ms = t_ms ? 100 : 0;
    frame_clock.elapsed_ms = t_ms ? 100 : 0;
    for (const auto& o : orders)
      if (o.at == t_ms) u.set_action(act::ATTACK, o.letter, 1);
    u.update_action();

    std::string letters;
    for (int i = 0; i < Unit::LETTER_COUNT && u.combo_letters[i]; ++i) letters += char(u.combo_letters[i]);
    trace << t_ms << ' ' << anim_action::name(u.action) << " record " << u.anim_entry << " new "
          << int(u.action_is_new) << " combo " << int(u.combo_count) << ' '
          << (letters.empty() ? "-" : letters) << '\n';
    // Writes only the triggers added since the last frame. The index is one higher than the number
    // already seen because records count from 1. Times are written relative to START_MS, so the
    // expected trace does not depend on the clock's start.
    for (; triggers_seen < trigger_system.count(); ++triggers_seen) {
      const Trigger& g = *trigger_system[triggers_seen + 1];
      trace << "  trigger " << (g.type == TriggerSystem::ATTACK ? "ATTACK" : "other") << ' '
            << (g.target_category == TriggerSystem::TO_UNITS ? "units" : "items") << " radius " << g.radius
            << " at " << g.start_time - START_MS << " until " << g.end_time - START_MS << " follow "
            << int(g.follow_source) << '\n';
    }
    for (; effects_seen < animation_particle_effect_array.count(); ++effects_seen) {
      const AnimationParticleEffect* e = animation_particle_effect_array[effects_seen + 1];
      ASSERT_NE(e, nullptr);
      trace << "  effect from " << e->start_time - START_MS << " until " << e->expiry_time - START_MS << ' '
            << (e->attached_actor == u.actor ? "attached" : "free") << '\n';
    }
  }

  // The path is built from the source directory because the working directory is now the temporary
  // one.
  std::ifstream in(source_dir() / "tests/units/fixtures/attack_combo_trace.txt");
  ASSERT_TRUE(in) << "tests/units/fixtures/attack_combo_trace.txt";
  std::string line, expected;
  // Empty lines and lines starting with # are dropped, so the expected trace may carry notes;
  // everything else must match character for character.
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') expected += line + '\n';
  EXPECT_EQ(trace.str(), expected);
}

// Slots 2 and 3 of a swing's script go to the hand items, each on its item's actor: the hand byte
// picks the item, a hand without an item or without a model takes nothing, and a slot of duration
// 0 ends at once rather than staying on the item for ever.
TEST_F(UnitActionTraceTest, TheSwingsHandSlotsRideOnTheHandItems) {
  // Connects the item code's effect calls to the real effect array, so that the effects on a hand
  // item can be inspected. An emitter that is not found gives effect number 0.
  items_imports.effect_add = [](const char* name, SceneSector* sector, const float offset[3],
                                const float base[3], uint8_t attach, float heading, uint32_t delay,
                                uint32_t duration) -> int32_t {
    ParticleEmitter* system = particle_emitter_res[particle_emitter_res.find(name, true)];
    return system ? animation_particle_effect_array.add(sector, system, offset, base, attach, heading, delay,
                                                        duration)
                  : 0;
  };
  items_imports.effect_state = [](int32_t n, ItemEffectState& out) {
    const AnimationParticleEffect* e = animation_particle_effect_array[n];
    if (!e) return false;
    out.attached = e->attached_actor;
    out.start_time = e->start_time;
    out.expired = e->is_expired();
    return true;
  };
  items_imports.effect_attach = [](int32_t n, Actor* a) {
    if (AnimationParticleEffect* e = animation_particle_effect_array[n]) e->set_attachment(a, nullptr);
  };
  // Two "none" lines fill slots 0 and 1, so the flashes land in slots 2 and 3: the first for hand
  // 0 with a delay of 100 and a duration of 300, the second for hand 1 with a duration of 0.
  const int32_t swing = add_script(script("SWING", 200, 40,
                                          slot("none", 0, 0, 0) + slot("none", 0, 0, 0) +
                                              slot("flash", 100, 300, 1, 0) + slot("flash", 0, 0, 1, 1)));
  const int32_t wrong_hand = add_script(script(
      "WRONG_HAND", 200, 40, slot("none", 0, 0, 0) + slot("none", 0, 0, 0) + slot("flash", 0, 300, 1, 2)));
  AnimGroup group;
  for (const auto& [code, combo, recno] : {std::tuple{act::IDLE, "", 0}, std::tuple{act::ATTACK, "A", swing},
                                           std::tuple{act::ATTACK, "B", wrong_hand}}) {
    AnimGroupEntry e;
    e.action = code;
    std::snprintf(e.combo, sizeof e.combo, "%s", combo);
    e.available = 'Y';
    e.stance = 0;
    e.mood = 0;
    e.event_script = recno;
    group.records.push_back(e);
  }
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "SOLDIER");
  t.hit_points = 100;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  const int16_t sword_type = item_res.add(ItemInfo{});
  ASSERT_EQ(unit_array.add(type), HERO);
  Unit& u = *unit_array[HERO];
  u.stance = 0;
  u.mood = 0;
  u.idle_letter_count = 0;
  u.anim_group = &group;
  actor_ = std::make_unique<Actor>();
  u.actor = actor_.get();
  // A hand item shown by an actor of its own (the item owns and frees it), or without one.
  auto hand_item = [&](bool shown) {
    const int32_t n = item_array.create(sword_type);
    if (shown) item_array[n]->actor = new Actor();
    return int16_t(n);
  };

  struct Case {
    const char* what;
    uint8_t letter;
    bool right_shown, left_shown;
    bool on_right, on_left;
  };
  const Case cases[] = {
      {"both hands shown", 'A', true, true, true, true},
      {"the left item without a model", 'A', true, false, true, false},
      {"no hand item has a model", 'A', false, false, false, false},
      {"a hand byte naming no hand", 'B', true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    u.right_hand_item = hand_item(c.right_shown);
    u.left_hand_item = hand_item(c.left_shown);
    Item& right = *item_array[u.right_hand_item];
    Item& left = *item_array[u.left_hand_item];
    // Puts the unit back to an idle without combo letters, so that each case's letter opens a new
    // combo instead of extending the one left by the case before.
    u.action = act::IDLE;
    u.combo_count = 0;
    for (uint8_t& l : u.combo_letters) l = 0;
    u.set_action(act::ATTACK, c.letter, 1);
    ASSERT_EQ(u.action, act::ATTACK);
    const AnimationParticleEffect* on_right = animation_particle_effect_array[right.added_effects[0]];
    const AnimationParticleEffect* on_left = animation_particle_effect_array[left.added_effects[0]];
    ASSERT_EQ(on_right != nullptr, c.on_right);
    ASSERT_EQ(on_left != nullptr, c.on_left);
    if (on_right) {
      EXPECT_EQ(on_right->attached_actor, right.actor);
      EXPECT_EQ(on_right->start_time, frame_clock.game_ms + 100);
      // The duration counts from the order, not from the delayed start: with the clock at 50000
      // the effect starts at 50100 and ends at 50300, not at 50400.
      EXPECT_EQ(on_right->expiry_time, frame_clock.game_ms + 300);
    }
    if (on_left) {
      EXPECT_EQ(on_left->attached_actor, left.actor);
      // The expiry must not be zero and must come at most 1 ms after the order, here at 50001 at
      // the latest.
      ASSERT_NE(on_left->expiry_time, 0u);
      EXPECT_LE(on_left->expiry_time, frame_clock.game_ms + 1);
    }
    // The effects go first, since they point at the item actors that are freed with the items; the
    // hands are emptied before the item numbers become invalid.
    animation_particle_effect_array.clear();
    u.right_hand_item = u.left_hand_item = 0;
    item_array.deinit();
  }
}

TEST_F(UnitActionTraceTest, WadersSplashAfterMovingTheSplashDistance) {
  AnimGroup group;
  for (int16_t code : {act::IDLE, act::WALK, act::RUN, act::DOWN}) {
    AnimGroupEntry e;
    e.action = code;
    e.stance = 0;
    e.mood = 0;
    group.records.push_back(e);
  }
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "WADER");
  t.hit_points = 100;
  t.move_speed[0] = 2.0f;  // WALK: splashes every 20
  t.move_speed[1] = 5.0f;  // RUN: every 50
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  const int16_t peff_r = unit_constants::peff_r;
  // The splash distance is the move speed times this value: 2 * 10 = 20 for the walk and 5 * 10 =
  // 50 for the run. It is a global setting, so the old value is put back at the end.
  unit_constants::peff_r = 10;
  BBox pond;
  // Both corners have the same height, 100, which is the water's surface. The steps stand at y
  // 500, inside the pond for x from 0 to 1000.
  pond.min = D3DVECTOR{0, 0, 100};
  pond.max = D3DVECTOR{1000, 1000, 100};
  const int region = water_array.add(0, pond, nullptr);
  water_array[region]->scripts[0] = particle_emitter_res.find("flash.txt", true);
  water_array[region]->scripts[1] = particle_emitter_res.find("flash.txt", true);
  water_array[region]->script_count = 2;  // the last of several is not a splash

  ASSERT_EQ(unit_array.add(type), HERO);
  Unit& u = *unit_array[HERO];
  u.anim_group = &group;
  u.stance = 0;
  u.mood = 0;
  u.idle_letter_count = 0;
  struct Step {
    const char* what;
    float x, z;
    int16_t code;
    bool splashes;
    int32_t region_after;
  };
  // The steps build on each other, as each distance is measured from the last splash. The walk
  // splashes at x 100, not at 110, and again at 120. The run at 150 has come only 30 of its 50.
  // The idle at 400 is 280 away and still makes none, and it keeps the region it had.
  const Step steps[] = {
      {"on the bank", -50, 50, act::WALK, false, 0},
      {"walking in", 100, 50, act::WALK, true, region},
      {"10 on: less than the distance", 110, 50, act::WALK, false, region},
      {"20 from the last splash", 120, 50, act::WALK, true, region},
      {"jumping down splashes wherever", 120, 50, act::DOWN, true, region},
      {"running 30 on: less than a run's distance", 150, 50, act::RUN, false, region},
      {"standing idle is never tested", 400, 50, act::IDLE, false, region},
      {"at the surface the unit is out", 400, 100, act::WALK, false, 0},
      {"back under it, a new splash", 400, 99, act::WALK, true, region},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    u.position = D3DVECTOR{s.x, 500, s.z};
    const int32_t before = animation_particle_effect_array.count();
    u.set_action(s.code, 0, 1);
    EXPECT_EQ(animation_particle_effect_array.count() - before, s.splashes ? 1 : 0);
    EXPECT_EQ(u.water_region, s.region_after);
    if (s.splashes) {
      // The newest effect sits at the index equal to the count, since records start at 1 and
      // nothing is removed during this test.
      const AnimationParticleEffect* e =
          animation_particle_effect_array[animation_particle_effect_array.count()];
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->expiry_time, frame_clock.game_ms + 50);
      // The splash point moves to where the unit stands now, and the next step's distance is taken
      // from there.
      EXPECT_EQ(u.splash_point.x, s.x);
    }
  }
  // TearDown does not empty the water array, so the pond has to be removed here.
  water_array.deinit();
  unit_constants::peff_r = peff_r;
}

}  // namespace
