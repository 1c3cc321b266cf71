// The command mode in the real program, in the sample's scenario 5: Tab raises the view over the
// valley, a box dragged over the French troop by the village selects it and shows its circles, a
// saved game keeps the mode and its groups, and Tab again brings the view down onto ZERA_OF_VOL, who
// answers the keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/saved_game.h"
#include "flow/sys.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "game/game_file.h"
#include "models/actor.h"
#include "nations/nation_array.h"
#include "screens/screen_imports.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"

namespace {

void (*new_game_start)(int, int, int) = nullptr;

class CommandModeRun : public ProgramRun {
 protected:
  // New Game, starting scenario 5 where it would start scenario 1.
  void enter_scenario_five() {
    ASSERT_NO_FATAL_FAILURE(start());
    new_game_start = screen_imports.start_battle.get();
    screen_imports.start_battle = [](int scenario, int part, int carry) {
      new_game_start(scenario == 1 ? 5 : scenario, part, carry);
    };
    ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
    screen_imports.start_battle = new_game_start;
    ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::playing; }, 1400)) << battle.error;
    ASSERT_EQ(game.scenario.number, 5);
  }
  // The French troop the part's script made after the four heroes and before the English captain:
  // the captain, his infantry and his archers (the village's own men were there before).
  static std::vector<int32_t> french_troop() {
    std::vector<int32_t> out;
    const int french = nation_array.find_by_code("FRENCH");
    const int32_t from = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("MIRVALD")));
    const int32_t to = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("ENGLISH_CAPTAIN")));
    for (int32_t r = from + 1; r < to; ++r)
      if (const Unit* u = unit_array[r]; u && u->nation_recno == french) out.push_back(r);
    return out;
  }
  static std::vector<int32_t> group(int g) {
    const PlayerController& c = player_controller;
    std::vector<int32_t> out(c.groups[g], c.groups[g] + c.group_count[g]);
    std::sort(out.begin(), out.end());
    return out;
  }
  static void button(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(e);
  }
  static bool circle_shown(int32_t r) {
    const Unit* u = unit_array[r];
    return u && u->selection_circle && u->selection_circle->is_visible();
  }
};

TEST_F(CommandModeRun, TabRaisesTheViewABoxSelectsTheFrenchTroopAndTabBringsTheHeroBack) {
  ASSERT_NO_FATAL_FAILURE(enter_scenario_five());
  const int32_t zera = unit_array.find_by_type(static_cast<int16_t>(unit_res.find("ZERA_OF_VOL")));
  ASSERT_GT(zera, 0);
  ASSERT_EQ(player_controller.unit_recno, uint32_t(zera));
  frames(10);

  // Tab: the view rises along its track, then the command camera takes over.
  key(SDL_SCANCODE_TAB, SDLK_TAB);
  ASSERT_TRUE(frames_until([] { return player_controller.mode == PlayerController::COMMAND_MODE; }, 30));
  ASSERT_TRUE(frames_until(
      [] {
        return player_controller.rts_phase == PlayerController::RTS_COMMAND &&
               camera_manager.mode() == PlayerController::RTS_CAMERA_MODE;
      },
      200));
  EXPECT_EQ(unit_array[zera]->ai_controlled, 1);
  EXPECT_TRUE(player_controller.rts_group_contains(zera));

  // The player looks at the village square from above.
  const std::vector<int32_t> troop = french_troop();
  ASSERT_EQ(troop.size(), 6u);
  D3DVECTOR centre{0, 0, 0};
  for (int32_t r : troop) centre = centre + unit_array[r]->position * (1.0f / float(troop.size()));
  CameraView view = camera_manager.camera(PlayerController::RTS_CAMERA_MODE).get_target();
  view.target = centre;
  view.heading = 3.14159265f / 2;
  view.distance = 900.0f;
  camera_manager.camera(PlayerController::RTS_CAMERA_MODE).start(view, view, Misc::now_ms());
  frames(3);

  // A box around the troop's bodies on the screen.
  int32_t left = 1024, top = 768, right = 0, bottom = 0;
  for (int32_t r : troop) {
    int32_t x = 0, y = 0;
    ASSERT_TRUE(main_camera.project_point(unit_array[r]->position, x, y, nullptr)) << r;
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  left = std::max(20, left - 60), top = std::max(20, top - 60);
  right = std::min(1003, right + 60), bottom = std::min(747, bottom + 60);
  ASSERT_NO_FATAL_FAILURE(move_mouse(left, top));
  button(true);
  frames(2);  // the press clicks; held, the drag begins there
  ASSERT_NO_FATAL_FAILURE(move_mouse((left + right) / 2, (top + bottom) / 2, false));
  frame();
  ASSERT_NO_FATAL_FAILURE(move_mouse(right, bottom, false));
  frames(2);
  EXPECT_EQ(player_controller.rts_dragging, 1);
  const PngImage dragging = front();
  save_test_frame("command_mode_drag", dragging);
  button(false);
  frames(3);
  EXPECT_EQ(player_controller.rts_dragging, 0);
  const std::vector<int32_t> selected = group(0);
  for (int32_t r : troop) EXPECT_TRUE(std::binary_search(selected.begin(), selected.end(), r)) << r;
  for (int32_t r : troop) EXPECT_TRUE(circle_shown(r)) << r;
  EXPECT_FALSE(circle_shown(zera));
  save_test_frame("command_mode_selected", front());

  // Stored as group 2 and saved: a load keeps the mode and the groups.
  ASSERT_TRUE(player_controller.rts_store_group(2));
  ASSERT_EQ(game.save_game("command", "Command", 0), 1);
  GameFile loaded;
  loaded.set_path("SAVE\\command.SAV");
  ASSERT_EQ(battle.resume(&loaded), 1) << battle.error << " " << loaded.load_error;
  ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::playing; }, 1400)) << battle.error;
  frames(3);
  EXPECT_EQ(player_controller.mode, PlayerController::COMMAND_MODE);
  EXPECT_EQ(player_controller.rts_phase, PlayerController::RTS_COMMAND);
  EXPECT_EQ(group(0), selected);
  EXPECT_EQ(group(2), selected);
  EXPECT_EQ(camera_manager.mode(), PlayerController::RTS_CAMERA_MODE);

  // Tab again: the view travels back and descends onto Zera, who is the player's again.
  key(SDL_SCANCODE_TAB, SDLK_TAB);
  ASSERT_TRUE(frames_until(
      [] {
        return player_controller.mode != PlayerController::COMMAND_MODE &&
               !player_controller.is_change_pending();
      },
      300))
      << "mode " << player_controller.mode << ", phase " << player_controller.rts_phase << ", camera mode "
      << camera_manager.mode();
  EXPECT_EQ(player_controller.mode, int32_t(config.control_scheme));
  EXPECT_EQ(camera_manager.mode(), 0);
  const int32_t hero = int32_t(player_controller.unit_recno);
  ASSERT_GT(hero, 0);
  EXPECT_EQ(unit_array[hero]->ai_controlled, 0);
  for (int32_t r : troop) EXPECT_FALSE(circle_shown(r)) << r;
  D3DVECTOR start{}, end{};
  unit_array[hero]->get_position(start);
  key_event(SDL_SCANCODE_W, true);
  frames(30);
  key_event(SDL_SCANCODE_W, false);
  frames(3);
  unit_array[hero]->get_position(end);
  EXPECT_GT(std::hypot(end.x - start.x, end.y - start.y), 50.0f);
  save_test_frame("command_mode_back_on_the_hero", front());
}

}  // namespace
