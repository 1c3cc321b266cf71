// The sounds of a unit's actions on a small sound table and animation group built in the test: the
// surface word under the unit (a test ground of grass, snow and rock, rain, water, an item floor),
// the hero's footstep loops and their repeat stamps, fixed sounds with their variants, player-only
// sounds and the bows' shots, the held action's light change, and the hold order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "foundation/mem.h"
#include "game/trigger_system.h"
#include "items/unit_equipment.h"
#include "media/sound_3d.h"
#include "media/sound_3d_buffer.h"
#include "media/sound_channel.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "tools/build_data/map_writer.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/water_array.h"
#include "world/weather_system.h"
#include "world/world_scene.h"

namespace {

using namespace act;

constexpr uint32_t START_MS = 100000;
constexpr int32_t LOOP = -1;  // the footstep loop's delay
constexpr int32_t TS = AnimGroupEntry::TS_SOUND;

struct Snd {
  const char* name;
  uint8_t variants = 1;
  float max_distance = 1000.0f;
  int32_t repeat = 0;
  uint8_t player_only = 0;
};

// The sound table of the tests, sorted by name; ids from 1.
const std::vector<Snd> SOUNDS = {
    {"HIT", 2, 4000.0f},               // 1, variant 2
    {"HIT2", 1, 3000.0f},              // 2
    {"ONLY_HERO", 1, 1000.0f, 0, 1},   // 3
    {"SHOT_A", 1, 2000.0f},            // 4
    {"SHOT_B", 1, 2000.0f},            // 5
    {"TS_LOOP_GRASS", 1, 0.0f, 300},   // 6
    {"TS_LOOP_GROUND", 1, 0.0f, 300},  // 7
    {"TS_LOOP_WATER", 1, 0.0f, 300},   // 8
    {"TS_STEP_GRASS"},                 // 9
    {"TS_STEP_GROUND"},                // 10
    {"TS_STEP_SNOW"},                  // 11
    {"TS_STEP_WATER"},                 // 12
    {"TS_STEP_WET"},                   // 13
    {"YELL", 3, 5000.0f},              // 14; its variants 15 and 16 lie past the table
};

struct Rec {
  int16_t action;
  int32_t sound1 = 0;
  const char* name1 = "";
  int32_t delay1 = 0;
  int32_t sound2 = 0;
  const char* name2 = "";
  int32_t delay2 = 0;
  int32_t script = 1;
};

class UnitSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_clock = FrameClock{};
    frame_clock.game_ms = START_MS;
    trigger_system.clear();
    controlled = 0;
    command_mode = false;
    units_imports.controlled_unit = [] { return controlled; };
    units_imports.control_mode = [] { return command_mode ? int32_t{4} : int32_t{0}; };
    use_sounds(SOUNDS);
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SOLDIER");
    t.hit_points = 100;
    soldier = int16_t(unit_res.add(std::move(t)));
  }
  void TearDown() override {
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->actor = nullptr, u->anim_group = nullptr, u->world_scene = nullptr;
    actors.clear();
    unit_array.clear();
    unit_res.deinit();
    item_res.deinit();
    sound_res.deinit();
    trigger_system.clear();
    water_array.deinit();
    weather_system.stop(WeatherSystem::RAIN);
    use_test_imports();
  }

  // The sound table of these entries (sorted by name), ids from 1.
  static void use_sounds(const std::vector<Snd>& sounds) {
    sound_res.deinit();
    sound_res.entries = static_cast<SoundInfo*>(mem_get_zero(sizeof(SoundInfo) * sounds.size()));
    for (size_t i = 0; i < sounds.size(); ++i) {
      SoundInfo& s = *new (&sound_res.entries[i]) SoundInfo();
      std::snprintf(s.name, sizeof s.name, "%s", sounds[i].name);
      s.sound_id = int16_t(i + 1);
      s.variants = sounds[i].variants;
      s.max_distance = sounds[i].max_distance;
      s.repeat_delay = sounds[i].repeat;
      s.controlled_unit = sounds[i].player_only;
    }
    sound_res.count = int16_t(sounds.size());
  }

  void build_group(const std::vector<Rec>& recs) {
    group.records.clear();
    for (const Rec& r : recs) {
      AnimGroupEntry e;
      e.action = r.action;
      e.stance = 0;
      e.mood = 0;
      e.event_script = r.script;
      e.sound1 = r.sound1;
      std::snprintf(e.sound1_name, sizeof e.sound1_name, "%s", r.name1);
      e.sound1_delay = r.delay1;
      e.sound2 = r.sound2;
      std::snprintf(e.sound2_name, sizeof e.sound2_name, "%s", r.name2);
      e.sound2_delay = r.delay2;
      group.records.push_back(e);
    }
  }

  Unit& make(int16_t type = 0) {
    Unit& u = *unit_array[unit_array.add(type ? type : soldier)];
    u.ai_controlled = 1;
    u.hit_point = 100;
    u.anim_group = &group;
    u.action = WALK;
    u.stance = 0;
    u.mood = 0;
    u.jump_flag = 0;
    actors.push_back(std::make_unique<Actor>());
    Actor* a = actors.back().get();
    a->init();
    a->kind = Actor::KIND_UNIT;
    a->owner = &u;
    u.actor = a;
    return u;
  }

  // The played sounds, in the order their triggers were added; the triggers are cleared.
  static std::vector<std::string> played(std::vector<uint32_t>* radius = nullptr,
                                         std::vector<uint32_t>* start = nullptr) {
    std::vector<std::string> names;
    for (int i = 1; i <= trigger_system.count(); ++i) {
      const Trigger* t = trigger_system[i];
      EXPECT_EQ(t->type, TriggerSystem::PLAY_SOUND);
      EXPECT_EQ(t->target_category, TriggerSystem::TO_SOUND);
      EXPECT_EQ(t->source_kind, TriggerSystem::FROM_UNIT);
      names.push_back(t->victim >= 1 && t->victim <= sound_res.count ? std::string(sound_res[t->victim]->name)
                                                                     : "#" + std::to_string(t->victim));
      if (radius) radius->push_back(uint32_t(t->radius));
      if (start) start->push_back(t->start_time);
    }
    trigger_system.clear();
    return names;
  }
  using Names = std::vector<std::string>;

  AnimGroup group;
  std::vector<std::unique_ptr<Actor>> actors;
  int16_t soldier = 0;
  static inline int32_t controlled = 0;
  static inline bool command_mode = false;
};

// ---- the surface under the unit --------------------------------------------------------------------

// A test ground of three 64-unit cells along x from (1000, 2000): grass, snow and rock.
class TestGround {
 public:
  TestGround() {
    scene_ = area_.add_scene("s", make_box(1000, 2000, -5000, 1000 + 64.0f * 3, 2000 + 64.0f, 5000));
    ActiveWorld::read_sectors(*scene_, 3, 1, {{"ground", 0, 64 * 3, 0, 64}});
    build_data::GridFile g;
    g.columns = 3;
    g.rows = 1;
    g.sectors = {"ground"};
    g.materials = {"Grass_meadow", "snowfield", "rock"};
    for (uint32_t c = 0; c <= 3; ++c)
      for (uint32_t r = 0; r <= 1; ++r) {
        build_data::GridPoint p;
        p.block = c < 3 && r < 1;
        p.sector = 1;
        p.material_1 = uint16_t(c < 3 ? c + 1 : 3);
        g.points.push_back(p);
      }
    const build_data::Bytes gri = build_data::write_gri(g);
    std::vector<GridCell> cells(size_t(4 * 2));
    scene_->read_grid(gri.data(), gri.size(), "MAP\\T\\s.GRI", cells);
  }
  WorldScene* scene() { return scene_; }
  // The middle of cell c.
  static D3DVECTOR cell(int c, float z = 0.0f) {
    return D3DVECTOR{1000 + 64.0f * float(c) + 32.0f, 2032.0f, z};
  }

 private:
  ActiveWorld area_;
  WorldScene* scene_ = nullptr;
};

TEST_F(UnitSoundTest, TheSurfaceSoundFollowsTheGroundTheRainTheWaterAndItemFloors) {
  TestGround ground;
  ASSERT_STREQ(ground.scene()->ground_material(TestGround::cell(0).x, TestGround::cell(0).y), "Grass_meadow");
  ASSERT_STREQ(ground.scene()->ground_material(TestGround::cell(1).x, TestGround::cell(1).y), "snowfield");
  ASSERT_STREQ(ground.scene()->ground_material(TestGround::cell(2).x, TestGround::cell(2).y), "rock");
  // A pond over the grass cell with its surface at height 50.
  water_array.add(0, make_box(1000, 2000, 50, 1064, 2064, 50), nullptr);
  // Two walk-area squares under the snow cell: the first an item floor (plane), the second terrain.
  PathSpace space;
  walk_fixtures::PfdImage image = walk_fixtures::squares_in_a_row(2, 64, 1064, 2000);
  image.polygons[1].floor_kind = 0;
  walk_fixtures::read_image(space, image);
  ASSERT_EQ(space.polygon(1)->floor_kind, PathPolygon::FLOOR_PLANE);
  physis_sys.create();

  build_group({{WALK, TS, "TS_STEP", 200}});
  struct Case {
    const char* what;
    D3DVECTOR at;
    bool rain;
    int32_t floor;  // walk-area polygon under the body, 0 none
    const char* expected;
  } cases[] = {
      {"grass", TestGround::cell(0, 60.0f), false, 0, "TS_STEP_GRASS"},
      {"rain on grass", TestGround::cell(0, 60.0f), true, 0, "TS_STEP_WET"},
      {"snow", TestGround::cell(1), false, 0, "TS_STEP_SNOW"},
      {"snow in the rain", TestGround::cell(1), true, 0, "TS_STEP_WET"},
      {"rock", TestGround::cell(2), false, 0, "TS_STEP_GROUND"},
      {"under the pond's surface", TestGround::cell(0, 20.0f), false, 0, "TS_STEP_WATER"},
      {"the pond in the rain", TestGround::cell(0, 20.0f), true, 0, "TS_STEP_WATER"},
      {"an item floor over snow", TestGround::cell(1), false, 1, "TS_STEP_GROUND"},
      {"terrain of the walk area over snow", TestGround::cell(1), false, 2, "TS_STEP_SNOW"},
      {"no scene", D3DVECTOR{0, 0, 0}, false, 0, "TS_STEP_GROUND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = make();
    u.position = c.at;
    u.world_scene = c.at.x > 0 ? ground.scene() : nullptr;
    u.actor->shape_kind = Actor::SHAPE_CYLINDER;
    u.actor->collision = physis_sys.add(u.actor, 80.0f, 1, 0, 0, 0);
    CollisionObject* body = physis_sys.get(u.actor->collision);
    ASSERT_NE(body, nullptr);
    body->current.path_space = c.floor ? &space : nullptr;
    body->current.polygon = c.floor;
    if (c.rain) weather_system.start(WeatherSystem::RAIN);
    u.play_surface_effect(1, false);
    EXPECT_EQ(played(), Names{c.expected});
    weather_system.stop(WeatherSystem::RAIN);
    physis_sys.remove(u.actor->collision);
    u.actor->collision = 0;
  }
  physis_sys.destroy();
}

TEST_F(UnitSoundTest, SurfaceSoundsNeedAMovingLivingUnitOutsideCutScenes) {
  build_group({{WALK, TS, "TS_STEP", 200},
               {IDLE, TS, "TS_STEP", 200},
               {UP, TS, "TS_STEP", 0},
               {RUN, TS, "TS_STEP", 100, 0, "", 0, /*script*/ 0}});
  static bool cut_scene = false;
  units_imports.cut_scene = [] { return cut_scene; };
  Unit& horse = make();
  struct Case {
    const char* what;
    int16_t action;
    int32_t record;
    bool dead, cut, riding_idle_horse;
    size_t sounds;
  } cases[] = {
      {"a walker", WALK, 1, false, false, false, 1},
      {"an idle unit", IDLE, 2, false, false, false, 0},
      {"a dead walker", WALK, 1, true, false, false, 0},
      {"in a cut scene", WALK, 1, false, true, false, 0},
      {"on a horse standing idle", WALK, 1, false, false, true, 0},
      {"rising off the ground", UP, 3, false, false, false, 0},
      {"a record without an event script", RUN, 4, false, false, false, 0},
      {"record 0", WALK, 0, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = make();
    u.action = c.action;
    if (c.dead) u.hit_point = 0;
    cut_scene = c.cut;
    horse.action = IDLE;
    u.horse_recno = c.riding_idle_horse ? horse.recno : 0;
    u.play_surface_effect(c.record, false);
    EXPECT_EQ(played().size(), c.sounds);
  }
  // Without an actor nothing plays.
  Unit& bodiless = make();
  bodiless.actor = nullptr;
  bodiless.play_surface_effect(1, false);
  EXPECT_TRUE(played().empty());
  cut_scene = false;
}

// ---- footstep loops ----------------------------------------------------------------------------------

TEST_F(UnitSoundTest, FootstepLoopsAreTheDrivenHerosOnlyAndKeepTheirRepeatStamps) {
  TestGround ground;
  water_array.add(0, make_box(1000, 2000, 50, 1064, 2064, 50), nullptr);
  build_group(
      {{RUN, TS, "TS_LOOP", LOOP, TS, "TS_STEP", 100}, {WALK, TS, "TS_LOOP", LOOP, TS, "TS_LOOP", LOOP}});
  Unit& hero = make();
  hero.world_scene = ground.scene();
  hero.position = TestGround::cell(0, 60.0f);
  hero.action = RUN;
  controlled = hero.recno;

  hero.play_surface_effect(1, false);
  EXPECT_EQ(played(), (Names{"TS_LOOP_GRASS", "TS_STEP_GRASS"}));
  EXPECT_EQ(hero.surface_value_b, START_MS);
  // Within the repeat interval (300 ms) only the plain step plays; past it the loop again.
  frame_clock.game_ms += 300;
  hero.play_surface_effect(1, false);
  EXPECT_EQ(played(), Names{"TS_STEP_GRASS"});
  frame_clock.game_ms += 1;
  hero.play_surface_effect(1, false);
  EXPECT_EQ(played(), (Names{"TS_LOOP_GRASS", "TS_STEP_GRASS"}));
  // Wading, the loop keeps its own stamp: the land stamp just set does not hold it back.
  const uint32_t land = hero.surface_value_b;
  hero.position.z = 20.0f;
  hero.play_surface_effect(1, false);
  EXPECT_EQ(played(), (Names{"TS_LOOP_WATER", "TS_STEP_WATER"}));
  EXPECT_EQ(hero.surface_value, frame_clock.game_ms);
  EXPECT_EQ(hero.surface_value_b, land);
  hero.play_surface_effect(1, false);
  EXPECT_EQ(played(), Names{"TS_STEP_WATER"});
  // Two loops in water share the water stamp, which is written only after both were handled.
  frame_clock.game_ms += 1000;
  hero.action = WALK;
  hero.play_surface_effect(2, false);
  EXPECT_EQ(played(), (Names{"TS_LOOP_WATER", "TS_LOOP_WATER"}));

  // A soldier never plays the loop, nor the record's second sound after it.
  hero.position.z = 60.0f;
  Unit& soldier_unit = make();
  soldier_unit.world_scene = ground.scene();
  soldier_unit.position = hero.position;
  soldier_unit.action = RUN;
  soldier_unit.play_surface_effect(1, false);
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(soldier_unit.surface_value_b, 0u);
  // Nor does the hero in the command mode.
  frame_clock.game_ms += 1000;
  command_mode = true;
  hero.action = RUN;
  hero.play_surface_effect(1, false);
  EXPECT_TRUE(played().empty());
}

TEST_F(UnitSoundTest, StoppingALoopClearsItsStampForTheDrivenHeroOnly) {
  build_group({{RUN, TS, "TS_LOOP", LOOP, TS, "TS_LOOP", LOOP}});
  Unit& hero = make();
  hero.action = RUN;
  controlled = hero.recno;
  hero.surface_value_b = hero.surface_value_c = 5;
  hero.stop_surface_sound(1, false);
  EXPECT_EQ(hero.surface_value_b, 0u);
  EXPECT_EQ(hero.surface_value_c, 0u);
  Unit& other = make();
  other.action = RUN;
  other.surface_value_b = other.surface_value_c = 5;
  other.stop_surface_sound(1, false);
  EXPECT_EQ(other.surface_value_b, 5u);
  // An action without a record in the group stops nothing.
  hero.action = WALK;
  hero.surface_value_b = 5;
  hero.stop_surface_sound(1, false);
  EXPECT_EQ(hero.surface_value_b, 5u);
}

// ---- fixed sounds --------------------------------------------------------------------------------

TEST_F(UnitSoundTest, FixedSoundsPlayTheirVariantAfterTheirDelayWithinTheirReach) {
  build_group({{ATTACK, 1, "HIT", 0, 2, "HIT2", 250},
               {THROW, 14, "YELL", 40},
               {JUMP_B, 3, "ONLY_HERO", 0},
               {JUMP_R, 77, "BAD", 0}});
  // Record numbers pick the variant: HIT has two, YELL three (its second and third are not in the
  // table).
  struct Case {
    int16_t action;
    int32_t record;
    int recno_mod;  // the unit's record number modulo 6
    Names expected;
  } cases[] = {
      {ATTACK, 1, 0, {"HIT", "HIT2"}},
      {ATTACK, 1, 1, {"HIT2", "HIT2"}},
      {THROW, 2, 0, {"YELL"}},
      {THROW, 2, 1, {}},
      {THROW, 2, 2, {}},
      {JUMP_B, 3, 0, {}},  // player-only, and the unit is not the player's
      {JUMP_R, 4, 0, {}},  // an id outside the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.action) + " mod " + std::to_string(c.recno_mod));
    Unit* u = &make();
    while (u->recno % 6 != c.recno_mod) u = &make();
    u->action = c.action;
    u->play_surface_effect(c.record, false);
    EXPECT_EQ(played(), c.expected);
  }
  // The reach is the played entry's maximum distance, the start its delay later.
  Unit* u = &make();
  while (u->recno % 2 != 0) u = &make();
  u->action = ATTACK;
  std::vector<uint32_t> radius, start;
  u->play_surface_effect(1, false);
  ASSERT_EQ(played(&radius, &start).size(), 2u);
  EXPECT_EQ(radius, (std::vector<uint32_t>{4000, 3000}));
  EXPECT_EQ(start, (std::vector<uint32_t>{START_MS, START_MS + 250}));
  // The player-only sound plays for the unit the player controls.
  controlled = u->recno;
  u->action = JUMP_B;
  u->play_surface_effect(3, false);
  EXPECT_EQ(played(), Names{"ONLY_HERO"});
}

TEST_F(UnitSoundTest, ABowsShotSoundsByItsTwoHandedItemAndEnginesShootWithTheFirst) {
  build_group({{SHTOUT, 4, "SHOT_A", 0, 5, "SHOT_B", 0}, {SHTOUTH, 4, "SHOT_A", 0, 5, "SHOT_B", 0}});
  ItemInfo longbow;
  longbow.type_code = 11;
  ItemInfo crossbow_item;
  crossbow_item.type_code = 12;
  const int16_t bow11 = item_res.add(longbow), bow12 = item_res.add(crossbow_item);
  UnitType engine;
  std::snprintf(engine.name, sizeof engine.name, "TREBUCHET");
  engine.kind = 10;
  const int16_t trebuchet = int16_t(unit_res.add(std::move(engine)));
  struct Case {
    const char* what;
    int16_t type;
    int16_t two_hand;
    Names expected;
  } cases[] = {
      {"a bow of item type 11", 0, bow11, {"SHOT_A"}},
      {"a bow of item type 12", 0, bow12, {"SHOT_B"}},
      {"no two-handed item", 0, 0, {}},
      {"a trebuchet", trebuchet, 0, {"SHOT_A"}},
  };
  for (const Case& c : cases) {
    for (int16_t code : {SHTOUT, SHTOUTH}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(code));
      Unit& u = make(c.type);
      u.equipment = std::make_unique<UnitEquipment>();
      if (c.two_hand) {
        ASSERT_TRUE(u.equipment->set_ranged_slot(c.two_hand, 1, 1));
      }
      u.action = code;
      u.play_surface_effect(code == SHTOUT ? 1 : 2, false);
      EXPECT_EQ(played(), c.expected);
    }
  }
}

// ---- held actions ----------------------------------------------------------------------------------

TEST_F(UnitSoundTest, TheHeldActionChangesWithItsSoundsAndLeavesTheActionAlone) {
  TestGround ground;
  build_group({{IDLE}, {WALK, TS, "TS_LOOP", LOOP}, {RUN, TS, "TS_STEP", 0}});
  static int run_clears = 0;
  run_clears = 0;
  units_imports.clear_run_start = [] { ++run_clears; };
  Unit& hero = make();
  hero.world_scene = ground.scene();
  hero.position = TestGround::cell(2);
  hero.action = IDLE;
  hero.held_action = IDLE;
  hero.action_mark = 1;
  controlled = hero.recno;

  hero.set_simple_action(WALK);
  EXPECT_EQ(hero.held_action, WALK);
  EXPECT_EQ(hero.prev_action, IDLE);
  EXPECT_EQ(hero.action, IDLE);
  EXPECT_EQ(hero.action_mark, 0);
  EXPECT_EQ(run_clears, 1);
  EXPECT_EQ(played(), Names{"TS_LOOP_GROUND"});
  EXPECT_EQ(hero.surface_value_b, START_MS);
  // Running: the walk's loop is stopped (its stamp cleared) and the run's step plays; the run's
  // timing is kept.
  hero.set_simple_action(RUN);
  EXPECT_EQ(hero.surface_value_b, 0u);
  EXPECT_EQ(hero.held_action, RUN);
  EXPECT_EQ(hero.prev_action, WALK);
  EXPECT_EQ(run_clears, 1);
  EXPECT_EQ(played(), Names{"TS_STEP_GROUND"});
  // Standing: no sound, as the held action stands.
  hero.set_simple_action(IDLE);
  EXPECT_TRUE(played().empty());
  // A dying unit keeps its pose unless it is invincible.
  hero.action = DIE;
  hero.set_simple_action(WALK);
  EXPECT_EQ(hero.held_action, IDLE);
  hero.invincible = 1;
  hero.set_simple_action(WALK);
  EXPECT_EQ(hero.held_action, WALK);
}

TEST_F(UnitSoundTest, StandingActionsAndTheClimbsExitTime) {
  Unit& u = make();
  for (int16_t code : {IDLE, IDLE2, IDLE3, IDLE_BAT, IDLEUP, IDLEDN, JATTBI, H_IDLE, C_IDLE_A, C_IDLE_B}) {
    u.held_action = code;
    EXPECT_TRUE(u.is_standing_action()) << code;
  }
  for (int16_t code : {IDLE_T, WALK, RUN, H_WALK, DIE}) {
    u.held_action = code;
    EXPECT_FALSE(u.is_standing_action()) << code;
  }
  const int32_t saved = unit_constants::clb_idle;
  unit_constants::clb_idle = 1000;
  u.climb_exit_time = START_MS - 1000;
  u.expire_action_start();
  EXPECT_EQ(u.climb_exit_time, START_MS - 1000);  // exactly CLB_IDLE ms: kept
  frame_clock.game_ms += 1;
  u.expire_action_start();
  EXPECT_EQ(u.climb_exit_time, 0u);
  unit_constants::clb_idle = saved;
}

// ---- the hold order ------------------------------------------------------------------------------

TEST_F(UnitSoundTest, TheHoldOrderGivenTwiceRestoresTheTaskExactly) {
  Unit& u = make();
  UnitTask before;
  before.init(UnitTask::DEFEND_PLACE, 7, 11, -12, 13, START_MS + 9000);
  before.state = 3;
  u.task = before;
  u.path.add_point(1, 2, 3, 4, 5, 6);
  u.waypoint_index = 1;

  u.play_order_acknowledge(false);
  EXPECT_TRUE(u.task.is_hold_marker());
  EXPECT_EQ(u.task.code, 0);
  EXPECT_EQ(u.task.priority, 0);
  EXPECT_EQ(u.task.param1, 1);
  EXPECT_EQ(u.task_b.code, before.code);
  EXPECT_EQ(u.path.size(), 0);
  EXPECT_EQ(u.waypoint_index, 0);

  u.play_order_acknowledge(false);
  EXPECT_EQ(u.task.code, before.code);
  EXPECT_EQ(u.task.priority, before.priority);
  EXPECT_EQ(u.task.param1, before.param1);
  EXPECT_EQ(u.task.param2, before.param2);
  EXPECT_EQ(u.task.param3, before.param3);
  EXPECT_EQ(u.task.expiry, before.expiry);
  EXPECT_EQ(u.task.state, before.state);
  EXPECT_TRUE(u.task_b.is_hold_marker());

  // A task with no code but a first parameter of 0 is not the marker: it is put aside too.
  u.task = UnitTask{};
  u.play_order_acknowledge(false);
  EXPECT_TRUE(u.task.is_hold_marker());
}

TEST_F(UnitSoundTest, AGeneralOfANamedHeroAnswersTheHoldOrderAndItsRelease) {
  sound_3d.init();
  ASSERT_TRUE(sound_3d.is_open());
  sound_man.init();
  use_sounds({{"RTS_ZERA_006"}, {"RTS_ZERA_007"}});
  // A tenth of a second of a tone for each reply.
  std::vector<int16_t> pcm(2205);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i % 50 < 25 ? 8000 : -8000);
  for (int16_t id = 1; id <= 2; ++id) {
    sound_res[id]->loaded_buffer = sound_3d.create_buffer();
    sound_res[id]->loaded_buffer->upload(pcm.data(), int32_t(pcm.size() * 2), 1, 22050, 16);
  }
  UnitType hero_type;
  std::snprintf(hero_type.name, sizeof hero_type.name, "Zera_of_Vol");
  const int16_t zera = int16_t(unit_res.add(std::move(hero_type)));
  // The command mode's voice keys, as the program connects them.
  units_imports.rts_voice_key = [](int32_t recno) { return PlayerController::rts_voice_key(recno); };
  // The reply lands on the next free channel; none for a captain or a general of another type.
  const auto reply = [](int16_t channel) {
    const SoundChannel* c = sound_man.channel(channel);
    return c->sound_id() > 0 ? std::string(sound_res[c->sound_id()]->name) : std::string();
  };
  Unit& general = make(zera);
  general.rank = 4;
  general.play_order_acknowledge(false);
  EXPECT_EQ(reply(1), "RTS_ZERA_006");
  general.play_order_acknowledge(false);
  EXPECT_EQ(reply(2), "RTS_ZERA_007");
  Unit& captain = make(zera);
  captain.rank = 3;
  captain.play_order_acknowledge(false);
  Unit& other = make();
  other.rank = 4;
  other.play_order_acknowledge(false);
  EXPECT_EQ(reply(3), "");
  EXPECT_TRUE(captain.task.is_hold_marker());
  EXPECT_TRUE(other.task.is_hold_marker());
  sound_man.deinit();
  sound_res.deinit();
  sound_3d.deinit();
}

TEST_F(UnitSoundTest, TheHoldOrderSparesTheDrivenHerosTaskAndReachesTheTroop) {
  Unit& hero = make();
  controlled = hero.recno;
  hero.task.init(UnitTask::SCOUT, 1, 2, 3, 4, 0);
  hero.path.add_point(1, 2, 3, 4, 5, 6);
  hero.play_order_acknowledge(false);
  EXPECT_EQ(hero.task.code, UnitTask::SCOUT);
  EXPECT_EQ(hero.path.size(), 0);
  // In the command mode he holds like anyone else.
  command_mode = true;
  hero.play_order_acknowledge(false);
  EXPECT_TRUE(hero.task.is_hold_marker());
  command_mode = false;

  // A unit with control flag 1 ignores the order.
  Unit& fixed = make();
  fixed.control_flag = 1;
  fixed.task.init(UnitTask::SCOUT, 1, 2, 3, 4, 0);
  fixed.path.add_point(1, 2, 3, 4, 5, 6);
  fixed.play_order_acknowledge(false);
  EXPECT_EQ(fixed.task.code, UnitTask::SCOUT);
  EXPECT_EQ(fixed.path.size(), 1);

  // A leader with its troop: every live member holds, but only with the troop asked for.
  Unit& leader = make();
  leader.make_leader();
  Unit& a = make();
  Unit& b = make();
  for (Unit* m : {&a, &b}) {
    m->task.init(UnitTask::FOLLOW_UNIT, 1, leader.recno, 0, 0, 0);
    leader.troop->members.push_back(m->recno);
  }
  leader.troop->members.push_back(999);  // gone
  leader.play_order_acknowledge(false);
  EXPECT_EQ(a.task.code, UnitTask::FOLLOW_UNIT);
  leader.play_order_acknowledge(true);
  EXPECT_TRUE(a.task.is_hold_marker());
  EXPECT_TRUE(b.task.is_hold_marker());
  EXPECT_EQ(a.task_b.code, UnitTask::FOLLOW_UNIT);
}

}  // namespace
