// The option menu in the running program over the sample data, headless, with input replayed
// through the window system's event queue: from the assembled main menu Options opens the menu, each
// category is visited (its page drawn and kept as a PNG, the sound page compared with the reference
// beside this test), the music volume is dragged, one key of the key list is rebound and confirmed,
// the menu is left back to the main menu, and after the program ends CONFIG.DAT holds both changes.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine3d/render_device.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_timer.h"
#include "game/config.h"
#include "game/remap_key_system.h"
#include "gui/arrow_slider.h"
#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "media/mouse_key.h"
#include "screens/main_menu_interface.h"
#include "screens/option_menu_interface.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace {

constexpr int K_SCAN = 0x25;  // the key "K"

class OptionMenuRun : public ProgramRun {
 protected:
  OptionMenuRun() { std::filesystem::remove(dir.path() / "CONFIG.DAT"); }
  // The page is shown once its last widget has arrived.
  static bool page_settled(const OptionPage& pg) {
    for (const OptionRow& row : pg.rows)
      if (row.control()->motion.running || row.control()->alpha < 1.0f || row.label->x1 != -100) return false;
    return true;
  }
  static bool categories_settled() {
    const OptionMenuInterface& m = option_menu_interface;
    return m.page == OptionMenuInterface::CATEGORIES && m.category[3]->y1 == 560 &&
           m.category[0]->y1 == 320 && m.category[0]->alpha >= 1.0f && m.leave_button->alpha >= 1.0f;
  }
  void visit(Button2D* category, const OptionPage& pg, const char* frame_name) {
    click_button(*category);
    ASSERT_TRUE(frames_until([&] { return page_settled(pg); }, 300)) << frame_name;
    frame();
    const PngImage picture = front();
    save_test_frame(frame_name, picture);
    int lit = 0;
    for (uint32_t p : picture.pixels) lit += (p & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 1024 * 768 / 4) << frame_name;
    last_page = picture;
  }

  PngImage last_page;
};

TEST_F(OptionMenuRun, EachCategoryThenMusicAndAKeyLandInConfigDat) {
  ASSERT_NO_FATAL_FAILURE(start());
  OptionMenuInterface& m = option_menu_interface;
  ASSERT_TRUE(
      frames_until([] { return sys.current_state == AppState::main_menu && main_menu_interface.shown; }, 20));
  ASSERT_NO_FATAL_FAILURE(move_mouse(960, 700));
  ASSERT_TRUE(wait_until(
      [] { return !main_menu_interface.busy && main_menu_interface.options_button.x1 == 0; }, 600));
  frames(10);

  // Options opens the menu on its category list.
  click_button(main_menu_interface.options_button);
  ASSERT_TRUE(frames_until([&] { return m.is_active() != 0; }, 300)) << "the option menu opens";
  ASSERT_TRUE(frames_until(categories_settled, 300));

  ASSERT_NO_FATAL_FAILURE(visit(m.category[0], m.video, "option_menu_video"));
  click_button(*m.video.buttons[1]);
  ASSERT_TRUE(frames_until(categories_settled, 300));

  // Sound: the music slider's track runs over 301 pixels from x 528; a press at its middle gives 50.
  ASSERT_NO_FATAL_FAILURE(visit(m.category[1], m.sound, "option_menu_sound"));
  expect_matches_reference(half_size(last_page), source_dir() / "tests/app/fixtures/option_menu_sound.png",
                           100, 2.0);
  const ArrowSlider& music = *m.sound.rows[0].slider;
  click_at(music.x1 + 80 + 150, music.y1 + 24);
  EXPECT_EQ(music.value(), 50);
  EXPECT_EQ(config.music_volume, 50);
  click_button(*m.sound.buttons[1]);
  ASSERT_TRUE(frames_until(categories_settled, 300));

  ASSERT_NO_FATAL_FAILURE(visit(m.category[3], m.game, "option_menu_game"));
  click_button(*m.game.buttons[0]);
  ASSERT_TRUE(frames_until(categories_settled, 300));

  // Controls, then its key list: the first action of the first group takes "K".
  ASSERT_NO_FATAL_FAILURE(visit(m.category[2], m.controls, "option_menu_controls"));
  click_button(*m.controls.buttons[0]);
  ASSERT_TRUE(frames_until(
      [&] {
        return m.page == OptionMenuInterface::KEYS && m.action_rows[0]->y1 == 300 && m.group_box->y1 == 236 &&
               m.group_box->alpha >= 1.0f;
      },
      300));
  frame();
  save_test_frame("option_menu_keys", front());
  ASSERT_GT(m.key_count, 0);
  const int action = m.key_actions[0];
  click_button(*m.action_rows[0]);
  EXPECT_EQ(m.waiting_row, 0);
  key(SDL_SCANCODE_K);
  EXPECT_EQ(m.waiting_row, -1);
  const int scheme = m.selected_scheme();
  EXPECT_EQ(scheme, RemapKeySystem::SCHEME_MOUSE);
  EXPECT_EQ(remap_key_system.binding(action)->key_mouse, uint32_t(K_SCAN));
  click_button(*m.key_ok);
  EXPECT_EQ(m.page, OptionMenuInterface::CONTROLS);
  ASSERT_TRUE(frames_until([&] { return page_settled(m.controls); }, 300));
  click_button(*m.controls.buttons[2]);
  ASSERT_TRUE(frames_until(categories_settled, 300));

  // Leave: the menu closes and the main menu comes back.
  click_button(*m.leave_button);
  ASSERT_TRUE(frames_until([&] { return !m.is_active(); }, 300)) << "the option menu closes";
  ASSERT_TRUE(frames_until(
      [] { return main_menu_interface.options_button.x1 == 0 && !main_menu_interface.busy; }, 600))
      << "the main menu returns";

  // A normal end writes the options record.
  sys.close();
  std::ifstream in(dir.path() / "CONFIG.DAT", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(bytes.size(), size_t(Config::FILE_SIZE));
  Config saved{};
  ASSERT_EQ(saved.read_raw(bytes.data(), 0), 1);
  EXPECT_EQ(saved.music_volume, 50);
  ASSERT_EQ(saved.bindings_saved, 1);
  KeyBinding b{};
  std::memcpy(&b, saved.saved_bindings + (action - 1) * sizeof(KeyBinding), sizeof b);
  EXPECT_EQ(b.key_mouse, uint32_t(K_SCAN));
}

}  // namespace
