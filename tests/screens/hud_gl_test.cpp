// The play HUD over the sample's valley: three party members, a target, a rolling experience gain,
// the level-up banner, the objective list and two kill-count panels, at 1024 x 768 and 800 x 600. The
// frames are kept beside the test output and the hero panel is compared with the reference beside this
// test.
#include "control/player_controller.h"
#include "engine3d/vertex_records.h"
#include "flow/battle.h"
#include "game/display_mode.h"
#include "gui/renderer_2d.h"
#include "models/plane.h"
#include "screens/kill_interface.h"
#include "screens/main_game_interface.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_array.h"

namespace {

class HudGl : public ProgramRun {};

PngImage crop(const PngImage& image, int x1, int y1, int x2, int y2) {
  PngImage out;
  out.width = x2 - x1 + 1;
  out.height = y2 - y1 + 1;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) out.pixels.push_back(image.at(x, y));
  return out;
}

TEST_F(HudGl, TheHudInPlayWithItsPiecesAndTwoKillPanels) {
  // New Game at the third difficulty as the main menu opens (the walk through the menu has its own
  // tests), the load passed as on a slower machine.
  ASSERT_NO_FATAL_FAILURE(start(AppState::boot));
  ASSERT_NO_FATAL_FAILURE(new_game_from_menu());
  ASSERT_TRUE(skim_until([] { return sys.current_state == AppState::playing; }, 2000)) << "into play";
  ASSERT_TRUE(frames_until([] { return main_game_interface.objectives.list_state == 3; }, 120));
  // A third party member beside Zera and Brul: an ally's type stands in Korlem's place, and the
  // ally becomes a general.
  const Unit& zera = *unit_array[int32_t(player_controller.unit_recno)];
  int32_t enemy = 0;
  const int16_t korlem = hud_hero_types[2];
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    Unit* u = unit_array[r];
    if (!u || u->is_dead() || u->rank >= 4) continue;
    if (u->nation_recno == zera.nation_recno && hud_hero_types[2] == korlem) {
      hud_hero_types[2] = u->unit_type;
      u->rank = 4;
    } else if (u->nation_recno != zera.nation_recno && !enemy) {
      enemy = r;
    }
  }
  ASSERT_NE(hud_hero_types[2], korlem);
  ASSERT_NE(enemy, 0);
  main_game_interface.set_target_unit(enemy);
  main_game_interface.add_experience_gain(57);
  main_game_interface.show_level_up();
  kill_interface.limit_1 = 10;
  kill_interface.limit_2 = 300;
  kill_interface.start(0);
  kill_interface.start_2(3);
  frames(6);
  EXPECT_EQ(main_game_interface.party_count, 3);
  const PngImage hud = front();
  save_test_frame("hud_in_play", hud);
  expect_matches_reference(crop(hud, 0, 660, 255, 767), source_dir() / "tests/screens/fixtures/hud_panel.png",
                           20, 8.0);

  // The same HUD laid out for 800 x 600, which the frame shows centred: the hero panel at the new
  // bottom left, the party slots moved in by the 224 pixels the screen lost.
  const DisplayMode wide = display_mode;
  display_mode.width = 800;
  display_mode.height = 600;
  frames(3);
  const PngImage narrow = crop(front(), 112, 84, 911, 683);
  // The party row is right-aligned to the screen's edge: every piece of its slots, the right-most
  // slot's too, lies within the 800 x 600 frame. The HUD places its party buttons when built, so it is
  // built again for the smaller mode (which also puts away the banner that keeps its 1024 place).
  main_game_interface.free();
  main_game_interface.build();
  main_game_interface.load_images();
  screen_2d.clear_layers();
  main_game_interface.draw(1 | 4);
  int row_pieces = 0;
  for (int n = 1; n <= Renderer2D::LAYERS; ++n) {
    const Plane& plane = *screen_2d.layer_plane(n);
    const auto* v = reinterpret_cast<const Vertex24*>(plane.get_vertices(nullptr));
    for (int32_t i = 0; i < plane.vertex_count; ++i) {
      const float x = v[i].position.x + 400.0f, y = v[i].position.y + 300.0f;  // pixel edges
      if (y < 600.0f - 140.0f) continue;
      ++row_pieces;
      EXPECT_LE(x, 800.0f) << "layer " << n << ", vertex " << i << " at " << x << ", " << y;
      EXPECT_LE(y, 600.0f) << "layer " << n << ", vertex " << i << " at " << x << ", " << y;
    }
  }
  screen_2d.clear_layers();
  EXPECT_GT(row_pieces, 3 * 4 * 4) << "the three party slots drawn";
  display_mode = wide;
  main_game_interface.free();
  main_game_interface.build();
  save_test_frame("hud_in_play_800", narrow);
  EXPECT_GT(lit(narrow, 0, 500, 255, 599), 2000) << "the hero panel at the bottom left";
  EXPECT_GT(lit(narrow, 560, 480, 799, 599), 1000) << "the party slots at the bottom right";
  kill_interface.end();
  kill_interface.end_2();
  hud_hero_types[2] = korlem;
}

}  // namespace
