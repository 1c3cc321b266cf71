// The option menu over the sample data without a device, with replayed input: the video page's
// slider conversions, each page's rows changing the options record by their arrows (and what they
// apply), the page switching by the category and back buttons, and the key list's rebinding: the
// swap rule of the key remapping, nothing bound to an action outside the bindings, Escape cancelling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "control/player_controller.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/game_set.h"
#include "foundation/text_interf.h"
#include "game/config.h"
#include "game/remap_key_system.h"
#include "gui/arrow_slider.h"
#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "gui/interface_res.h"
#include "screens/option_menu_interface.h"
#include "tests/gui/interface_table_fixture.h"

namespace {

using namespace widget_test;
using OM = OptionMenuInterface;

TEST(OptionVideoSliders, PositionsAndValues) {
  using namespace option_video;
  // The defaults stand at 39 (just below 40 in floating point), 52 and 50.
  EXPECT_EQ(brightness_to_slider(-0.2f), 39);
  EXPECT_EQ(contrast_to_slider(1.1f), 52);
  EXPECT_EQ(gamma_to_slider(1.0f), 50);
  EXPECT_EQ(gamma_to_slider(2.0f), 62);
  struct Case {
    int position;
    float gamma, contrast, brightness;
  };
  for (const Case& c : {Case{0, 0.5f, 0.5f, -1.0f}, Case{50, 1.0f, 1.0f, 0.0f}, Case{51, 1.08f, 1.04f, 0.02f},
                        Case{75, 3.0f, 2.0f, 0.5f}, Case{100, 6.0f, 3.0f, 1.0f}}) {
    SCOPED_TRACE(c.position);
    EXPECT_NEAR(slider_to_gamma(c.position), c.gamma, 1e-4);
    EXPECT_NEAR(slider_to_contrast(c.position), c.contrast, 1e-4);
    EXPECT_NEAR(slider_to_brightness(c.position), c.brightness, 1e-4);
  }
  EXPECT_EQ(slider_to_view_distance(20), 16385);
  EXPECT_EQ(slider_to_view_distance(0), 1025);
  EXPECT_EQ(view_distance_to_slider(8193), 9);
}

class OptionMenuTest : public InterfaceTableTest {
 protected:
  void SetUp() override {
    InterfaceTableTest::SetUp();
    wire_services();
    sys.current_state = sys.requested_state = AppState::main_menu;
    ASSERT_EQ(common_element_2_interface_res.open("COMMELE2"), 1);
    ASSERT_EQ(main_menu_b_res.open("MENU_B"), 1);
    text_interf.load();
    game_set.select(game_set.find("STD"));
    // The options first: the key bindings start from the bindings they saved (none here).
    config.set_defaults();
    config.bindings_saved = 0;
    remap_key_system.init();
    menu.build();
    menu.open(0);
    settle();
  }
  void TearDown() override {
    menu.free();
    // Leaving the menu asks the controller for a mode change that no game frame carries out here.
    player_controller = PlayerController{};
    remap_key_system.deinit();
    text_interf.free();
    main_menu_b_res.close();
    common_element_2_interface_res.close();
    sys.current_state = sys.requested_state = AppState::none;
    InterfaceTableTest::TearDown();
  }
  // One frame of the menu: input, animation, drawing.
  void step(uint32_t ms = 33) {
    frame(ms);
    menu.input();
    menu.animate();
    menu.draw(0);
  }
  void settle() {
    for (int i = 0; i < 90; ++i) step();
  }
  void click(const Widget2D& w) {
    const int x = w.x1 + 5, y = w.y1 + 5;
    press(x, y);
    step(600);
    release(x, y);
    step();
  }
  void show(uint8_t page) {
    menu.set_page(page);
    settle();
    ASSERT_EQ(menu.page, page);
  }
  void tap(int scan) {
    source_.key(scan, true);
    step();
    source_.key(scan, false);
    step();
  }
  OM& menu = option_menu_interface;
};

TEST_F(OptionMenuTest, CategoriesOpenPagesAndBackReturns) {
  struct Case {
    int category;
    uint8_t page;
    OptionPage OM::*pg;
    int back;
  };
  const Case cases[] = {{0, OM::VIDEO, &OM::video, 1},
                        {1, OM::SOUND, &OM::sound, 1},
                        {2, OM::CONTROLS, &OM::controls, 2},
                        {3, OM::GAME, &OM::game, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.page));
    ASSERT_EQ(menu.page, OM::CATEGORIES);
    click(*menu.category[c.category]);
    EXPECT_EQ(menu.page, c.page);
    settle();
    const OptionPage& pg = menu.*c.pg;
    for (size_t r = 0; r < pg.rows.size(); ++r) {
      EXPECT_EQ(pg.rows[r].control()->y1, 236 + 52 * int(r));
      EXPECT_EQ(pg.rows[r].label->x1, -100);
    }
    click(*pg.buttons[size_t(c.back)]);
    EXPECT_EQ(menu.page, OM::CATEGORIES);
    settle();
  }
  // Escape on the category list leaves; the menu closes once the frame has slid away.
  tap(SCAN_ESCAPE);
  EXPECT_EQ(menu.page, OM::LEAVING);
  settle();
  EXPECT_EQ(menu.is_active(), 0);
  EXPECT_FALSE(menu.input());
}

TEST_F(OptionMenuTest, RowsWriteTheOptionsRecord) {
  struct Case {
    const char* what;
    uint8_t page;
    OptionPage OM::*pg;
    int row;
    bool right;  // the arrow clicked
    std::function<double()> field;
    double before, after;
  };
  const Case cases[] = {
      {"music", OM::SOUND, &OM::sound, 0, true, [] { return config.music_volume; }, 77, 78},
      {"ambience", OM::SOUND, &OM::sound, 1, false, [] { return config.ambient_volume; }, 39, 38},
      {"effects", OM::SOUND, &OM::sound, 2, false, [] { return config.effect_volume; }, 100, 99},
      {"3D sound", OM::SOUND, &OM::sound, 3, false, [] { return config.sound_3d; }, 1, 0},
      {"difficulty", OM::GAME, &OM::game, 0, true, [] { return config.difficulty; }, 1, 2},
      {"auto target", OM::GAME, &OM::game, 1, true, [] { return config.no_auto_target; }, 0, 1},
      {"sensitivity", OM::CONTROLS, &OM::controls, 1, true, [] { return config.mouse_sensitivity; }, 0.0,
       0.1},
      {"inversion", OM::CONTROLS, &OM::controls, 2, true, [] { return config.invert_mouse; }, 0, 1},
      {"camera angle", OM::CONTROLS, &OM::controls, 3, false, [] { return config.camera_angle_limit; }, 90,
       89},
      {"camera follow", OM::CONTROLS, &OM::controls, 4, true, [] { return config.camera_follows_hero; }, 0,
       1},
      {"gamma", OM::VIDEO, &OM::video, 2, true, [] { return config.gamma; }, 1.0, 1.08},
      {"view distance", OM::VIDEO, &OM::video, 3, false, [] { return config.far_clip; }, 8193, 7169},
      {"grass density", OM::VIDEO, &OM::video, 6, true, [] { return config.grass_density; }, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.page);
    const OptionRow& row = ((menu.*c.pg).rows)[size_t(c.row)];
    const double before = c.before < 0 ? c.field() : c.before;
    EXPECT_NEAR(c.field(), before, 1e-4);
    // Over the row, its arrows show and answer.
    move_mouse(row.control()->x1 + 200, row.control()->y1 + 20);
    step();
    EXPECT_EQ(row.label->highlight, 1);
    const Button2D* arrow = row.slider ? (c.right ? row.slider->right : row.slider->left)
                                       : (c.right ? row.box->right : row.box->left);
    click(*arrow);
    EXPECT_NEAR(c.field(), c.before < 0 ? before + 1 : c.after, 1e-4);
    show(OM::CATEGORIES);
  }
}

TEST_F(OptionMenuTest, GrassDistanceSwitchesTheGrass) {
  show(OM::VIDEO);
  ArrowSlider& distance = *menu.video.rows[5].slider;
  move_mouse(distance.x1 + 200, distance.y1 + 20);
  step();
  // A press at the track's start pulls the distance to 0: the grass goes off with its box.
  press(distance.x1 + 80, distance.y1 + 20);
  step(600);
  release(distance.x1 + 80, distance.y1 + 20);
  step();
  EXPECT_EQ(config.grass_range, 0);
  EXPECT_EQ(config.dynamic_grass, 0);
  EXPECT_EQ(menu.video.rows[4].box->selected, 1);
  click(*distance.right);
  EXPECT_EQ(config.grass_range, 20);
  EXPECT_EQ(config.dynamic_grass, 1);
  EXPECT_EQ(menu.video.rows[4].box->selected, 2);
}

TEST_F(OptionMenuTest, TheControlsReachThePlayerController) {
  // The sensitivity goes to the controller as well as into the options.
  show(OM::CONTROLS);
  const OptionRow& row = menu.controls.rows[1];
  move_mouse(row.control()->x1 + 200, row.control()->y1 + 20);
  step();
  click(*row.slider->right);
  EXPECT_NEAR(player_controller.get_mouse_sensitivity(), 0.1f, 1e-4);
  show(OM::CATEGORIES);
  // Leaving changes the mode through the controller's mode change: the point-and-click mode lets
  // go of its target.
  player_controller.mode = 2;
  player_controller.pick_target = 5;
  player_controller.pick_state = 1;
  const int scheme = menu.selected_scheme();
  ASSERT_NE(scheme, 2);
  tap(SCAN_ESCAPE);
  EXPECT_EQ(player_controller.mode, scheme);
  EXPECT_EQ(player_controller.previous_mode, 2);
  EXPECT_TRUE(player_controller.is_change_pending());
  EXPECT_EQ(player_controller.pick_target, 0);
  EXPECT_EQ(player_controller.pick_state, 0);
  settle();
  player_controller = PlayerController{};
}

class KeyListTest : public OptionMenuTest {
 protected:
  // Scheme 3's scan code of an action.
  static uint32_t key_of(int action) { return remap_key_system.binding(action)->key_mouse; }
  // Waits on row i and presses the key.
  void bind_row(int row, int scan) {
    menu.waiting_row = int8_t(row);
    tap(scan);
  }
  static void expect_no_key_twice() {
    std::set<uint32_t> seen;
    for (uint32_t a = 1; a <= remap_key_system.action_count; ++a) {
      const uint32_t k = key_of(int(a));
      if (k == 0 || k == KeyBinding::NO_KEY) continue;
      EXPECT_TRUE(seen.insert(k).second) << "key " << k << " bound twice, again to action " << a;
    }
  }
};

TEST_F(KeyListTest, RebindingSwapsAndStaysWithinTheBindings) {
  ASSERT_EQ(menu.selected_scheme(), RemapKeySystem::SCHEME_MOUSE);
  show(OM::CONTROLS);
  click(*menu.controls.buttons[0]);
  ASSERT_EQ(menu.page, OM::KEYS);
  settle();
  ASSERT_GE(menu.key_count, 2);
  const int first = menu.key_actions[0], second = menu.key_actions[1];
  const uint32_t first_key = key_of(first), second_key = key_of(second);
  ASSERT_NE(first_key, second_key);

  // The second action's key given to the first: the second takes its default back, which the first
  // held, so the two swap; no key is bound twice.
  bind_row(0, int(second_key));
  EXPECT_EQ(menu.waiting_row, -1);
  EXPECT_EQ(key_of(first), second_key);
  EXPECT_EQ(key_of(second), first_key);
  expect_no_key_twice();

  // Escape ends a wait without binding.
  bind_row(0, SCAN_ESCAPE);
  EXPECT_EQ(menu.waiting_row, -1);
  EXPECT_EQ(key_of(first), second_key);

  // A row past the listed actions binds nothing.
  menu.fill_key_list(6);
  ASSERT_LT(menu.key_count, OM::KEY_ROWS);
  const std::vector<KeyBinding> before(remap_key_system.bindings,
                                       remap_key_system.bindings + remap_key_system.action_count);
  bind_row(menu.key_count, SCAN_A);
  EXPECT_EQ(menu.waiting_row, -1);
  EXPECT_EQ(std::memcmp(before.data(), remap_key_system.bindings, before.size() * sizeof(KeyBinding)), 0);
  // Every group lists only actions that exist; a group outside the seven lists every binding.
  menu.fill_key_list(200);
  EXPECT_LE(menu.key_count, OM::KEY_ROWS);
  for (int a : menu.key_actions) {
    EXPECT_GE(a, 1);
    EXPECT_LE(a, int(remap_key_system.action_count));
  }
  menu.fill_key_list(6);
  for (int a : menu.key_actions) EXPECT_LE(a, int(remap_key_system.action_count));

  // Cancel (Escape) reloads the saved bindings: none were saved, so the defaults come back.
  menu.fill_key_list(0);
  tap(SCAN_ESCAPE);
  EXPECT_EQ(menu.page, OM::CONTROLS);
  EXPECT_EQ(key_of(first), first_key);
}

TEST_F(KeyListTest, OkKeepsTheBindingsInTheRecord) {
  show(OM::CONTROLS);
  click(*menu.controls.buttons[0]);
  settle();
  const int first = menu.key_actions[0];
  bind_row(0, 0x25);  // K
  EXPECT_EQ(key_of(first), 0x25u);
  click(*menu.key_ok);
  EXPECT_EQ(menu.page, OM::CONTROLS);
  ASSERT_EQ(config.bindings_saved, 1);
  KeyBinding saved{};
  std::memcpy(&saved, config.saved_bindings + (first - 1) * sizeof(KeyBinding), sizeof saved);
  EXPECT_EQ(saved.key_mouse, 0x25u);
}

}  // namespace
