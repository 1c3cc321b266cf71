// The command mode: entering, resuming and leaving with its phases, the click and box selections,
// stored groups and hero keys with the 100-entry limit, the cursor's animation, the command view's
// steering limits, and the saved record's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "game/save_stream.h"
#include "models/plane.h"
#include "nations/nation_array.h"
#include "tests/models/gl_scene.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"
#include "tools/build_data/camera_track_writer.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_task.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/camera_track_array.h"
#include "world/follow_camera.h"
#include "world/water_array.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

constexpr float PI_F = 3.14159265f;
enum Nation : int16_t { OWN = 1, ENEMY = 2 };

// Fixture over the game's global objects: controller, clock, cameras, nations, types, units and
// scene. Nothing is mocked apart from the import hooks, so whatever a test changes in those
// globals has to be undone by SetUp or TearDown, or it leaks into the next test.
class CommandModeTest : public ::testing::Test {
 protected:
  // The order matters: unit types exist before units are added by type, the controller gets its
  // hero after that hero exists, and the camera motions are in place before look_down and
  // rts_load_tracks use them.
  void SetUp() override {
    player_controller = PlayerController{};
    frame_clock = FrameClock{};
    // The clock starts well above zero because the cursor test subtracts up to 5000 ms from it,
    // and the unsigned time must not wrap.
    frame_clock.game_ms = 100000;
    frame_clock.elapsed_ms = 20;
    for (CameraMotion& m : motions_) m.init();
    // The manager borrows this fixture's array, so TearDown has to clear the pointer before the
    // array dies with the fixture.
    camera_manager.motions = motions_;
    camera_manager.current_mode = 0;
    camera_manager.previous_mode = 0;
    // Hostility is set per direction, which is why both nations get a call.
    nation_array.create_empty(OWN)->set_hostile(ENEMY, true);
    nation_array.create_empty(ENEMY)->set_hostile(OWN, true);
    // The array counts from 0 but the hero keys count from 1: hero_types_[1] is the hero of key 2,
    // and hero_types_[4] the hero of key 5.
    for (int s = 0; s < PlayerController::HERO_SLOTS; ++s)
      hero_types_[s] = add_type(PlayerController::HERO_SLOT_NAMES[s], UNIT_LIGHT_INFANTRY, 0);
    soldier_ = add_type("SOLDIER", UNIT_LIGHT_INFANTRY, 0);
    heavy_ = add_type("KNIGHT", UNIT_HEAVY_INFANTRY, 0);
    archer_ = add_type("BOWMAN", UNIT_ARCHER, 0);
    citizen_ = add_type("PEASANT", UNIT_CITIZEN, 0);
    horse_ = add_type("HORSE", UNIT_CAVALRY, UNIT_KIND_HORSE);
    unit_array.init();
    hero_ = add(hero_types_[0], OWN, {0, 0, 0});
    // The hero is the controlled unit from the start. He is also selectable, so box tests must
    // move him out of the way.
    player_controller.unit_recno = uint32_t(hero_);
    main_camera.init();
    // The screen runs from 0 to 1023 and from 0 to 767. The edge scrolling cases rely on these
    // limits for their border positions.
    main_camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    // Flat ground far beyond every view.
    BBox all;
    // The sector's box covers the whole quad and all the heights used below, so no test point
    // falls outside the scene.
    all.min = {-100000, -100000, -1000};
    all.max = {100000, 100000, 30000};
    scene_.clear(&all);
    SceneSector* sector = scene_.add_sector();
    sector->init(all);
    auto* ground = new Plane(1, 0);
    ground->init(0, 0, 0, 1);
    add_facing_quad(*ground, D3DVECTOR{0, 0, 0}, D3DVECTOR{90000, 0, 0}, D3DVECTOR{0, 90000, 0}, 0xFFFFFFFF,
                    uint16_t(ground->add_materials(1)));
    sector->set_mesh(ground);
    scene_.build_tree();
    main_camera.set_scene(&scene_);
    look_down({0, 0, 0}, 1000.0f);
    // The mode's follow camera, without "rts.cm" here: its view moves at once.
    player_controller.rts_load_tracks();
  }
  // Takes things down in the reverse sense: units go before their types, and the main camera lets
  // go of the scene before the scene's contents are freed.
  void TearDown() override {
    unit_array.clear();
    unit_res.deinit();
    nation_array.deinit();
    water_array.deinit();
    main_camera.set_scene(nullptr);
    main_camera.deinit();
    scene_.free_all();
    // motions_ is a member of the fixture and is destroyed right after this, so the global manager
    // must not keep pointing at it.
    camera_manager.motions = nullptr;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    player_controller = PlayerController{};
    // Two tests replace control_imports.minimap_contains and do not put it back themselves, so the
    // imports are set up again here.
    use_test_imports();
  }

  // Registers a minimal unit type and returns its index, which add() takes as its type. A name
  // longer than the field is cut by snprintf rather than overrunning it.
  static int16_t add_type(const char* name, int16_t unit_class, int16_t kind) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = 100;
    t.unit_class = unit_class;
    t.kind = kind;
    return static_cast<int16_t>(unit_res.add(std::move(t)));
  }
  // Adds a unit at full health, 100 of the type's 100 hit points, and returns its record number.
  // Tests keep that number rather than a pointer and look the unit up again when they need it.
  static int32_t add(int16_t type, int16_t nation, D3DVECTOR at) {
    const int32_t r = unit_array.add(type);
    Unit& u = *unit_array[r];
    u.nation_recno = nation;
    u.position = at;
    u.hit_point = 100;
    return r;
  }
  // A leader of `count` soldiers of his nation.
  static std::vector<int32_t> give_troop(int32_t leader, int count) {
    Unit& l = *unit_array[leader];
    // A fresh troop replaces one the leader may already have had. The members are named by record
    // number in the order they were added, and the selection tests expect that order back.
    l.troop = std::make_unique<Troop>();
    std::vector<int32_t> out;
    for (int i = 0; i < count; ++i) {
      // Members start on the leader's own spot, so a test about units outside a box must move them
      // away first.
      out.push_back(add(soldier_type(), l.nation_recno, l.position));
      l.troop->members.push_back(out.back());
    }
    return out;
  }
  // give_troop is static and cannot read soldier_, so the type is found again by the name SetUp
  // gave it.
  static int16_t soldier_type() { return unit_res.find("SOLDIER"); }
  // The main camera and the command motion look down at 45 degrees onto the point.
  void look_down(D3DVECTOR at, float distance) {
    // Heading 0 looks along +x, and at 45 degrees the eye stands distance * sin(45) above the
    // point, about 707 for a distance of 1000.
    CameraView v;
    v.target = at;
    v.heading = 0;
    v.pitch = PI_F / 4;
    v.distance = distance;
    main_camera.set_view(v);
    // Start and end are the same view and the duration is 0, so get_target() gives exactly this
    // view and later changes come from the code under test.
    camera_manager.camera(PlayerController::RTS_CAMERA_MODE).start(v, v, 0);
  }
  // Copies just the filled part of a group, so comparing it with a list checks the count, the
  // members and their order together.
  std::vector<int32_t> group(int g) const {
    const PlayerController& c = player_controller;
    return std::vector<int32_t>(c.groups[g], c.groups[g] + c.group_count[g]);
  }
  // Writes a group directly, past the controller's own rules: no selectable check, no duplicate
  // check, no limit check, and current_group stays as it was. Lists must therefore fit the group's
  // 100 entries.
  void set_group(int g, const std::vector<int32_t>& units) {
    PlayerController& c = player_controller;
    c.group_count[g] = uint8_t(units.size());
    for (size_t k = 0; k < units.size(); ++k) c.groups[g][k] = units[k];
  }
  // Both values are cleared so that no spare life keeps the unit alive. The unit stays in its
  // array, unlike after unit_array.del, so stored groups still name an existing record.
  static void kill(int32_t r) {
    unit_array[r]->hit_point = 0;
    unit_array[r]->extra_lives = 0;
  }

  CameraMotion motions_[CameraManager::MODES];
  Scene scene_;
  int16_t hero_types_[PlayerController::HERO_SLOTS] = {};
  int16_t soldier_ = 0, heavy_ = 0, archer_ = 0, citizen_ = 0, horse_ = 0;
  int32_t hero_ = 0;
};

// ---- the selectable rule and the click -----------------------------------------------------------

TEST_F(CommandModeTest, TheSelectableRule) {
  struct Case {
    const char* what;
    int16_t type;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(Unit&);
    bool selectable;
  };
  const Case cases[] = {
      {"a soldier", soldier_, [](Unit&) {}, true},
      {"a citizen", citizen_, [](Unit&) {}, false},
      {"a horse", horse_, [](Unit&) {}, false},
      {"held by the script", soldier_, [](Unit& u) { u.control_flag = 1; }, false},
      {"pushing a large weapon", soldier_, [](Unit& u) { u.task.code = UnitTask::LARGE_WEAPON_PUSH; }, false},
      {"manning an engine", soldier_, [](Unit& u) { u.manned_engine = 99; }, false},
      {"dead", soldier_,
       [](Unit& u) {
         u.hit_point = 0;
         u.extra_lives = 0;
       },
       false},
  };
  for (const Case& c : cases) {
    // Each case gets a unit of its own, so a change made for one case cannot decide the next.
    const int32_t r = add(c.type, OWN, {0, 0, 0});
    c.change(*unit_array[r]);
    EXPECT_EQ(player_controller.rts_is_selectable(r), c.selectable) << c.what;
  }
  // Record 0 means no unit, and 9999 was never added. Both must answer false rather than be looked
  // up as units.
  EXPECT_FALSE(player_controller.rts_is_selectable(0));
  EXPECT_FALSE(player_controller.rts_is_selectable(9999));
}

TEST_F(CommandModeTest, ClickSelection) {
  const int32_t a = add(soldier_, OWN, {0, 0, 0});
  const int32_t b = add(soldier_, OWN, {0, 0, 0});
  const int32_t enemy = add(soldier_, ENEMY, {0, 0, 0});
  const int32_t peasant = add(citizen_, OWN, {0, 0, 0});
  const int32_t horse = add(horse_, OWN, {0, 0, 0});
  // Picking the horse must end up selecting b, so the table expects b's number for it and not the
  // horse's own.
  unit_array[horse]->rider_recno = b;
  const int32_t captain = add(soldier_, OWN, {0, 0, 0});
  const std::vector<int32_t> troop = give_troop(captain, 2);
  // One of the two members is held by the script, so selecting the captain yields the captain and
  // troop[0], with the captain first.
  unit_array[troop[1]]->control_flag = 1;  // not selectable
  struct Case {
    const char* what;
    std::vector<int32_t> before;
    int32_t picked;
    bool replace;
    std::vector<int32_t> after;
  };
  const Case cases[] = {
      {"a click replaces", {a}, b, true, {b}},
      {"Shift adds", {a}, b, false, {a, b}},
      {"Shift on a listed unit changes nothing", {a, b}, a, false, {a, b}},
      {"a horse selects its rider", {}, horse, true, {b}},
      {"an enemy selects nothing, but replace clears", {a}, enemy, true, {}},
      {"an enemy with Shift keeps the selection", {a}, enemy, false, {a}},
      {"a citizen selects nothing", {a}, peasant, true, {}},
      {"nothing picked clears", {a}, 0, true, {}},
      {"a leader brings his selectable troop", {}, captain, true, {captain, troop[0]}},
      {"the hero himself", {}, hero_, true, {hero_}},
  };
  for (const Case& c : cases) {
    // Every case starts from its own selection in group 0, because the previous case has left its
    // result there.
    set_group(0, c.before);
    player_controller.current_group = 0;
    player_controller.rts_select_picked(c.picked, c.replace);
    EXPECT_EQ(group(0), c.after) << c.what;
    EXPECT_EQ(player_controller.current_group, 0) << c.what;
  }
}

TEST_F(CommandModeTest, AClickOverARecalledGroupWithShiftAddsToItsLivingUnits) {
  const int32_t a = add(soldier_, OWN, {0, 0, 0}), b = add(soldier_, OWN, {0, 0, 0});
  const int32_t dead = add(soldier_, OWN, {0, 0, 0});
  const int32_t c = add(soldier_, OWN, {0, 0, 0});
  set_group(3, {a, dead, b});
  kill(dead);
  // Group 0 already holds c, which must not survive as it is: Shift continues from the recalled
  // group. The living units of group 3, a and b, are copied first and c is appended, giving a, b,
  // c.
  set_group(0, {c});
  player_controller.current_group = 3;
  player_controller.rts_select_picked(c, false);
  EXPECT_EQ(group(0), (std::vector<int32_t>{a, b, c}));
  // The stored group is only a source. It keeps its dead member, and the cleaning happens in the
  // copy.
  EXPECT_EQ(group(3), (std::vector<int32_t>{a, dead, b}));
  EXPECT_EQ(player_controller.current_group, 0);
}

TEST_F(CommandModeTest, SelectedUnitAndEntryHeroFollowTheClick) {
  const int32_t a = add(soldier_, OWN, {0, 0, 0});
  player_controller.rts_select_picked(hero_, true);
  EXPECT_EQ(player_controller.selected_unit, hero_);
  player_controller.rts_select_picked(a, true);
  EXPECT_EQ(player_controller.selected_unit, a);
}

// ---- groups ------------------------------------------------------------------------------------

TEST_F(CommandModeTest, StoringAndRecallingGroups) {
  const int32_t a = add(soldier_, OWN, {0, 0, 0}), b = add(soldier_, OWN, {0, 0, 0});
  PlayerController& c = player_controller;
  // An empty selection is not stored; groups 0 and 10 are no stores.
  EXPECT_FALSE(c.rts_store_group(2));
  EXPECT_TRUE(group(2).empty());
  set_group(0, {a});
  // Of the eleven groups, 0 is the working selection and 10 is outside the stores. The numbers -1
  // and 255 check that the range is tested at both ends before it is used as an index.
  for (int g : {0, 10, -1, 255}) EXPECT_FALSE(c.rts_store_group(g)) << g;
  EXPECT_TRUE(c.rts_store_group(2));
  EXPECT_EQ(group(2), (std::vector<int32_t>{a}));
  // An empty group is not recalled and the selection stays.
  EXPECT_FALSE(c.rts_recall_group(5));
  // A refused recall must leave the current group alone, otherwise the selection would jump to an
  // empty group.
  EXPECT_EQ(c.current_group, 0);
  EXPECT_TRUE(c.rts_recall_group(2));
  EXPECT_EQ(c.current_group, 2);
  EXPECT_TRUE(c.rts_group_contains(a));
  EXPECT_FALSE(c.rts_group_contains(b));
  // Storing while a recalled group is current stores the working selection.
  set_group(0, {b});
  EXPECT_TRUE(c.rts_store_group(4));
  EXPECT_EQ(group(4), (std::vector<int32_t>{b}));
}

TEST_F(CommandModeTest, NoGroupEverHoldsMoreThanAHundred) {
  PlayerController& c = player_controller;
  const int32_t captain = add(soldier_, OWN, {0, 0, 0});
  // With the captain there are 121 candidates for 100 places, so the captain and 99 of his
  // soldiers fit and the other 21 are dropped.
  give_troop(captain, 120);
  c.rts_select_picked(captain, true);
  EXPECT_EQ(c.group_count[0], 100);
  // The hero key in add mode appends the hero too: every append checks the room, so group 1
  // stays untouched.
  c.groups[1][0] = 4242;
  // The 4242 is a marker in the first entry of group 1, which follows group 0 in the array. An
  // append past group 0's last entry would overwrite it.
  c.group_count[1] = 1;
  const int32_t belmor = add(hero_types_[4], OWN, {0, 0, 0});
  give_troop(belmor, 5);
  // The key still reports success although the full group has no room for the hero or his five
  // soldiers.
  EXPECT_TRUE(c.rts_select_hero(5, 0, false, false));
  EXPECT_EQ(c.group_count[0], 100);
  EXPECT_EQ(c.groups[1][0], 4242);
  EXPECT_EQ(c.group_count[1], 1);
}

TEST_F(CommandModeTest, HeroKeys) {
  PlayerController& c = player_controller;
  const int32_t brul = add(hero_types_[1], OWN, {0, 0, 0});
  const int32_t belmor = add(hero_types_[4], OWN, {5000, 0, 0});
  // The mode and camera are set directly, without an entering update, so group 0 is still empty
  // and the first key press alone decides its contents.
  c.mode = PlayerController::COMMAND_MODE;
  camera_manager.current_mode = PlayerController::RTS_CAMERA_MODE;
  // The first press selects him; the second of a party hero passes control and centres the view.
  EXPECT_TRUE(c.rts_select_hero(2, 0, false, true));
  EXPECT_EQ(group(0), (std::vector<int32_t>{brul}));
  EXPECT_EQ(c.rts_hero_slot, 2);
  // Selecting is not yet taking over: after the first press control is still with hero_, and it
  // moves to brul with the second.
  EXPECT_EQ(c.unit_recno, uint32_t(hero_));
  EXPECT_TRUE(c.rts_select_hero(2, 0, false, true));
  EXPECT_EQ(c.unit_recno, uint32_t(brul));
  EXPECT_EQ(camera_manager.camera(camera_manager.mode()).get_target().target.x, 0.0f);
  // Slot 9 and a slot with nobody name no hero.
  EXPECT_FALSE(c.rts_select_hero(9, 0, false, true));
  EXPECT_FALSE(c.rts_select_hero(3, 0, false, true));
  // A hero outside the minimap's area is chosen only when he is a party hero.
  control_imports.minimap_contains = [](float x, float) { return x < 1000.0f; };
  // Belmor stands at x = 5000, beyond the 1000 the hook accepts, and he is no party hero, so the
  // key is refused.
  EXPECT_FALSE(c.rts_select_hero(5, 0, false, true));
  // The same distance does not stop brul, who is a party hero. Together the two checks separate
  // the area rule from its exception.
  unit_array[brul]->position = D3DVECTOR{5000, 0, 0};
  EXPECT_TRUE(c.rts_select_hero(2, 0, false, true));
  // A portrait names its hero by unit; in the area, a second press only centres the view.
  unit_array[belmor]->position = D3DVECTOR{300, 40, 0};
  // Slot 0 with a unit number takes the slot from the unit: belmor has the type of hero_types_[4],
  // so rts_hero_slot becomes 5. The next call by key 5 therefore counts as his second press.
  EXPECT_TRUE(c.rts_select_hero(0, belmor, false, true));
  EXPECT_EQ(c.rts_hero_slot, 5);
  EXPECT_TRUE(c.rts_select_hero(5, 0, false, true));
  // Control stays with brul, because a second press passes control to party heroes alone.
  EXPECT_EQ(c.unit_recno, uint32_t(brul));
  const CameraView v = camera_manager.camera(camera_manager.mode()).get_target();
  EXPECT_EQ(v.target.x, 300.0f);
  EXPECT_EQ(v.target.y, 40.0f);
  // Centring moves the view's point to the hero and keeps the 45 degree pitch that look_down gave
  // it.
  EXPECT_FLOAT_EQ(v.pitch, PI_F / 4);
  EXPECT_EQ(c.selected_unit, belmor);
}

TEST_F(CommandModeTest, HeroesPotionOnlyForGeneralsAndKings) {
  // Nothing in the current group is a general: nothing is drunk (and nothing breaks).
  const int32_t a = add(soldier_, OWN, {0, 0, 0});
  // The list mixes an ordinary soldier, the empty number 0 and 777, which names no unit. The test
  // passes when both calls get through it without crashing.
  set_group(0, {a, 0, 777});
  player_controller.rts_heroes_potion(true);
  player_controller.rts_heroes_potion(false);
  SUCCEED();
}

// ---- box selection -------------------------------------------------------------------------------

class BoxSelectTest : public CommandModeTest {
 protected:
  // The screen point of a world point.
  static void screen_of(const D3DVECTOR& p, int32_t& x, int32_t& y) {
    // ASSERT_TRUE needs a function returning void, hence the output parameters. A failure here
    // leaves the helper but not the calling test, which then goes on with the x and y it started
    // with.
    ASSERT_TRUE(main_camera.project_point(p, x, y, nullptr));
  }
  // A drag from (x1, y1) to (x2, y2).
  static void drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool replace) {
    // Fills in the press point and the mouse point and runs the box selection directly. rts_input
    // is bypassed, so no click clears or changes the group before the box is applied.
    player_controller.rts_press_x = float(x1);
    player_controller.rts_press_y = float(y1);
    player_controller.rts_mouse_x = x2;
    player_controller.rts_mouse_y = y2;
    player_controller.rts_box_select(replace);
  }
};

TEST_F(BoxSelectTest, TheBoxTakesTheOwnSelectableUnitsInsideIt) {
  const int32_t near_a = add(soldier_, OWN, {0, 0, 0});
  const int32_t near_b = add(archer_, OWN, {30, 30, 0});
  const int32_t enemy = add(soldier_, ENEMY, {10, -10, 0});
  const int32_t peasant = add(citizen_, OWN, {-10, 10, 0});
  const int32_t far_away = add(soldier_, OWN, {0, 900, 0});
  (void)enemy, (void)peasant;
  // The hero is an own, selectable unit on the very spot the box covers, so he would be in the
  // result if he stayed.
  unit_array[hero_]->position = D3DVECTOR{3000, 3000, 0};
  int32_t x = 0, y = 0;
  screen_of(D3DVECTOR{0, 0, 0}, x, y);
  drag(x - 120, y - 120, x + 120, y + 120, true);
  // The order in which a box collects units is not part of what is tested, so the result is sorted
  // before it is compared.
  std::vector<int32_t> got = group(0);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int32_t>{near_a, near_b}));
  EXPECT_FALSE(player_controller.rts_group_contains(far_away));
  // Dragged the other way round, the same box.
  drag(x + 120, y + 120, x - 120, y - 120, true);
  got = group(0);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int32_t>{near_a, near_b}));
}

TEST_F(BoxSelectTest, AShiftDragOverARecalledGroupShrinksBackOnlyWhatItAdded) {
  const int32_t kept = add(soldier_, OWN, {0, 800, 0});  // far outside the box
  const int32_t in_box = add(soldier_, OWN, {0, 0, 0});
  unit_array[hero_]->position = D3DVECTOR{3000, 3000, 0};
  set_group(1, {kept});
  // With group 1 recalled, a Shift drag first carries its unit into group 0 and notes that count,
  // 1, as the base. The unit in the box is then appended behind it.
  player_controller.current_group = 1;
  int32_t x = 0, y = 0;
  screen_of(D3DVECTOR{0, 0, 0}, x, y);
  drag(x - 50, y - 50, x + 50, y + 50, false);
  EXPECT_EQ(group(0), (std::vector<int32_t>{kept, in_box}));
  // The base marks how many entries were there before the drag. Later steps of the same drag cut
  // the group back to it and add what the box holds now.
  EXPECT_EQ(player_controller.drag_base_count, 1);
  // The box is dragged back off the unit: only the part this drag added goes.
  drag(x - 50, y - 50, x - 400, y - 300, false);
  // The new box lies up and to the left of in_box, so the group is cut from 2 back to the base of
  // 1 and nothing is added. kept survives although no box ever covered him.
  EXPECT_EQ(group(0), (std::vector<int32_t>{kept}));
  EXPECT_EQ(player_controller.current_group, 0);
}

TEST_F(BoxSelectTest, ALeadersTroopComesEvenFromOutsideTheBox) {
  const int32_t captain = add(soldier_, OWN, {0, 0, 0});
  const std::vector<int32_t> troop = give_troop(captain, 3);
  // The members stand 2000 away while the box is 40 pixels wide, so they can come in only through
  // their leader. They follow him in the order of the troop.
  for (int32_t m : troop) unit_array[m]->position = D3DVECTOR{0, 2000, 0};
  unit_array[hero_]->position = D3DVECTOR{3000, 3000, 0};
  int32_t x = 0, y = 0;
  screen_of(D3DVECTOR{0, 0, 0}, x, y);
  drag(x - 20, y - 20, x + 20, y + 20, true);
  EXPECT_EQ(group(0), (std::vector<int32_t>{captain, troop[0], troop[1], troop[2]}));
}

// ---- entering and leaving ----------------------------------------------------------------------

TEST_F(CommandModeTest, EnteringSelectsTheHeroAndHisTroopAndRisesIntoPhaseOne) {
  PlayerController& c = player_controller;
  const std::vector<int32_t> troop = give_troop(hero_, 2);
  // Entering applies the same selectable rule as a click, so this member is left out and the hero
  // and troop[0] remain.
  unit_array[troop[1]]->control_flag = 1;
  c.set_mode(PlayerController::COMMAND_MODE);
  c.update();
  EXPECT_EQ(group(0), (std::vector<int32_t>{hero_, troop[0]}));
  EXPECT_EQ(c.rts_entry_hero, hero_);
  // While the command mode runs, the hero is handed to the AI. Leaving the mode has to take him
  // back.
  EXPECT_EQ(unit_array[hero_]->ai_controlled, 1);
  EXPECT_EQ(c.rts_previous_phase, PlayerController::RTS_RISING);
  // Without its tracks the view is in place at once: the same update leaves the rise.
  EXPECT_EQ(c.rts_phase, PlayerController::RTS_COMMAND);
  EXPECT_EQ(camera_manager.mode(), PlayerController::RTS_CAMERA_MODE);
}

TEST_F(CommandModeTest, LeavingRunsThroughThePhasesBackToTheHero) {
  PlayerController& c = player_controller;
  c.set_mode(PlayerController::COMMAND_MODE);
  c.update();
  c.update();
  ASSERT_EQ(c.rts_phase, PlayerController::RTS_COMMAND);
  // Gives the hero a task so that the check below can see leaving clear it. With the code still 0
  // that check would prove nothing.
  unit_array[hero_]->task.code = 7;
  c.set_mode(0);
  // set_mode itself starts the way out: the phase, the AI flag and the task have changed before
  // any update runs. The mode change stays pending until the camera is back.
  EXPECT_EQ(c.rts_phase, PlayerController::RTS_TRAVEL);
  EXPECT_EQ(unit_array[hero_]->ai_controlled, 0);
  EXPECT_EQ(unit_array[hero_]->task.code, 0);
  EXPECT_TRUE(c.is_change_pending());
  c.update();  // the descent
  EXPECT_EQ(c.rts_phase, PlayerController::RTS_DESCENT);
  EXPECT_TRUE(c.is_change_pending());
  c.update();  // the hero camera takes over
  EXPECT_EQ(c.rts_phase, PlayerController::RTS_LEFT);
  // The way out takes three updates: to the descent, to the hero camera, and this last one, which
  // completes the change to mode 0.
  c.update();
  EXPECT_FALSE(c.is_change_pending());
  EXPECT_EQ(c.mode, 0);
  EXPECT_EQ(camera_manager.mode(), 0);
}

TEST_F(CommandModeTest, AChosenHeroSlotPassesControlBeforeTheViewDescends) {
  PlayerController& c = player_controller;
  const int32_t brul = add(hero_types_[1], OWN, {0, 0, 0});
  c.set_mode(PlayerController::COMMAND_MODE);
  c.update();
  c.update();
  ASSERT_TRUE(c.rts_select_hero(2, 0, false, true));
  // The hand-over happens inside set_mode, with no update in between, so the view already travels
  // to brul. The old hero goes to the AI as brul leaves it.
  c.set_mode(0);
  EXPECT_EQ(c.unit_recno, uint32_t(brul));
  EXPECT_EQ(unit_array[brul]->ai_controlled, 0);
  EXPECT_EQ(unit_array[hero_]->ai_controlled, 1);
}

TEST_F(CommandModeTest, AHeroGoneOnTheWayBackEndsTheModeWithTheCameraFree) {
  PlayerController& c = player_controller;
  c.set_mode(PlayerController::COMMAND_MODE);
  c.update();
  c.update();
  c.set_mode(0);
  ASSERT_EQ(c.rts_phase, PlayerController::RTS_TRAVEL);
  // The unit is removed altogether rather than killed, so there is nobody for the camera to return
  // to. One update then skips the descent, goes straight to RTS_LEFT and leaves the camera free.
  unit_array.del(hero_);
  c.update();
  EXPECT_EQ(c.rts_phase, PlayerController::RTS_LEFT);
  EXPECT_EQ(camera_manager.mode(), CameraManager::FREE_MODE);
  c.update();
  EXPECT_FALSE(c.is_change_pending());
}

TEST_F(CommandModeTest, ADeadHeroEndsTheMode) {
  PlayerController& c = player_controller;
  c.set_mode(PlayerController::COMMAND_MODE);
  c.update();
  c.update();
  kill(hero_);
  // Nobody calls set_mode here; the updates must notice the death themselves. An ordinary exit
  // takes three updates after the request, so five leave room for it without fixing the exact
  // number.
  for (int i = 0; i < 5; ++i) c.update();
  EXPECT_EQ(c.mode, 0);
  EXPECT_FALSE(c.is_change_pending());
}

TEST_F(CommandModeTest, AWorldUnloadLeavesAtOnce) {
  PlayerController& c = player_controller;
  c.set_mode(PlayerController::COMMAND_MODE);
  c.update();
  c.update();
  // No update follows, so phase, camera and controlled unit must all be settled when switch_mode
  // returns, with no travel or descent.
  c.switch_mode(false);
  EXPECT_EQ(c.rts_phase, PlayerController::RTS_LEFT);
  EXPECT_EQ(camera_manager.mode(), 0);
  EXPECT_EQ(c.unit_recno, 0u);
}

TEST_F(CommandModeTest, ASavedCommandModeResumesInPhaseOneWithItsCircles) {
  PlayerController& c = player_controller;
  c.mode = PlayerController::COMMAND_MODE;
  c.rts_phase = PlayerController::RTS_COMMAND;
  set_group(0, {hero_});
  std::vector<uint8_t> record;
  c.write_record(record);
  // A fresh controller makes sure that the mode, the phase and the group seen below come from the
  // record. init() must follow read_record, since it resumes whatever mode has been read.
  player_controller = PlayerController{};
  ASSERT_TRUE(player_controller.read_record(record.data()));
  player_controller.init();
  EXPECT_EQ(player_controller.mode, PlayerController::COMMAND_MODE);
  EXPECT_EQ(player_controller.rts_phase, PlayerController::RTS_COMMAND);
  EXPECT_EQ(group(0), (std::vector<int32_t>{hero_}));
  EXPECT_NE(player_controller.rts_cursor_set, nullptr);
  // SetUp left the camera manager in mode 0, so the command camera seen here was switched on by
  // init().
  EXPECT_EQ(camera_manager.mode(), PlayerController::RTS_CAMERA_MODE);
}

// ---- the input step ----------------------------------------------------------------------------

TEST_F(CommandModeTest, APressAndReleaseClicksAndTheBoxStartsOnTheFirstMove) {
  PlayerController& c = player_controller;
  // Input is read in RTS_COMMAND alone, so the phase is set directly instead of entering the mode
  // through updates.
  c.rts_phase = PlayerController::RTS_COMMAND;
  c.mode = PlayerController::COMMAND_MODE;
  PlayerController::CommandInput in;
  in.mouse_x = in.press_x = 400;
  in.mouse_y = in.press_y = 300;
  in.left_press = in.left_held = true;
  set_group(0, {hero_});
  EXPECT_EQ(c.rts_input(in), 1);  // the press: a click, with nothing under it
  // The hero was selected before the press, so an empty group shows that the click on open ground
  // really replaced the selection.
  EXPECT_TRUE(group(0).empty());
  EXPECT_EQ(c.rts_dragging, 0);
  // The button is still held but no longer newly pressed, and this is what separates a drag from a
  // click.
  in.left_press = false;
  EXPECT_EQ(c.rts_input(in), 1);  // still held: a drag begins where the mouse is
  EXPECT_EQ(c.rts_dragging, 1);
  EXPECT_EQ(c.rts_substate, PlayerController::RTS_DRAG);
  EXPECT_EQ(c.rts_input(in), 0) << "held without moving: no box";
  struct Step {
    int32_t x, y;
    int16_t answer;
  };
  // Each step moves the mouse by one pixel or so, first to the right and then up as well, and even
  // that is enough to update the box.
  for (const Step s : {Step{401, 300, 1}, Step{400, 299, 1}}) {
    in.mouse_x = s.x;
    in.mouse_y = s.y;
    EXPECT_EQ(c.rts_input(in), s.answer) << s.x << "," << s.y;
  }
  in.left_held = false;
  c.rts_input(in);
  EXPECT_EQ(c.rts_dragging, 0);
  EXPECT_EQ(c.rts_substate, PlayerController::RTS_NORMAL);
  // A press released at once is a click and nothing more.
  set_group(0, {hero_});
  // left_held is still false from the release above, so the next step has no button down and must
  // not begin a drag.
  in.left_press = true;
  EXPECT_EQ(c.rts_input(in), 1);
  in.left_press = false;
  EXPECT_EQ(c.rts_input(in), 0);
  EXPECT_EQ(c.rts_dragging, 0);
  EXPECT_TRUE(group(0).empty());
}

TEST_F(CommandModeTest, GroupKeysAndHeroKeysGoFirst) {
  PlayerController& c = player_controller;
  c.rts_phase = PlayerController::RTS_COMMAND;
  const int32_t a = add(soldier_, OWN, {0, 0, 0});
  set_group(0, {a});
  PlayerController::CommandInput in;
  in.mouse_x = in.mouse_y = 300;
  in.digit = 3;
  in.shift_state = 0x4;  // Ctrl
  EXPECT_EQ(c.rts_input(in), 1);
  EXPECT_EQ(group(3), (std::vector<int32_t>{a}));
  // The working selection is emptied, so the recall has to come from what group 3 has stored.
  set_group(0, {});
  in.shift_state = 0x10;  // Alt
  EXPECT_EQ(c.rts_input(in), 1);
  EXPECT_EQ(c.current_group, 3);
  // Not in phase 1, nothing is read.
  c.rts_phase = PlayerController::RTS_RISING;
  in.digit = 5;
  in.shift_state = 0x4;
  EXPECT_EQ(c.rts_input(in), 0);
  EXPECT_TRUE(group(5).empty());
}

// ---- the cursor --------------------------------------------------------------------------------

TEST_F(CommandModeTest, CursorFramesAdvanceAtMostOneEvery50Ms) {
  PlayerController& c = player_controller;
  struct Case {
    const char* what;
    int32_t anim;
    const char* frame;
    int32_t hover;
    // The step needs more than 50 ms: at 50 the frame stays, at 51 MOVTO04 becomes MOVTO05, and
    // 5000 ms still gives a single step because missed frames are not caught up.
    uint32_t since;  // ms of game clock since the last change
    const char* next;
    int32_t anim_after;
  };
  // The one-shot POINT05 keeps its frame and drops the animation to 0; with animation 0 the next
  // change shows POINT00. Looping cursors restart at 01 while something is hovered, and fall back
  // to POINT00 when it is not.
  const Case cases[] = {
      {"none", 0, "MOVTO04", 0, 500, "POINT00", 0},
      {"too soon", 6, "MOVTO04", 0, 50, "MOVTO04", 6},
      {"one step", 6, "MOVTO04", 0, 51, "MOVTO05", 6},
      {"one step however long", 6, "MOVTO04", 0, 5000, "MOVTO05", 6},
      {"two digits", 10, "FOLLOW09", 0, 60, "FOLLOW10", 10},
      {"a one-shot ends at its last frame", 1, "POINT05", 0, 60, "POINT05", 0},
      {"the last frame waits its 50 ms", 1, "POINT05", 0, 40, "POINT05", 1},
      {"a facility cursor loops while hovered", 15, "BARR18", 10, 60, "BARR01", 15},
      {"the weapon cursor loops from 01", 16, "WEAPON09", 10, 60, "WEAPON01", 16},
      {"a facility cursor stops when left", 17, "IRON04", 0, 60, "POINT00", 0},
      {"an unterminated name is the first frame", 2, "HVYATT0\x37X", 0, 60, "HVYATT01", 2},
      {"a foreign name is the first frame", 3, "POINT03", 0, 60, "INFATT01", 3},
  };
  for (const Case& k : cases) {
    c.rts_cursor_anim = k.anim;
    // Copies the terminator where it fits. The nine-character name HVYATT07X fills the field
    // without one, which is the case the animation has to survive.
    std::memcpy(c.rts_cursor_frame, k.frame, std::min(std::strlen(k.frame) + 1, sizeof c.rts_cursor_frame));
    c.rts_hover_kind = k.hover;
    c.rts_cursor_time = frame_clock.game_ms - k.since;
    c.rts_animate_cursor();
    // The length is bounded by the field's nine characters, so the check itself does not read on
    // when a name has no terminator.
    EXPECT_STREQ(std::string(c.rts_cursor_frame, strnlen(c.rts_cursor_frame, 9)).c_str(), k.next) << k.what;
    EXPECT_EQ(c.rts_cursor_anim, k.anim_after) << k.what;
  }
}

// ---- the command view ----------------------------------------------------------------------------

TEST_F(CommandModeTest, ZoomStopsAtTheHeroDistanceAndAt2500) {
  PlayerController& c = player_controller;
  camera_manager.current_mode = PlayerController::RTS_CAMERA_MODE;
  c.rts_mouse_x = 500, c.rts_mouse_y = 400;
  struct Case {
    float from;
    int32_t zoom;
    uint32_t ms;
    float to;
  };
  const float least = camera_follow_distance;
  // The zoom runs at 2 units per millisecond: 1000 - 2 * 100 = 800 inwards and 1200 outwards. From
  // least + 10 it stops at least, and 2450 + 200 = 2650 is cut to 2500.
  const Case cases[] = {
      {1000, 1, 100, 800},  {1000, 2, 100, 1200}, {least + 10, 1, 100, least},
      {2450, 2, 100, 2500}, {1000, 0, 100, 1000},
  };
  for (const Case& k : cases) {
    look_down({0, 0, 0}, k.from);
    frame_clock.elapsed_ms = k.ms;
    c.rts_distance = k.from;
    c.rts_zoom_camera(k.zoom);
    EXPECT_FLOAT_EQ(camera_manager.camera(4).get_target().distance, k.to) << k.from << " " << k.zoom;
    if (k.zoom) EXPECT_FLOAT_EQ(c.rts_distance, k.to);
  }
}

TEST_F(CommandModeTest, ARefusedZoomKeepsTheViewButTheDistance) {
  PlayerController& c = player_controller;
  camera_manager.current_mode = PlayerController::RTS_CAMERA_MODE;
  // With no point inside the minimap's area, every candidate view is refused, whatever its
  // distance.
  control_imports.minimap_contains = [](float, float) { return false; };
  look_down({500, 0, 0}, 1000);  // over nothing of the map: no view fits
  frame_clock.elapsed_ms = 100;
  c.rts_zoom_camera(2);
  EXPECT_FLOAT_EQ(camera_manager.camera(4).get_target().distance, 1000);
  // The wish 1000 + 2 * 100 = 1200 is remembered although the view stays at 1000, so the two
  // distances may differ after a refusal.
  EXPECT_FLOAT_EQ(c.rts_distance, 1200);
}

TEST_F(CommandModeTest, EdgeScrollingSpeedGrowsWithTheZoom) {
  PlayerController& c = player_controller;
  camera_manager.current_mode = PlayerController::RTS_CAMERA_MODE;
  struct Case {
    float distance;
    float speed;
  };
  // The speed grows in a line from 5 at distance 0 to 40 at 2500. Halfway that is 5 + 35 / 2 =
  // 22.5, and the fraction is dropped, giving 22.
  for (const Case k : {Case{0, 5}, Case{2500, 40}, Case{1250, 22}}) {
    look_down({0, 0, 0}, 1000);
    c.rts_distance = k.distance;
    c.rts_scroll_speed = 0;
    c.rts_mouse_x = 512, c.rts_mouse_y = 2;  // top edge, middle: straight ahead
    c.rts_mouse_moved = true;
    frame_clock.elapsed_ms = 10;
    c.rts_move_camera(0);
    EXPECT_FLOAT_EQ(c.rts_scroll_speed, k.speed) << k.distance;
    const CameraView v = camera_manager.camera(4).get_target();
    // In this single step the point moves ahead by as many units as the speed says, and not
    // sideways, since the mouse is in the middle of the top edge.
    EXPECT_NEAR(v.target.x, k.speed, 1e-3) << k.distance;
    EXPECT_NEAR(v.target.y, 0, 1e-3) << k.distance;
  }
  // Back inside, the speed is forgotten.
  c.rts_mouse_x = 512, c.rts_mouse_y = 384;
  c.rts_move_camera(0);
  EXPECT_EQ(c.rts_scroll_speed, 0.0f);
}

TEST_F(CommandModeTest, EdgeStripsScrollTowardTheirSide) {
  PlayerController& c = player_controller;
  camera_manager.current_mode = PlayerController::RTS_CAMERA_MODE;
  struct Case {
    const char* what;
    int32_t x, y;
    float dx, dy;  // signs of the motion (heading 0: +x ahead, -y right)
  };
  // The corner cases sit one pixel in from the side, at 1 and 1022, and still scroll both ways at
  // once, so a corner is wider than its outermost pixel.
  const Case cases[] = {
      {"top middle", 512, 0, 1, 0}, {"bottom middle", 512, 767, -1, 0}, {"left", 0, 384, 0, 1},
      {"right", 1023, 384, 0, -1},  {"top left corner", 1, 0, 1, 1},    {"top right corner", 1022, 0, 1, -1},
  };
  for (const Case& k : cases) {
    look_down({0, 0, 0}, 1000);
    c.rts_scroll_speed = 0;
    c.rts_distance = 1000;
    c.rts_mouse_x = k.x, c.rts_mouse_y = k.y;
    c.rts_mouse_moved = true;
    c.rts_move_camera(0);
    const CameraView v = camera_manager.camera(4).get_target();
    // Movements under a thousandth count as none, so rounding in the heading's sine and cosine
    // does not pass for a sideways scroll.
    auto sign = [](float f) { return std::fabs(f) < 1e-3f ? 0.0f : (f > 0 ? 1.0f : -1.0f); };
    EXPECT_EQ(sign(v.target.x), k.dx) << k.what;
    EXPECT_EQ(sign(v.target.y), k.dy) << k.what;
  }
}

TEST_F(CommandModeTest, OverACliffThePointRisesAtOnceAndSinksGradually) {
  PlayerController& c = player_controller;
  camera_manager.current_mode = PlayerController::RTS_CAMERA_MODE;
  c.rts_mouse_x = 512, c.rts_mouse_y = 384;
  BBox high, low;
  high.min = D3DVECTOR{0, -500, 300};
  high.max = D3DVECTOR{1000, 500, 300};
  low.min = D3DVECTOR{1000, -500, 100};
  low.max = D3DVECTOR{3000, 500, 100};
  // Two flat water surfaces serve as the cliff: height 300 for x from 0 to 1000 and height 100
  // from there to 3000, above the ground at 0.
  water_array.add(0, high, nullptr);
  water_array.add(0, low, nullptr);
  // Sinking is timed by game_elapsed_ms, which is a different field from the elapsed_ms the zoom
  // test sets.
  frame_clock.game_elapsed_ms = 100;
  look_down({1500, 0, 0}, 200);
  c.rts_move_camera(0);
  EXPECT_FLOAT_EQ(camera_manager.camera(4).get_target().target.z, 100);
  // Onto the cliff: at once.
  look_down({500, 0, 0}, 200);
  c.rts_move_camera(0);
  EXPECT_FLOAT_EQ(camera_manager.camera(4).get_target().target.z, 300);
  // Off it: a tenth of the way in 100 ms.
  look_down({1500, 0, 300}, 200);
  c.rts_move_camera(0);
  // From 300 towards 100 the way is 200, and a tenth of it is 20, so the point sinks to 280. The
  // two cases above rise by 100 and by 300 in a single call.
  EXPECT_FLOAT_EQ(camera_manager.camera(4).get_target().target.z, 280);
}

TEST_F(CommandModeTest, TheEyeNeverComesWithin40OfTheGround) {
  PlayerController& c = player_controller;
  camera_manager.current_mode = PlayerController::RTS_CAMERA_MODE;
  c.rts_mouse_x = 512, c.rts_mouse_y = 384;
  BBox ridge;  // under the eye, behind the point
  ridge.min = D3DVECTOR{-2000, -500, 500};
  ridge.max = D3DVECTOR{-100, 500, 500};
  water_array.add(0, ridge, nullptr);
  // At 45 degrees and distance 400 the eye would be about 283 behind the point and 283 high. That
  // is over the ridge and below its 500, while the point itself at x = 0 is clear of it.
  look_down({0, 0, 0}, 400);
  c.rts_move_camera(0);
  const CameraView v = camera_manager.camera(4).get_target();
  const float eye_z = v.target.z + v.distance * std::sin(v.pitch);
  // The eye must end at the ridge's 500 plus the clearance of 40. The height is worked out from
  // point, distance and pitch together, so the test does not care which of them was changed.
  EXPECT_NEAR(eye_z, 540.0f, 1e-2);
}

// ---- tracks and the record -----------------------------------------------------------------------

TEST_F(CommandModeTest, MissingOrOneKeyTracksMoveTheViewAtOnceAndAreSaidOnce) {
  PlayerController& c = player_controller;
  FollowCamera camera;
  camera.init();
  // "rts_init" of one key; "rts_play" of two; "rts_aim" and "rts_deinit" missing.
  build_data::CmTrack one, two;
  one.animated = two.animated = true;
  one.name = one.second_name = "rts_init";
  two.name = two.second_name = "rts_play";
  // One key gives no movement from one view to another, so rts_init counts as unusable although it
  // is found by name. rts_play gets two keys and passes that test.
  one.keys = {{0, 0, 0, 0, 45, 0, 500, 0}};
  two.keys = {{0, 0, 0, 0, 45, 0, 500, 0}, {0, 0, 0, 0, 45, 0, 500, 100}};
  const std::string text = build_data::write_cm({one, two});
  camera.tracks->load_text(text.data(), uint32_t(text.size()), "rts.cm", 0, 0);
  c.rts_follow_camera = &camera;
  // Both loads run inside one capture, so a message repeated by the second load would show up in
  // the count below.
  testing::internal::CaptureStderr();
  c.rts_load_tracks();
  c.rts_load_tracks();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(c.rts_tracks_ready());
  EXPECT_NE(said.find("rts.cm: the track rts_init has 1 key"), std::string::npos) << said;
  size_t missing = 0;
  for (size_t at = said.find("tracks are missing"); at != std::string::npos;
       at = said.find("tracks are missing", at + 1))
    ++missing;
  EXPECT_LE(missing, 1u) << said;
  // The controller is global and outlives this local camera, so the borrowed pointer is cleared
  // before the camera is destroyed.
  c.rts_follow_camera = nullptr;
}

TEST_F(CommandModeTest, ARecordOutOfRangeIsRefused) {
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    int width;
    const char* fault;
  };
  // The offsets pin the saved layout: the mode at 16, the phase in the four bytes from 245, eleven
  // one-byte group counts from 249 to 259, the drag base at 260 and the current group at 4662. A
  // changed layout means changing these too.
  const Case cases[] = {
      {"phase 5", 245, 5, 4, "command-mode phase"},
      {"phase -1", 245, -1, 4, "command-mode phase"},
      {"group 0 of 101", 249, 101, 1, "selection group count"},
      {"group 9 of 255", 258, 255, 1, "selection group count"},
      {"current group 10", 4662, 10, 1, "current selection group"},
      {"drag base past group 0", 260, 3, 1, "selection's drag base"},
      {"mode 7", 16, 7, 4, "control mode"},
  };
  std::vector<uint8_t> good;
  // A default controller's record is the valid starting point. Its group 0 is empty, so a drag
  // base of 3 is already past the end of that group.
  PlayerController{}.write_record(good);
  EXPECT_EQ(PlayerController::record_fault(good.data()), nullptr);
  for (const Case& k : cases) {
    std::vector<uint8_t> bad = good;
    if (k.width == 4)
      std::memcpy(bad.data() + k.at, &k.value, 4);
    else
      bad[k.at] = uint8_t(k.value);
    ASSERT_NE(PlayerController::record_fault(bad.data()), nullptr) << k.what;
    EXPECT_STREQ(PlayerController::record_fault(bad.data()), k.fault) << k.what;
    PlayerController c;
    // Phase 1 differs from a new controller's state on purpose: finding it unchanged shows that
    // the record was refused before anything was written into the controller.
    c.rts_phase = 1;
    EXPECT_FALSE(c.read_record(bad.data())) << k.what;
    EXPECT_EQ(c.rts_phase, 1) << k.what;
    // Through the saved game's section, the refusal names what is wrong.
    SaveWriter w(true);
    w.record(bad);
    // The section carries the camera values after the record. They are supplied here so that the
    // reading fails over the record's contents and not because the data ends early.
    const uint8_t camera[PlayerController::CAMERA_VALUES_SIZE] = {};
    w.record(camera, sizeof camera);
    SaveReader r(w.bytes().data(), w.bytes().size(), true);
    EXPECT_EQ(c.read(r), 0) << k.what;
    EXPECT_NE(r.error().find(k.fault), std::string::npos) << r.error();
  }
  // Full groups are fine.
  std::vector<uint8_t> full = good;
  // 100 is the highest count a group may have, as against the refused 101. The drag base of 100
  // below is valid because group 0 now holds that many, and 9 is the last group that can be
  // current.
  for (int g = 0; g < 11; ++g) full[249 + g] = 100;
  full[260] = 100;
  full[4662] = 9;
  EXPECT_EQ(PlayerController::record_fault(full.data()), nullptr);
}

}  // namespace
