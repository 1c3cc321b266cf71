// Point-and-click hero control: what a click hits along the main camera's ray (units before items
// whatever the sectors' order, character meshes by their collision shape), what each click orders,
// the energetic attack a second click buys, the gate's trigger once the hero is near, and the end
// of the task with its target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "game/trigger_system.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/world_item_stack.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "nations/nation_array.h"
#include "tests/models/gl_scene.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world_array.h"

namespace {

constexpr int32_t CENTRE_X = 512, CENTRE_Y = 384;
// Below the centre: the ray comes down onto the ground ahead.
constexpr int32_t GROUND_Y = 700;
constexpr float RADIUS = 30.0f;

enum Nation : int16_t { OWN = 1, ENEMY = 2, NEUTRAL = 3 };

// A unit's or an item's actor of its own definition, standing in a sector.
struct Body {
  ActorDef definition;
  Actor actor;
  // A square across the x axis seen from both sides, or a character mesh with a sphere as collision
  // shape.
  Body(bool character, SceneSector& sector, const D3DVECTOR& at) {
    const Sphere sphere{{0, 0, 0}, RADIUS};
    Plane* model = nullptr;
    if (character) {
      model = new Plane(7, 0);
      model->init(0, 0, 0, 1);
    } else {
      model = wall_plane(D3DVECTOR{0, 0, 0}, D3DVECTOR{0, -RADIUS, 0}, D3DVECTOR{0, 0, RADIUS});
      add_facing_quad(*model, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, RADIUS, 0}, D3DVECTOR{0, 0, RADIUS},
                      0xFFFFFFFF, 0);
    }
    definition.create_from_plane(model, &sphere);
    actor.definition = &definition;
    actor.init();
    actor.set_position(at);
    if (character) {
      actor.shape_kind = Actor::SHAPE_SPHERE;
      actor.sphere[3] = RADIUS;
    }
    sector.add_actor(&actor);
  }
  ~Body() { actor.deinit(); }
};

class PointAndClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_clock = FrameClock{};
    frame_clock.game_ms = 100000;
    player_controller = PlayerController{};
    units_imports.controlled_unit = [] { return int32_t(player_controller.unit_recno); };
    nation_array.create_empty(OWN)->set_hostile(ENEMY, true);
    nation_array.create_empty(ENEMY)->set_hostile(OWN, true);
    nation_array.create_empty(NEUTRAL);
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "HERO");
    t.hit_points = 100;
    type_ = int16_t(unit_res.add(std::move(t)));
    saved_mp_ = unit_constants::egatk_mp;
    unit_constants::egatk_mp = 30;
    // The eye at the origin looking along +x: the screen's centre looks straight ahead.
    main_camera.init();
    main_camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    look(false);
    world_array.current = nullptr;
    two_sectors();
    trigger_system.clear();
  }
  void TearDown() override {
    clear_objects();
    unit_res.deinit();
    nation_array.deinit();
    scene_.free_all();
    main_camera.deinit();
    trigger_system.clear();
    unit_constants::egatk_mp = saved_mp_;
    player_controller = PlayerController{};
    use_test_imports();
  }

  // Two sectors split at x = 450, and the hero behind the eye, who walks in straight lines.
  void two_sectors() {
    clear_objects();
    scene_.free_all();
    BBox all;
    all.min = {-5000, -5000, -1000};
    all.max = {5000, 5000, 1000};
    scene_.clear(&all);
    BBox near_box = all, far_box = all;
    near_box.max.x = 450;
    far_box.min.x = 450;
    near_ = scene_.add_sector();
    far_ = scene_.add_sector();
    near_->init(near_box);
    far_->init(far_box);
    scene_.build_tree();
    Unit& hero = add_unit(OWN, D3DVECTOR{-50, 0, 0}, false);
    hero.direct_move = 1;
    hero.energy_point = 100;
    hero.max_energy_point_base = 100;
    player_controller.unit_recno = uint32_t(hero.recno);
  }

  // The eye at the origin looking along +x, or at x 900 looking back along -x.
  void look(bool back) {
    CameraView v;
    v.target = back ? D3DVECTOR{800, 0, 0} : D3DVECTOR{100, 0, 0};
    v.heading = back ? 3.14159265f : 0.0f;
    v.distance = 100;
    main_camera.set_view(v);
  }

  // The units and items go before the bodies they show.
  void clear_objects() {
    for (int32_t r = 1; r <= item_array.size(); ++r)
      if (!item_array.is_deleted(r)) item_array[r]->actor = nullptr;
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->actor = nullptr;
    item_array.deinit();
    unit_array.clear();
    bodies_.clear();
  }

  SceneSector& sector_at(float x) { return x < 450 ? *near_ : *far_; }

  Unit& add_unit(int16_t nation, const D3DVECTOR& at, bool character = true) {
    Unit& u = *unit_array[unit_array.add(type_)];
    u.nation_recno = nation;
    u.position = at;
    u.hit_point = 100;
    bodies_.push_back(std::make_unique<Body>(character, sector_at(at.x), at));
    Actor& a = bodies_.back()->actor;
    a.kind = Actor::KIND_UNIT;
    a.owner = &u;
    u.actor = &a;
    return u;
  }

  Item& add_item(int16_t nation, const D3DVECTOR& at, int16_t class_code = 0, bool lying = false) {
    Item& item = *item_array[item_array.create(0)];
    item.nation = nation;
    item.class_code = class_code;
    item.position = at;
    if (lying) item.set_stack(std::make_unique<SectorEntry>());
    bodies_.push_back(std::make_unique<Body>(false, sector_at(at.x), at));
    Actor& a = bodies_.back()->actor;
    a.kind = Actor::KIND_ITEM;
    a.owner = &item;
    item.actor = &a;
    return item;
  }

  // Ground under the whole view, 100 below the eye, facing up.
  void ground() {
    auto* p = new Plane(1, 0);
    p->init(0, 0, 0, 1);
    const int32_t m = p->add_materials(1);
    add_facing_quad(*p, D3DVECTOR{2000, 0, -100}, D3DVECTOR{0, -4000, 0}, D3DVECTOR{2000, 0, 0}, 0xFFFFFFFF,
                    uint16_t(m));
    near_->set_mesh(p);
  }

  // One frame of the mode: a click of the button at the point.
  int16_t click(int button, int32_t x = CENTRE_X, int32_t y = CENTRE_Y, bool running = true) {
    HeroKeys keys;
    keys.game_running = running;
    keys.clicks[button] = 1;
    keys.press_x[button] = x;
    keys.press_y[button] = y;
    return player_controller.input_mode2(keys);
  }

  Unit& hero() { return *unit_array[int32_t(player_controller.unit_recno)]; }

  Scene scene_;
  SceneSector* near_ = nullptr;
  SceneSector* far_ = nullptr;
  std::vector<std::unique_ptr<Body>> bodies_;
  int16_t type_ = 0;
  int32_t saved_mp_ = 0;
};

TEST_F(PointAndClickTest, TheNearestUnitOrItemAlongTheRayIsPickedInEitherSectorOrder) {
  // The sectors split at x 450 are met in the order of x; looking back meets them the other way.
  struct Case {
    const char* what;
    bool back;
    float unit_x, item_x;
    bool character;  // the unit's mesh is a character mesh (its collision shape is hit)
    float unit_y;    // off the ray: only the item can be hit
    bool unit_picked;
  } cases[] = {
      {"unit before the item, sectors in the ray's order", false, 300, 600, true, 0, true},
      {"unit before the item, sectors against the ray", true, 600, 300, true, 0, true},
      {"item before the unit, sectors in the ray's order", false, 600, 300, true, 0, false},
      {"item before the unit, sectors against the ray", true, 300, 600, true, 0, false},
      {"unit before the item in one sector", false, 300, 400, true, 0, true},
      {"item before the unit in one sector", false, 400, 300, true, 0, false},
      {"a unit's square mesh by its triangles", true, 600, 300, false, 0, true},
      {"a unit beside the ray", false, 300, 600, true, 45, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    two_sectors();
    look(c.back);
    Unit& unit = add_unit(ENEMY, D3DVECTOR{c.unit_x, c.unit_y, 0}, c.character);
    Item& item = add_item(ENEMY, D3DVECTOR{c.item_x, 0, 0});
    D3DVECTOR at{};
    Actor* hit = player_controller.pick_object(CENTRE_X, CENTRE_Y, at);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit, c.unit_picked ? unit.actor : item.actor);
    // A square is hit where it stands, a collision sphere on the side facing the eye.
    const float centre = c.unit_picked ? c.unit_x : c.item_x;
    const float front = c.back ? centre + RADIUS : centre - RADIUS;
    EXPECT_NEAR(at.x, c.unit_picked && c.character ? front : centre, 0.5f);
  }
  // The hero's own body never takes the click; outside the viewport nothing is picked.
  two_sectors();
  look(false);
  D3DVECTOR at{};
  EXPECT_EQ(player_controller.pick_object(CENTRE_X, CENTRE_Y, at), nullptr);
  add_unit(ENEMY, D3DVECTOR{300, 0, 0});
  EXPECT_EQ(player_controller.pick_object(2000, CENTRE_Y, at), nullptr);
}

TEST_F(PointAndClickTest, EachClickOrdersWhatItsTargetCallsFor) {
  enum Target { NOTHING, GROUND, ENEMY_UNIT, FRIEND, ENEMY_ITEM, OWN_ITEM, PICK_UP, BREAKABLE, STRANGE_ITEM };
  struct Case {
    const char* what;
    Target target;
    int button;
    bool running;
    int16_t answer;
    int32_t state;  // the task afterwards
    int32_t kind;
    bool walks;
  } cases[] = {
      {"empty ground without a ground mesh", NOTHING, 0, true, 0, 0, 0, false},
      {"the ground", GROUND, 0, true, 1, 0, 0, true},
      {"an enemy", ENEMY_UNIT, 0, true, 1, 1, 0, true},
      {"a friend", FRIEND, 0, true, 0, 0, 0, false},
      {"an enemy's item", ENEMY_ITEM, 0, true, 1, 1, 1, true},
      {"an own item", OWN_ITEM, 0, true, 1, 4, 1, true},
      {"a pick-up", PICK_UP, 0, true, 1, 0, 0, true},
      {"a breakable item of nobody's", BREAKABLE, 0, true, 1, 1, 1, true},
      {"another item of nobody's", STRANGE_ITEM, 0, true, 0, 0, 0, false},
      {"right on an enemy", ENEMY_UNIT, 1, true, 1, 3, 0, true},
      {"right on a friend", FRIEND, 1, true, 0, 0, 0, false},
      {"right on an enemy's item", ENEMY_ITEM, 1, true, 1, 3, 1, true},
      {"right on an enemy's pick-up", PICK_UP, 1, true, 0, 0, 0, false},
      {"right on the ground", GROUND, 1, true, 0, 0, 0, false},
      {"a paused game", ENEMY_UNIT, 0, false, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    two_sectors();
    player_controller.clear_pick();
    int32_t target = 0;
    switch (c.target) {
      case GROUND:
        ground();
        break;
      case ENEMY_UNIT:
        target = add_unit(ENEMY, D3DVECTOR{300, 0, 0}).recno;
        break;
      case FRIEND:
        target = add_unit(OWN, D3DVECTOR{300, 0, 0}).recno;
        break;
      case ENEMY_ITEM:
        target = add_item(ENEMY, D3DVECTOR{300, 0, 0}).recno;
        break;
      case OWN_ITEM:
        target = add_item(OWN, D3DVECTOR{300, 0, 0}).recno;
        break;
      case PICK_UP:
        target = add_item(ENEMY, D3DVECTOR{300, 0, 0}, 0, true).recno;
        break;
      case BREAKABLE:
        target = add_item(NEUTRAL, D3DVECTOR{300, 0, 0}, 30).recno;
        break;
      case STRANGE_ITEM:
        target = add_item(NEUTRAL, D3DVECTOR{300, 0, 0}, 5).recno;
        break;
      default:
        break;
    }
    const int16_t answer = click(c.button, CENTRE_X, c.target == GROUND ? GROUND_Y : CENTRE_Y, c.running);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(player_controller.pick_state, c.state);
    EXPECT_EQ(player_controller.pick_target, c.state ? target : 0);
    EXPECT_EQ(player_controller.pick_target_kind, c.kind);
    // A walk is a straight move for this hero: its target is where he goes.
    if (c.walks) {
      EXPECT_GT(hero().move_target.x, 250.0f);
      if (c.target == GROUND) EXPECT_NEAR(hero().move_target.z, -100.0f, 0.5f);
    } else {
      EXPECT_EQ(hero().move_target.x, 0.0f);
    }
    hero().move_target = D3DVECTOR{0, 0, 0};
  }
}

TEST_F(PointAndClickTest, ASecondClickOnTheSameEnemyBuysAnEnergeticAttack) {
  struct Case {
    int32_t energy;
    int32_t state_after_second;
    int32_t energy_after;
  } cases[] = {{100, 2, 70}, {30, 2, 0}, {29, 1, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.energy);
    two_sectors();
    player_controller.clear_pick();
    add_unit(ENEMY, D3DVECTOR{300, 0, 0});
    hero().energy_point = c.energy;
    EXPECT_EQ(click(0), 1);
    EXPECT_EQ(player_controller.pick_state, 1);
    EXPECT_EQ(hero().energy_point, c.energy);
    EXPECT_EQ(click(0), 1);
    EXPECT_EQ(player_controller.pick_state, c.state_after_second);
    EXPECT_EQ(hero().energy_point, c.energy_after);
    // Once bought, further clicks change nothing.
    if (c.state_after_second == 2) {
      EXPECT_EQ(click(0), 0);
      EXPECT_EQ(hero().energy_point, c.energy_after);
    }
  }
}

TEST_F(PointAndClickTest, AnOwnGateRaisesItsTriggerOnceTheHeroIsWithinItsRadiusAnd15) {
  Item& gate = add_item(OWN, D3DVECTOR{300, 0, 0}, Item::CLASS_GATE);
  ASSERT_EQ(click(0), 1);
  ASSERT_EQ(player_controller.pick_state, 4);
  struct Step {
    float hero_x;
    int triggers;
    int32_t state;
  } steps[] = {{0, 0, 4}, {300 - RADIUS - 15, 0, 4}, {300 - RADIUS - 14, 1, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.hero_x);
    hero().position.x = s.hero_x;
    player_controller.update_pick();
    EXPECT_EQ(trigger_system.count(), s.triggers);
    EXPECT_EQ(player_controller.pick_state, s.state);
  }
  const Trigger* t = trigger_system[1];
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, TriggerSystem::GATE);
  EXPECT_EQ(t->target_category, TriggerSystem::TO_ITEMS);
  EXPECT_EQ(t->victim, gate.recno);
  EXPECT_EQ(t->source, hero().recno);
  EXPECT_EQ(t->waiting, 1);
  // A gate gone before he arrives ends the task.
  Item& other_gate = add_item(OWN, D3DVECTOR{-200, -300, 0}, Item::CLASS_GATE);
  ASSERT_EQ(player_controller.go_use_item(other_gate.recno), 1);
  other_gate.actor = nullptr;
  bodies_.back()->actor.owner = nullptr;
  item_array.del(other_gate.recno);
  player_controller.update_pick();
  EXPECT_EQ(player_controller.pick_state, 0);
  EXPECT_EQ(trigger_system.count(), 1);
  // Another item of his own is walked to and used without a trigger.
  trigger_system.clear();
  Item& chest = add_item(OWN, D3DVECTOR{-200, 300, 0}, 5);
  player_controller.go_use_item(chest.recno);
  hero().position = chest.position;
  player_controller.update_pick();
  EXPECT_EQ(trigger_system.count(), 0);
  EXPECT_EQ(player_controller.pick_state, 0);
}

TEST_F(PointAndClickTest, TheTaskFacesTheTargetInReachAndEndsWithIt) {
  Unit& enemy = add_unit(ENEMY, D3DVECTOR{300, 0, 0});
  ASSERT_EQ(click(0), 1);
  // Out of reach with the way walked: the walk is ordered again.
  hero().move_target = D3DVECTOR{0, 0, 0};
  player_controller.update_pick();
  EXPECT_EQ(player_controller.pick_state, 1);
  EXPECT_EQ(hero().move_target.x, 300.0f);
  // In reach (radius + 10), off to the side: he turns to face it.
  hero().position = D3DVECTOR{300, -(RADIUS + 9), 0};
  player_controller.update_pick();
  EXPECT_NEAR(hero().get_move_angle(), 90.0f, 1e-3f);
  EXPECT_EQ(player_controller.pick_state, 1);
  // Killed: the task ends.
  enemy.hit_point = 0;
  player_controller.update_pick();
  EXPECT_EQ(player_controller.pick_state, 0);
  EXPECT_EQ(player_controller.pick_target, 0);
  // An attack ordered on a dead target or none starts nothing.
  EXPECT_EQ(player_controller.attack_target(0, 0), 0);
  player_controller.attack_target(enemy.recno, 0);
  EXPECT_EQ(player_controller.pick_state, 0);
}

}  // namespace
