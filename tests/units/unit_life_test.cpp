// A unit's life on the sample models: made from its type step by step (the drop draw by class and
// rank with a seeded generator, the grids, the idle letters, the crew tables), shown and hidden as
// its scene loads and goes (twice changing nothing, every model reference given back exactly once,
// a dead unit without a collision shape), carried across sectors and scenes with its hand items and
// its crew, and released for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "foundation/async_reader.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "media/media_imports.h"
#include "media/speech_script.h"
#include "models/actor.h"
#include "models/bone_name_table.h"
#include "models/morph.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "tests/world/world_fixture.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/upgrade_res.h"
#include "world/particle_emitter_res.h"
#include "world/weapon_trail.h"
#include "world/weather_system.h"
#include "world/world_imports.h"

namespace {

class UnitLifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured_boxes().clear();
    async_reader.init();
    bone_name_res.load_built_in();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    model_res.init();
    physis_sys.create();
    unit_array.init();
    world_imports.show_scene_units = [](WorldScene* s) { unit_array.show_scene_units(s); };
    world_imports.hide_scene_units = [](WorldScene* s) { unit_array.hide_scene_units(s); };

    sword = add_item("SWORD", 2);
    shield = add_item("SHIELD", 0);
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "FIGHTER");
    std::snprintf(t.display_name, sizeof t.display_name, "Fighter");
    t.models[0] = model_res.find_or_add("MODEL\\PROP\\", "BARREL", 0);
    t.models[1] = model_res.find_or_add("MODEL\\PROP\\", "BOX", 0);
    t.extra_variant_count = 1;
    t.hit_points = 120;
    t.energy_points = 40;
    t.hand_items[0] = sword;
    t.hand_items[1] = shield;
    t.shape = SHAPE_CYLINDER;
    t.cylinder[3] = 30.0f;
    t.cylinder[4] = 180.0f;
    t.unit_params[1] = 60;
    fighter = static_cast<int16_t>(unit_res.add(std::move(t)));
  }
  void TearDown() override {
    unit_array.clear();
    item_array.deinit();
    item_res.deinit();
    unit_res.deinit();
    physis_sys.destroy();
    model_res.deinit();
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
    bone_name_res.free();
    async_reader.shutdown();
    use_test_imports();
  }

  static int16_t add_item(const char* model, int16_t blur_points) {
    ItemInfo info;
    info.name = model;
    info.model_folder = "ITEM\\";
    info.main_model_file = model;
    info.main_model = static_cast<int16_t>(model_res.find_or_add("ITEM\\", model, 0));
    info.blur_vertex_count = blur_points;
    info.blur_vertices[1][2] = 60.0f;
    return item_res.add(info);
  }
  int32_t refs(int32_t model) const { return model_res[model]->ref_count; }
  int32_t body_model() const { return unit_res[fighter]->models[0]; }
  int32_t item_model(int16_t type) const { return item_res[type]->main_model; }

  Unit& make(float x = 100, float y = 100) {
    Unit& u = *unit_array[unit_array.add(fighter)];
    u.position = D3DVECTOR{x, y, 0};
    return u;
  }

  std::unique_ptr<ScopedCwd> cwd_;
  int16_t sword = 0, shield = 0, fighter = 0;
};

TEST_F(UnitLifeTest, AUnitTakesItsTypesValues) {
  misc.set_seed(7);
  Unit& u = make();
  EXPECT_EQ(u.unit_type, fighter);
  EXPECT_EQ(u.name, "Fighter");
  EXPECT_EQ(u.hit_point, 120);
  EXPECT_EQ(u.critical_mark, 120);
  EXPECT_EQ(u.energy_point, 40);
  EXPECT_EQ(u.morale, 60);
  EXPECT_EQ(u.action, 1);
  EXPECT_EQ(u.combo_letters[0], 255);
  EXPECT_EQ(u.crew_position, -1);
  EXPECT_EQ(u.accuracy, 50);
  EXPECT_EQ(u.attack_behaviour, 1);
  ASSERT_NE(u.equipment, nullptr);
  EXPECT_EQ(u.equipment->hand_mode, 1);
  EXPECT_EQ(u.equipment->hand_slot_type(0), sword);
  EXPECT_EQ(u.equipment->hand_slot_type(1), shield);
  EXPECT_NE(u.equipment->grid(UnitEquipment::ACCESSORY_GRID), nullptr);
  EXPECT_EQ(u.equipment->grid(UnitEquipment::MAIN_BAG), nullptr);
  EXPECT_EQ(u.has_crew, 0);
  EXPECT_TRUE(u.crew.empty());
  // Nothing of the body is made before the unit is shown.
  EXPECT_EQ(u.actor, nullptr);
  EXPECT_EQ(refs(body_model()), 0);
}

TEST_F(UnitLifeTest, IdleLettersGridsAndCrewTablesFollowTheType) {
  // The idle letters: 0 to 3 of them, over many units each count turns up and the rest stays 255.
  bool seen[4] = {};
  misc.set_seed(11);
  for (int i = 0; i < 60; ++i) {
    Unit& u = make();
    ASSERT_GE(u.idle_letter_count, 0);
    ASSERT_LE(u.idle_letter_count, 3);
    seen[u.idle_letter_count] = true;
    for (int k = 0; k < u.idle_letter_count; ++k) EXPECT_EQ(u.idle_letters[k], 'A');
    if (u.idle_letter_count == 0) {
      EXPECT_EQ(u.idle_letters[0], 255);
    }
  }
  for (bool s : seen) EXPECT_TRUE(s);

  struct Case {
    int16_t rank;
    int crew_slots;
    bool inventory;
  };
  const Case cases[] = {{RANK_INFANTRY, 0, false}, {RANK_CAVALRY, 0, false}, {RANK_CAPTAIN, 0, true},
                        {RANK_GENERAL, 2, true},   {RANK_KING, 0, true},     {RANK_ARCHER, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank);
    UnitType t = *unit_res[fighter];
    t.rank = c.rank;
    t.crew.assign(size_t(c.crew_slots), CrewSlot{});
    const int16_t type = static_cast<int16_t>(unit_res.add(std::move(t)));
    Unit& u = *unit_array[unit_array.add(type)];
    EXPECT_EQ(u.equipment->grid(UnitEquipment::MAIN_BAG) != nullptr, c.inventory);
    EXPECT_EQ(u.equipment->grid(UnitEquipment::SECOND_BAG) != nullptr, c.inventory);
    EXPECT_EQ(u.has_crew, c.crew_slots ? 1 : 0);
    EXPECT_EQ(u.crew, std::vector<int32_t>(size_t(c.crew_slots), 0));
    EXPECT_EQ(u.crew_b, std::vector<int32_t>(size_t(c.crew_slots), 0));
  }
}

TEST_F(UnitLifeTest, TheTypesStartingUpgradesAreLearnedAndAppliedOnce) {
  upgrade_res.init();
  struct Case {
    const char* list;  // null: the type names none
    int32_t list_number;
    std::vector<const char*> learned;
  };
  const Case cases[] = {
      {"HERO_UPGRADES", 0, {"COMBO_AA", "HP_UP"}},
      {"SOLDIER_UPGRADES", 0, {"COMBO_AA"}},
      {"ARCHER_UPGRADES", 0, {"DEX_UP"}},
      {nullptr, 0, {}},
      {nullptr, 99, {}},  // a list number the table lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? c.list : std::to_string(c.list_number));
    UnitType t = *unit_res[fighter];
    t.upgrade_list = c.list ? upgrade_res.find_unit_list(c.list) : c.list_number;
    const int16_t type = static_cast<int16_t>(unit_res.add(std::move(t)));
    Unit& u = *unit_array[unit_array.add(type)];
    // Made again from its type, the unit still knows each once.
    u.init_from_type(type);
    ASSERT_EQ(u.upgrades.count(), int32_t(c.learned.size()));
    for (size_t i = 0; i < c.learned.size(); ++i) {
      const UnitUpgradeEntry* e = u.upgrades[int32_t(i) + 1];
      EXPECT_EQ(e->upgrade, upgrade_res.find(c.learned[i]));
      EXPECT_EQ(e->level, 1);
      EXPECT_EQ(e->applied, 1);
    }
    const bool combo = std::find_if(c.learned.begin(), c.learned.end(), [](const char* n) {
                         return std::string(n) == "COMBO_AA";
                       }) != c.learned.end();
    EXPECT_EQ(u.has_combo("C_AA"), combo);
  }
  unit_array.clear();
  upgrade_res.deinit();
}

TEST_F(UnitLifeTest, TheDropDrawFollowsClassAndRank) {
  const std::string list = "Number: 1\r\nName: LOOT\r\nSWORD 10,1\r\nEnd\r\n";
  ItemLookup lookup;
  lookup.find = [](const char*) { return int16_t{1}; };
  const int loot = drop_item_res.add_from_text(reinterpret_cast<const uint8_t*>(list.data()),
                                               uint32_t(list.size()), "test", "LOOT", lookup);
  ASSERT_EQ(loot, 1);
  unit_constants::linf_di = 30;
  unit_constants::lcap_di = 80;
  struct Case {
    const char* what;
    int16_t unit_class, rank, drop_list;
    int low, high;  // drops in 200 units
  };
  const Case cases[] = {
      {"no list never drops", UNIT_LIGHT_INFANTRY, RANK_GENERAL, 0, 0, 0},
      {"a general always drops", UNIT_CITIZEN, RANK_GENERAL, 1, 200, 200},
      {"a king always drops", UNIT_CAVALRY, RANK_KING, 1, 200, 200},
      {"a citizen soldier never drops", UNIT_CITIZEN, RANK_INFANTRY, 1, 0, 0},
      {"a cart never drops", UNIT_CART, RANK_CAPTAIN, 1, 0, 0},
      {"light infantry: about 30 in 100", UNIT_LIGHT_INFANTRY, RANK_INFANTRY, 1, 40, 85},
      {"a light infantry captain: about 80 in 100", UNIT_LIGHT_INFANTRY, RANK_CAPTAIN, 1, 140, 185},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitType t = *unit_res[fighter];
    t.unit_class = c.unit_class;
    t.rank = c.rank;
    t.drop_list = c.drop_list;
    const int16_t type = static_cast<int16_t>(unit_res.add(std::move(t)));
    misc.set_seed(3);
    int drops = 0;
    for (int i = 0; i < 200; ++i) {
      Unit& u = *unit_array[unit_array.add(type)];
      if (u.drop_item) {
        EXPECT_EQ(u.drop_item, 1);
        EXPECT_EQ(u.drop_item_level, 1);
        ++drops;
      }
      unit_array.del(u.recno);
    }
    EXPECT_GE(drops, c.low);
    EXPECT_LE(drops, c.high);
  }
  drop_item_res.deinit();
}

// ---- shown and hidden with the scene ------------------------------------------------------------

class UnitSceneTest : public UnitLifeTest {
 protected:
  void SetUp() override {
    UnitLifeTest::SetUp();
    // Named after the sample valley, whose light files the activation reads; its scenes are the test's.
    area = std::make_unique<ActiveWorld>("VALLEY\\VALLEY");
    // Scene a: sectors a1 (x 0..600) and a2 (600..1000); scene b beside it: one sector b1.
    a = area->add_scene("a", make_box(0, 0, -5000, 1000, 1000, 5000));
    b = area->add_scene("b", make_box(1000, 0, -5000, 2000, 1000, 5000));
    ActiveWorld::read_sectors(*a, 15, 15, {{"a1", 0, 600, 0, 1000}, {"a2", 600, 1000, 0, 1000}});
    ActiveWorld::read_sectors(*b, 15, 15, {{"b1", 0, 1000, 0, 1000}});
    a->state = b->state = WorldScene::LOADED;
  }
  void TearDown() override {
    unit_array.clear();
    item_array.deinit();
    area.reset();
    UnitLifeTest::TearDown();
  }
  // Every model reference the units hold, one per shown unit: the type's on its two variants (the
  // model table counts the type once), the circle's in the model table, the two item types'.
  std::vector<int32_t> all_refs() const {
    const UnitType& t = *unit_res[fighter];
    return {t.model_refs[0], t.model_refs[1], refs(unit_array.circle_model(0)), item_res[sword]->part_refs[0],
            item_res[shield]->part_refs[0]};
  }
  Unit& place(float x, float y) {
    Unit& u = make(x, y);
    u.set_world(&area->world);
    u.update_sector();
    return u;
  }

  std::unique_ptr<ActiveWorld> area;
  WorldScene* a = nullptr;
  WorldScene* b = nullptr;
};

TEST_F(UnitSceneTest, AUnitInALoadedSceneIsShownWithItsHandsAndCircle) {
  Unit& u = place(100, 100);
  ASSERT_EQ(u.in_scene, 1);
  ASSERT_NE(u.actor, nullptr);
  EXPECT_EQ(u.actor, u.own_actor);
  EXPECT_EQ(u.world_scene, a);
  EXPECT_EQ(u.scene_sector, a->sector(1));
  EXPECT_EQ(u.actor->sector, a->sector(1));
  EXPECT_EQ(u.scene_links.scene, a);
  EXPECT_EQ(u.actor->kind, Actor::KIND_UNIT);
  EXPECT_EQ(u.actor->owner, &u);
  EXPECT_EQ(u.actor->shape_kind, Actor::SHAPE_CYLINDER);
  EXPECT_GT(u.actor->collision, 0);
  ASSERT_NE(u.selection_circle, nullptr);
  EXPECT_FALSE(u.selection_circle->is_visible());
  EXPECT_EQ(u.selection_circle->sector, a->sector(1));
  // The sword in the right hand with its trail, the shield in the left without one.
  const Item* right = item_array[u.right_hand_item];
  const Item* left = item_array[u.left_hand_item];
  ASSERT_TRUE(right && left && right->actor && left->actor);
  EXPECT_EQ(right->item_type, sword);
  EXPECT_EQ(left->item_type, shield);
  EXPECT_EQ(right->actor->sector, a->sector(1));
  EXPECT_EQ(right->scene_links.scene, a);
  EXPECT_EQ(right->world, &area->world);
  EXPECT_NE(u.right_trail, nullptr);
  EXPECT_EQ(u.left_trail, nullptr);
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{1, 0, 1, 1, 1}));

  // Selecting it shows the circle.
  u.show_selection_circle(true);
  EXPECT_TRUE(u.selection_circle->is_visible());
  u.show_selection_circle(false);
  EXPECT_FALSE(u.selection_circle->is_visible());
}

TEST_F(UnitSceneTest, ShowingAndHidingTwiceChangeNothingAndHidingGivesBackEveryReference) {
  Unit& u = place(100, 100);
  Actor* body = u.actor;
  const int16_t right = u.right_hand_item;
  u.show_in_scene();
  EXPECT_EQ(u.actor, body);
  EXPECT_EQ(u.right_hand_item, right);
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{1, 0, 1, 1, 1}));

  // A second unit holds its own references on the same models.
  Unit& other = place(150, 100);
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{2, 0, 2, 2, 2}));

  u.hide_from_scene();
  EXPECT_EQ(u.in_scene, 0);
  EXPECT_EQ(u.actor, nullptr);
  EXPECT_EQ(u.own_actor, nullptr);
  EXPECT_EQ(u.selection_circle, nullptr);
  EXPECT_EQ(u.scene_sector, nullptr);
  EXPECT_EQ(u.right_hand_item, 0);
  EXPECT_EQ(u.left_hand_item, 0);
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{1, 0, 1, 1, 1}));
  u.hide_from_scene();
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{1, 0, 1, 1, 1}));

  // Released for good after hiding: the references it gave back are not given back again, so the
  // other unit's models stay loaded.
  unit_array.del(u.recno);
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{1, 0, 1, 1, 1}));
  EXPECT_EQ(refs(body_model()), 1);
  ASSERT_NE(model_res[body_model()]->model, nullptr);
  EXPECT_NE(other.actor->definition, nullptr);
  unit_array.del(other.recno);
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(refs(body_model()), 0);
  EXPECT_EQ(refs(item_model(sword)), 0);
  for (int32_t i = 1; i <= item_array.size(); ++i) EXPECT_EQ(item_array[i], nullptr);
}

TEST_F(UnitSceneTest, TheScenesReleaseHidesItsUnitsAndItsLoadShowsThemAgain) {
  Unit& u = place(100, 100);
  u.anim_entry = 0;
  Unit& beside = place(1500, 100);
  ASSERT_EQ(beside.world_scene, b);
  a->release();
  EXPECT_EQ(u.in_scene, 0);
  EXPECT_EQ(u.scene_sector, nullptr);
  EXPECT_EQ(u.actor, nullptr);
  EXPECT_EQ(u.world_scene, a);  // still listed in the scene it stands in
  EXPECT_EQ(beside.in_scene, 1);
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{1, 0, 1, 1, 1}));

  // Loaded again (its sectors back): the stage that shows the units finds them.
  ActiveWorld::read_sectors(*a, 15, 15, {{"a1", 0, 600, 0, 1000}, {"a2", 600, 1000, 0, 1000}});
  a->state = WorldScene::LOADED;
  world_imports.show_scene_units(a);
  EXPECT_EQ(u.in_scene, 1);
  EXPECT_EQ(u.scene_sector, a->sector(1));
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{2, 0, 2, 2, 2}));
}

// The rain, snow and splashes stand in the sector of the hero's body; releasing the hero's scene
// takes them out of it before its sectors go, and releasing another scene leaves them.
TEST_F(UnitSceneTest, TheWeatherAroundTheHeroLeavesTheHerosReleasedScene) {
  particle_emitter_res.init();
  static int32_t hero_recno = 0;
  hero_recno = place(100, 100).recno;
  Unit& other = place(1500, 100);
  ASSERT_EQ(other.world_scene, b);
  world_imports.controlled_unit = [] { return hero_recno; };
  world_imports.weather_hero = [](int32_t recno, WeatherHero& out) {
    const Unit* u = unit_array[recno];
    if (!u) return false;
    out.position = u->position;
    out.body = u->actor;
    return true;
  };
  Camera camera;
  camera.init();
  weather_system.create();
  weather_system.start(WeatherSystem::RAIN);
  weather_system.start(WeatherSystem::SNOW);
  weather_system.update(0.033f, camera, WeatherSystem::RAIN);
  weather_system.update(0.033f, camera, WeatherSystem::SNOW);
  Actor* rain = weather_system.rain().actor();
  Actor* snow = weather_system.snow().actor();
  ASSERT_TRUE(rain && snow);
  EXPECT_EQ(rain->sector, a->sector(1));
  EXPECT_EQ(snow->sector, a->sector(1));
  EXPECT_TRUE(weather_system.in_scene(*a));
  EXPECT_FALSE(weather_system.in_scene(*b));

  b->release();
  EXPECT_EQ(rain->sector, a->sector(1));
  EXPECT_EQ(other.in_scene, 0);
  a->release();
  EXPECT_EQ(rain->sector, nullptr);
  EXPECT_EQ(snow->sector, nullptr);
  EXPECT_EQ(weather_system.splash().actor() ? weather_system.splash().actor()->sector : nullptr, nullptr);
  EXPECT_FALSE(weather_system.in_scene(*a));
  weather_system.reset(0);
  particle_emitter_res.deinit();
}

TEST_F(UnitSceneTest, ADeadUnitShownAgainHasNoCollisionShape) {
  Unit& u = place(100, 100);
  EXPECT_EQ(u.actor->shape_kind, Actor::SHAPE_CYLINDER);
  u.hide_from_scene();
  u.hit_point = 0;
  u.extra_lives = 0;
  u.show_in_scene();
  ASSERT_NE(u.actor, nullptr);
  EXPECT_EQ(u.actor->shape_kind, Actor::SHAPE_POINT);
}

TEST_F(UnitSceneTest, SettingTheSameWorldChangesNothingAndAnotherLeavesTheScene) {
  Unit& u = place(100, 100);
  u.set_world(&area->world);
  EXPECT_EQ(u.scene_links.scene, a);
  EXPECT_EQ(u.actor->sector, a->sector(1));
  u.set_world(nullptr);
  EXPECT_EQ(u.scene_links.scene, nullptr);
  EXPECT_EQ(u.actor->sector, nullptr);
  EXPECT_EQ(a->first_unit(), nullptr);
}

TEST_F(UnitSceneTest, MovingCarriesTheUnitAcrossSectorsAndScenes) {
  Unit& u = place(100, 100);
  const Item* right = item_array[u.right_hand_item];
  struct Case {
    float x, y;
    WorldScene* scene;
    int sector;  // of the scene
  };
  const Case cases[] = {{700, 100, a, 2}, {1200, 500, b, 1}, {300, 900, a, 1}, {1999, 999, b, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    u.set_position(c.x, c.y, 0);
    EXPECT_EQ(u.position.x, c.x);
    EXPECT_EQ(u.world_scene, c.scene);
    EXPECT_EQ(u.scene_links.scene, c.scene);
    EXPECT_EQ(u.scene_sector, c.scene->sector(c.sector));
    EXPECT_EQ(u.actor->sector, c.scene->sector(c.sector));
    EXPECT_EQ(u.selection_circle->sector, c.scene->sector(c.sector));
    EXPECT_EQ(right->actor->sector, c.scene->sector(c.sector));
    EXPECT_EQ(right->scene_links.scene, c.scene);
  }
  // Into a scene that is not loaded: hidden, still listed there.
  b->release();
  u.set_position(1500, 500, 0);
  EXPECT_EQ(u.in_scene, 0);
  EXPECT_EQ(u.world_scene, b);
  EXPECT_EQ(u.actor, nullptr);
  // Back into the loaded one: shown again.
  u.set_position(500, 500, 0);
  EXPECT_EQ(u.in_scene, 1);
  EXPECT_EQ(u.scene_sector, a->sector(1));
}

TEST_F(UnitSceneTest, AnEngineCarriesItsCrew) {
  UnitType t = *unit_res[fighter];
  CrewSlot front, back;
  front.pos[0] = 100;
  back.pos[0] = -100;
  back.pos[2] = 20;
  back.facing = 90;
  t.crew = {front, back};
  t.hand_items[0] = t.hand_items[1] = 0;
  const int16_t engine_type = static_cast<int16_t>(unit_res.add(std::move(t)));
  Unit& engine = *unit_array[unit_array.add(engine_type)];
  engine.position = D3DVECTOR{300, 300, 0};
  engine.set_world(&area->world);
  engine.update_sector();
  Unit& a_man = place(100, 100);
  Unit& b_man = place(100, 100);
  engine.crew = {a_man.recno, b_man.recno};
  engine.set_facing(0.0f);
  engine.set_position(500, 300, 0);
  EXPECT_FLOAT_EQ(a_man.position.x, 600);
  EXPECT_FLOAT_EQ(a_man.position.y, 300);
  EXPECT_FLOAT_EQ(b_man.position.x, 400);
  EXPECT_FLOAT_EQ(b_man.position.z, 20);
  EXPECT_FLOAT_EQ(b_man.get_move_angle(), 90.0f);
  // A dead crew member stays where it fell.
  b_man.hit_point = 0;
  b_man.extra_lives = 0;
  engine.set_position(700, 300, 0);
  EXPECT_FLOAT_EQ(a_man.position.x, 800);
  EXPECT_FLOAT_EQ(b_man.position.x, 400);
}

}  // namespace

namespace {

// ---- bodies, variants and hands -----------------------------------------------------------------

TEST_F(UnitSceneTest, TheAlternateModelIsOnlyWishedForWhileHidden) {
  UnitType& t = *unit_res[fighter];
  t.alt_model = model_res.find_or_add("MODEL\\PROP\\", "TREE", 0);
  Unit& u = make(100, 100);
  u.set_world(&area->world);
  // Out of the scene the wish is recorded and nothing is built or switched.
  u.set_model_option(1, true);
  u.switch_model(1);
  EXPECT_EQ(u.model_option, 1);
  EXPECT_EQ(u.alt_actor, nullptr);
  EXPECT_EQ(u.actor, nullptr);
  // Entering the scene builds it; switching shows it in the same sector with the body's state.
  u.update_sector();
  ASSERT_NE(u.alt_actor, nullptr);
  EXPECT_EQ(u.model_option, 2);
  Actor* own = u.own_actor;
  u.switch_model(1);
  EXPECT_EQ(u.actor, u.alt_actor);
  EXPECT_EQ(u.alt_actor->sector, a->sector(1));
  EXPECT_EQ(own->sector, nullptr);
  // The shown body's collision object is the active one.
  EXPECT_TRUE(physis_sys.is_active(u.alt_actor->collision));
  EXPECT_FALSE(physis_sys.is_active(own->collision));
  // The hands hang on the new body.
  EXPECT_EQ(item_array[u.right_hand_item]->actor->sector, a->sector(1));
  u.switch_model(0);
  EXPECT_EQ(u.actor, own);
  EXPECT_EQ(own->sector, a->sector(1));
  EXPECT_EQ(u.alt_actor->sector, nullptr);
  EXPECT_TRUE(physis_sys.is_active(own->collision));
  EXPECT_FALSE(physis_sys.is_active(u.alt_actor->collision));
  unit_array.del(u.recno);
}

TEST_F(UnitSceneTest, VariantsKeepOrReplaceTheBody) {
  UnitType& t = *unit_res[fighter];
  Unit& u = place(100, 100);
  Actor* body = u.actor;
  const int32_t handle = body->collision;
  // A variant of the same model file: only the number changes, the references move to it.
  t.models[1] = t.models[0];
  u.set_model_variant(1);
  EXPECT_EQ(u.model_variant, 1);
  EXPECT_EQ(u.actor, body);
  EXPECT_EQ(t.model_refs[0], 0);
  EXPECT_EQ(t.model_refs[1], 1);
  // Back to variant 0 and then to a variant of another model: a new body that keeps the collision
  // object, in the same sector, with the hands on it.
  u.set_model_variant(0);
  t.models[1] = model_res.find_or_add("MODEL\\PROP\\", "BOX", 0);
  u.set_model_variant(1);
  ASSERT_NE(u.actor, nullptr);
  EXPECT_EQ(u.actor, u.own_actor);
  EXPECT_EQ(u.actor->definition, model_res[t.models[1]]->model);
  EXPECT_EQ(u.actor->collision, handle);
  EXPECT_EQ(physis_sys.get(handle)->actor, u.actor);
  EXPECT_EQ(u.actor->sector, a->sector(1));
  EXPECT_EQ(t.model_refs[0], 0);
  EXPECT_EQ(t.model_refs[1], 1);
  // Hidden and released: every reference back.
  unit_array.del(u.recno);
  EXPECT_EQ(t.model_refs[0] + t.model_refs[1], 0);
  EXPECT_EQ(refs(t.models[1]), 0);
}

TEST_F(UnitSceneTest, TheBodySwitchedOffMovesStraightFromWhereItStood) {
  Unit& u = place(100, 100);
  EXPECT_EQ(u.floor_polygon(), 0);  // no walk area under it
  u.enable_body(false);
  EXPECT_EQ(u.direct_move, 1);
  EXPECT_FALSE(physis_sys.is_active(u.actor->collision));
  EXPECT_EQ(u.move_target.x, 100.0f);
  EXPECT_EQ(u.move_target.y, 100.0f);
  u.enable_body(true);
  EXPECT_EQ(u.direct_move, 0);
  EXPECT_TRUE(physis_sys.is_active(u.actor->collision));
}

TEST_F(UnitSceneTest, AHorseShowsNoSelectionCircle) {
  UnitType t = *unit_res[fighter];
  t.kind = 2;  // HORSE
  const int16_t horse_type = static_cast<int16_t>(unit_res.add(std::move(t)));
  Unit& horse = *unit_array[unit_array.add(horse_type)];
  horse.position = D3DVECTOR{100, 100, 0};
  horse.set_world(&area->world);
  horse.update_sector();
  ASSERT_NE(horse.selection_circle, nullptr);
  horse.show_selection_circle(true);
  EXPECT_FALSE(horse.selection_circle->is_visible());
}

TEST_F(UnitSceneTest, HandItemsReplacedKeptOrHandedBack) {
  Unit& u = place(100, 100);
  const int16_t sword_item = u.right_hand_item;
  WeaponTrail* trail = u.right_trail.get();
  ASSERT_NE(trail, nullptr);
  // The same item again keeps it and its trail.
  u.set_hand_item(sword_item, 2, false, nullptr);
  EXPECT_EQ(u.right_hand_item, sword_item);
  EXPECT_EQ(u.right_trail.get(), trail);
  ASSERT_NE(item_array[sword_item], nullptr);
  // Cleared with a slot for the old item: handed back, still there.
  int16_t old = 0;
  u.set_hand_item(0, 2, false, &old);
  EXPECT_EQ(old, sword_item);
  EXPECT_EQ(u.right_hand_item, 0);
  EXPECT_EQ(u.right_trail, nullptr);
  ASSERT_NE(item_array[sword_item], nullptr);
  // Cleared without one: deleted.
  const int16_t shield_item = u.left_hand_item;
  u.set_hand_item(0, 3, true, nullptr);
  EXPECT_EQ(item_array[shield_item], nullptr);
  // An item shown on a hand by number enters the unit's world, scene and sector.
  u.attach_item_model(sword_item, 1);
  EXPECT_EQ(item_array[sword_item]->hand_bone, 3);
  EXPECT_EQ(item_array[sword_item]->scene_links.scene, a);
  EXPECT_EQ(item_array[sword_item]->actor->sector, a->sector(1));
}

TEST_F(UnitSceneTest, WanderingStepsAlternateAndStayInTheirArc) {
  Unit& u = place(0, 0);
  // Without a walk area in its scene the unit cannot wander: no walk is started.
  EXPECT_FALSE(u.can_wander(0, 0, 0));
  u.move_target = D3DVECTOR{-1, -1, -1};
  u.wander_mode = 3;
  u.idle_wander();
  EXPECT_EQ(u.move_target.x, -1.0f);
  // With one (a square over the scene): mode 3 heads 90 to 134 degrees past the base heading, 20
  // to 119 along each axis, and the next step runs in mode 0.
  PathSpace walk;
  for (const auto& [x, y] : {std::pair{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}) walk.add_point(x, y, 0);
  for (int i = 1; i <= 4; ++i) walk.add_source_line(i, i % 4 + 1);
  ASSERT_EQ(walk.triangulate(false, nullptr, nullptr), 1);
  a->path_space_1 = &walk;
  ASSERT_TRUE(u.can_wander(0, 0, 0));
  misc.set_seed(5);
  for (int i = 0; i < 200; ++i) {
    // Each step plans anew: a unit keeps a path it still has.
    u.reset_path();
    u.wander_heading = 0.0f;
    u.wander_mode = 3;
    u.idle_wander();
    const float dx = u.move_target.x - u.position.x, dy = u.move_target.y - u.position.y;
    EXPECT_LE(dx, 0.5f);
    EXPECT_GE(dx, -119.0f * 0.73f);
    EXPECT_GE(dy, 20.0f * 0.69f);
    EXPECT_LE(dy, 119.0f);
    EXPECT_EQ(u.wander_mode, 0);
    EXPECT_EQ(u.wander, 1);
  }
  u.idle_wander();
  EXPECT_EQ(u.wander_mode, 1);
  u.reset_path();
  EXPECT_EQ(u.wander, 0);
  a->path_space_1 = nullptr;
}

// The second leg of a wander walk goes on from the first walk's end toward the base heading, found
// over the scene's walk area in the scene's own coordinates, and is walked after the first.
TEST_F(UnitSceneTest, TheWanderLegGoesOnFromTheWalksEndOverTheWalkArea) {
  // Scene b starts at x 1000: its walk area, one square over the whole scene, in scene coordinates.
  auto* space = new PathSpace();
  for (const auto& [x, y] : {std::pair{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}) space->add_point(x, y, 0);
  for (int i = 1; i <= 4; ++i) space->add_source_line(i, i % 4 + 1);
  ASSERT_EQ(space->triangulate(false, nullptr, nullptr), 1);
  space->merge_polygons(false);
  space->mark_groups();
  b->path_space_1 = space;
  Unit& u = place(1500, 500);
  ASSERT_EQ(u.world_scene, b);

  // Without a walk the leg has nowhere to start.
  u.add_wander_leg();
  EXPECT_EQ(u.path.size(), 0);

  u.path.init(1500, 500, 0, 1600, 500, 0);
  u.wander_heading = 0.0f;  // east
  misc.set_seed(21);
  const int along_x = misc.random(100) + 20;
  misc.set_seed(21);
  u.add_wander_leg();
  ASSERT_GE(u.path.size(), 2);
  // The first walk's end comes first, then the leg, which ends east of it.
  EXPECT_EQ(u.path.point(1)->x, 1600.0f);
  EXPECT_EQ(u.path.point(1)->y, 500.0f);
  const Waypoint* end = u.path.destination();
  EXPECT_FLOAT_EQ(end->x, 1600.0f + float(along_x));
  EXPECT_FLOAT_EQ(end->y, 500.0f);
  EXPECT_EQ(u.path.start.x, 1500.0f);

  // The clearance: a body's for every type but the siege engines other than rams, which keep three
  // times their shape's size and search with the other tolerance.
  const int32_t body_r = unit_constants::body_r;
  unit_constants::body_r = 25;
  struct Case {
    const char* what;
    int16_t unit_class, kind;
    int32_t shape;
    float clearance, tolerance;
  };
  const Case cases[] = {
      {"a soldier", UNIT_LIGHT_INFANTRY, 0, SHAPE_SPHERE, 25.0f, -1.0f},
      {"a ram", UNIT_SIEGE_WEAPON, UNIT_KIND_BATTERING_RAM, SHAPE_SPHERE, 25.0f, -1.0f},
      {"an engine's sphere", UNIT_SIEGE_WEAPON, 4, SHAPE_SPHERE, 120.0f, 0.5f},
      {"an engine's box: its widest corner", UNIT_SIEGE_WEAPON, 4, SHAPE_BOX3D, 210.0f, 0.5f},
      {"an engine's cylinder", UNIT_SIEGE_WEAPON, 4, SHAPE_CYLINDER, 90.0f, 0.5f},
      {"an engine without a shape", UNIT_SIEGE_WEAPON, 4, SHAPE_NONE, 150.0f, 0.5f},
  };
  for (const Case& c : cases) {
    UnitType t = *unit_res[fighter];
    t.unit_class = c.unit_class;
    t.kind = c.kind;
    t.shape = c.shape;
    t.sphere[3] = 40.0f;
    const float box[6] = {-50, 20, 0, 60, -70, 90};
    std::copy(box, box + 6, t.box);
    t.cylinder[3] = 30.0f;
    Unit engine;
    engine.unit_type = static_cast<int16_t>(unit_res.add(std::move(t)));
    float tolerance = 0.0f;
    EXPECT_EQ(engine.wander_clearance(&tolerance), c.clearance) << c.what;
    EXPECT_EQ(tolerance, c.tolerance) << c.what;
  }
  unit_constants::body_r = body_r;
}

// Many units shown and hidden with their scenes again and again: every model reference they take is
// given back, no hand item outlives its unit's stay, and a sword's trail makes its ribbon only when
// it first swings.
TEST_F(UnitSceneTest, ManyUnitsComingAndGoingBalanceTheirReferencesAndMakeTrailsWhenSwung) {
  world_imports.item_actor = [](int32_t recno) -> Actor* {
    const Item* item = recno ? item_array[recno] : nullptr;
    return item ? item->actor : nullptr;
  };
  std::vector<int32_t> in_a, in_b;
  for (int i = 0; i < 12; ++i) in_a.push_back(place(40.0f + 80.0f * float(i), 300).recno);
  for (int i = 0; i < 5; ++i) in_b.push_back(place(1100.0f + 150.0f * float(i), 300).recno);
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{17, 0, 17, 17, 17}));
  const auto live_items = [] {
    int n = 0;
    for (int32_t i = 1; i <= item_array.size(); ++i) n += item_array[i] != nullptr;
    return n;
  };
  EXPECT_EQ(live_items(), 2 * 17);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    a->release();
    EXPECT_EQ(all_refs(), (std::vector<int32_t>{5, 0, 5, 5, 5}));
    EXPECT_EQ(live_items(), 2 * 5);
    for (const int32_t recno : in_a) {
      const Unit& u = *unit_array[recno];
      EXPECT_EQ(u.actor, nullptr);
      EXPECT_EQ(u.right_trail, nullptr);
    }
    ActiveWorld::read_sectors(*a, 15, 15, {{"a1", 0, 600, 0, 1000}, {"a2", 600, 1000, 0, 1000}});
    a->state = WorldScene::LOADED;
    world_imports.show_scene_units(a);
    EXPECT_EQ(all_refs(), (std::vector<int32_t>{17, 0, 17, 17, 17}));
    EXPECT_EQ(live_items(), 2 * 17);
    // A shown sword's trail holds no ribbon until it swings; swung, the ribbon stands in the unit's
    // sector.
    Unit& u = *unit_array[in_a[size_t(round)]];
    ASSERT_NE(u.right_trail, nullptr);
    EXPECT_EQ(u.right_trail->actor, nullptr);
    u.right_trail->start(0);
    ASSERT_NE(u.right_trail->actor, nullptr);
    EXPECT_EQ(u.right_trail->actor->sector, u.scene_sector);
    EXPECT_EQ(u.right_trail->active, 1);
  }
  a->release();
  b->release();
  EXPECT_EQ(all_refs(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(refs(body_model()), 0);
  EXPECT_EQ(refs(item_model(sword)), 0);
  EXPECT_EQ(refs(item_model(shield)), 0);
  EXPECT_EQ(live_items(), 0);
}

// The knight's face (the sample's "MORPH" row of the units' KNIGHT): every body a unit builds of a
// model with morphs carries its own copy of them, a model without morphs gives none, and a speech
// script bound to the shown body moves the face row by row.
TEST_F(UnitSceneTest, BodiesOfAModelWithMorphsCarryThemAndASpeechScriptMovesThem) {
  UnitType& t = *unit_res[fighter];
  const int32_t knight = model_res.find_or_add("UNIT\\", "KNIGHT.AM1", 0);
  ASSERT_EQ(model_res[knight]->morphs.size(), 1u);
  t.models[0] = knight;
  t.models[1] = model_res.find_or_add("UNIT\\", "KNIGHT.AM1", 1);  // the same file, another record
  t.alt_model = knight;
  struct Case {
    const char* body;
    Actor* (*build)(Unit&);
    bool morphed;
  };
  const Case cases[] = {
      {"shown", [](Unit& u) { return u.actor; }, true},
      {"another variant",
       [](Unit& u) {
         u.set_model_variant(1);
         return u.actor;
       },
       true},
      {"alternate",
       [](Unit& u) {
         u.set_model_option(1, true);
         return u.alt_actor;
       },
       true},
      {"variant without morphs",
       [](Unit& u) {
         unit_res[u.unit_type]->models[1] = model_res.find_or_add("MODEL\\PROP\\", "BARREL", 0);
         u.set_model_variant(1);
         return u.actor;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    t.models[1] = model_res.find_or_add("UNIT\\", "KNIGHT.AM1", 1);
    Unit& u = place(100, 100);
    Actor* body = c.build(u);
    ASSERT_NE(body, nullptr);
    if (!c.morphed) {
      EXPECT_EQ(body->get_morph_count(), 0);
      unit_array.del(u.recno);
      continue;
    }
    ASSERT_EQ(body->get_morph_count(), 1);
    const Morph* face = body->find_morph("face");
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face, model_res[knight]->morphs[0].morph) << "a copy, not the model's own";
    ASSERT_EQ(face->target_count(), 3);
    EXPECT_STREQ(face->targets[0].name, "REST");
    EXPECT_EQ(face->current_target, 1) << "at rest";
    EXPECT_EQ(face->animation, nullptr) << "no weight tracks: only speech moves it";
    unit_array.del(u.recno);
  }

  // The face of the shown body through a line: open, then a smile, then rest.
  MediaImports& m = media_imports;
  m.find_morph = [](Actor* a, const char* name) { return a ? a->find_morph(name) : nullptr; };
  m.morph_target_count = [](Morph* f) { return f->target_count(); };
  m.find_morph_target = [](Morph* f, const char* name) { return f->find_target(name); };
  m.set_morph_weights = [](Morph* f, const float* w) { f->set_weights(w); };
  m.blend_morph_weights = [](Morph* f, const float* w, uint32_t start, int32_t duration) {
    f->blend_to_weights(w, start, uint32_t(duration));
  };
  Unit& u = place(100, 100);
  Morph* face = u.actor->find_morph("FACE");
  ASSERT_NE(face, nullptr);
  // The chin's and the cheeks' heights in the head bone's space.
  const auto heights = [&] {
    face->apply_to_plane(*u.actor->plane, nullptr);
    float low = 1e9f, high = -1e9f;
    for (int32_t i = 0; i < face->vertex_count; ++i) {
      low = std::min(low, face->current_positions[i].z);
      high = std::max(high, face->current_positions[i].z);
    }
    return std::pair<float, float>{low, high};
  };
  frame_clock.game_ms = 5000;
  const std::pair<float, float> rest = heights();
  SpeechScript speech;
  const std::string line = "time,text,FACE\n0.0s,Open,OPEN[100]\n1.0s,wide.,SMILE\n2.0s,,REST\n";
  ASSERT_TRUE(speech.load_text(line.data(), int32_t(line.size())));
  speech.set_model(u.actor);
  speech.play();
  struct Step {
    uint32_t ms;
    float chin_drop, cheek_lift;
  };
  // OPEN drops the chin 3.2; SMILE lifts the cheeks 1.2; halfway between rows the face is halfway.
  // Drawn every 25 ms, a blend ends within a frame of its goal.
  const Step steps[] = {{0, 3.2f, 0}, {500, 1.6f, 0.6f}, {1000, 0, 1.2f}, {2000, 0, 0}};
  size_t next = 0;
  for (uint32_t ms = 0; ms <= 2000; ms += 25) {
    frame_clock.game_ms = 5000 + ms;
    speech.update();
    const std::pair<float, float> now = heights();
    if (next < std::size(steps) && steps[next].ms == ms) {
      SCOPED_TRACE(ms);
      EXPECT_NEAR(rest.first - now.first, steps[next].chin_drop, 0.1f);
      EXPECT_NEAR(now.second - rest.second, steps[next].cheek_lift, 0.1f);
      ++next;
    }
  }
  EXPECT_EQ(next, std::size(steps));
  EXPECT_TRUE(speech.is_done());
  EXPECT_STREQ(speech.text(), "Open wide.");
  use_test_imports();
  frame_clock = FrameClock{};
  unit_array.del(u.recno);
}

}  // namespace
