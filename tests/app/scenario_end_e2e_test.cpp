// The end of scenario 1 in the real program: the won part raises the victory notice, its button
// opens the book at the scenario's end, the first tab the debrief where a hero's portrait shows his
// grade, and Continue starts scenario 5; won in turn, its Continue (the data holds no later
// scenario) plays the good ending, the credits and the main menu. A lost part shows the game-over screen,
// whose Retry plays the part again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "control/player_controller.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/misc.h"
#include "game/scenario.h"
#include "screens/ending_interface.h"
#include "screens/game_over_interface.h"
#include "screens/main_menu_interface.h"
#include "screens/objective_menu_interface.h"
#include "screens/vict_interface.h"
#include "script/script_imports.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

class ScenarioEndRun : public ProgramRun {
 protected:
  // From the main menu into part 1 by New Game and the third difficulty.
  void enter_play() {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
    ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 1400)) << battle.error;
  }
  // A left click at the middle of a button, with a frame to take it.
  void press(const Button2D& b) {
    ASSERT_NO_FATAL_FAILURE(click_button(b));
    frames(2);
  }
};

TEST_F(ScenarioEndRun, AWonScenarioLeadsThroughTheNoticeAndTheDebriefToTheEndingAndTheCredits) {
  ASSERT_NO_FATAL_FAILURE(enter_play());
  // Both objectives won as the part's script would mark them.
  ASSERT_TRUE(skim_until([] { return game.end_condition_count >= 2; }, 300));
  for (int i = 0; i < game.end_condition_count; ++i) game.end_conditions[i].finish = 1;
  ASSERT_TRUE(skim_until([] { return vict_interface.is_active() != 0; }, 3000)) << "scenario 1 is won";
  EXPECT_EQ(game.scenario.number, 1);
  ASSERT_TRUE(frames_until([] { return vict_interface.glow.at_rest(); }, 100));
  frame();
  save_test_frame("scenario_end_notice", front());
  ASSERT_NO_FATAL_FAILURE(press(vict_interface.continue_button));
  ASSERT_TRUE(objective_menu_interface.is_active());
  EXPECT_FALSE(vict_interface.is_active());
  EXPECT_EQ(objective_menu_interface.scenario_end_mode, 1);
  EXPECT_EQ(sys.game_speed, 0.0f) << "the book pauses the game";

  // The sample's second part has no party hero yet: Zera joins the French under the player's hand
  // while the book holds the game.
  const int32_t zera = unit_array.add(int16_t(unit_res.find("ZERA_OF_VOL")));
  ASSERT_GT(zera, 0);
  unit_array[zera]->nation_recno =
      unit_array[unit_array.find_by_type(int16_t(unit_res.find("BELMOR")))]->nation_recno;
  unit_array[zera]->rank = RANK_GENERAL;
  unit_array[zera]->kill_count = 2;
  player_controller.unit_recno = uint32_t(zera);

  // The tab index comes in; its first tab leads to the debrief.
  ObjectiveMenuInterface& book = objective_menu_interface;
  ASSERT_TRUE(frames_until(
      [&] { return book.tab_buttons[0].alpha == 1.0f && !book.tab_buttons[0].motion.running; }, 200));
  ASSERT_NO_FATAL_FAILURE(press(book.tab_buttons[0]));
  ASSERT_EQ(book.page, ObjectiveMenuInterface::DEBRIEF);
  ASSERT_TRUE(book.debrief_heroes[0]) << "Zera stands in the first slot";
  EXPECT_EQ(book.debrief_selected, -1);
  ASSERT_NO_FATAL_FAILURE(press(book.debrief_portrait_buttons[0]));
  ASSERT_EQ(book.debrief_selected, 0);
  const double score = book.debrief_score(book.debrief_heroes[0]);
  EXPECT_GE(score, 0.0);
  EXPECT_LE(score, 100.0);
  frame();
  save_test_frame("scenario_end_debrief", front());

  // Back to the tab index; Continue starts the data's next scenario, 5.
  ASSERT_EQ(ObjectiveMenuInterface::next_scenario(1), 5);
  ASSERT_NO_FATAL_FAILURE(press(book.back_button));
  ASSERT_EQ(book.page, ObjectiveMenuInterface::TAB_INDEX);
  ASSERT_TRUE(frames_until([&] { return book.continue_button.alpha == 1.0f; }, 200));
  ASSERT_NO_FATAL_FAILURE(press(book.continue_button));
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::scenario_loading; }, 100));
  pass_load_screen_opening();
  ASSERT_TRUE(
      skim_until([] { return sys.current_state == AppState::playing && game.scenario.number == 5; }, 1400))
      << battle.error;
  // Scenario 5 won in turn, its Continue finds no later scenario in the data: the good ending.
  ASSERT_TRUE(skim_until([] { return game.end_condition_count >= 1; }, 300));
  for (int i = 0; i < game.end_condition_count; ++i) game.end_conditions[i].finish = 1;
  ASSERT_TRUE(skim_until([] { return vict_interface.is_active() != 0; }, 3000)) << "scenario 5 is won";
  ASSERT_TRUE(frames_until([] { return vict_interface.glow.at_rest(); }, 100));
  ASSERT_NO_FATAL_FAILURE(press(vict_interface.continue_button));
  ASSERT_TRUE(book.is_active());
  ASSERT_EQ(ObjectiveMenuInterface::next_scenario(5), 0);
  ASSERT_TRUE(frames_until([&] { return book.continue_button.alpha == 1.0f; }, 200));
  ASSERT_NO_FATAL_FAILURE(press(book.continue_button));
  EXPECT_FALSE(book.is_active());
  ASSERT_TRUE(ending_interface.is_active());
  EXPECT_EQ(ending_interface.kind, EndingInterface::GOOD);
  // The view goes black within 3 s, then the first slide comes.
  ASSERT_TRUE(frames_until([] { return ending_interface.stage >= 1; }, int(3000 / FRAME_MS) + 3));
  EXPECT_EQ(lit(front(), 0, 0, 1023, 767), 0) << "black at the end of the fade";
  ASSERT_TRUE(frames_until([] { return ending_interface.picture.alpha > 0.3f; }, 200));
  frame();
  const PngImage slide = front();
  save_test_frame("scenario_end_first_slide", slide);
  EXPECT_GT(lit(slide, 0, 0, 1023, 767), 1000) << "the first picture shows";
  // After the first slide's 21 s the second comes.
  ASSERT_TRUE(
      frames_until([] { return ending_interface.stage == 3 && ending_interface.picture.alpha > 0.3f; },
                   int(40000 / FRAME_MS)))
      << "stage " << ending_interface.stage << ", picture alpha " << ending_interface.picture.alpha
      << ", text alpha " << ending_interface.text.alpha;
  frame();
  const PngImage second = front();
  save_test_frame("scenario_end_second_slide", second);
  EXPECT_GT(lit(second, 0, 0, 1023, 767), 1000) << "the second picture shows";

  // At its last stage the ending hands over to the credits, and Escape leads to the main menu.
  ending_interface.stage = 16;
  ending_interface.fin.set_alpha(0, 0, 0, 1, 0);
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::credits; }, 20));
  EXPECT_FALSE(ending_interface.is_active());
  EXPECT_FALSE(battle.is_running());
  frames(5);
  escape();
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::main_menu; }, 300));
  EXPECT_TRUE(captured_boxes().empty()) << captured_boxes().front().text;
}

TEST_F(ScenarioEndRun, LosingBothHeroesShowsGameOverAndRetryPlaysThePartAgain) {
  ASSERT_NO_FATAL_FAILURE(enter_play());
  ASSERT_EQ(game.scenario.current, 1);
  // Both heroes fall; the part's script tells the player (as its lost ending calls
  // call_gameover_msg with a line of its dialog).
  for (const char* name : {"ZERA_OF_VOL", "BRUL_DE_KOVS"})
    for (int32_t recno = unit_array.size(); recno >= 1; --recno) {
      Unit* u = unit_array.is_deleted(recno) ? nullptr : unit_array[recno];
      if (u && unit_res[u->unit_type] && std::string(unit_res[u->unit_type]->name) == name)
        u->hit_point = 0, u->extra_lives = 0;
    }
  script_imports.game_over_message("Both heroes have fallen. The valley is lost.");
  ASSERT_TRUE(game_over_interface.is_active());
  EXPECT_STREQ(game_over_interface.message, "Both heroes have fallen. The valley is lost.");
  ASSERT_TRUE(frames_until([] { return game_over_interface.glow.at_rest(); }, 100));
  frame();
  save_test_frame("scenario_end_game_over", front());
  ASSERT_NO_FATAL_FAILURE(press(game_over_interface.retry_button));
  EXPECT_FALSE(game_over_interface.is_active());
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::scenario_loading; }, 20));
  pass_load_screen_opening();
  ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 1400)) << battle.error;
  EXPECT_EQ(game.scenario.current, 1);
  EXPECT_FALSE(game_over_interface.is_active());
  EXPECT_TRUE(captured_boxes().empty()) << captured_boxes().front().text;
}

}  // namespace
