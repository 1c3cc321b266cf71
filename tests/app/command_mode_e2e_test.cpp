// The command mode in the real program, in the sample's scenario 5: Tab raises the view over the
// valley, a box dragged over the French troop by the village selects it and shows its circles, a
// saved game keeps the mode and its groups, and Tab again brings the view down onto ZERA_OF_VOL, who
// answers the keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "media/sound_info.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "models/actor.h"
#include "nations/nation_array.h"
#include "physics/physis_sys.h"
#include "screens/screen_imports.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_task.h"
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
    ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 1400)) << battle.error;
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
  static void button(bool down, uint8_t which = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(e);
  }
  static bool circle_shown(int32_t r) {
    const Unit* u = unit_array[r];
    return u && u->selection_circle && u->selection_circle->is_visible();
  }
  // The command camera looks down over the troop's middle from the distance; returns the middle.
  D3DVECTOR look_over(const std::vector<int32_t>& troop, float distance) {
    D3DVECTOR centre{0, 0, 0};
    for (int32_t r : troop) centre = centre + unit_array[r]->position * (1.0f / float(troop.size()));
    CameraView view = camera_manager.camera(PlayerController::RTS_CAMERA_MODE).get_target();
    view.target = centre;
    view.heading = 3.14159265f / 2;
    view.distance = distance;
    camera_manager.camera(PlayerController::RTS_CAMERA_MODE).start(view, view, Misc::now_ms());
    frames(3);
    return centre;
  }
  // The left button pressed at the top left of a box around the troop's bodies on the screen and
  // dragged through the box's middle to its bottom right, where it stays held.
  void drag_box_over(const std::vector<int32_t>& troop) {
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
  look_over(troop, 900.0f);

  // A box around the troop's bodies on the screen.
  ASSERT_NO_FATAL_FAILURE(drag_box_over(troop));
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
  ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 1400)) << battle.error;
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

TEST_F(CommandModeRun, ARightClickOnTheMeadowMarchesTheSelectedTroopThereInItsBlock) {
  ASSERT_NO_FATAL_FAILURE(enter_scenario_five());
  // The part's second French troop keeps a team of its own, and the ram by the village has free crew
  // places.
  const int french = nation_array.find_by_code("FRENCH");
  int team_two = 0, free_rams = 0;
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    const Unit* u = unit_array[r];
    if (!u || u->nation_recno != french) continue;
    team_two += u->team_id == 2;
    if (u->unit_type == unit_res.find("BATTERING_RAM") && u->has_crew && !u->crew_complete(1) &&
        std::hypot(u->position.x - 10900.0f, u->position.y - 11700.0f) < 300.0f)
      ++free_rams;
  }
  EXPECT_EQ(team_two, 3);
  EXPECT_EQ(free_rams, 1);
  frames(10);
  key(SDL_SCANCODE_TAB, SDLK_TAB);
  ASSERT_TRUE(frames_until(
      [] {
        return player_controller.rts_phase == PlayerController::RTS_COMMAND &&
               camera_manager.mode() == PlayerController::RTS_CAMERA_MODE;
      },
      230));
  const std::vector<int32_t> troop = french_troop();
  ASSERT_EQ(troop.size(), 6u);
  const D3DVECTOR centre = look_over(troop, 1200.0f);

  // A box dragged over the troop.
  ASSERT_NO_FATAL_FAILURE(drag_box_over(troop));
  button(false);
  frames(3);
  const std::vector<int32_t> selected = group(0);
  for (int32_t r : troop) ASSERT_TRUE(std::binary_search(selected.begin(), selected.end(), r)) << r;

  // A point of the meadow ahead of the troop, on the walk area and on the screen.
  D3DVECTOR meadow{};
  int32_t mx = -1, my = -1;
  for (const auto& [dx, dy] :
       {std::pair{0.0f, 500.0f}, std::pair{500.0f, 0.0f}, std::pair{-500.0f, 0.0f}, std::pair{0.0f, -500.0f},
        std::pair{400.0f, 400.0f}, std::pair{-400.0f, 400.0f}}) {
    const D3DVECTOR p{centre.x + dx, centre.y + dy, centre.z};
    int32_t x = 0, y = 0;
    if (!physis_sys.is_on_walk_area(p.x, p.y, p.z, 1) || !main_camera.project_point(p, x, y, nullptr))
      continue;
    if (x < 40 || x > 984 || y < 40 || y > 728) continue;
    meadow = p, mx = x, my = y;
    break;
  }
  ASSERT_GE(mx, 0) << "no meadow point around the troop";
  // The troop answers the order with one of its soldiers' lines: counted as started, since the
  // device plays in real time and a short line may have ended by the time it is looked at.
  const auto soldier_lines_started = [] {
    uint32_t n = 0;
    for (const char* key : {"_LTINF_", "_HVINF_", "_ARCHER_"})
      for (int i = 1; i <= 15; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "RTS%s%03d", key, i);
        if (const SoundInfo* info = sound_res.find(name)) n += info->starts;
      }
    return n;
  };
  ASSERT_NO_FATAL_FAILURE(move_mouse(mx, my));
  frames(2);
  const uint32_t lines_before = soldier_lines_started();
  button(true, SDL_BUTTON_RIGHT);
  frame();
  button(false, SDL_BUTTON_RIGHT);
  frames(2);
  EXPECT_EQ(player_controller.rts_cursor_anim, 6);
  EXPECT_EQ(std::string(player_controller.rts_cursor_frame).substr(0, 5), "MOVTO");
  EXPECT_GT(soldier_lines_started(), lines_before) << "the move is answered by voice";
  save_test_frame("command_mode_move_order", front());

  // Every selected unit holds its move to its place in the block at the point.
  std::vector<D3DVECTOR> goals;
  for (int32_t r : selected) {
    const Unit* u = unit_array[r];
    ASSERT_NE(u, nullptr);
    if (u->is_dead() || !std::binary_search(troop.begin(), troop.end(), r)) continue;
    EXPECT_EQ(u->task.code, UnitTask::RTS_MOVE_TO) << r;
    const D3DVECTOR g{float(u->task.param1), float(u->task.param2), float(u->task.param3)};
    // One team, one block at the point: its grid of 80 reaches at most 160 each way.
    EXPECT_LT(std::hypot(g.x - meadow.x, g.y - meadow.y), 300.0f) << r;
    goals.push_back(g);
  }
  ASSERT_EQ(goals.size(), troop.size());

  // They walk there.
  const auto arrived = [&] {
    for (int32_t r : troop)
      if (const Unit* u = unit_array[r];
          u && std::hypot(u->position.x - meadow.x, u->position.y - meadow.y) > 400.0f)
        return false;
    return true;
  };
  EXPECT_TRUE(skim_until(arrived, 900));
  for (int32_t r : troop)
    if (const Unit* u = unit_array[r])
      EXPECT_LT(std::hypot(u->position.x - meadow.x, u->position.y - meadow.y), 400.0f) << r;
  frame();
  save_test_frame("command_mode_arrived", front());
}
