// The command mode's orders: the move's walk-area refusal, its team blocks, grids and formations,
// forced moves and their expiry; what the cursor's ray classifies (a rider for his horse, "man" only
// for the light infantry types, no item of the hero's own nation); the join question and its pause;
// follow; deleted targets; the join's distance order with a NaN distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "game/place.h"
#include "game/trigger_system.h"
#include "items/facility_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/recruit_facility.h"
#include "media/mouse_key.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "nations/nation_array.h"
#include "physics/physis_sys.h"
#include "tests/models/gl_scene.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_task.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/world_array.h"

namespace {

using namespace walk_fixtures;

constexpr float PI = 3.14159265f;
// The collision sphere of every test body. It also bounds how far a hit point may lie from the
// body's centre when a test checks the classified point.
constexpr float RADIUS = 30.0f;
enum Nation : int16_t { OWN = 1, ENEMY = 2 };
// The point the view looks at, inside the test world.
const D3DVECTOR CENTRE{10000, 10000, 0};

// A unit's or an item's body: a character mesh whose collision shape is a sphere.
struct Body {
  // Declared before the actor, which keeps a pointer to it, so on destruction the definition
  // outlives the actor.
  ActorDef definition;
  Actor actor;
  // Builds a character at the given point and puts it into the sector last, once its position and
  // collision sphere are set. The sphere is given twice: to the definition, and to the actor,
  // whose fourth value is the radius.
  Body(SceneSector& sector, const D3DVECTOR& at) {
    const Sphere sphere{{0, 0, 0}, RADIUS};
    auto* model = new Plane(7, 0);
    model->init(0, 0, 0, 1);
    definition.create_from_plane(model, &sphere);
    actor.definition = &definition;
    actor.init();
    actor.set_position(at);
    actor.shape_kind = Actor::SHAPE_SPHERE;
    actor.sphere[3] = RADIUS;
    sector.add_actor(&actor);
  }
  // Runs while the definition still exists. A unit or item that points at this actor must be
  // detached first, as TearDown does.
  ~Body() { actor.deinit(); }
};

// What the popup and the pause were asked.
int asked = 0;
// What the pause hook hands back: the speed the game had, such as 0.5 for a slowed game, or -1 for
// one that was not running. The order code has to give the same value to the resume hook, which
// stores it in resumed_at.
float paused_at = -1.0f;
float resumed_at = -1.0f;
// The popup's answer as the hook reports it: 0 while there is none, 1 for the first button, 2 for
// the second.
int32_t popup_result = 0;
// Kept at namespace scope because the hooks are lambdas without captures, so a test can change the
// answer between two orders.
bool over_minimap = false;
int screens_opened = 0;

// The fixture sets up the global arrays, camera and controller that the orders work on. A test
// adds units, selects them by writing the controller's group, gives an order and then reads the
// units' tasks and the controller's cursor and substate. Units have no body until give_body is
// called, so the cursor's ray passes through all others, the hero included.
class CommandOrdersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player_controller = PlayerController{};
    frame_clock = FrameClock{};
    // The clock starts well above zero so that tests can put times on either side of it: an
    // order's expiry becomes 100000 + 180000 = 280000, and think times of 50000 and 200000 lie
    // before and after now.
    frame_clock.game_ms = 100000;
    for (CameraMotion& m : motions_) m.init();
    // The manager only borrows the fixture's array, so TearDown has to clear the pointer before
    // the fixture goes away.
    camera_manager.motions = motions_;
    camera_manager.current_mode = PlayerController::RTS_CAMERA_MODE;
    // Hostility is set once for each direction, since each call changes the view of one nation
    // only.
    nation_array.create_empty(OWN)->set_hostile(ENEMY, true);
    nation_array.create_empty(ENEMY)->set_hostile(OWN, true);
    hero_type_ = add_type("ZERA_OF_VOL", UNIT_LIGHT_INFANTRY);
    // This type has the same class as the three named light infantry types below and differs only
    // in its name, which lets a test show that the class alone does not qualify a soldier to man
    // an engine.
    soldier_ = add_type("SOLDIER", UNIT_LIGHT_INFANTRY);
    french_ = add_type("FRENCH_LIGHT_INFANTRY", UNIT_LIGHT_INFANTRY);
    english_ = add_type("ENGLISH_LIGHT_INFANTRY", UNIT_LIGHT_INFANTRY);
    mercenary_ = add_type("MER_LIGHT_INFANTRY", UNIT_LIGHT_INFANTRY);
    heavy_ = add_type("FRENCH_HEAVY_INFANTRY", UNIT_HEAVY_INFANTRY);
    ram_ = add_type("RAM", UNIT_SIEGE_WEAPON);
    // The table hands out constant types and add_type knows nothing of crews, so the ram gets its
    // two crew roles here, before any ram is created.
    UnitType* ram = const_cast<UnitType*>(unit_res[ram_]);
    ram->crew.resize(2);
    ram->crew[0].role = 1;
    ram->crew[1].role = 2;
    unit_array.init();
    world_array.current = &area_.world;
    Scene& scene = *area_.world.engine_scene();
    sector_ = scene.add_sector();
    // The sector reaches 3000 to each side of the view's centre and gets its box before the tree
    // is built over it.
    sector_->init(make_box(CENTRE.x - 3000, CENTRE.y - 3000, -1000, CENTRE.x + 3000, CENTRE.y + 3000, 1000));
    scene.build_tree();
    // The hero stands 50 from the point under the cursor. Tests that need a selection without him
    // rely on select, since being the controller's unit does not put him into a group.
    hero_ = add(hero_type_, OWN, {CENTRE.x - 50, CENTRE.y, 0});
    unit_array[hero_]->rank = RANK_GENERAL;
    player_controller.unit_recno = uint32_t(hero_);
    main_camera.init();
    main_camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    CameraView v;
    v.target = CENTRE;
    // Heading 0 looks along +x. With a pitch of 45 degrees and a distance of 1000 the eye is about
    // 707 behind the target and 707 above it.
    v.heading = 0;
    v.pitch = PI / 4;
    v.distance = 1000;
    main_camera.set_view(v);
    // Both views are the same, so the command camera has no way to travel and stays where the main
    // camera was put.
    camera_manager.camera(PlayerController::RTS_CAMERA_MODE).start(v, v, 0);
    // The middle of the 1024 by 768 viewport. The cursor's ray therefore runs through the view's
    // target, which is where give_body and add_item place their bodies by default.
    player_controller.rts_mouse_x = 512;
    player_controller.rts_mouse_y = 384;
    physis_sys.create();
    asked = 0;
    paused_at = resumed_at = -1.0f;
    popup_result = 0;
    // The popup is split in two hooks: asking only counts, and the answer is read by a later call.
    // A test can thus look at the state in between, while the question is open.
    control_imports.popup_ask = [](const char*) { ++asked; };
    control_imports.pause_game = [] { return paused_at; };
    control_imports.resume_game = [](float s) { resumed_at = s; };
    control_imports.popup_answer = [] { return popup_result; };
  }
  // The order matters: items and units drop their actor pointers first, then the bodies are
  // destroyed, and only then are the arrays emptied, so that no array touches a dead actor. The
  // controller, camera and hooks are globals that outlive a test and have to be put back for the
  // next one.
  void TearDown() override {
    for (int32_t r = 1; r <= item_array.size(); ++r)
      if (!item_array.is_deleted(r)) item_array[r]->actor = nullptr;
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->actor = nullptr;
    bodies_.clear();
    item_array.deinit();
    unit_array.clear();
    unit_res.deinit();
    nation_array.deinit();
    physis_sys.destroy();
    main_camera.deinit();
    world_array.current = nullptr;
    camera_manager.motions = nullptr;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    player_controller = PlayerController{};
    use_test_imports();
  }

  static int16_t add_type(const char* name, int16_t unit_class) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = 100;
    t.unit_class = unit_class;
    return static_cast<int16_t>(unit_res.add(std::move(t)));
  }
  // Creates a living unit without a body and returns its record number, by which the groups, tasks
  // and crews refer to it. The 100 hit points matter, as a unit with none counts as dead and is
  // refused as a target.
  static int32_t add(int16_t type, int16_t nation, D3DVECTOR at, int16_t team = 0) {
    const int32_t r = unit_array.add(type);
    Unit& u = *unit_array[r];
    u.nation_recno = nation;
    u.position = at;
    u.hit_point = 100;
    u.team_id = team;
    return r;
  }
  // The unit gets a body under the screen's centre.
  void give_body(int32_t r, D3DVECTOR at = CENTRE) {
    bodies_.push_back(std::make_unique<Body>(*sector_, at));
    Actor& a = bodies_.back()->actor;
    // The link is needed both ways: the ray finds the actor and goes from its kind and owner to
    // the unit, while the unit's own pointer is what TearDown clears.
    a.kind = Actor::KIND_UNIT;
    a.owner = unit_array[r];
    unit_array[r]->actor = &a;
  }
  // The item and its body both stand at the view's centre, so the cursor's ray meets it at once.
  // Two items added this way would overlap, and a test with several cases has to remove the
  // earlier one.
  Item& add_item(int16_t nation, int16_t class_code) {
    Item& item = *item_array[item_array.create(0)];
    item.nation = nation;
    item.class_code = class_code;
    item.position = CENTRE;
    bodies_.push_back(std::make_unique<Body>(*sector_, CENTRE));
    Actor& a = bodies_.back()->actor;
    a.kind = Actor::KIND_ITEM;
    a.owner = &item;
    item.actor = &a;
    return item;
  }
  // Writes the first group directly, with no check: a unit listed twice stays listed twice, and
  // slots beyond the new count keep what an earlier selection left there.
  void select(const std::vector<int32_t>& units) {
    PlayerController& c = player_controller;
    c.current_group = 0;
    c.group_count[0] = uint8_t(units.size());
    for (size_t k = 0; k < units.size(); ++k) c.groups[0][k] = units[k];
  }
  // A walk area of one square from (x0, y0).
  void walk_area(int32_t x0, int32_t y0, int32_t side) {
    // The fixture owns the path space and the physics system gets a bare pointer. TearDown
    // destroys the physics system first; the spaces go later, with the fixture's members.
    spaces_.push_back(std::make_unique<PathSpace>());
    read_image(*spaces_.back(), squares_in_a_row(1, side));
    const float box[6] = {float(x0), float(y0), -1000.0f, float(x0 + side), float(y0 + side), 1000.0f};
    physis_sys.attach_path_spaces(spaces_.back().get(), spaces_.back().get(), x0, y0, box);
  }
  // Reads the destination out of the task's first three parameters, so it means something only
  // after a move order.
  static D3DVECTOR goal(int32_t r) {
    const UnitTask& t = unit_array[r]->task;
    return D3DVECTOR{float(t.param1), float(t.param2), float(t.param3)};
  }
  // The kind starts at -1 to show a call that never set it. The call has to succeed even when
  // there is nothing to act on: that is kind 0 with a true result, not a failure.
  int32_t classify(int32_t& target, D3DVECTOR& point) {
    int32_t kind = -1;
    EXPECT_TRUE(player_controller.rts_classify_target(kind, target, point));
    return kind;
  }

  CameraMotion motions_[CameraManager::MODES];
  ActiveWorld area_;
  SceneSector* sector_ = nullptr;
  // Held by pointer because the sector, the units and the items keep the actors' addresses, which
  // must not change when the vector grows.
  std::vector<std::unique_ptr<Body>> bodies_;
  std::vector<std::unique_ptr<PathSpace>> spaces_;
  int16_t hero_type_ = 0, soldier_ = 0, french_ = 0, english_ = 0, mercenary_ = 0, heavy_ = 0, ram_ = 0;
  int32_t hero_ = 0;
};

// ---- the move --------------------------------------------------------------------------------------

TEST_F(CommandOrdersTest, AMoveOffTheWalkAreaIsRefusedAndAMinimapMoveIsNotTested) {
  PlayerController& c = player_controller;
  // The area covers 0 to 1000 on both axes, so the case at x 1001 lies just one unit beyond its
  // edge.
  walk_area(0, 0, 1000);
  const int32_t a = add(soldier_, OWN, {100, 100, 0});
  unit_array[a]->task.init(UnitTask::IDLE, 3, 0, 0, 0, 0);
  select({a});
  struct Case {
    const char* what;
    bool over_minimap;
    D3DVECTOR to;
    bool given;
    int32_t anim;
    const char* frame;
    int32_t substate;
  } cases[] = {
      {"on the walk area", false, {500, 500, 0}, true, 6, "MOVTO00", 12},
      {"off the walk area", false, {5000, 5000, 0}, false, 7, "CMOVTO00", 5},
      {"beside the walk area's edge", false, {1001, 500, 0}, false, 7, "CMOVTO00", 5},
      {"a minimap click off the walk area", true, {5000, 5000, 0}, true, 1, "POINT00", 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The task is reset before each case to priority 3. An accepted order raises it by one to 4,
    // while a refused one has to leave both the code and the 3 alone.
    unit_array[a]->task.init(UnitTask::IDLE, 3, 0, 0, 0, 0);
    over_minimap = k.over_minimap;
    control_imports.minimap_mouse_over = [] { return over_minimap; };
    EXPECT_EQ(c.rts_order_move(k.to.x, k.to.y, k.to.z, false), k.given);
    EXPECT_EQ(c.rts_cursor_anim, k.anim);
    EXPECT_STREQ(c.rts_cursor_frame, k.frame);
    EXPECT_EQ(c.rts_substate, k.substate);
    const UnitTask& t = unit_array[a]->task;
    if (k.given) {
      EXPECT_EQ(t.code, UnitTask::RTS_MOVE_TO);
      EXPECT_EQ(t.priority, 4);
    } else {
      EXPECT_EQ(t.code, UnitTask::IDLE) << "a refused move changes no task";
      EXPECT_EQ(t.priority, 3);
    }
  }
}

// The clicks count as made on the minimap, so no walk area is needed for the destinations to be
// accepted.
TEST_F(CommandOrdersTest, TeamsMarchInBlocksFourHundredApartAndATroopSharesItsTeamsBlock) {
  PlayerController& c = player_controller;
  control_imports.minimap_mouse_over = [] { return true; };
  // Two teams of one unit each, marching along +x: the blocks spread across the march.
  const int32_t a = add(soldier_, OWN, {-1000, 0, 0}, 5);
  const int32_t b = add(soldier_, OWN, {-1000, 0, 0}, 7);
  select({a, b});
  ASSERT_TRUE(c.rts_order_move(0, 0, 0, false));
  // Which team goes to which side is left open, hence the absolute difference. The x values below
  // stay at the clicked point because the blocks spread only across the march.
  EXPECT_FLOAT_EQ(std::fabs(goal(a).y - goal(b).y), 400.0f);
  EXPECT_FLOAT_EQ(goal(a).x, 0.0f);
  EXPECT_FLOAT_EQ(goal(b).x, 0.0f);

  // A lone unit and a three-unit troop of one team: one block at the clicked point.
  const int32_t leader = add(soldier_, OWN, {-1000, 0, 0});
  unit_array[leader]->make_leader();
  // The leader's team is set before the members join: they were created with team 0 and take over
  // his 3 on joining, which the assertion further down confirms.
  unit_array[leader]->team_id = 3;
  const int32_t m1 = add(soldier_, OWN, {-1000, 50, 0});
  const int32_t m2 = add(soldier_, OWN, {-1000, -50, 0});
  unit_array[m1]->join_leader(int16_t(leader));
  unit_array[m2]->join_leader(int16_t(leader));
  const int32_t lone = add(soldier_, OWN, {-1000, 0, 0}, 3);
  ASSERT_EQ(unit_array[m1]->team_id, 3);
  select({leader, m1, m2, lone});
  ASSERT_TRUE(c.rts_order_move(2000, 0, 0, false));
  for (const int32_t r : {leader, m1, m2, lone}) {
    EXPECT_EQ(unit_array[r]->task.code, UnitTask::RTS_MOVE_TO) << r;
    EXPECT_LT(std::hypot(goal(r).x - 2000, goal(r).y), 250.0f) << "unit " << r << " is within the one block";
  }
  // The troop moves as a formation around its own origin, so the clicked point has to arrive there
  // as well as in the members' tasks.
  EXPECT_FLOAT_EQ(unit_array[leader]->troop->origin.x, 2000.0f);
  // The troop's three took the squad's first three places: the lone unit the fourth of a two-column
  // grid.
  EXPECT_FLOAT_EQ(goal(lone).x, 1920.0f);
  // Four units make two columns, 80 apart. The fourth place is row 1, column 1: x is 2000 - 80 =
  // 1920, and y is 40 - 80 = -40, as the columns lie evenly about the clicked point.
  EXPECT_FLOAT_EQ(goal(lone).y, -40.0f);
}

TEST_F(CommandOrdersTest, NineFreeUnitsFormAThreeByThreeGrid) {
  PlayerController& c = player_controller;
  control_imports.minimap_mouse_over = [] { return true; };
  // The spacing depends on the unit type: 80 for soldiers and 200 for rams.
  for (const auto& [type, d] : {std::pair{soldier_, 80.0f}, std::pair{ram_, 200.0f}}) {
    SCOPED_TRACE(d);
    // The second pass starts with an empty unit array, so the hero is added first again, as in
    // SetUp, to keep hero_ pointing at a living unit.
    unit_array.clear();
    unit_array.init();
    hero_ = add(hero_type_, OWN, {0, 0, 0});
    std::vector<int32_t> units;
    for (int i = 0; i < 9; ++i) units.push_back(add(type, OWN, {-3000, 0, 0}));
    select(units);
    ASSERT_TRUE(c.rts_order_move(0, 0, 0, false));
    // Sets are compared because it does not matter which unit takes which place. Two units sent to
    // one place would leave fewer than nine entries and fail the test.
    std::set<std::pair<int, int>> places;
    for (const int32_t r : units) places.insert({int(goal(r).x), int(goal(r).y)});
    std::set<std::pair<int, int>> expected;
    // The front row stands on the clicked point and the others line up behind it, against the
    // march along +x. For soldiers the rows are at x 0, -80 and -160 and the columns at y 80, 0
    // and -80.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) expected.insert({int(-row * d), int(d - col * d)});
    EXPECT_EQ(places, expected);
  }
}

TEST_F(CommandOrdersTest, AUnitListedTwiceGetsOneTaskAndForcedMovesExpire) {
  PlayerController& c = player_controller;
  control_imports.minimap_mouse_over = [] { return false; };
  walk_area(0, 0, 1000);
  const int32_t a = add(soldier_, OWN, {100, 100, 0});
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced);
    // Starting at priority 2, one step gives 3. Handling the repeated unit twice would give 4.
    unit_array[a]->task.init(UnitTask::IDLE, 2, 0, 0, 0, 0);
    select({a, a});
    ASSERT_TRUE(c.rts_order_move(500, 500, 0, forced));
    const UnitTask& t = unit_array[a]->task;
    EXPECT_EQ(t.code, forced ? UnitTask::FORMATION_MOVE : UnitTask::RTS_MOVE_TO);
    EXPECT_EQ(t.priority, 3) << "one order, one priority step";
    EXPECT_EQ(t.expiry, 100000u + 180000u);
    EXPECT_EQ(c.rts_cursor_anim, forced ? 14 : 6);
    EXPECT_EQ(c.rts_substate, forced ? 4 : 12);
  }
  // The task lapses after its 180,000 ms.
  frame_clock.game_ms = 100000 + 180001;
  // The clock now stands at 280001, one millisecond past the expiry of 280000 that the order
  // wrote.
  unit_array[a]->expire_task();
  EXPECT_EQ(unit_array[a]->task.code, UnitTask::NONE);
}

// ---- what the cursor points at ---------------------------------------------------------------

TEST_F(CommandOrdersTest, AHorseWithARiderClassifiesTheRider) {
  const int32_t horse = add(soldier_, ENEMY, CENTRE);
  const int32_t rider = add(soldier_, ENEMY, CENTRE);
  unit_array[horse]->rider_recno = rider;
  // Only the horse gets a body, so the ray cannot hit the rider himself. His number can reach the
  // target only through the horse's rider_recno.
  give_body(horse);
  select({add(soldier_, OWN, {0, 0, 0})});
  int32_t target = 0;
  D3DVECTOR point{};
  EXPECT_EQ(classify(target, point), 1);
  EXPECT_EQ(target, rider);
  // The point lies on the sphere's surface and not at its centre: a ray coming down at 45 degrees
  // meets it about 30 * 0.707 = 21 short of the centre in x.
  EXPECT_LT(std::fabs(point.x - CENTRE.x), RADIUS + 1);
}

TEST_F(CommandOrdersTest, OnlyTheThreeLightInfantryTypesManAnEngine) {
  const int32_t ram = add(ram_, OWN, CENTRE);
  unit_array[ram]->has_crew = 1;
  // Both lists have two empty places, so the engine has room in every case and the result depends
  // on the selected soldier's type alone.
  unit_array[ram]->crew.assign(2, 0);
  unit_array[ram]->crew_b.assign(2, 0);
  give_body(ram);
  struct Case {
    const char* what;
    int16_t type;
    int32_t kind;
  } cases[] = {
      {"French light infantry", french_, 6},
      {"English light infantry", english_, 6},
      {"mercenary light infantry", mercenary_, 6},
      {"another light infantry type: a friendly unit that takes no order", soldier_, 9},
      {"heavy infantry", heavy_, 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    select({add(k.type, OWN, {CENTRE.x - 300, CENTRE.y, 0})});
    int32_t target = 0;
    D3DVECTOR point{};
    EXPECT_EQ(classify(target, point), k.kind);
  }
  // Manning: the soldier takes the free role and leaves the selection.
  const int32_t man = add(french_, OWN, {CENTRE.x - 300, CENTRE.y, 0});
  select({man});
  player_controller.rts_order_assign(ram, false);
  EXPECT_EQ(unit_array[man]->task.code, UnitTask::LARGE_WEAPON_PUSH);
  EXPECT_EQ(unit_array[man]->task.param1, ram);
  // Leaving the selection shows as a zero in the group's slot, so code that walks a group has to
  // expect empty slots.
  EXPECT_EQ(player_controller.groups[0][0], 0);
  EXPECT_EQ(player_controller.rts_cursor_anim, 8);
}

TEST_F(CommandOrdersTest, ItemsOfTheHerosOwnNationAreNeverAttacked) {
  struct Case {
    const char* what;
    int16_t nation;
    int32_t kind;
  } cases[] = {{"an enemy's box", ENEMY, 2}, {"the hero's own box", OWN, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The box of the previous case is taken away first, with its pointer cleared before its body
    // goes. Otherwise both would stand at the centre and the ray could hit the old one.
    for (int32_t r = 1; r <= item_array.size(); ++r)
      if (!item_array.is_deleted(r)) item_array[r]->actor = nullptr;
    bodies_.clear();
    item_array.deinit();
    const Item& item = add_item(k.nation, 10);
    select({add(soldier_, OWN, {0, 0, 0})});
    int32_t target = 0;
    D3DVECTOR point{};
    EXPECT_EQ(classify(target, point), k.kind);
    EXPECT_EQ(target, k.kind == 2 ? item.recno : 0);
  }
}

// ---- joining, following, deleted targets ------------------------------------------------------

TEST_F(CommandOrdersTest, AFullTroopAsksFirstAndTheSecondButtonRefuses) {
  PlayerController& c = player_controller;
  const int32_t leader = add(soldier_, OWN, {0, 0, 0});
  unit_array[leader]->make_leader();
  unit_array[leader]->team_id = 4;
  // Nine followers fill the troop. The count does not include the leader, so the assertion below
  // expects 9 and not 10.
  for (int i = 0; i < 9; ++i) unit_array[add(soldier_, OWN, {10, float(i), 0})]->join_leader(int16_t(leader));
  ASSERT_EQ(unit_array[leader]->troop->member_count(), 9);
  const int32_t newcomer = add(soldier_, OWN, {100, 0, 0}, 8);
  select({newcomer});
  paused_at = 0.5f;  // a slowed game
  // The result is false because nothing has been ordered yet: the order only opens the question
  // and waits.
  EXPECT_FALSE(c.rts_order_assign(leader, false));
  EXPECT_EQ(c.rts_confirm_pending, 1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(unit_array[newcomer]->leader_recno, 0) << "nobody joins before the answer";

  // The second button: the refusal, and the game runs again at its own speed.
  c.rts_phase = PlayerController::RTS_COMMAND;
  // The hover fields are written by hand, since no mouse moved here. They name the troop the
  // question is about, and they stay set for the second round below.
  c.rts_hover_kind = 7;
  c.rts_hover_target = leader;
  popup_result = 2;
  PlayerController::CommandInput in;
  // The input holds no click or key, so the popup's answer alone has to settle the open question.
  c.rts_input(in);
  EXPECT_EQ(c.rts_confirm_pending, 0);
  EXPECT_EQ(c.rts_cursor_anim, 11);
  EXPECT_STREQ(c.rts_cursor_frame, "CASSTO00");
  EXPECT_FLOAT_EQ(resumed_at, 0.5f);
  EXPECT_EQ(unit_array[newcomer]->leader_recno, 0);

  // Asked again and answered with the first button: the farthest member makes room.
  resumed_at = -1.0f;
  // The old refusal is still in popup_result at this moment. It does no harm, as the order does
  // not read the answer; the next rts_input does, after the value has been changed to 1.
  EXPECT_FALSE(c.rts_order_assign(leader, false));
  popup_result = 1;
  c.rts_input(in);
  EXPECT_EQ(unit_array[newcomer]->leader_recno, leader);
  // Still nine: one member had to leave for the newcomer to get in, so the limit holds after the
  // join too.
  EXPECT_EQ(unit_array[leader]->troop->member_count(), 9);
  EXPECT_EQ(c.rts_cursor_anim, 9);
  EXPECT_FLOAT_EQ(resumed_at, 0.5f);
}

TEST_F(CommandOrdersTest, AQuestionAskedInAPausedGameDoesNotResumeIt) {
  PlayerController& c = player_controller;
  const int32_t leader = add(soldier_, OWN, {0, 0, 0});
  unit_array[leader]->make_leader();
  // Nine members make the troop full, which is what brings up the question. They all stand on one
  // spot, so they are equally far from the leader.
  for (int i = 0; i < 9; ++i) unit_array[add(soldier_, OWN, {10, 0, 0})]->join_leader(int16_t(leader));
  select({add(soldier_, OWN, {100, 0, 0}, 8)});
  paused_at = -1.0f;  // the game was not running
  c.rts_order_assign(leader, false);
  c.rts_phase = PlayerController::RTS_COMMAND;
  c.rts_hover_kind = 7;
  c.rts_hover_target = leader;
  popup_result = 2;
  c.rts_input(PlayerController::CommandInput{});
  EXPECT_FLOAT_EQ(resumed_at, -1.0f);
}

// One order, two outcomes: the captain in the selection gets the follow task and the plain soldier
// beside him gets none. The order still returns true, because at least one unit took it.
TEST_F(CommandOrdersTest, CaptainsFollowAGeneral) {
  PlayerController& c = player_controller;
  const int32_t general = add(heavy_, OWN, {0, 0, 0});
  unit_array[general]->rank = RANK_GENERAL;
  const int32_t captain = add(heavy_, OWN, {100, 0, 0});
  unit_array[captain]->rank = RANK_CAPTAIN;
  const int32_t soldier = add(soldier_, OWN, {100, 0, 0});
  unit_array[captain]->task.init(UnitTask::IDLE, 5, 0, 0, 0, 0);
  select({captain, soldier});
  EXPECT_TRUE(c.rts_order_assign(general, false));
  EXPECT_EQ(unit_array[captain]->task.code, UnitTask::FOLLOW_UNIT);
  EXPECT_EQ(unit_array[captain]->task.param1, general);
  // The captain's idle task had priority 5, and the new order goes one step above it.
  EXPECT_EQ(unit_array[captain]->task.priority, 6);
  EXPECT_EQ(unit_array[soldier]->task.code, UnitTask::NONE);
  EXPECT_EQ(c.rts_substate, 8);
  EXPECT_EQ(c.rts_cursor_anim, 10);
}

TEST_F(CommandOrdersTest, ADeletedOrDeadTargetOrdersNothing) {
  PlayerController& c = player_controller;
  const int32_t a = add(soldier_, OWN, {0, 0, 0});
  select({a});
  const int32_t gone = add(soldier_, ENEMY, {0, 0, 0});
  unit_array.del(gone);
  const int32_t dead = add(soldier_, ENEMY, {0, 0, 0});
  unit_array[dead]->hit_point = 0;
  // Four ways for a target to be unusable: a deleted record, a unit with no hit points, the number
  // 0 that stands for no unit, and a number far beyond the array.
  for (const int32_t t : {gone, dead, 0, 30000}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(c.rts_order_attack_unit(t));
    // The result is ignored on purpose of the check that follows: what counts is that the selected
    // unit still has no task.
    c.rts_order_assign(t, false);
    EXPECT_EQ(unit_array[a]->task.code, UnitTask::NONE);
  }
  EXPECT_FALSE(c.rts_order_attack_item(1));
  EXPECT_FALSE(c.rts_order_interact(gone));
}

// The comparison goes by distance first, counts NaN as farther than any number, and settles ties
// by record number, also between two NaNs. Only the same number with an equal distance, or with
// NaN on both sides, gives 0.
TEST_F(CommandOrdersTest, TheJoinsDistanceOrderPutsANaNLast) {
  using D = PlayerController::RtsDistance;
  const float nan = std::nanf("");
  struct Case {
    D a, b;
    int order;
  } cases[] = {
      {{1, 10}, {2, 20}, -1},  {{1, 20}, {2, 10}, 1},    {{1, 10}, {2, 10}, -1},
      {{2, 10}, {1, 10}, 1},   {{3, 10}, {3, 10}, 0},    {{1, nan}, {2, 10}, 1},
      {{1, 10}, {2, nan}, -1}, {{1, nan}, {2, nan}, -1}, {{2, nan}, {2, nan}, 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(PlayerController::rts_compare_distance(k.a, k.b), k.order) << k.a.recno << " " << k.b.recno;
  std::vector<D> list;
  // Every third entry, starting with the first, is NaN: 14 of the 40. The others run from 39 down
  // to 2, so the numbers go in backwards and the sort has real work to do.
  for (int i = 0; i < 40; ++i) list.push_back({i + 1, i % 3 == 0 ? nan : float(40 - i)});
  // std::sort needs a strict weak ordering. A plain less-than on the distances would break it,
  // since NaN would seem equal to every number while those numbers differ among themselves; the
  // behaviour would then be undefined.
  std::sort(list.begin(), list.end(),
            [](const D& a, const D& b) { return PlayerController::rts_compare_distance(a, b) < 0; });
  for (size_t i = 1; i < list.size(); ++i)
    EXPECT_LE(PlayerController::rts_compare_distance(list[i - 1], list[i]), 0);
  EXPECT_TRUE(std::isnan(list.back().distance));
  EXPECT_FALSE(std::isnan(list.front().distance));
}

TEST_F(CommandOrdersTest, ManningAFullCrewReleasesAnUnselectedMemberOnHisWayUnlessHeIsBusy) {
  PlayerController& c = player_controller;
  struct Case {
    const char* what;
    // Compared with the clock's 100000: a think time of 50000 has passed already, while 200000 is
    // still to come and keeps the member in his place.
    uint32_t think_time;
    bool manned;
  } cases[] = {
      {"a member on his way makes room", 50000, true},
      {"members about to think stay", 200000, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int32_t ram = add(ram_, OWN, CENTRE);
    // The reference is held while more units are added below, so the test relies on units keeping
    // their address when the array grows.
    Unit& e = *unit_array[ram];
    e.has_crew = 1;
    const int32_t m1 = add(soldier_, OWN, CENTRE);
    const int32_t m2 = add(soldier_, OWN, CENTRE);
    // Nobody stands at the engine yet, but both places are reserved in crew_b, so the engine
    // counts as full until one of the two is sent away.
    e.crew.assign(2, 0);
    e.crew_b = {m1, m2};
    for (const int32_t m : {m1, m2}) {
      unit_array[m]->ai_think_time = k.think_time;
      unit_array[m]->manned_engine = ram;
      unit_array[m]->task.init(UnitTask::LARGE_WEAPON_PUSH, 1, ram, 0, 0, 0);
    }
    const int32_t man = add(french_, OWN, {CENTRE.x - 200, CENTRE.y, 0});
    select({man});
    c.rts_cursor_anim = 0;
    // The order returns true in both cases. Whether the soldier got a place shows only in his task
    // and in the cursor: 8 when he goes, 11 when he is refused.
    EXPECT_TRUE(c.rts_order_assign(ram, false));
    EXPECT_EQ(unit_array[man]->task.code == UnitTask::LARGE_WEAPON_PUSH, k.manned);
    // Right after a successful order the place reads 0: the released member is gone from it, and
    // the newcomer has his task but is not entered there yet. Only one member is released, so the
    // second keeps his task either way.
    EXPECT_EQ(e.crew_b[0] == 0, k.manned) << "the first member on his way was released";
    EXPECT_EQ(unit_array[m1]->task.code == UnitTask::NONE, k.manned);
    EXPECT_EQ(unit_array[m2]->task.code, UnitTask::LARGE_WEAPON_PUSH);
    EXPECT_EQ(c.rts_cursor_anim, k.manned ? 8 : 11);
  }
}

TEST_F(CommandOrdersTest, ADoubleClickOnAnEngineReleasesItsWholeCrew) {
  PlayerController& c = player_controller;
  const int32_t ram = add(ram_, OWN, CENTRE);
  Unit& e = *unit_array[ram];
  give_body(ram);
  const int32_t manning = add(soldier_, OWN, CENTRE);
  const int32_t coming = add(soldier_, OWN, CENTRE);
  // One man already works in the first place and another is on his way to the second, so the
  // release has to go through both lists.
  e.crew = {manning, 0};
  e.crew_b = {0, coming};
  for (const int32_t m : {manning, coming}) {
    unit_array[m]->manned_engine = ram;
    unit_array[m]->engine_slot = m == manning ? 0 : 1;
    unit_array[m]->task.init(UnitTask::LARGE_WEAPON_PUSH, 1, ram, 0, 0, 0);
  }
  // The release picks the engine from the point where the button was pressed, so the press is put
  // at the middle of the view, over the ram's body.
  mouse.click[0].press_x = 512;
  mouse.click[0].press_y = 384;
  // A unit without crew places: nothing is released.
  e.has_crew = 0;
  EXPECT_FALSE(c.rts_release_crew());
  EXPECT_EQ(e.crew[0], manning);
  e.has_crew = 1;
  EXPECT_TRUE(c.rts_release_crew());
  // The places are set to zero and not removed: both lists keep their length of two, one entry for
  // each crew role.
  EXPECT_EQ(e.crew, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(e.crew_b, (std::vector<int32_t>{0, 0}));
  // The men's own links back to the engine have to go together with the engine's entries. A
  // leftover manned_engine would tie a man to an engine that no longer lists him.
  for (const int32_t m : {manning, coming}) {
    EXPECT_EQ(unit_array[m]->manned_engine, 0) << m;
    EXPECT_EQ(unit_array[m]->engine_slot, 0) << m;
    EXPECT_EQ(unit_array[m]->task.code, UnitTask::NONE) << m;
  }
  // A click beside the engine picks nothing.
  mouse.click[0].press_x = 20;
  mouse.click[0].press_y = 20;
  EXPECT_FALSE(c.rts_release_crew());
  // TearDown does not reset the mouse, so the press would otherwise carry over into the next test.
  mouse.click[0] = ButtonClick{};
}

TEST_F(CommandOrdersTest, AnInteractionOrderSendsTheLeadersTrigger) {
  PlayerController& c = player_controller;
  // The trigger system is a global that the fixture leaves alone, so this test empties it before
  // and after. The counts and the index 1 below depend on that.
  trigger_system.clear();
  const int32_t person = add(soldier_, OWN, CENTRE);
  select({add(soldier_, OWN, {0, 0, 0})});
  EXPECT_FALSE(c.rts_order_interact(person)) << "no troop leader in the selection";
  EXPECT_EQ(trigger_system.count(), 0);
  // The refused order above left no trigger behind, so the single one found below must come from
  // the hero's order.
  unit_array[hero_]->make_leader();
  select({hero_});
  // Any value other than zero will do: it lets the check at the end see that a successful
  // interaction sets the field back to 0.
  c.jump_hold_ms = 300;
  EXPECT_TRUE(c.rts_order_interact(person));
  ASSERT_EQ(trigger_system.count(), 1);
  const Trigger& t = *trigger_system[1];
  EXPECT_EQ(t.type, uint32_t(TriggerSystem::INTERACT));
  EXPECT_EQ(t.victim, person);
  EXPECT_EQ(t.source, hero_);
  EXPECT_FLOAT_EQ(t.radius, 100.0f);
  EXPECT_EQ(c.rts_substate, PlayerController::RTS_INTERACTED);
  EXPECT_EQ(c.jump_hold_ms, 0);
  trigger_system.clear();
}

// ---- the facilities ------------------------------------------------------------------------------

TEST_F(CommandOrdersTest, TheFacilityUnderTheCursorByNationDistanceAndRank) {
  PlayerController& c = player_controller;
  // Ground under the whole view.
  auto* ground = new Plane(1, 0);
  ground->init(0, 0, 0, 1);
  const int32_t m = ground->add_materials(1);
  // The two vectors are half the sides, so the ground reaches 2000 from the centre each way. The
  // ray has to hit something to yield a point, and no body stands here.
  add_facing_quad(*ground, CENTRE, D3DVECTOR{2000, 0, 0}, D3DVECTOR{0, 2000, 0}, 0xFFFFFFFF, uint16_t(m));
  sector_->set_mesh(ground);
  Place village;
  village.nation = OWN;
  const int32_t barrack = facility_array.add(Facility::BARRACK);
  const int32_t office = facility_array.add(Facility::RECRUIT);
  ASSERT_GT(office, 0);
  Facility& f = *facility_array[office];
  f.box = make_box(CENTRE.x - 200, CENTRE.y - 200, -100, CENTRE.x + 200, CENTRE.y + 200, 300);
  // The facility takes its nation from the place it is linked to. The place is a local variable,
  // so the link is cut at the end of the test before it goes out of scope.
  f.links.place = &village;
  RecruitFacility& r = *f.as_recruit();
  r.first_list = std::make_unique<std::vector<RecruitFacility::ListEntry>>();
  r.barrack_recno = int16_t(barrack);
  screens_opened = 0;
  control_imports.open_barrack_screen = [](int32_t, int32_t, int32_t) { ++screens_opened; };

  const int32_t soldier = add(soldier_, OWN, {0, 0, 0});
  // The captain and the first general stand 300 from the centre, inside the limit of 512, and the
  // far general 900 away, outside it.
  const int32_t captain = add(heavy_, OWN, {CENTRE.x + 300, CENTRE.y, 0});
  unit_array[captain]->rank = RANK_CAPTAIN;
  unit_array[captain]->make_leader();
  const int32_t general = add(heavy_, OWN, {CENTRE.x + 300, CENTRE.y, 0});
  unit_array[general]->rank = RANK_GENERAL;
  unit_array[general]->make_leader();
  const int32_t far_general = add(heavy_, OWN, {CENTRE.x + 900, CENTRE.y, 0});
  unit_array[far_general]->rank = RANK_GENERAL;
  unit_array[far_general]->make_leader();
  // The distance limit applies to troop leaders. The plain soldier is at the world's origin, some
  // 14142 away, and still gets the facility, because without a leader only the nation decides.
  struct Case {
    const char* what;
    std::vector<int32_t> selection;
    uint8_t can_recruit;
    int32_t kind;
    bool screen;
  } cases[] = {
      {"no leader: the hero's nation owns it", {soldier}, 1, 10, true},
      {"recruiting stopped", {soldier}, 0, 0, false},
      {"a captain near it: the cursor but no screen", {captain}, 1, 10, false},
      {"a general near it", {general}, 1, 10, true},
      {"a general beyond 512", {far_general}, 1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    select(k.selection);
    r.can_recruit = k.can_recruit;
    c.rts_cursor_anim = 0;
    c.rts_substate = 0;
    screens_opened = 0;
    int32_t target = 0;
    D3DVECTOR point{};
    EXPECT_EQ(classify(target, point), k.kind);
    // The search by point looks at the box alone, so it finds the office even in the cases where
    // the cursor offers nothing.
    EXPECT_EQ(c.rts_facility_at(point), office);
    if (k.kind == 10) {
      EXPECT_EQ(target, office);
      EXPECT_EQ(c.rts_cursor_anim, 15);
      EXPECT_STREQ(c.rts_cursor_frame, "BARR01");
      c.rts_hover_kind = 10;
      c.rts_hover_target = office;
      // Called for the captain too: he sees the facility cursor, but opening it has to leave both
      // the screen count and the substate at 0.
      c.rts_open_facility();
    }
    EXPECT_EQ(screens_opened, k.screen ? 1 : 0);
    EXPECT_EQ(c.rts_substate, k.screen ? PlayerController::RTS_FACILITY : 0);
  }
  // The box is closed on every side; a point outside it finds nothing.
  EXPECT_EQ(c.rts_facility_at(D3DVECTOR{CENTRE.x + 200, CENTRE.y - 200, 300}), office);
  // The corner above lies exactly on three faces of the box and still counts as inside, while 201
  // is one unit past the face at 200.
  EXPECT_EQ(c.rts_facility_at(D3DVECTOR{CENTRE.x + 201, CENTRE.y, 0}), 0);
  f.links.place = nullptr;
  facility_array.deinit();
}

}  // namespace
