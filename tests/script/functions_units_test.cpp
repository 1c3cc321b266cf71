// Script functions over units, called from compiled scripts: attributes and counters (absent units
// answering -1 or 0 by row, drop items, type changes, cut-scene processing, tracks, gold, training),
// creating, restoring, deleting and placing units (nations by code, unknown types, facing in single
// precision, ranks, profile heroes), and player control (the main character and the camera, the
// second unit, the control modes, the hot-key block).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "control/critical_attack_display.h"
#include "control/player_controller.h"
#include "data/item_res.h"
#include "game/profile.h"
#include "game/profile_array.h"
#include "items/item_array.h"
#include "items/item_entry.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/model.h"
#include "physics/overlap_tests.h"
#include "physics/shape_records.h"
#include "physics/track_res.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_imports.h"
#include "script/script_statements.h"
#include "tests/nations/nations_fixture.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/script/script_test_support.h"
#include "tests/support/test_imports.h"
#include "tools/build_data/track_writer.h"
#include "units/action_codes.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/world_scene.h"

namespace {

// The script functions work on program-wide objects such as unit_array, camera_manager and
// player_controller, so SetUp gives them known values and TearDown puts them back for the next
// test. A test writes a call as text with f(), compiles and runs it through call() or call_real(),
// then compares both the answer and the objects it should have changed.
class UnitFunctions : public NationsTest {
 protected:
  void SetUp() override {
    NationsTest::SetUp();
    hero_type = add_type("HERO", 120, RANK_INFANTRY);
    soldier_type = add_type("SOLDIER", 50, RANK_INFANTRY);
    // Numbering starts afresh, so the first unit a test adds is record 1, the next 2. Many tests
    // rely on this by writing those numbers straight into the script text.
    unit_array.init();
    player_controller = PlayerController{};
    for (CameraMotion& m : motions_) m.init();
    // The manager only borrows this array, which is a member of the fixture. TearDown has to clear
    // the pointer before the fixture is destroyed.
    camera_manager.motions = motions_;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    camera_manager.follow_unit = 0;
    *script_imports.party_gold() = 0;
  }
  void TearDown() override {
    // Units go first, while the unit and item types they refer to still exist.
    unit_array.clear();
    unit_res.deinit();
    item_res.deinit();
    profile_array.discard();
    camera_manager.motions = nullptr;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    camera_manager.follow_unit = 0;
    player_controller = PlayerController{};
    // Two tests change what follows: one switches this display off, and the load_unit test
    // replaces profile_in_use, which the call to use_test_imports() puts back.
    critical_attack_display.enabled = 1;
    use_test_imports();
    NationsTest::TearDown();
  }
  // Answers the new type's record number, narrowed to the 16 bits in which the tests keep type
  // numbers. The name matters as well as the number, because add_unit and load_unit find a type by
  // its name.
  static int16_t add_type(const char* name, int32_t hit_points, int16_t rank) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = hit_points;
    t.energy_points = 40;
    t.rank = rank;
    return static_cast<int16_t>(unit_res.add(std::move(t)));
  }
  // Runs the script text as one statement block and answers the last statement's call value.
  static ScriptValue run(const std::string& statements) {
    CompiledScript c = compile_text("\"t\" {\n" + statements + "\n}", "units.SCE");
    EXPECT_EQ(c.answer, 1) << c.error();
    // An ASSERT cannot be used in a function that returns a value, and EXPECT lets the code go on.
    // The early return keeps a script that failed to compile from being run.
    if (c.answer != 1) return {};
    c.script->execute();
    // Statements are numbered from 1, so the count is also the number of the last one. The cast is
    // unchecked: the text passed in must end with a FUNC call. The value is returned by copy, as
    // the script is destroyed on return.
    return static_cast<CallStatement*>(c.script->statement(c.script->statement_count()))->call->value;
  }
  static int32_t call(const std::string& func) { return run(func).integer; }
  // The caller has to choose the reader that suits the function: get_unit_dist answers in the
  // integer member, unit_dist_to_track in the real one.
  static float call_real(const std::string& func) { return run(func).real; }
  // The comma is written only when there are arguments, so f("get_unit_gold", "") gives
  // FUNC("get_unit_gold").
  static std::string f(const char* name, const std::string& args) {
    return std::string("FUNC(\"") + name + "\"" + (args.empty() ? "" : ", " + args) + ")";
  }
  // Dereferences the slot unchecked, so it is meant for live records; tests that expect an empty
  // slot compare unit_array[recno] with nullptr instead.
  static Unit& unit(int32_t recno) { return *unit_array[recno]; }

  int16_t hero_type = 0, soldier_type = 0;
  CameraMotion motions_[CameraManager::MODES];
};

// ---- attributes and counters ---------------------------------------------------------------------

TEST_F(UnitFunctions, AbsentUnitsAnswerTheirRowsValueAndChangeNothing) {
  const int32_t a = unit_array.add(hero_type);
  // Sides of 30 and 40 give a distance of 50 from the origin, which sets the one successful
  // get_distance row apart from the -1 of the absent units.
  unit(a).position = D3DVECTOR{30.0f, 40.0f, 0.0f};
  // Absent units read as -1 from get_distance and from the medal, kill and level counters, but as
  // 0 elsewhere. A 0 from get_unit_dist is therefore ambiguous: it is also the distance of a unit
  // to itself.
  const struct {
    std::string call;
    int32_t answer;
  } cases[] = {
      {f("get_unit_dist", "1, 9"), 0},
      {f("get_unit_dist", "9, 1"), 0},
      {f("get_unit_dist", "1, 1"), 0},
      {f("get_distance", "9, 0, 0, 0"), -1},
      {f("get_distance", "1, 0, 0, 0"), 50},
      {f("get_distance", "0, 0, 0, 0"), -1},
      {f("get_unit_medal_number", "9"), -1},
      {f("get_unit_killed_number", "9"), -1},
      {f("get_unit_level", "9"), -1},
      {f("get_unit_level", "-1"), -1},
      {f("get_unit_arrow_quantity", "9"), 0},
      {f("get_unit_arrow_quantity", "1"), 0},
      {f("set_unit_drop_item_level", "9, 3"), 0},
      {f("set_unit_track", "9, \"road\""), 0},
      {f("set_unit_training_mode", "9, 1"), 0},
      {f("is_died", "9"), 0},
      {f("get_unit_dir", "9"), 0},
      {f("set_unit_pos", "9, 1.0, 2.0, 3.0"), 0},
      {f("set_unit_dir", "9, 90"), 0},
      {f("set_unit_ranking", "9, \"CAPTAIN\""), 0},
      {f("set_unit_nation", "9, \"FRENCH\""), 0},
      {f("del_unit", "9"), 0},
      {f("switch_unit_model", "9, 1"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.call), c.answer) << c.call;
  // These two answer with a real number, so they cannot share the integer table above.
  EXPECT_EQ(call_real(f("unit_dist_to_track", "9, 1, 0")), 0.0f);
  EXPECT_EQ(call_real(f("get_unit_cur_track_recno", "9")), 0.0f);
  EXPECT_EQ(unit_array.size(), 1);
}

TEST_F(UnitFunctions, CountersDistancesAndTheDyingAction) {
  const int32_t a = unit_array.add(hero_type), b = unit_array.add(soldier_type);
  unit(a).position = D3DVECTOR{0.0f, 0.0f, 0.0f};
  // The squares 9 + 16 + 166.41 make 191.41, whose root is about 13.8. Rounding would answer 14,
  // so the 13 below shows that the fraction is cut off.
  unit(b).position = D3DVECTOR{3.0f, 4.0f, 12.9f};  // 13.9: truncated
  unit(a).medal_count = 3;
  unit(a).kill_count = 4;
  // The kills are held in two counters and the script gets their sum, here 4 + 5 = 9.
  unit(a).kill_count_b = 5;
  unit(a).level = 6;
  // Only the action is changed, not the hit points, so is_died is seen to answer from the action.
  unit(b).action = act::DIE;
  EXPECT_EQ(call(f("get_unit_dist", "1, 2")), 13);
  EXPECT_EQ(call(f("get_unit_medal_number", "1")), 3);
  EXPECT_EQ(call(f("get_unit_killed_number", "1")), 9);
  EXPECT_EQ(call(f("get_unit_level", "1")), 6);
  EXPECT_EQ(call(f("is_died", "1")), 0);
  EXPECT_EQ(call(f("is_died", "2")), 1);
  // The party gold has no bounds.
  *script_imports.party_gold() = 300;
  // 300 less 500 leaves -200, and the getter answers the debt as it is.
  EXPECT_EQ(call(f("add_gold", "-500")), 1);
  EXPECT_EQ(call(f("get_unit_gold", "")), -200);
}

// A level below the current one keeps it but still refills the hit points; a dead unit stays dead.
// Experience from a script is the unit's own: its leader gets no share.
TEST_F(UnitFunctions, LevelsAndExperienceFromScripts) {
  const int32_t a = unit_array.add(hero_type), b = unit_array.add(soldier_type);
  unit(a).make_leader();
  unit(b).join_leader(static_cast<int16_t>(a));
  unit(a).level = 3;
  // Hit points below the maximum make the refill visible even though the level does not change.
  unit(a).set_hit_point(10);
  EXPECT_EQ(call(f("set_unit_level", "1, 2")), 1);
  EXPECT_EQ(unit(a).level, 3);
  EXPECT_EQ(unit(a).hit_point, unit(a).max_hit_point());
  // Both the hit points and the extra lives are set to 0 so that is_dead() holds. The level call
  // still answers 1 for this unit: the answer says that the record exists, not that the unit was
  // revived.
  unit(b).extra_lives = 0;
  unit(b).hit_point = 0;
  EXPECT_EQ(call(f("set_unit_level", "2, 5")), 1);
  EXPECT_TRUE(unit(b).is_dead());
  EXPECT_EQ(call(f("set_unit_level", "9, 5")), 0);

  unit(b).hit_point = 20;
  // Both totals are read just before the call, because the level changes above may already have
  // moved them. The check is then on the difference: 40 for the member, none for the leader.
  const int32_t leader_before = unit(a).experience, member_before = unit(b).experience;
  EXPECT_EQ(call(f("add_unit_experience", "2, 40")), 1);
  EXPECT_EQ(unit(b).experience, member_before + 40);
  EXPECT_EQ(unit(a).experience, leader_before);
  EXPECT_EQ(call(f("add_unit_experience", "9, 40")), 0);
}

TEST_F(UnitFunctions, DropItemsAndTypeChangesRefuseWhatNoTableHolds) {
  ItemInfo sword;
  sword.name = "SWORD";
  sword.min_level = 4;
  const int16_t sword_type = item_res.add(sword);
  const int32_t u = unit_array.add(soldier_type);
  // Naming the item type also sets the drop level, taken from the item's min_level of 4. A script
  // that wants another level has to set it afterwards, as the next call does with 7.
  EXPECT_EQ(call(f("set_unit_drop_item_id", "1, " + std::to_string(sword_type))), 1);
  EXPECT_EQ(unit(u).drop_item, sword_type);
  EXPECT_EQ(unit(u).drop_item_level, 4);
  EXPECT_EQ(call(f("set_unit_drop_item_level", "1, 7")), 1);
  // 0 clears the type and keeps the level.
  EXPECT_EQ(call(f("set_unit_drop_item_id", "1, 0")), 1);
  EXPECT_EQ(unit(u).drop_item, 0);
  EXPECT_EQ(unit(u).drop_item_level, 7);
  // No such item type, or unit type: refused, the unit as it was.
  EXPECT_EQ(call(f("set_unit_drop_item_id", "1, 999")), 0);
  EXPECT_EQ(unit(u).drop_item, 0);
  EXPECT_EQ(call(f("set_unit_id", "1, 999")), 0);
  // 0 is refused here, unlike in set_unit_drop_item_id, where it clears the type: a unit can go
  // without a drop item but not without a unit type.
  EXPECT_EQ(call(f("set_unit_id", "1, 0")), 0);
  EXPECT_EQ(unit(u).unit_type, soldier_type);
  EXPECT_EQ(call(f("set_unit_id", "1, " + std::to_string(hero_type))), 1);
  EXPECT_EQ(unit(u).unit_type, hero_type);
}

TEST_F(UnitFunctions, CutSceneProcessingForOneForAllAndForATroop) {
  const int32_t leader = unit_array.add(hero_type);
  const int32_t member = unit_array.add(soldier_type);
  const int32_t loner = unit_array.add(soldier_type);
  unit(leader).make_leader();
  unit(member).join_leader(static_cast<int16_t>(leader));
  ASSERT_EQ(unit(member).leader_recno, leader);
  // In this call 0 means every unit, whereas most calls treat it as a record that does not exist.
  EXPECT_EQ(call(f("set_unit_can_process_in_cut_scene", "0, 1")), 1);
  for (int32_t r : {leader, member, loner}) EXPECT_EQ(unit(r).can_process_in_cut_scene, 1) << r;
  EXPECT_EQ(call(f("set_unit_can_process_in_cut_scene", "3, 0")), 1);
  EXPECT_EQ(unit(loner).can_process_in_cut_scene, 0);
  EXPECT_EQ(unit(member).can_process_in_cut_scene, 1);
  EXPECT_EQ(call(f("set_unit_can_process_in_cut_scene", "9, 0")), 0);
  // From the leader the troop's members follow; the loner stays.
  EXPECT_EQ(call(f("set_unit_team_can_process_in_cut_scene", "1, 0")), 1);
  EXPECT_EQ(unit(leader).can_process_in_cut_scene, 0);
  EXPECT_EQ(unit(member).can_process_in_cut_scene, 0);
  // Set back to 1 by hand, so that the 0 expected next can come only from the call on the unit
  // itself, which has no troop to pass it on to.
  unit(loner).can_process_in_cut_scene = 1;
  EXPECT_EQ(call(f("set_unit_team_can_process_in_cut_scene", "3, 0")), 1);
  EXPECT_EQ(unit(loner).can_process_in_cut_scene, 0);
  EXPECT_EQ(unit(member).can_process_in_cut_scene, 0);
}

TEST_F(UnitFunctions, TracksOfTheUnitsSceneByNameAndIdWithGroundDistances) {
  TrackRes tracks;
  build_data::TrkTrack road{"Road", "road", {}, {{1, 2}}};
  // The two keys lie 300 apart in x and 400 in y, which makes the ground distance between them
  // exactly 500.
  road.nodes = {{0, 100.0f, 200.0f, 0.0f, 4}, {0, 400.0f, 600.0f, 0.0f, 4}};
  // The track text is produced by the writer and loaded straight back, so the test needs no data
  // file.
  const std::string text = build_data::write_trk({road});
  tracks.load_text(text.data(), uint32_t(text.size()), "ROAD.trk");
  WorldScene scene;
  scene.track_res = &tracks;
  const int32_t u = unit_array.add(hero_type);
  const int32_t homeless = unit_array.add(hero_type);
  unit(u).world_scene = &scene;
  // Straight above the first key: the height does not count.
  unit(u).position = D3DVECTOR{100.0f, 200.0f, 10.0f};
  // The name is matched without regard to case, and the answer is the track's record number, with
  // 0 for no match.
  EXPECT_EQ(call(f("unit_track_to_id", "1, \"ROAD\"")), 1);
  EXPECT_EQ(call(f("unit_track_to_id", "1, \"river\"")), 0);
  EXPECT_EQ(call(f("unit_track_to_id", "2, \"road\"")), 0);
  EXPECT_EQ(call_real(f("unit_dist_to_track", "1, 1, 0")), 0.0f);
  // Key numbers start at 0, so 1 is the second key. Counting the unit's height of 10 would give
  // about 500.1, which this comparison would reject.
  EXPECT_FLOAT_EQ(call_real(f("unit_dist_to_track", "1, 1, 1")), 500.0f);
  // Track 2 does not exist. The answer is 0, the same as for a unit standing on the key, so a
  // script cannot tell the two apart from the distance.
  EXPECT_EQ(call_real(f("unit_dist_to_track", "1, 2, 0")), 0.0f);
  EXPECT_EQ(call_real(f("unit_dist_to_track", "2, 1, 0")), 0.0f);
  EXPECT_EQ(call(f("set_unit_track", "1, \"Road\"")), 1);
  EXPECT_EQ(call_real(f("get_unit_cur_track_recno", "1")), 1.0f);
  // A unit without a scene keeps its track.
  unit(homeless).track_recno = 5;
  // The answer is 1 because the unit exists, although no track could be looked up for it.
  EXPECT_EQ(call(f("set_unit_track", "2, \"road\"")), 1);
  EXPECT_EQ(unit(homeless).track_recno, 5);
  // The scene and the tracks are locals, but the unit stays in unit_array until TearDown, so both
  // links are cut before they go out of scope.
  unit(u).world_scene = nullptr;
  scene.track_res = nullptr;
}

TEST_F(UnitFunctions, TrainingModeArrowsAndClearingEveryTask) {
  const int32_t u = unit_array.add(hero_type);
  unit(u).extra_lives = 3;
  unit(u).hit_point = 10;
  // Training mode leaves one extra life and fills the hit points to the hero type's 120. The
  // earlier count of 3 has to be remembered somewhere, because switching the mode off brings it
  // back.
  EXPECT_EQ(call(f("set_unit_training_mode", "1, 1")), 1);
  EXPECT_EQ(unit(u).extra_lives, 1);
  EXPECT_EQ(unit(u).hit_point, 120);
  EXPECT_EQ(call(f("set_unit_training_mode", "1, 0")), 1);
  EXPECT_EQ(unit(u).extra_lives, 3);

  ASSERT_NE(unit(u).equipment, nullptr);
  ItemInfo arrow;
  arrow.name = "ARROW";
  const int16_t arrow_type = item_res.add(arrow);
  unit(u).equipment->set_ammo_slot(arrow_type, 1, 25);
  EXPECT_EQ(call(f("get_unit_arrow_quantity", "1")), 25);

  const int32_t other = unit_array.add(soldier_type);
  // The two units hold their orders in different slots, task and task_b, so the call must clear
  // both slots and reach more than the first unit.
  unit(u).task.init(UnitTask::IDLE, 1, 0, 0, 0, 0);
  unit(other).task_b.init(UnitTask::FLEE, 1, 0, 0, 0, 0);
  EXPECT_EQ(call(f("activate_all_unit", "")), 1);
  EXPECT_EQ(unit(u).task.code, UnitTask::NONE);
  EXPECT_EQ(unit(other).task_b.code, UnitTask::NONE);
}

// ---- creating and placing ------------------------------------------------------------------------

TEST_F(UnitFunctions, AddUnitTakesTheNationOfACodeAndRefusesAnUnknownType) {
  const struct {
    const char* type;
    const char* nation;
    // Each call adds the next record, so the rows depend on their order: moving one changes the
    // number it should answer.
    int32_t recno;
    int16_t nation_after;
    int16_t ai_after;
  } cases[] = {
      {"hero", "FRENCH", 1, 1, 1},
      {"SOLDIER", "english", 2, 2, 1},
      // An unknown code leaves the unit as it was made.
      {"SOLDIER", "NOBODY", 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + std::string(" ") + c.nation);
    EXPECT_EQ(call(f("add_unit", std::string("\"") + c.type + "\", \"" + c.nation + "\"")), c.recno);
    ASSERT_NE(unit_array[c.recno], nullptr);
    EXPECT_EQ(unit(c.recno).nation_recno, c.nation_after);
    EXPECT_EQ(unit(c.recno).ai_controlled, c.ai_after);
  }
  EXPECT_EQ(nation(1).unit_count, 1);
  // A dissolved nation's row gives no nation, but the flag is set.
  nation(3).deleted = 1;
  // Compare the unknown code above: there ai_controlled stays 0, while here the code is a known
  // one and the flag is set although its nation is gone.
  EXPECT_EQ(call(f("add_unit", "\"SOLDIER\", \"MERCS\"")), 4);
  EXPECT_EQ(unit(4).ai_controlled, 1);

  // No such type: nothing made, one warning naming it, however often the call runs.
  CompiledScript c =
      compile_text("\"t\" {\nFUNC(\"add_unit\", \"NO_SUCH_TYPE\", \"FRENCH\")\n}", "units.SCE");
  ASSERT_EQ(c.answer, 1) << c.error();
  testing::internal::CaptureStderr();
  // The same compiled script is run three times. Using run() would compile it anew on each pass,
  // and the test is about a warning given once however often one call is executed.
  for (int i = 0; i < 3; ++i) {
    c.script->execute();
    EXPECT_EQ(static_cast<CallStatement*>(c.script->statement(1))->call->value.integer, 0);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(unit_array.size(), 4);
  EXPECT_NE(said.find("NO_SUCH_TYPE"), std::string::npos) << said;
  // The first and the last position being equal means that the name occurs exactly once; the check
  // before it rules out that both searches found nothing.
  EXPECT_EQ(said.find("NO_SUCH_TYPE"), said.rfind("NO_SUCH_TYPE")) << said;
}

TEST_F(UnitFunctions, SetUnitNationLeavesTheOldNationProperly) {
  const int32_t u = call(f("add_unit", "\"SOLDIER\", \"FRENCH\""));
  EXPECT_EQ(nation(1).unit_count, 1);
  // The answer is the new nation's record number, not a plain 1. The counts show that the unit is
  // taken off the old nation's total as well as added to the new one's.
  EXPECT_EQ(call(f("set_unit_nation", "1, \"ENGLISH\"")), 2);
  EXPECT_EQ(nation(1).unit_count, 0);
  EXPECT_EQ(nation(2).unit_count, 1);
  // An unknown code is not ignored here: the unit leaves its nation and is left with none, so the
  // English count falls to 0 too.
  EXPECT_EQ(call(f("set_unit_nation", "1, \"NOBODY\"")), 0);
  EXPECT_EQ(unit(u).nation_recno, 0);
  EXPECT_EQ(nation(2).unit_count, 0);
}

TEST_F(UnitFunctions, FacingInSinglePrecisionReadsBackTruncated) {
  const int32_t u = unit_array.add(hero_type);
  const struct {
    int degrees;
    float facing;
    // 10 degrees are stored as 0.17453292 radians, a little under the true value. Turned back they
    // come to just below 10, and cutting the fraction gives 9, while 90 and -45 come through
    // unchanged.
    int read_back;
  } cases[] = {{90, 1.5707964f, 90}, {10, 0.17453292f, 9}, {0, 0.0f, 0}, {-45, -0.785398185f, -45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(call(f("set_unit_dir", "1, " + std::to_string(c.degrees))), 1);
    EXPECT_EQ(unit(u).get_facing(), c.facing);
    // The move angle is kept in degrees, so it does not suffer from the trip through radians: it
    // reads 10 where the facing reads back as 9.
    EXPECT_EQ(unit(u).get_move_angle(), float(c.degrees));
    EXPECT_EQ(call(f("get_unit_dir", "1")), c.read_back);
  }
  // An angle past the whole numbers once turned into radians saturates when read back.
  EXPECT_EQ(call(f("set_unit_dir", "1, 2147483647")), 1);
  // In single precision 2147483647 becomes 2147483648, one more than int32_t can hold. Converting
  // such a value with a plain cast is undefined in C++, so the read back has to stop at the limit.
  EXPECT_EQ(call(f("get_unit_dir", "1")), 2147483647);
  // Gives the facing a known value again, so that the check at the end can show set_unit_degree
  // leaving it alone.
  EXPECT_EQ(call(f("set_unit_dir", "1, -45")), 1);
  // The heading alone: the facing waits for the unit's own turn.
  EXPECT_EQ(call(f("set_unit_degree", "1, 180")), 1);
  EXPECT_EQ(unit(u).get_move_angle(), 180.0f);
  EXPECT_EQ(unit(u).get_facing(), -0.785398185f);
}

TEST_F(UnitFunctions, PlacementRanksTargetsAndSwitches) {
  const int32_t u = unit_array.add(soldier_type);
  const int32_t s = unit_array.add(soldier_type);
  // Whole numbers are taken for their values, reals as written.
  EXPECT_EQ(call(f("set_unit_pos", "1, 1000, 2000.5, 30")), 1);
  EXPECT_EQ(unit(u).position.x, 1000.0f);
  EXPECT_EQ(unit(u).position.y, 2000.5f);
  EXPECT_EQ(unit(u).position.z, 30.0f);

  // Case does not count in rank names, and becoming a captain also makes the unit a troop leader.
  EXPECT_EQ(call(f("set_unit_ranking", "1, \"captain\"")), 1);
  EXPECT_EQ(unit(u).rank, RANK_CAPTAIN);
  EXPECT_TRUE(unit(u).is_troop_leader());
  // This function has three answers: 1 when the rank is set, 2 for a rank name it does not know,
  // and 0 for an absent unit. The rank stays as it was on a 2.
  EXPECT_EQ(call(f("set_unit_ranking", "2, \"SQUIRE\"")), 2);
  EXPECT_EQ(unit(s).rank, RANK_INFANTRY);

  // There is no unit 77. The number is stored without a check, so code that reads target_recno
  // cannot assume that the record exists.
  EXPECT_EQ(call(f("set_unit_target_unit_recno", "1, 77")), 1);
  EXPECT_EQ(unit(u).target_recno, 77);
  EXPECT_EQ(call(f("set_unit_can_rided_flag", "1, 0")), 1);
  EXPECT_EQ(unit(u).can_be_ridden, 0);
  // Model 2 is no model.
  const int32_t option = unit(u).model_option;
  // The refused model still answers 1, so only the unchanged option, remembered above, shows that
  // nothing was switched.
  EXPECT_EQ(call(f("switch_unit_model", "1, 2")), 1);
  EXPECT_EQ(unit(u).model_option, option);
  EXPECT_EQ(call(f("switch_unit_model", "1, 1")), 1);
  EXPECT_EQ(unit(u).model_option, 1);
}

TEST_F(UnitFunctions, HorsesCartsAndDeletion) {
  const int32_t rider = unit_array.add(hero_type);
  const int32_t horse = unit_array.add(soldier_type);
  const int32_t cart = unit_array.add(soldier_type);
  // Riding is recorded on both sides, the rider naming his horse and the horse its rider. The test
  // sets both by hand, as there is no mounting here.
  unit(rider).horse_recno = horse;
  unit(horse).rider_recno = rider;
  EXPECT_EQ(call(f("get_unit_riding_recno", "1")), horse);
  EXPECT_EQ(call(f("get_unit_horse_recno", "1")), horse);
  EXPECT_EQ(call(f("get_unit_horse_recno", "2")), 0);
  // Off a cart at once; without one nothing changes.
  unit(rider).cart_recno = cart;
  unit(cart).cart_rider_recno = rider;
  // Getting off must clear both ends of the link, the rider's cart_recno and the cart's
  // cart_rider_recno. It also matters further down: the cart is no longer tied to the rider when
  // he is deleted.
  EXPECT_EQ(call(f("set_unit_ride_off_cart", "1")), 1);
  EXPECT_EQ(unit(rider).cart_recno, 0);
  EXPECT_EQ(unit(cart).cart_rider_recno, 0);
  EXPECT_EQ(call(f("set_unit_ride_off_cart", "1")), 1);
  // The rider goes with his horse; the cart stays.
  unit(rider).task.init(UnitTask::IDLE, 1, 0, 0, 0, 0);
  EXPECT_EQ(call(f("del_unit", "1")), 1);
  EXPECT_EQ(unit_array[rider], nullptr);
  EXPECT_EQ(unit_array[horse], nullptr);
  EXPECT_NE(unit_array[cart], nullptr);
  // The record is empty now, so a second deletion answers 0 and does nothing.
  EXPECT_EQ(call(f("del_unit", "1")), 0);
}

TEST_F(UnitFunctions, ScriptsMountHorsesAndBoardCarts) {
  const int32_t rider = unit_array.add(hero_type);
  const int32_t cart = unit_array.add(soldier_type);
  unit(cart).position = {0.0f, 0.0f, 0.0f};
  unit(rider).position = {0.0f, 100.0f, 0.0f};
  // 97: the rider has no body to mount with, the horse no rider; no such horse, or on foot: 2.
  EXPECT_EQ(call(f("set_unit_ride_horse", "1, 2")), 0);
  EXPECT_EQ(unit(cart).rider_recno, 0);
  EXPECT_EQ(call(f("set_unit_ride_horse", "1, 99")), 2);
  EXPECT_EQ(call(f("set_unit_ride_horse", "1, 0")), 2);
  EXPECT_EQ(call(f("set_unit_ride_horse", "9, 2")), 0);
  // 100: boards the cart and gets off again.
  EXPECT_EQ(call(f("set_unit_ride_cart", "1, 2")), 1);
  EXPECT_EQ(unit(rider).cart_recno, cart);
  EXPECT_EQ(unit(cart).cart_rider_recno, rider);
  // 0 as the cart number means getting off and answers 1, whereas 0 as the horse number above
  // answered 2 for a rider on foot. A cart that does not exist answers 2 as well.
  EXPECT_EQ(call(f("set_unit_ride_cart", "1, 0")), 1);
  EXPECT_EQ(unit(rider).cart_recno, 0);
  EXPECT_EQ(unit(cart).cart_rider_recno, 0);
  EXPECT_EQ(call(f("set_unit_ride_cart", "1, 99")), 2);
}

// Deleting a general or a king leaves his treasure lying where he stood; lower ranks take theirs.
TEST_F(UnitFunctions, DeletingAGeneralLeavesHisTreasure) {
  ItemInfo sword;
  sword.name = "SWORD";
  const int16_t sword_type = item_res.add(sword);
  for (int16_t rank : {RANK_CAPTAIN, RANK_GENERAL, RANK_KING}) {
    SCOPED_TRACE(rank);
    const int32_t u = unit_array.add(soldier_type);
    unit(u).rank = rank;
    unit(u).drop_item = sword_type;
    unit(u).drop_item_level = 1;
    unit(u).position = D3DVECTOR{100.0f, 200.0f, 0.0f};
    // Items left by earlier passes stay in the array, so each pass counts from the size it finds.
    const int32_t before = item_array.size();
    EXPECT_EQ(call(f("del_unit", std::to_string(u))), 1);
    EXPECT_EQ(unit_array[u], nullptr);
    if (rank == RANK_CAPTAIN) {
      EXPECT_EQ(item_array.size(), before);
      continue;
    }
    ASSERT_EQ(item_array.size(), before + 1);
    // Records are numbered from 1, so size() is the number of the last one, the treasure just
    // added. The assertion on the size above keeps this from reading an older item.
    const Item* left = item_array[item_array.size()];
    ASSERT_NE(left, nullptr);
    ASSERT_NE(left->stack, nullptr);
    EXPECT_EQ(left->stack->entry.type, sword_type);
    EXPECT_FLOAT_EQ(left->position.x, 100.0f);
  }
}

TEST_F(UnitFunctions, LoadUnitRestoresAStoredHeroOnlyFromTheCurrentProfile) {
  // The stored hero: a level-5 HERO carrying 25 arrows, with one companion, as a scenario's end
  // left them.
  ItemInfo arrow;
  arrow.name = "ARROW";
  const int16_t arrow_type = item_res.add(arrow);
  const int32_t made = unit_array.add(hero_type);
  unit(made).level = 5;
  // Stored with only 7 hit points, so that the full count after loading shows a refill and not a
  // copied value.
  unit(made).hit_point = 7;
  unit(made).equipment->set_ammo_slot(arrow_type, 1, 25);
  const int32_t companion = unit_array.add(soldier_type);
  profile_array.current_number = static_cast<int16_t>(profile_array.add("Tester"));
  // The entry goes under the unit type's name, which is what load_unit searches for.
  HeroEntry& entry = *profile_array.current()->add_entry("HERO");
  entry.hero = std::make_unique<StoredUnit>();
  unit(made).store_profile_state(*entry.hero);
  entry.companion_count = 1;
  entry.companions[0] = std::make_unique<StoredUnit>();
  unit(companion).store_profile_state(*entry.companions[0]);
  // Nothing of the stored units remains in the array, so what load_unit brings back can come only
  // from the profile, and the hero gets record 1 again.
  unit_array.clear();

  // Profiles off: nothing.
  EXPECT_EQ(call(f("load_unit", "\"HERO\", \"FRENCH\"")), 0);
  // From here a profile counts as in use. The import belongs to the whole program, so TearDown has
  // to put it back.
  units_imports.profile_in_use = [] { return true; };
  // A type the profile does not hold, or none: nothing made.
  EXPECT_EQ(call(f("load_unit", "\"SOLDIER\", \"FRENCH\"")), 0);
  EXPECT_EQ(call(f("load_unit", "\"NOBODY\", \"FRENCH\"")), 0);
  EXPECT_EQ(unit_array.size(), 0);

  const int32_t hero = call(f("load_unit", "\"hero\", \"FRENCH\""));
  ASSERT_EQ(hero, 1);
  EXPECT_EQ(unit(hero).level, 5);
  EXPECT_EQ(unit(hero).nation_recno, 1);
  EXPECT_EQ(unit(hero).ai_controlled, 1);
  EXPECT_EQ(unit(hero).hit_point, unit(hero).max_hit_point());
  EXPECT_EQ(call(f("get_unit_arrow_quantity", std::to_string(hero))), 25);
  ASSERT_TRUE(unit(hero).is_troop_leader());
  // The companion returns as a member of the hero's troop and takes the nation given for the hero;
  // his own name is not passed to the call.
  ASSERT_EQ(unit(hero).troop->member_count(), 1);
  EXPECT_EQ(unit(unit(hero).troop->members[0]).nation_recno, 1);
  // An unknown nation code: the hero as the profile gave him.
  unit_array.clear();
  // Loading a second time works because the first did not use up the stored hero. The unknown
  // nation code does not stop the loading either.
  const int32_t bare = call(f("load_unit", "\"HERO\", \"NOBODY\""));
  ASSERT_GT(bare, 0);
  EXPECT_EQ(unit(bare).nation_recno, 0);
}

// ---- player control ------------------------------------------------------------------------------

TEST_F(UnitFunctions, TheMainCharacterIsControlledFollowedAndGivesThePlayersNation) {
  const int32_t zera = call(f("add_unit", "\"HERO\", \"ENGLISH\""));
  const int32_t other = call(f("add_unit", "\"SOLDIER\", \"FRENCH\""));
  // An unusual facing, so that the camera heading checked below can be seen to come from the unit.
  unit(zera).facing = 1.25f;
  // Kind 1 changes several objects in one go: the controller's unit, the array's main character,
  // the player's nation, the camera and the unit's own AI flag. They have to agree, so each is
  // checked.
  EXPECT_EQ(call(f("set_main_character", std::to_string(zera) + ", 1")), 1);
  EXPECT_EQ(player_controller.unit_recno, uint32_t(zera));
  EXPECT_EQ(unit_array.main_character, zera);
  EXPECT_EQ(unit(zera).ai_controlled, 0);
  EXPECT_EQ(nation_array.player_nation, 2);
  EXPECT_EQ(camera_manager.follow_unit, zera);
  EXPECT_EQ(camera_manager.mode(), 0);
  EXPECT_EQ(camera_manager.camera(0).get_target().heading, 1.25f);
  EXPECT_EQ(call(f("get_main_character", "")), zera);

  // Kind 2 names the second unit only; another kind nothing.
  EXPECT_EQ(call(f("set_main_character", std::to_string(other) + ", 2")), 1);
  EXPECT_EQ(player_controller.second_unit, uint32_t(other));
  EXPECT_EQ(player_controller.unit_recno, uint32_t(zera));
  EXPECT_EQ(unit_array.main_character, zera);
  // An unknown kind also answers 1, so a script cannot tell from the answer that nothing was
  // changed.
  EXPECT_EQ(call(f("set_main_character", std::to_string(other) + ", 3")), 1);
  EXPECT_EQ(player_controller.unit_recno, uint32_t(zera));

  // A deleted or dead unit is refused and nothing changes.
  unit_array.del(other);
  const int32_t dead = call(f("add_unit", "\"SOLDIER\", \"FRENCH\""));
  unit(dead).hit_point = 0;
  unit(dead).extra_lives = 0;
  // Each refusal is checked against the whole state, not just the answer, because a partial change
  // would leave the camera or the player's nation on a different unit from the controller.
  for (int32_t r : {other, dead, 0, 999}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(call(f("set_main_character", std::to_string(r) + ", 1")), 0);
    EXPECT_EQ(player_controller.unit_recno, uint32_t(zera));
    EXPECT_EQ(unit_array.main_character, zera);
    EXPECT_EQ(nation_array.player_nation, 2);
    EXPECT_EQ(camera_manager.follow_unit, zera);
  }
}

TEST_F(UnitFunctions, ControlModesAndTheCommandModesExit) {
  // Mode 4 is the only one of these that is_rts_mode reports; get_charmove_mode answers the number
  // unchanged.
  for (int32_t mode : {0, 1, 3, 4}) {
    player_controller.mode = mode;
    EXPECT_EQ(call(f("get_charmove_mode", "")), mode);
    EXPECT_EQ(call(f("is_rts_mode", "")), mode == 4 ? 1 : 0) << mode;
  }
  const int32_t hero = unit_array.add(hero_type);
  ASSERT_EQ(player_controller.set_controlled_unit(hero), 1);
  player_controller.mode = 4;
  player_controller.previous_mode = 3;
  EXPECT_EQ(call(f("quit_rts_mode", "")), 1);
  // The mode is read only after an update, so leaving may take effect there and not inside the
  // script call. The controller then goes back to previous_mode, 3.
  player_controller.update();
  EXPECT_EQ(player_controller.mode, 3);
  EXPECT_EQ(call(f("is_rts_mode", "")), 0);
  EXPECT_EQ(call(f("switch_controllable_unit", "1")), 1);
  EXPECT_EQ(player_controller.unit_recno, uint32_t(hero));
}

TEST_F(UnitFunctions, SwitchesOfTheControllerAndTheCriticalAttackDisplay) {
  EXPECT_EQ(call(f("set_ride_mode", "1")), 1);
  EXPECT_EQ(player_controller.riding, 1);
  EXPECT_EQ(call(f("set_critical_attack_enabled", "0")), 1);
  EXPECT_EQ(critical_attack_display.enabled, 0);
  // Hot keys are blocked until the flag is cleared or a new part starts.
  EXPECT_EQ(call(f("set_charmove_detect_block_flag", "1")), 1);
  EXPECT_EQ(player_controller.charmove_detect_block, 1);
  EXPECT_EQ(player_controller.process_hotkeys(), 0);
  // reset() lifts the block without a script call, so a flag left on by one part does not carry
  // over.
  player_controller.reset();
  EXPECT_EQ(player_controller.charmove_detect_block, 0);
}

// ---- the bounding volume -------------------------------------------------------------------------

// Off leaves a point that no shape test meets; on gives back the shape the unit type declares (the
// model's sphere for a type that declares none), whatever the actor held before.
TEST_F(UnitFunctions, BoundingVolumeSwitchesOffAndBackToTheTypesShape) {
  struct Case {
    const char* what;
    // What the type declares and what the actor ends up with are kept apart, since they use
    // different constants and differ when the type declares no shape.
    int32_t type_shape;
    bool with_model;
    int32_t kind;  // the actor's shape once switched on
  };
  const Case cases[] = {
      {"the model's sphere", SHAPE_NONE, true, Actor::SHAPE_SPHERE},
      {"no shape and no model", SHAPE_NONE, false, Actor::SHAPE_POINT},
      {"the type's sphere", SHAPE_SPHERE, true, Actor::SHAPE_SPHERE},
      {"the type's box", SHAPE_BOX3D, true, Actor::SHAPE_BOX},
      {"the type's cylinder", SHAPE_CYLINDER, true, Actor::SHAPE_CYLINDER},
  };
  ActorDef definition;  // owns its model
  definition.model = new Model();
  // The centre height of 55 and radius of 45 differ from the type's own sphere, 40 and 30, so the
  // numbers found in the actor tell which of the two was used.
  definition.model->sphere = Sphere{D3DVECTOR{0.0f, 0.0f, 55.0f}, 45.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SHAPED");
    t.hit_points = 10;
    t.shape = c.type_shape;
    // Every type gets all three sets of measurements, whatever its shape, so the right one has to
    // be chosen by t.shape and not by what happens to be filled in.
    const float sphere[4] = {0.0f, 0.0f, 40.0f, 30.0f};
    const float box[6] = {-20.0f, -25.0f, 0.0f, 20.0f, 25.0f, 90.0f};
    const float cylinder[5] = {0.0f, 0.0f, 45.0f, 22.0f, 90.0f};
    std::copy(sphere, sphere + 4, t.sphere);
    std::copy(box, box + 6, t.box);
    std::copy(cylinder, cylinder + 5, t.cylinder);
    const int16_t type = static_cast<int16_t>(unit_res.add(std::move(t)));
    Unit& shaped = unit(unit_array.add(type));
    Unit& other = unit(unit_array.add(soldier_type));
    Actor body, other_body;
    body.definition = c.with_model ? &definition : nullptr;
    for (Actor* a : {&body, &other_body}) a->init();
    // Both stand on one spot: any volume of the first meets the second's sphere.
    other_body.shape_kind = Actor::SHAPE_SPHERE;
    other_body.sphere[2] = 40.0f;
    other_body.sphere[3] = 30.0f;
    body.shape_kind = Actor::SHAPE_CYLINDER;  // what the actor held before: replaced
    shaped.actor = &body;
    other.actor = &other_body;
    const std::string id = std::to_string(shaped.recno);

    // The two actors share one spot, so without a volume only the point keeps them from
    // overlapping.
    EXPECT_EQ(call(f("enable_unit_bounding_volume", id + ", 0")), 1);
    EXPECT_EQ(body.shape_kind, Actor::SHAPE_POINT);
    EXPECT_FALSE(actor_shapes_overlap(body, other_body));
    // 2 is passed instead of 1 to show that a value other than 1 also switches the volume on.
    EXPECT_EQ(call(f("enable_unit_bounding_volume", id + ", 2")), 1);
    EXPECT_EQ(body.shape_kind, c.kind);
    // The row with neither a shape nor a model stays a point when switched on, so it is the one
    // case in which no overlap is expected.
    EXPECT_EQ(actor_shapes_overlap(body, other_body), c.kind != Actor::SHAPE_POINT);
    switch (c.kind) {
      case Actor::SHAPE_SPHERE: {
        // A null here marks the row whose type declares no shape, for which the model's 55 and 45
        // are expected.
        const float* want = c.type_shape == SHAPE_NONE ? nullptr : sphere;
        EXPECT_EQ(body.sphere[2], want ? want[2] : 55.0f);
        EXPECT_EQ(body.sphere[3], want ? want[3] : 45.0f);
        break;
      }
      case Actor::SHAPE_BOX:
        EXPECT_EQ(body.box.min.y, -25.0f);
        EXPECT_EQ(body.box.max.z, 90.0f);
        break;
      case Actor::SHAPE_CYLINDER:
        EXPECT_EQ(body.cylinder[3], 22.0f);
        EXPECT_EQ(body.cylinder[4], 90.0f);
        break;
      default:
        break;
    }
    // The actors are locals of this pass. They are detached before the units are cleared, so that
    // clearing does not reach them.
    shaped.actor = nullptr;
    other.actor = nullptr;
    unit_array.clear();
  }
}

TEST_F(UnitFunctions, BoundingVolumeOfAnUnknownShapeAbsentAndBodilessUnits) {
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "ODD");
  t.hit_points = 10;
  t.shape = 7;  // no shape of the four
  const int32_t odd = unit_array.add(static_cast<int16_t>(unit_res.add(std::move(t))));
  Actor body;
  body.init();
  body.shape_kind = Actor::SHAPE_BOX;
  unit(odd).actor = &body;
  // The call answers 1 although it cannot tell which shape to give; the box that the actor had
  // before stays in place.
  EXPECT_EQ(call(f("enable_unit_bounding_volume", "1, 1")), 1);
  EXPECT_EQ(body.shape_kind, Actor::SHAPE_BOX);
  unit(odd).actor = nullptr;
  // Out of the scene: nothing to change; an absent unit answers 0.
  EXPECT_EQ(call(f("enable_unit_bounding_volume", "1, 0")), 1);
  EXPECT_EQ(call(f("enable_unit_bounding_volume", "2, 0")), 0);
  unit_array.del(odd);
  EXPECT_EQ(call(f("enable_unit_bounding_volume", "1, 1")), 0);
}

// Control passes between the party heroes: to the next one, then back by his place in the party.
TEST_F(UnitFunctions, SwitchingTheControllableUnitPassesControlBetweenThePartyHeroes) {
  const int32_t zera = unit_array.add(add_type("ZERA_OF_VOL", 100, RANK_GENERAL));
  const int32_t brul = unit_array.add(add_type("BRUL_DE_KOVS", 100, RANK_GENERAL));
  // Control has to start with the first hero, because the switch moves on from the unit held at
  // the time.
  ASSERT_EQ(player_controller.set_controlled_unit(zera), 1);
  EXPECT_EQ(call(f("switch_controllable_unit", "0")), 1);
  EXPECT_EQ(player_controller.unit_recno, uint32_t(brul));
  EXPECT_EQ(unit(brul).ai_controlled, 0);
  EXPECT_EQ(call(f("switch_controllable_unit", "1")), 1);
  EXPECT_EQ(player_controller.unit_recno, uint32_t(zera));
  // The hero who loses control goes back to the AI, so his flag returns from 0 to 1.
  EXPECT_EQ(unit(brul).ai_controlled, 1);
}

}  // namespace
