// The main menu's state machine over simulated frames, without a device: the opening order and its
// waits, the busy columns, Escape as back, the difficulty column and the new game, the code word,
// the reset, the load entry, and a picture missing from the table; on a recording device, a texture
// missing from the texture folders.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture_array.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "game/command_prompt.h"
#include "game/config.h"
#include "game/game_play_res.h"
#include "gui/bmp_res.h"
#include "gui/interface_res.h"
#include "media/mouse_key.h"
#include "screens/main_menu_interface.h"
#include "screens/save_menu_interface.h"
#include "tests/engine3d/recording_device.h"
#include "tests/platform_d3dx/texture_bytes.h"
#include "tests/support/test_support.h"

namespace {

using MM = MainMenuInterface;

constexpr uint32_t MENU_FRAME_MS = 33;
const char* const picture_names[MM::PICTURES] = {"main",     "alab_l", "alab_r", "alab_s", "gold_l",
                                                 "gold_r",   "lea_l",  "lea_r",  "sphere", "stripe",
                                                 "logo_bar", "logo",   "zera"};

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wire_services();
    frame_clock.real_ms = 50000;
    sys.current_state = sys.requested_state = AppState::main_menu;
    battle = Battle{};
    command_prompt.unlocked = 0;
    save_menu_interface.active = 0;
    save_menu_interface.open_count = 0;
    captured_boxes().clear();
    mouse.event_key = mouse.held_key = 0;
    mouse.x = mouse.y = 1000;  // off the buttons
    const char settings[] = "{GAME}\n[CODEWORD]ironcrowns\n~\n";
    game_play_res.parse(settings, sizeof settings - 1, "test");
  }
  void TearDown() override {
    menu.on_destroy();
    // The table's rows belong to the test.
    main_menu_interface_res.entries = nullptr;
    main_menu_interface_res.count = 0;
    main_menu_interface_res.loaded = 0;
    game_play_res.free();
    sys.current_state = sys.requested_state = AppState::none;
    battle = Battle{};
  }
  // The picture table with every picture but the ones named.
  void build(std::vector<std::string> without = {}) {
    entries.clear();
    for (const char* name : picture_names) {
      if (std::find(without.begin(), without.end(), name) != without.end()) continue;
      BmpEntry e{};
      std::snprintf(e.name, sizeof e.name, "%s", name);
      std::snprintf(e.texture, sizeof e.texture, "MENU1024");
      e.x1 = e.y1 = 0;
      e.x2 = e.width = 100;
      e.y2 = e.height = 100;
      entries.push_back(e);
    }
    main_menu_interface_res.entries = entries.data();
    main_menu_interface_res.count = int32_t(entries.size());
    main_menu_interface_res.loaded = 1;
    ASSERT_EQ(menu.on_create(), 1);
    menu.created = 1;
  }
  // One frame: draw, input, logic, clock.
  void frame() {
    menu.on_draw(7);
    menu.on_input(0);
    frame_clock.elapsed_ms = MENU_FRAME_MS;
    menu.animate();
    frame_clock.real_ms += MENU_FRAME_MS;
  }
  bool rests() const { return menu.quit_button.x1 == 0 && menu.new_game_button.x1 == 0 && !menu.busy; }
  template <class F>
  bool frames_until(F done, int limit = 1000) {
    for (int i = 0; i < limit && !done(); ++i) frame();
    return done();
  }
  // A hot key pressed in one frame and let go in the next.
  void key(int code) {
    mouse.event_key = mouse.held_key = code;
    frame();
    mouse.event_key = mouse.held_key = 0;
    frame();
  }
  void type(const char* letters) {
    for (const char* c = letters; *c; ++c) {
      mouse.event_key = *c;
      menu.on_input(0);
    }
    mouse.event_key = 0;
  }

  MM menu;
  std::vector<BmpEntry> entries;
};

// The frame at which each picture and button first changes after the open.
TEST_F(MainMenuTest, OpeningWaitsThenAssemblesEachStepAfterTheOneBefore) {
  build();
  menu.open();
  EXPECT_EQ(menu.busy, 1);
  std::vector<int> first(MM::PICTURES, -1);
  std::vector<int> button_first(5, -1);
  Button2D* column[5] = {&menu.new_game_button, &menu.load_button, &menu.options_button, &menu.credits_button,
                         &menu.quit_button};
  std::vector<float> alpha0;
  std::vector<int> x0;
  for (const Image2D& p : menu.pictures) alpha0.push_back(p.alpha), x0.push_back(p.x1);
  for (int f = 0; f < 600 && !rests(); ++f) {
    frame();
    for (int p = 0; p < MM::PICTURES; ++p)
      if (first[p] < 0 && (menu.pictures[p].alpha != alpha0[p] || menu.pictures[p].x1 != x0[p])) first[p] = f;
    for (int b = 0; b < 5; ++b)
      if (button_first[b] < 0 && column[b]->x1 != MM::OUT_X) {
        button_first[b] = f;
        // The column waits for the footer band to be fully shown.
        EXPECT_EQ(menu.pictures[MM::STRIPE].alpha, 1.0f) << b;
        if (b > 0) {
          EXPECT_GE(column[b - 1]->x1, -300) << b;
        }
      }
    if (!rests()) {
      EXPECT_EQ(menu.new_game_button.flags.enabled, 0) << "buttons are off while a column moves";
    }
  }
  ASSERT_TRUE(rests());
  EXPECT_EQ(menu.new_game_button.flags.enabled, 1);
  // Nothing moves for the first second of frame time, then "main" comes first.
  EXPECT_GE(first[MM::MAIN] * int(MENU_FRAME_MS), 1000);
  for (int p = 0; p < MM::PICTURES; ++p) EXPECT_GE(first[p], first[MM::MAIN]) << picture_names[p];
  auto before = [&](int a, int b) {
    EXPECT_LT(first[a], first[b]) << picture_names[a] << " then " << picture_names[b];
  };
  before(MM::MAIN, MM::ALAB_L);
  EXPECT_EQ(first[MM::ALAB_L], first[MM::ALAB_R]);
  before(MM::ALAB_L, MM::LEA_L);
  before(MM::ALAB_L, MM::ALAB_S);
  before(MM::LEA_L, MM::GOLD_L);
  before(MM::ALAB_S, MM::GOLD_L);
  before(MM::GOLD_L, MM::LOGO_BAR);
  before(MM::LOGO_BAR, MM::LOGO);
  before(MM::LOGO, MM::SPHERE);
  before(MM::LOGO, MM::ZERA);
  before(MM::ZERA, MM::STRIPE);
  before(MM::SPHERE, MM::STRIPE);
  for (int b = 1; b < 5; ++b) EXPECT_GT(button_first[b], button_first[b - 1]);
  EXPECT_GT(button_first[0], first[MM::STRIPE]);
}

TEST_F(MainMenuTest, DifficultyColumnEscapeIsBackAndAChoiceStartsOneGame) {
  build();
  menu.open();
  ASSERT_TRUE(frames_until([&] { return rests(); }));
  // Escape on the main column does nothing.
  key(MM::KEY_ESCAPE);
  EXPECT_EQ(menu.sliding_out, 0);
  // New game (as its click does): the main column out, the difficulty column in.
  menu.difficulty_menu = 1;
  menu.sliding_out = 1;
  menu.step_taken = 0;
  frame();
  frame();
  EXPECT_EQ(menu.busy, 1) << "no click while the columns move";
  EXPECT_EQ(menu.load_button.flags.enabled, 0);
  ASSERT_TRUE(frames_until([&] { return menu.back_button.x1 == 0 && !menu.busy; }));
  EXPECT_EQ(menu.quit_button.x1, MM::OUT_X);
  // Escape on the difficulty column works as back.
  key(MM::KEY_ESCAPE);
  EXPECT_EQ(menu.back_chosen, 1);
  ASSERT_TRUE(frames_until([&] { return rests(); }));
  EXPECT_EQ(menu.difficulty_menu, 0);
  EXPECT_EQ(menu.back_button.x1, MM::OUT_X);

  // Again into the difficulty column, then the third difficulty.
  menu.difficulty_menu = 1;
  menu.sliding_out = 1;
  menu.step_taken = 0;
  ASSERT_TRUE(frames_until([&] { return menu.back_button.x1 == 0 && !menu.busy; }));
  config.difficulty = 0;
  menu.difficulty_chosen[2] = 1;
  frame();
  EXPECT_EQ(menu.on_input(0), 1) << "input is held while a difficulty is chosen";
  ASSERT_TRUE(frames_until([&] { return sys.requested_state == AppState::scenario_loading; }));
  EXPECT_EQ(config.difficulty, 2);
  EXPECT_EQ(battle.start_count, 1);
  // Scenario 1, part 1: there is no scenario file here, so the start names the file it needs.
  EXPECT_NE(battle.error.find("SCENARIO\\scenario_01.SCR has no part 1"), std::string::npos) << battle.error;
  EXPECT_EQ(menu.shown, 0);
  EXPECT_EQ(menu.pictures[MM::MAIN].alpha, 0.0f) << "the picture was taken apart";
  for (int i = 0; i < 50; ++i) frame();
  EXPECT_EQ(battle.start_count, 1) << "exactly one start per new game";
}

TEST_F(MainMenuTest, CodeWordUnlocksThePromptInAnyCase) {
  const struct {
    const char* typed;
    bool unlocks;
  } cases[] = {
      {"IRONCROWNS", true},      {"IrOnCrOwNs", true},
      {"ironcrown", false},      {"IRONXCROWNS", false},  // a wrong letter restarts the count
      {"IRONXIRONCROWNS", true},                          // and the word typed again counts
      {"IRIRONCROWNS", false},  // the letter that broke the match is not a new start
  };
  build();
  menu.open();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed);
    command_prompt.unlocked = 0;
    menu.typed_count = 0;
    menu.typed[0] = '\0';
    type(k.typed);
    EXPECT_EQ(command_prompt.unlocked, k.unlocks ? 1 : 0);
  }
  // Keys outside 'A'..'z' are not letters of the word; letters are taken even while busy.
  command_prompt.unlocked = 0;
  menu.typed_count = 0;
  mouse.event_key = '1';
  menu.on_input(0);
  EXPECT_EQ(menu.typed_count, 0);
  mouse.event_key = 'i';
  EXPECT_EQ(menu.on_input(0), 1);
  EXPECT_EQ(menu.typed_count, 1);
  mouse.event_key = 0;
}

TEST_F(MainMenuTest, CapitalSStartsAGameOnlyAfterTheUnlock) {
  build();
  menu.open();
  ASSERT_TRUE(frames_until([&] { return rests(); }));
  type("S");
  EXPECT_EQ(battle.start_count, 0) << "before the unlock S feeds the code word";
  command_prompt.unlocked = 1;
  mouse.event_key = 'S';
  menu.on_input(0);
  mouse.event_key = 0;
  EXPECT_EQ(battle.start_count, 1);
  EXPECT_EQ(sys.requested_state, AppState::scenario_loading);
  EXPECT_EQ(menu.shown, 0);
}

TEST_F(MainMenuTest, ResetPutsEverythingBackAtTheStart) {
  build();
  menu.open();
  ASSERT_TRUE(frames_until([&] { return rests(); }));
  menu.load_chosen = 1;
  menu.reset_positions();
  EXPECT_EQ(menu.shown, 0);
  EXPECT_EQ(menu.load_chosen, 0);
  EXPECT_EQ(menu.open_wait, 0);
  for (Texture* t : menu.textures) EXPECT_EQ(t, nullptr);
  for (int p : {MM::MAIN, MM::ALAB_S, MM::GOLD_L, MM::GOLD_R, MM::LOGO, MM::SPHERE, MM::STRIPE, MM::ZERA})
    EXPECT_EQ(menu.pictures[p].alpha, 0.0f) << picture_names[p];
  EXPECT_EQ(menu.pictures[MM::ALAB_L].x1, -188);
  EXPECT_EQ(menu.pictures[MM::ALAB_R].x1, 1024);
  EXPECT_EQ(menu.pictures[MM::LEA_L].x1, -264);
  EXPECT_EQ(menu.pictures[MM::LEA_R].x1, 1024);
  EXPECT_EQ(menu.pictures[MM::LOGO_BAR].x1, 1024);
  EXPECT_EQ(menu.new_game_button.x1, MM::OUT_X);
  EXPECT_EQ(menu.back_button.x1, MM::OUT_X);
  EXPECT_EQ(menu.on_input(0), 0) << "a hidden menu takes nothing";
}

// Fault: the test passed without the save menu ever being asked to open. Load opens it once, in
// load mode, after the front pictures are gone; when it has closed again the menu comes back
// without the opening wait.
TEST_F(MainMenuTest, LoadEntryOpensTheSaveMenuInLoadModeAndComesBackWithoutTheWait) {
  build();
  menu.open();
  ASSERT_TRUE(frames_until([&] { return rests(); }));
  menu.load_chosen = 1;
  menu.sliding_out = 1;
  menu.step_taken = 0;
  ASSERT_TRUE(frames_until([&] { return menu.pictures[MM::ZERA].alpha == 0.0f; }));
  EXPECT_EQ(save_menu_interface.open_count, 0) << "not before the front pictures are gone";
  const int wait = menu.open_wait;
  ASSERT_TRUE(frames_until([&] { return save_menu_interface.is_active() != 0; }));
  EXPECT_EQ(save_menu_interface.open_count, 1);
  EXPECT_EQ(save_menu_interface.load_mode, 1);
  EXPECT_EQ(save_menu_interface.return_to_game_over, 0);
  EXPECT_EQ(save_menu_interface.from_game_menu, 0);
  EXPECT_EQ(save_menu_interface.from_scenario_end, 0);
  save_menu_interface.close();
  save_menu_interface.slide = SaveMenuInterface::SLID_OUT;
  save_menu_interface.animate();
  ASSERT_FALSE(save_menu_interface.is_active());
  ASSERT_TRUE(frames_until([&] { return rests() && menu.pictures[MM::STRIPE].alpha == 1.0f; }));
  EXPECT_EQ(menu.load_chosen, 0);
  EXPECT_EQ(menu.open_wait, wait) << "no new wait";
}

// The menu over a texture folder on a recording device, without "MENU1024".
class MainMenuTextureTest : public MainMenuTest {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(data_.path());
    for (const char* name : {"MENU_A", "MENU_G", "MENU_J", "MENU_S", "MENU_SP", "MENU_B"}) {
      const texture_bytes::Bytes bytes =
          texture_bytes::dds(texture_bytes::dds_argb8, 4, 4, 0, false, texture_bytes::Bytes(64, 0xFF));
      std::filesystem::create_directories(data_ / "INT8X6");
      write_file(data_ / "INT8X6" / (std::string(name) + ".DDS"), std::string(bytes.begin(), bytes.end()));
    }
    os::Path::forget_listings();
    create_recording_device(&d3d_, &device_);
    if (HasFatalFailure()) return;
    render_device.device = device_;
    texture_array.init(1);
    MainMenuTest::SetUp();
  }
  void TearDown() override {
    MainMenuTest::TearDown();
    texture_array.deinit();
    tex_dir.deinit();
    render_device.device = nullptr;
    if (device_) {
      EXPECT_EQ(device_->release(), 0u);
    }
    if (d3d_) d3d_->release();
    cwd_.reset();
    os::Path::forget_listings();
  }

  TempDir data_;
  std::unique_ptr<ScopedCwd> cwd_;
  GpuDirect3D* d3d_ = nullptr;
  GpuDevice* device_ = nullptr;
};

// Fault: the menu's background texture could be missing without a word, and the menu showed
// without it. The texture is named the first time it is not found, not on later opens; the
// others load.
TEST_F(MainMenuTextureTest, MissingTextureIsNamedOnce) {
  build();
  ASSERT_TRUE(captured_boxes().empty());
  menu.open();
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "Cannot find the texture MENU1024 in the texture folders");
  EXPECT_EQ(menu.textures[0], nullptr);
  for (int i = 1; i < MM::TEXTURES; ++i) EXPECT_NE(menu.textures[i], nullptr) << i;
  menu.reset_positions();
  menu.open();
  EXPECT_EQ(captured_boxes().size(), 1u) << "named once";
  EXPECT_NE(menu.textures[1], nullptr);
}

// Fault: a picture missing from the table stalled the chain that waits on it. It is reported once
// by name and the chain goes on without it.
TEST_F(MainMenuTest, MissingPictureIsReportedOnceAndTheChainGoesOn) {
  build({"alab_l", "logo"});
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("alab_l, logo"), std::string::npos) << captured_boxes()[0].text;
  EXPECT_FALSE(menu.has_picture(MM::ALAB_L));
  menu.open();
  ASSERT_TRUE(frames_until([&] { return rests(); }, 600)) << "the buttons come in";
  EXPECT_EQ(menu.pictures[MM::STRIPE].alpha, 1.0f);
  EXPECT_EQ(captured_boxes().size(), 1u) << "reported once";
  // The new game's take-apart goes through as well.
  menu.difficulty_menu = 1;
  menu.sliding_out = 1;
  ASSERT_TRUE(frames_until([&] { return menu.back_button.x1 == 0 && !menu.busy; }));
  menu.difficulty_chosen[0] = 1;
  ASSERT_TRUE(frames_until([&] { return sys.requested_state == AppState::scenario_loading; }, 600));
  EXPECT_EQ(battle.start_count, 1);
}

}  // namespace
