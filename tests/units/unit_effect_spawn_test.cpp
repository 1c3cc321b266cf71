// The effects of event-script slots spawned for a unit: the ground effect chosen by the material
// under the unit and the rules that suppress it (interval, water, other units, rain and snow, a body
// off the floor or on a flagged polygon), the placement turned by the unit's facing, and the slot's
// delay and duration; the ground effect of the controlled hero's action at its slot's interval; the
// hero wading through water, whose last splash script stirs every two
// seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/unit.h"
#include "units/units_imports.h"
#include "world/particle_emitter_res.h"
#include "world/water_array.h"
#include "world/weather_system.h"
#include "world/world_array.h"
#include "world/world_imports.h"

namespace {

namespace fs = std::filesystem;

// The number the controlled-unit hook answers with and the hero carries; HERO + 1 stands for a
// unit the player does not drive.
constexpr int32_t HERO = 7;
constexpr float CELL = 64.0f;
constexpr float ORIGIN_X = 1000.0f, ORIGIN_Y = 2000.0f;
// The materials of the grid's columns; column 4 has none.
const char* const MATERIALS[] = {"grass", "Mud", "deep snow", "snowy mud"};

// The name ends up as the particle system's name, which is how a test tells which script was
// spawned.
std::string particle_script(const std::string& name) {
  return "ParticleSystem \"" + name +
         "\" 1.00 {\r\n  EventSequence \"_p_\" {\r\n    Texture = \"_dust_\"\r\n    LifeTime = 0.3\r\n"
         "    EmitRate = 100\r\n    NumParticles = 10\r\n  }\r\n}\r\n";
}

// Public: the rule table's steps arrange the fixture through a reference to it.
class UnitEffectSpawnTest : public ::testing::Test {
 public:
  // The order counts: the scripts are written first, then the working folder moves there, and only
  // then are emitters looked up by file name. The result is a hero on grass whose last effect is a
  // second old, so a spawn succeeds unless a test changes something.
  void SetUp() override {
    use_test_imports();
    saved_ = particle_services;
    particle_services.find_texture = [](const char*) -> Texture* { return nullptr; };
    misc.set_seed(5);
    misc_2.set_seed(5);
    // Far enough from zero that the unsigned subtractions below, such as 1000 ms back, cannot
    // wrap.
    frame_clock.game_ms = 100000;
    frame_clock.game_elapsed_ms = 50;
    fs::create_directories(dir_ / "SCRIPT" / "PSCRIPT");
    for (const char* name :
         {"ground_default.TXT", "ground_mud.txt", "ground_snow.txt", "ground_other.txt", "flash.txt"}) {
      const std::string file = name;
      // The system is named after the file without its extension: ground_mud.txt holds a system
      // called ground_mud.
      write_file(dir_ / "SCRIPT" / "PSCRIPT" / file, particle_script(file.substr(0, file.find('.'))));
    }
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    particle_emitter_res.init();
    make_ground();
    world_imports.controlled_unit = [] { return HERO; };

    // Slot 0 asks for a ground effect every 300 ms at most, with a duration of 200 ms. Its emitter
    // is ground_default, yet no test expects that name: the material under the unit picks another.
    ground_.ground_effect = 1;
    ground_.emitter_flag = 1;
    std::snprintf(ground_.effect_names[0], sizeof ground_.effect_names[0], "ground");
    ground_.min_intervals[0] = 300;
    ground_.durations[0] = 200;
    ground_.effect_emitters[0] = particle_emitter_res.find("ground_default.TXT", true);

    hero_.recno = HERO;
    hero_.world = &area_.world;
    hero_.surface_effect_time = frame_clock.game_ms - 1000;
    stand_on(0);
  }
  // The effects go before the emitter resources they were spawned from. The hero drops its actor
  // because actor_, declared later, is destroyed before hero_; the body goes while space_, which
  // it points to, still exists.
  void TearDown() override {
    animation_particle_effect_array.clear();
    hero_.actor = nullptr;
    hero_.world = nullptr;
    if (body_) physis_sys.objects.destroy(body_);
    water_array.deinit();
    weather_system.reset(0);
    particle_emitter_res.deinit();
    grid_blocks.clear();
    particle_services = saved_;
    cwd_.reset();
    use_test_imports();
  }

  // One row of cells, column c of material MATERIALS[c] (none for column 4).
  void make_ground() {
    const uint32_t columns = 5;
    WorldScene* s = area_.add_scene(
        "s", make_box(ORIGIN_X, ORIGIN_Y, -5000, ORIGIN_X + CELL * columns, ORIGIN_Y + CELL, 5000));
    ActiveWorld::read_sectors(*s, int(columns), 1, {{"ground", 0, int(CELL * columns), 0, int(CELL)}});
    build_data::GridFile g;
    g.columns = columns;
    g.rows = 1;
    g.sectors = {"ground"};
    g.materials.assign(std::begin(MATERIALS), std::end(MATERIALS));
    // Points are cell corners, so five columns and one row need 6 x 2 = 12 of them, stored column
    // by column. Only a point with c < 5 and r = 0 owns a cell; the closing ones have block false.
    for (uint32_t c = 0; c <= columns; ++c)
      for (uint32_t r = 0; r <= 1; ++r) {
        build_data::GridPoint p;
        p.block = c < columns && r < 1;
        p.sector = 1;
        // Materials count from 1 and 0 means none: column 3 gets 4, snowy mud, while column 4 and
        // the closing points get 0.
        p.material_1 = uint8_t(c < 4 ? c + 1 : 0);
        g.points.push_back(p);
      }
    const build_data::Bytes gri = build_data::write_gri(g);
    std::vector<GridCell> cells(size_t(columns + 1) * 2);
    s->read_grid(gri.data(), gri.size(), "MAP\\T\\s.GRI", cells);
  }
  void stand_on(int column, float z = 0.0f) {
    hero_.position = D3DVECTOR{ORIGIN_X + CELL * column + 32, ORIGIN_Y + 32, z};
  }
  // A body for the hero, `above` metres over its floor, on a polygon named `name` (0 none).
  void give_body(float above, uint32_t name) {
    actor_.init();
    body_ = physis_sys.objects.create(physis_sys, &actor_, 1.0f, D3DVECTOR{10, 10, 40}, 0, 0);
    actor_.collision = body_;
    CollisionObject* b = physis_sys.get(body_);
    b->current.floor_height = 10.0f;
    // floor_height is in world units but the position in metres, so the sum is made in units and
    // divided back. The body ends up the given number of metres over a floor 10 units high.
    b->current.position.z = (10.0f + above * UNITS_PER_METRE) / UNITS_PER_METRE;
    auto polygon = std::make_unique<PathPolygon>();
    polygon->index = 1;
    polygon->name = name;
    space_.polygons.push_back(std::move(polygon));
    // This points into the fixture, so space_ must outlive the body. Polygon 1 matches the index
    // given above.
    b->current.path_space = &space_;
    b->current.polygon = 1;
    hero_.actor = &actor_;
  }
  int32_t spawn() { return animation_particle_effect_array.spawn_for_unit(ground_, nullptr, 0, hero_); }
  std::string spawned_script(int32_t n) {
    return n ? animation_particle_effect_array[n]->system.name() : std::string("(none)");
  }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  ParticleServices saved_{};
  ActiveWorld area_;
  AnimScrRecord ground_;
  Unit hero_;
  Actor actor_;
  PathSpace space_;
  int32_t body_ = 0;
};

// Matching ignores case and looks inside the name: Mud gives ground_mud, deep snow gives
// ground_snow, and snowy mud, which holds both words, gives ground_mud. Grass has neither word and
// falls to ground_other.
TEST_F(UnitEffectSpawnTest, TheGroundUnderTheUnitChoosesTheScript) {
  struct Case {
    int column;
    const char* script;
  };
  // Mud wins over snow; a ground without a material raises nothing.
  const Case cases[] = {
      {0, "ground_other"}, {1, "ground_mud"}, {2, "ground_snow"}, {3, "ground_mud"}, {4, "(none)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    stand_on(c.column);
    // A spawn sets this mark to the current time and the clock stands still here, so without the
    // reset the 300 ms interval would refuse the next column.
    hero_.surface_effect_time = frame_clock.game_ms - 1000;
    EXPECT_EQ(spawned_script(spawn()), c.script);
  }
  // Outside every scene there is no ground.
  hero_.position = D3DVECTOR{-500, -500, 0};
  hero_.surface_effect_time = frame_clock.game_ms - 1000;
  EXPECT_EQ(spawn(), 0);
}

TEST_F(UnitEffectSpawnTest, TheRulesThatKeepAGroundEffectAway) {
  struct Case {
    const char* what;
    void (*arrange)(UnitEffectSpawnTest&);
    bool spawns;
  };
  // Each case after the first changes one thing on a hero who would otherwise spawn. Pairs enclose
  // the limits: 299 ms is refused and 300 allowed, water at z 5 covers a hero at z 0 and at -5
  // does not, 0.4 m over the floor passes and 0.6 m fails.
  const Case cases[] = {
      {"the controlled hero on grass", [](UnitEffectSpawnTest&) {}, true},
      {"299 ms after its last one",
       [](UnitEffectSpawnTest& t) { t.hero_.surface_effect_time = frame_clock.game_ms - 299; }, false},
      {"300 ms after its last one",
       [](UnitEffectSpawnTest& t) { t.hero_.surface_effect_time = frame_clock.game_ms - 300; }, true},
      {"another unit", [](UnitEffectSpawnTest& t) { t.hero_.recno = HERO + 1; }, false},
      {"in rain", [](UnitEffectSpawnTest&) { weather_system.start(WeatherSystem::RAIN); }, false},
      {"in snow", [](UnitEffectSpawnTest&) { weather_system.start(WeatherSystem::SNOW); }, false},
      {"below a water surface",
       [](UnitEffectSpawnTest&) { water_array.add(0, make_box(0, 0, 5, 5000, 5000, 5), nullptr); }, false},
      {"above a water surface",
       [](UnitEffectSpawnTest&) { water_array.add(0, make_box(0, 0, -5, 5000, 5000, -5), nullptr); }, true},
      {"a body 0.4 m over its floor", [](UnitEffectSpawnTest& t) { t.give_body(0.4f, 0); }, true},
      {"a body 0.6 m over its floor", [](UnitEffectSpawnTest& t) { t.give_body(0.6f, 0); }, false},
      {"a body on a named polygon", [](UnitEffectSpawnTest& t) { t.give_body(0.0f, 3); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(*this);
    // Read after arrange, because the interval cases move this mark themselves.
    const uint32_t before = hero_.surface_effect_time;
    const int32_t n = spawn();
    EXPECT_EQ(n != 0, c.spawns);
    // A spawned effect marks the unit's time; a refused one leaves it.
    EXPECT_EQ(hero_.surface_effect_time, c.spawns ? frame_clock.game_ms : before);
    // Back to the hero on grass, a second ago.
    animation_particle_effect_array.clear();
    weather_system.reset(0);
    water_array.deinit();
    hero_.recno = HERO;
    hero_.actor = nullptr;
    if (body_) physis_sys.objects.destroy(body_);
    // Zero keeps TearDown and the next pass from destroying the body twice.
    body_ = 0;
    space_.polygons.clear();
    hero_.surface_effect_time = frame_clock.game_ms - 1000;
  }
}

// This record leaves ground_effect unset, so the ground rules do not apply: the unit is not the
// controlled one and it rains, yet slot 2 spawns.
TEST_F(UnitEffectSpawnTest, AnEffectSlotSpawnsForAnyUnitWhereverItStands) {
  AnimScrRecord r;
  r.emitter_flag = 1;
  std::snprintf(r.effect_names[2], sizeof r.effect_names[2], "flash");
  r.effect_emitters[2] = particle_emitter_res.find("flash.txt", true);
  r.start_delays[2] = 100;
  r.durations[2] = 0;
  // Turned by a quarter, (10, 0, 5) becomes (0, 10, 5); height is not affected by the facing.
  r.offsets[2][0] = 10;
  r.offsets[2][1] = 0;
  r.offsets[2][2] = 5;
  r.attach_modes[2] = 1;
  hero_.recno = HERO + 1;
  hero_.facing = 1.5707964f;  // a quarter turn: the offset along x points along y
  weather_system.start(WeatherSystem::RAIN);
  EXPECT_EQ(animation_particle_effect_array.spawn_for_unit(r, nullptr, 0, hero_), 0);  // an empty slot
  EXPECT_EQ(animation_particle_effect_array.spawn_for_unit(r, nullptr, 6, hero_), 0);  // no such slot
  const uint32_t t0 = frame_clock.game_ms;
  const int32_t n = animation_particle_effect_array.spawn_for_unit(r, nullptr, 2, hero_);
  ASSERT_NE(n, 0);
  AnimationParticleEffect* e = animation_particle_effect_array[n];
  EXPECT_STREQ(e->system.name(), "flash");
  EXPECT_EQ(e->start_time, t0 + 100);
  EXPECT_EQ(e->expiry_time, t0);  // a slot's duration of 0 expires at once
  EXPECT_EQ(e->heading, hero_.facing);
  EXPECT_NEAR(e->system.position()[0], hero_.position.x, 0.01f);
  EXPECT_NEAR(e->system.position()[1], hero_.position.y + 10.0f, 0.01f);
  EXPECT_NEAR(e->system.position()[2], hero_.position.z + 5.0f, 0.01f);
  D3DVECTOR carrier;
  e->system.actor()->get_position(carrier);
  EXPECT_NEAR(carrier.y, hero_.position.y + 10.0f, 0.01f);
  // Nothing shows before the delay; after it the effect lives only while its first particles do.
  EyeCamera camera;
  camera.place(D3DVECTOR{hero_.position.x - 400, hero_.position.y, 0});
  // At most twenty steps, one second of game time, so an effect that never ends fails the check
  // below instead of hanging the test.
  for (int i = 0; i < 20 && !animation_particle_effect_array.is_deleted(n); ++i) {
    frame_clock.game_ms += 50;
    frame_clock.game_elapsed_ms = 50;
    animation_particle_effect_array.process(&camera);
    // Only the first step, at t0 + 50, comes in here; the second reaches t0 + 100 exactly. So e is
    // not read once its effect may have been deleted.
    if (frame_clock.game_ms < t0 + 100) {
      EXPECT_FALSE(e->system.is_active());
    }
  }
  EXPECT_TRUE(animation_particle_effect_array.is_deleted(n));
  // The record number form looks the unit up: a number naming no unit spawns nothing.
  EXPECT_EQ(animation_particle_effect_array.spawn_for_unit(r, nullptr, 2, int32_t{HERO}), 0);
}

// Here the spawn is reached through Unit::process: the animation entry leads to the record, its
// event_script to the script, and the script's first slot to the ground effect.
TEST_F(UnitEffectSpawnTest, TheHerosActionRaisesItsGroundEffectAtTheSlotsInterval) {
  world_array.current = &area_.world;
  units_imports.controlled_unit = [] { return HERO; };
  std::string text = "EventScript 1\r\nCode: RUN_DUST\r\nEmitterFlag: 1\r\nGroundEffect: 1\r\n";
  for (int slot = 1; slot <= 6; ++slot)
    text += "Effect" + std::to_string(slot) + (slot == 1 ? ": ground" : ": none") +
            "  Delay: 0  Duration: 200  Interval: 300  X: 0  Y: 0  Z: 0  Attach: 0  Spare: 0\r\n";
  text += "END\r\n";
  const int32_t script = animation_script_res.add(reinterpret_cast<const uint8_t*>(text.data()),
                                                  static_cast<uint32_t>(text.size()));
  animation_script_res.initialised = 1;
  ASSERT_NE(animation_script_res[script], nullptr);
  AnimGroup group;
  group.records.resize(1);
  group.records[0].event_script = script;
  actor_.init();
  hero_.actor = &actor_;
  hero_.anim_group = &group;
  hero_.anim_entry = 1;
  stand_on(1);
  // Waits add up from step to step: 100000, 100100, 100350, 100750. Spawns mark 100000 and 100350,
  // so the last step is 400 ms past its mark and only the other unit's number holds it back. The
  // effects are not processed in between, so live_count does not fall.
  struct Step {
    uint32_t after_ms;
    int32_t unit;
    int32_t want_live;
  } steps[] = {
      {0, HERO, 1},        // at once on mud
      {100, HERO, 1},      // within the 300 ms interval
      {250, HERO, 2},      // 350 ms after the first
      {400, HERO + 1, 2},  // another unit the player does not control
  };
  for (const Step& s : steps) {
    frame_clock.game_ms += s.after_ms;
    hero_.recno = static_cast<int16_t>(s.unit);
    EXPECT_EQ(hero_.process(0), 1);
    EXPECT_EQ(animation_particle_effect_array.live_count(), s.want_live) << frame_clock.game_ms;
  }
  EXPECT_EQ(spawned_script(1), "ground_mud");
  // The group is a local of this test and the hero outlives it.
  hero_.anim_group = nullptr;
  animation_script_res.deinit();
  world_array.current = nullptr;
}

// A splash needs the surface above the hero, more than 2000 ms since the last one and at least two
// scripts, of which the last is used. With a count of 2 that is scripts[1], the mud; with 1
// nothing is stirred.
TEST_F(UnitEffectSpawnTest, TheHeroWadingStirsTheWatersLastSplashEveryTwoSeconds) {
  world_array.current = &area_.world;
  units_imports.controlled_unit = [] { return HERO; };
  actor_.init();
  hero_.actor = &actor_;
  const int32_t flash = particle_emitter_res.find("flash.txt", true);
  const int32_t mud = particle_emitter_res.find("ground_mud.txt", true);
  struct Case {
    const char* name;
    float surface;
    int32_t scripts;
    uint32_t since_last;
    const char* want;
  } cases[] = {
      {"below the surface", 50.0f, 2, 2001, "ground_mud"},
      {"two seconds after the last", 50.0f, 2, 2000, "(none)"},
      {"a water with one splash script", 50.0f, 1, 2001, "(none)"},
      {"above the surface", -5.0f, 2, 2001, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaterRegion* water =
        water_array[water_array.add(0, make_box(0, 0, c.surface, 5000, 5000, c.surface), nullptr)];
    ASSERT_NE(water, nullptr);
    water->scripts[0] = flash;
    water->scripts[1] = mud;
    water->script_count = c.scripts;
    hero_.water_effect_time = frame_clock.game_ms - c.since_last;
    const uint32_t before = hero_.water_effect_time;
    EXPECT_EQ(hero_.process(0), 1);
    // At most one effect is expected, and it takes record 1 because the array is cleared after
    // each case.
    const int32_t n = animation_particle_effect_array.count() ? 1 : 0;
    EXPECT_EQ(spawned_script(n), c.want);
    if (n) {
      // The splash floats 5 units over the surface, at z 55 here, and not at the hero's feet at z
      // 0.
      EXPECT_NEAR(animation_particle_effect_array[n]->system.position()[2], c.surface + 5.0f, 0.01f);
      EXPECT_EQ(hero_.water_effect_time, frame_clock.game_ms);
    } else {
      EXPECT_EQ(hero_.water_effect_time, before);
    }
    animation_particle_effect_array.clear();
    water_array.deinit();
  }
  world_array.current = nullptr;
}

}  // namespace
