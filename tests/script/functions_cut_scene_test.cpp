// Cut scenes and the camera as scripts call them: the argument forms reaching the cut-scene mode,
// the start and end refusals, the camera change's states, the WAIT tests, and a camera turn that
// cannot complete.
#include <gtest/gtest.h>

#include <string>

#include "control/control_imports.h"
#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "script/script_imports.h"
#include "tests/script/unit_functions_fixture.h"

namespace {

// The hooks below are lambdas without captures, so what they store has to live outside the
// fixture.
uint8_t cut_scene_flag = 0;
// Starts at 9, neither of the two values a script can store, so that a call that wrote nothing
// would show.
uint8_t side_environment = 9;

// The tests start, steer and end cut scenes through script calls and read the outcome from the
// global cut_scene_interface. Where a step would take time to come about, they write its state
// directly instead of running frames.
class CutSceneFunctions : public UnitFunctionsTest {
 protected:
  void SetUp() override {
    UnitFunctionsTest::SetUp();
    cut_scene_flag = 0;
    side_environment = 9;
    // The control code writes the flag and the script code reads it, each through its own hook.
    // Joining both to one variable lets a script see what the cut scene has set.
    control_imports.set_busy = [](uint8_t v) { cut_scene_flag = v; };
    script_imports.cut_scene_flag = [] { return cut_scene_flag; };
    script_imports.set_music_side_environment = [](uint8_t v) { side_environment = v; };
  }
  // The cut scene and the player controller are globals. The wipe and movement fields are cleared
  // one by one as well, so that an end type set by one test does not reach the next.
  void TearDown() override {
    cut_scene_interface.reset();
    CutSceneInterface& c = cut_scene_interface;
    c.wipe_at_start = c.wipe_at_end = c.starting = c.ending = c.camera_move = c.flip = 0;
    cut_scene_interface.deinit();
    player_controller = PlayerController{};
    UnitFunctionsTest::TearDown();
  }

  // A WAIT around the statement, then EXIT.
  static CompiledScript waiting(const std::string& func) {
    // While the WAIT holds, execute() returns SCRIPT_WAITING. Once it is over the script runs on
    // to EXIT and returns something else, which is what the tests tell apart.
    CompiledScript c = compile_text("\"t\" {\nWAIT { " + func + " }\nEXIT\n}", "cut.SCE");
    EXPECT_EQ(c.answer, 1) << c.error();
    return c;
  }
  // A read-only view for the checks; tests that force a state write to cut_scene_interface itself.
  static const CutSceneInterface& cut() { return cut_scene_interface; }
};

// Every way of starting is refused while one cut scene runs, and the refusals leave both its state
// and the flag as they were.
TEST_F(CutSceneFunctions, ASecondStartIsRefused) {
  const int32_t captain = make(ENGLISH, {900, 1900, 40}).recno;
  EXPECT_EQ(call("FUNC(\"start_cut_scene\", 1, 0, " + n(captain) + ", 300, 90, 20)"), 1);
  EXPECT_EQ(call("FUNC(\"start_cut_scene_2\", 0, 0, 100, 200, 300, 400, 90, 20, 0)"), 0);
  EXPECT_EQ(call("FUNC(\"set_cut_scene_flag\", 1)"), 0);
  EXPECT_EQ(call("FUNC(\"get_cut_scene_status\")"), CutSceneInterface::RUNNING);
  EXPECT_EQ(call("FUNC(\"get_cut_scene_flag\")"), 1);
}

TEST_F(CutSceneFunctions, AnEndWithoutACutSceneIsRefused) {
  for (const char* end :
       {"FUNC(\"end_cut_scene\", 0)", "FUNC(\"end_cut_scene_2\", 0, 1)", "FUNC(\"set_cut_scene_flag\", 0)"}) {
    SCOPED_TRACE(end);
    EXPECT_EQ(call(end), 0);
  }
  EXPECT_EQ(call("FUNC(\"get_cut_scene_status\")"), 0);
}

// Neither 99 nor 0 names a unit. The refusal has to come before anything is switched on, or the
// player would be left in a cut scene that nothing ends.
TEST_F(CutSceneFunctions, AnAbsentUnitLeavesTheGameOutsideACutScene) {
  for (const char* start : {"FUNC(\"start_cut_scene\", 0, 0, 99, 300, 90, 20)",
                            "FUNC(\"start_cut_scene_2\", 0, 1, 0, 300, 90, 20, 0)"}) {
    SCOPED_TRACE(start);
    EXPECT_EQ(call(start), 0);
    EXPECT_FALSE(cut().is_active());
    EXPECT_EQ(call("FUNC(\"get_cut_scene_flag\")"), 0);
    EXPECT_EQ(call("FUNC(\"is_cut_scene_finished\")"), 1);
  }
}

// The number of arguments picks the form: three coordinates in place of one unit number make the
// call two arguments longer. The camera values after them keep their order of distance, heading
// and pitch.
TEST_F(CutSceneFunctions, ThePointFormsLookAtThePoint) {
  const struct {
    const char* start;
    int32_t state;
  } cases[] = {
      {"FUNC(\"start_cut_scene\", 0, 0, 100, 200, 300, 400, 90, 30)", CutSceneInterface::RUNNING},
      {"FUNC(\"start_cut_scene_2\", 0, 0, 100, 200, 300, 400, 90, 30, 0)", CutSceneInterface::RUNNING},
      // Start type 1 goes through black first.
      {"FUNC(\"start_cut_scene_2\", 0, 0, 100, 200, 300, 400, 90, 30, 1)", CutSceneInterface::FIRST_WIPE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(call(c.start), 1);
    EXPECT_EQ(cut().point.x, 100.0f);
    EXPECT_EQ(cut().point.y, 200.0f);
    EXPECT_EQ(cut().point.z, 300.0f);
    EXPECT_EQ(cut().distance, 400.0f);
    EXPECT_EQ(cut().heading, 90.0f);
    EXPECT_EQ(cut().pitch, 30.0f);
    EXPECT_EQ(call("FUNC(\"get_cut_scene_status\")"), c.state);
    // Without this the next row's start would be refused, as a cut scene would still be running.
    cut_scene_interface.stop();
    cut_scene_interface.reset();
  }
}

// A change is accepted while the picture is steady or fully black and refused during a movement or
// a wipe, whichever form names the target.
TEST_F(CutSceneFunctions, TheCameraChangesOnlyInTheSteadyOrBlackStates) {
  const int32_t hero = make(FRENCH, {100, 100, 0}).recno;
  ASSERT_EQ(call("FUNC(\"start_cut_scene\", 1, 0, " + n(hero) + ", 300, 90, 20)"), 1);
  const std::string by_unit = "FUNC(\"change_camera_in_cut_scene\", 0, " + n(hero) + ", 250, 45, 15)";
  const std::string by_point = "FUNC(\"change_camera_in_cut_scene\", 0, 10, 20, 30, 250, 45, 15)";
  const struct {
    int32_t state;
    int32_t answer;
  } cases[] = {
      {CutSceneInterface::MOVING_IN, 0},  {CutSceneInterface::MOVING, 0},
      {CutSceneInterface::FIRST_WIPE, 0}, {CutSceneInterface::SECOND_WIPE, 0},
      {CutSceneInterface::RUNNING, 1},    {CutSceneInterface::BLACK_HOLD, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    cut_scene_interface.state = c.state;
    EXPECT_EQ(call(by_unit), c.answer);
    // Set again so that the second form meets the same state, whatever the first call did to it.
    cut_scene_interface.state = c.state;
    EXPECT_EQ(call(by_point), c.answer);
  }
  // The last accepted call was the point form, so its target and distance are what remains.
  EXPECT_EQ(cut().point.x, 10.0f);
  EXPECT_EQ(cut().distance, 250.0f);
  // RUNNING would allow the change, so the 0 can come from the absent unit alone.
  cut_scene_interface.state = CutSceneInterface::RUNNING;
  EXPECT_EQ(call("FUNC(\"change_camera_in_cut_scene\", 0, 99, 250, 45, 15)"), 0);
}

// Answering 1 when there is no cut scene keeps a script that waits for black from hanging.
TEST_F(CutSceneFunctions, TheBlackScreenTestAnswersOneWithoutACutScene) {
  EXPECT_EQ(call("FUNC(\"is_cut_scene_status_black_screen\")"), 1);
  ASSERT_EQ(call("FUNC(\"set_cut_scene_flag\", 1)"), 1);
  EXPECT_EQ(call("FUNC(\"is_cut_scene_status_black_screen\")"), 0);
  cut_scene_interface.state = CutSceneInterface::BLACK_HOLD;
  EXPECT_EQ(call("FUNC(\"is_cut_scene_status_black_screen\")"), 1);
}

TEST_F(CutSceneFunctions, WaitsHoldUntilTheirStepIsOver) {
  CompiledScript start =
      waiting("FUNC(\"set_cut_scene_flag\", 1) FUNC(\"start_cut_scene_2\", 0, 0, 1, 2, 3, 4, 5, 6, 0)");
  // The flag's start runs steady at once; the second start is refused and waits for nothing more.
  EXPECT_NE(start.script->execute(), SCRIPT_WAITING);
  // The three scripts are compiled once and executed again after each change of state, resuming at
  // their WAIT as a script does from frame to frame.
  CompiledScript finished = waiting("FUNC(\"is_cut_scene_finished\")");
  CompiledScript black = waiting("FUNC(\"is_cut_scene_status_black_screen\")");
  CompiledScript settled = waiting("FUNC(\"change_camera_in_cut_scene\", 0, 1, 2, 3, 4, 5, 6)");
  // None of the three steps is over while the camera moves. The camera change is itself refused in
  // this state, yet its WAIT holds until the picture is steady.
  cut_scene_interface.state = CutSceneInterface::MOVING;
  EXPECT_EQ(finished.script->execute(), SCRIPT_WAITING);
  EXPECT_EQ(black.script->execute(), SCRIPT_WAITING);
  EXPECT_EQ(settled.script->execute(), SCRIPT_WAITING);
  cut_scene_interface.state = CutSceneInterface::BLACK_HOLD;
  EXPECT_NE(black.script->execute(), SCRIPT_WAITING);
  cut_scene_interface.state = CutSceneInterface::RUNNING;
  EXPECT_NE(settled.script->execute(), SCRIPT_WAITING);
  // The end asked for: finished only counts it with its argument set.
  ASSERT_EQ(call("FUNC(\"end_cut_scene\", 0)"), 1);
  // A second request to end is accepted as well, even though the first is already under way.
  EXPECT_EQ(call("FUNC(\"end_cut_scene_2\", 0, 1)"), 1);
  EXPECT_EQ(call("FUNC(\"is_cut_scene_finished\", 1)"), 1);
  EXPECT_EQ(call("FUNC(\"is_cut_scene_finished\")"), 0);
  EXPECT_EQ(finished.script->execute(), SCRIPT_WAITING);
  // stop() really ends the cut scene, and with that the plain form of the test lets its WAIT go.
  cut_scene_interface.stop();
  EXPECT_NE(finished.script->execute(), SCRIPT_WAITING);
}

// A refused camera track must not hold its WAIT, since no track is running that could ever finish
// it.
TEST_F(CutSceneFunctions, ACameraTrackOfAnAbsentUnitIsRefusedAndItsWaitEndsAtOnce) {
  CompiledScript c = waiting("FUNC(\"start_cut_scene_camera\", 42, \"valley_flyover\", 0, 1.0, 0, 1)");
  EXPECT_NE(c.script->execute(), SCRIPT_WAITING);
  // The WAIT is the script's first statement and a block of its own; the call is the first
  // statement inside it.
  EXPECT_EQ(static_cast<CallStatement*>(static_cast<ScriptBlock*>(c.script->statement(1))->statement(1))
                ->call->value.integer,
            0);
}

// The call still answers 1. What matters is that it returns at all and does not leave heading_hold
// at 2.
TEST_F(CutSceneFunctions, ACameraThatCannotTurnEndsTheTurn) {
  // No camera motions: the heading update never reaches the held heading.
  Unit& hero = make(FRENCH, {100, 100, 0});
  player_controller.unit_recno = uint32_t(hero.recno);
  EXPECT_EQ(call("FUNC(\"turn_camera\")"), 1);
  EXPECT_NE(player_controller.heading_hold, 2);
}

// Any value other than 0 is stored as 1, negative ones included. The 257 given to the end type is
// too large for a byte and has to read as 1 too.
TEST_F(CutSceneFunctions, FlagsAreStoredAsOneOrZero) {
  const struct {
    const char* func;
    uint8_t side;
  } cases[] = {{"FUNC(\"set_music_side_environment_enable\", 5)", 1},
               {"FUNC(\"set_music_side_environment_enable\", 0)", 0},
               {"FUNC(\"set_music_side_environment_enable\", -1)", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.func), 1);
    EXPECT_EQ(side_environment, c.side) << c.func;
  }
  EXPECT_EQ(call("FUNC(\"set_end_cut_scene_type\", 1)"), 1);
  EXPECT_EQ(cut().wipe_at_end, 1);
  EXPECT_EQ(call("FUNC(\"set_end_cut_scene_type\", 257)"), 1);
  EXPECT_EQ(cut().wipe_at_end, 1);
  EXPECT_EQ(call("FUNC(\"set_end_cut_scene_type\", 0)"), 1);
  EXPECT_EQ(cut().wipe_at_end, 0);
}

}  // namespace
