// Key remapping: the key tables of the game set, pressed and held per scheme through a replayed
// input source, rebinding with its swap rule, resetting, the bindings in the options record, and
// tables whose codes or record counts do not fit.
#include "game/remap_key_system.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/game_set.h"
#include "game/config.h"
#include "game/display_mode.h"
#include "media/mouse_key.h"
#include "platform/input/dik_codes.h"
#include "platform/input/replay_input_backend.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/db_writer.h"
#include "tools/build_data/game_set_writer.h"

namespace {

namespace dik = input::dik;
using build_data::DbTable;

constexpr int KEYBOARD = RemapKeySystem::SCHEME_KEYBOARD;
constexpr int PAD = RemapKeySystem::SCHEME_PAD;
constexpr int MOUSE = RemapKeySystem::SCHEME_MOUSE;

// The sample data's actions used below, with their default inputs.
constexpr int FORWARD = 4;     // Up; W with the mouse
constexpr int BACKWARD = 5;    // Down
constexpr int TURN_RIGHT = 9;  // Right
constexpr int DEFEND = 12;     // S; right mouse button
constexpr int A_ATTACK = 13;   // A; controller control 1; left mouse button
constexpr int LOOK = 1;        // Ctrl
constexpr int SKIP = 43;       // Enter
constexpr int GAME_MENU = 34;  // Escape, fixed

// A game set "STD" holding the two key tables.
void write_key_set(const std::filesystem::path& dir, const DbTable& defaults, const DbTable& descs) {
  using namespace build_data;
  std::vector<PackEntry> tables = {{"HEADER", write_db(game_set_header("STD", "Keys"))},
                                   {"DEFAULTK", write_db(defaults)},
                                   {"KEYDESC", write_db(descs)}};
  std::filesystem::create_directories(dir / "RESOURCE");
  const Bytes pack = write_game_set(tables);
  write_file(dir / "RESOURCE" / "STD.SET", std::string(pack.begin(), pack.end()));
}

DbTable defaults_table(int records, const std::string& key = "1E") {
  DbTable t;
  t.fields = {{"NAME", 'C', 32},   {"KEY", 'C', 4},      {"PADKEY", 'C', 4},
              {"PADSLOT", 'C', 1}, {"MOUSEKEY", 'C', 4}, {"MBUTTON", 'C', 1}};
  for (int i = 1; i <= records; ++i)
    t.rows.push_back({"Action " + std::to_string(i), i == 1 ? key : "", "", "", "", ""});
  return t;
}

DbTable descs_table() {
  DbTable t;
  t.fields = {{"KIND", 'C', 1}, {"CODE", 'C', 4}, {"NAME", 'C', 32}};
  t.rows = {{"0", "1E", "A"}, {"0", "1F", "S"}, {"1", "1", "Button 1"}, {"2", "1", "Left Button"}};
  return t;
}

class RemapKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    os::Path::forget_listings();
    set_display_mode(0);
    std::memset(&config, 0, sizeof config);
    captured_boxes().clear();
  }
  void TearDown() override {
    remap_key_system.deinit();
    mouse.deinit();
    game_set.free();
    os::Path::forget_listings();
  }

  // Opens the set "STD" of the current folder and reads the key tables.
  void load() {
    game_set.init();
    game_set.select(game_set.find("STD"));
    remap_key_system.init();
  }
  void start_input() { mouse.init(nullptr, &source, display_mode); }

  // One frame as the main loop runs it: poll, take the frame's event, and after the queries the
  // modifier state becomes the previous one.
  void frame() {
    mouse.prev_shift_state = mouse.shift_state;
    mouse.poll();
    mouse.next_event();
  }

  input::ReplayInputBackend source;
};

class SampleKeys : public RemapKeys {
 protected:
  void SetUp() override {
    RemapKeys::SetUp();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    load();
  }
  void TearDown() override {
    RemapKeys::TearDown();
    cwd_.reset();
  }
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(SampleKeys, TheTablesGiveNamesKeysAndDescriptions) {
  ASSERT_EQ(remap_key_system.action_count, 55u);
  const KeyBinding* b = remap_key_system.binding(A_ATTACK);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->name, "A attack");
  EXPECT_EQ(b->key_keyboard, 0x1Eu);
  EXPECT_EQ(b->pad_slot, 1);
  EXPECT_EQ(b->key_mouse, 0xffffu);  // an empty column is none
  EXPECT_EQ(b->mouse_button, 1);
  EXPECT_EQ(remap_key_system.binding(FORWARD)->pad_slot, 255);  // an empty digit is none
  struct Case {
    int scheme, action;
    const char* desc;
  };
  const Case cases[] = {
      {KEYBOARD, A_ATTACK, "A"},        {PAD, A_ATTACK, "Button 1"}, {PAD, FORWARD, "Up"},
      {MOUSE, A_ATTACK, "Left Button"}, {MOUSE, FORWARD, "W"},       {MOUSE, DEFEND, "Right Button"},
      {KEYBOARD, GAME_MENU, "Escape"},  {2, A_ATTACK, nullptr},      {KEYBOARD, 56, nullptr},
      {KEYBOARD, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scheme) + "/" + std::to_string(c.action));
    const char* d = remap_key_system.key_desc(c.scheme, c.action);
    if (c.desc) {
      ASSERT_NE(d, nullptr);
      EXPECT_STREQ(d, c.desc);
    } else {
      EXPECT_EQ(d, nullptr);
    }
  }
}

// The game-controller mode reads these actions by controller control, the mouse-look mode by key or
// mouse button; each scheme binds a key or control to one action only.
TEST_F(SampleKeys, EveryActionTheControllerAndMouseModesReadIsBoundAndNoInputTwice) {
  const auto none = [](uint32_t code) { return code == 0 || code == KeyBinding::NO_KEY; };
  const auto no_slot = [](uint8_t slot) { return slot == 0 || slot == KeyBinding::NO_SLOT; };
  for (int action : {2, 12, 13, 14, 16, 17, 18, 19, 20, 48, 49}) {
    SCOPED_TRACE("controller action " + std::to_string(action));
    EXPECT_FALSE(no_slot(remap_key_system.binding(action)->pad_slot));
  }
  for (int action : {4, 5, 6, 7, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 48, 49}) {
    SCOPED_TRACE("mouse-look action " + std::to_string(action));
    const KeyBinding* b = remap_key_system.binding(action);
    EXPECT_TRUE(!none(b->key_mouse) || !no_slot(b->mouse_button));
  }
  std::map<std::string, int> seen;
  for (int action = 1; action <= int(remap_key_system.action_count); ++action) {
    const KeyBinding* b = remap_key_system.binding(action);
    const std::pair<const char*, uint32_t> inputs[] = {
        {"keyboard key ", none(b->key_keyboard) ? 0 : b->key_keyboard},
        {"controller key ", none(b->key_pad) ? 0 : b->key_pad},
        {"controller control ", no_slot(b->pad_slot) ? 0 : b->pad_slot},
        {"mouse-scheme key ", none(b->key_mouse) ? 0 : b->key_mouse},
        {"mouse button ", no_slot(b->mouse_button) ? 0 : b->mouse_button},
    };
    for (const auto& [what, code] : inputs) {
      if (code == 0) continue;
      const auto [at, fresh] = seen.emplace(what + std::to_string(code), action);
      EXPECT_TRUE(fresh) << at->first << " binds actions " << at->second << " and " << action;
    }
  }
}

TEST_F(SampleKeys, AKeyIsPressedInItsEventsFrameAndHeldUntilReleased) {
  start_input();
  source.key(dik::A, true);
  source.key(dik::S, true);
  frame();
  // One event per frame: A first, then S.
  EXPECT_EQ(remap_key_system.is_pressed(KEYBOARD, A_ATTACK), 1);
  EXPECT_EQ(remap_key_system.is_pressed(KEYBOARD, DEFEND), 0);
  EXPECT_EQ(remap_key_system.is_down(KEYBOARD, A_ATTACK), 1);
  EXPECT_EQ(remap_key_system.is_down(KEYBOARD, DEFEND), 1);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(KEYBOARD, A_ATTACK), 0);
  EXPECT_EQ(remap_key_system.is_pressed(KEYBOARD, DEFEND), 1);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(KEYBOARD, A_ATTACK), 0);
  EXPECT_EQ(remap_key_system.is_down(KEYBOARD, A_ATTACK), 1);
  source.key(dik::A, false);
  frame();
  EXPECT_EQ(remap_key_system.is_down(KEYBOARD, A_ATTACK), 0);
  EXPECT_EQ(remap_key_system.is_down(KEYBOARD, DEFEND), 1);
  // The same action in the other schemes: its keyboard key beside the controller, nothing with the
  // mouse (its key there is none), nothing in an unknown scheme.
  source.key(dik::A, true);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(PAD, A_ATTACK), 1);
  EXPECT_EQ(remap_key_system.is_pressed(MOUSE, A_ATTACK), 0);
  EXPECT_EQ(remap_key_system.is_pressed(2, A_ATTACK), 0);
  EXPECT_EQ(remap_key_system.is_down(2, A_ATTACK), 0);
}

TEST_F(SampleKeys, EnterAndKeypadEnterAreOneKey) {
  start_input();
  source.key(dik::NUMPADENTER, true);
  frame();
  for (int scheme : {KEYBOARD, PAD, MOUSE}) {
    EXPECT_EQ(remap_key_system.is_pressed(scheme, SKIP), 1) << scheme;
    EXPECT_EQ(remap_key_system.is_down(scheme, SKIP), 1) << scheme;
  }
  source.key(dik::NUMPADENTER, false);
  frame();
  EXPECT_EQ(remap_key_system.is_down(KEYBOARD, SKIP), 0);
}

TEST_F(SampleKeys, CtrlGoesDownOnceForBothKeys) {
  start_input();
  source.key(dik::LCONTROL, true);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(KEYBOARD, LOOK), 1);
  EXPECT_EQ(remap_key_system.is_down(KEYBOARD, LOOK), 1);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(KEYBOARD, LOOK), 0);
  // The second Ctrl while one is held does not trigger again.
  source.key(dik::RCONTROL, true);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(KEYBOARD, LOOK), 0);
  EXPECT_EQ(remap_key_system.is_down(KEYBOARD, LOOK), 1);
}

TEST_F(SampleKeys, MouseButtonsInTheMouseScheme) {
  start_input();
  source.mouse_button(1, true);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(MOUSE, DEFEND), 1);
  EXPECT_EQ(remap_key_system.is_pressed(MOUSE, A_ATTACK), 0);
  EXPECT_EQ(remap_key_system.is_down(MOUSE, DEFEND), 1);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(MOUSE, DEFEND), 0);
  EXPECT_EQ(remap_key_system.is_down(MOUSE, DEFEND), 1);
  source.mouse_button(1, false);
  frame();
  EXPECT_EQ(remap_key_system.is_down(MOUSE, DEFEND), 0);
  // The keyboard scheme ignores the mouse.
  source.mouse_button(1, true);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(KEYBOARD, DEFEND), 0);
}

TEST_F(SampleKeys, ControllerControlsWithTheKeyBeside) {
  // Without a controller the action answers from its key.
  start_input();
  source.key(dik::A, true);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(PAD, A_ATTACK), 1);
  EXPECT_EQ(remap_key_system.is_down(PAD, A_ATTACK), 1);
  mouse.deinit();

  // With one attached, held answers from the controller only; pressed still takes the key.
  std::vector<input::ControllerObject> objects;
  for (int i = 0; i < 4; ++i)
    objects.push_back({input::OBJ_PUSH_BUTTON, input::AxisKind::none, static_cast<uint16_t>(i)});
  source.add_controller(objects);
  start_input();
  frame();
  EXPECT_EQ(remap_key_system.is_down(PAD, A_ATTACK), 0);
  source.key(dik::A, false);
  frame();
  source.key(dik::A, true);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(PAD, A_ATTACK), 1);
  EXPECT_EQ(remap_key_system.is_down(PAD, A_ATTACK), 0);
  source.key(dik::A, false);
  source.controller(0).state.set_button(0, true);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(PAD, A_ATTACK), 1);
  EXPECT_EQ(remap_key_system.is_down(PAD, A_ATTACK), 1);
  frame();
  EXPECT_EQ(remap_key_system.is_pressed(PAD, A_ATTACK), 0);
  EXPECT_EQ(remap_key_system.is_down(PAD, A_ATTACK), 1);
}

TEST_F(SampleKeys, RebindingGivesTheOtherActionItsDefaultOrSwaps) {
  const uint32_t semicolon = 0x27, right = 0xCD, down = 0xD0;
  auto key = [](int action) { return remap_key_system.binding(action)->key_keyboard; };
  // Turn right moves to a free key; then backward takes it: turn right's default is free again.
  ASSERT_EQ(remap_key_system.rebind(KEYBOARD, TURN_RIGHT, RemapKeySystem::KIND_KEY, semicolon), 1);
  ASSERT_EQ(remap_key_system.rebind(KEYBOARD, BACKWARD, RemapKeySystem::KIND_KEY, semicolon), 1);
  EXPECT_EQ(key(BACKWARD), semicolon);
  EXPECT_EQ(key(TURN_RIGHT), right);

  // When a third action holds that default, the two swap.
  remap_key_system.reset_scheme(KEYBOARD);
  ASSERT_EQ(remap_key_system.rebind(KEYBOARD, TURN_RIGHT, RemapKeySystem::KIND_KEY, semicolon), 1);
  ASSERT_EQ(remap_key_system.rebind(KEYBOARD, DEFEND, RemapKeySystem::KIND_KEY, right), 1);
  ASSERT_EQ(remap_key_system.rebind(KEYBOARD, BACKWARD, RemapKeySystem::KIND_KEY, semicolon), 1);
  EXPECT_EQ(key(BACKWARD), semicolon);
  EXPECT_EQ(key(TURN_RIGHT), down);
  EXPECT_EQ(key(DEFEND), right);
}

TEST_F(SampleKeys, RebindingByKindAndScheme) {
  struct Case {
    int scheme, action, kind;
    uint32_t code;
    int answer;
    uint32_t key;  // the scheme's key after it
    uint8_t slot;  // the scheme's control or button after it
  };
  const auto* d = remap_key_system.default_binding(FORWARD);
  const Case cases[] = {
      {PAD, FORWARD, RemapKeySystem::KIND_PAD, 13, 1, 0, 14},                      // the last control
      {PAD, FORWARD, RemapKeySystem::KIND_KEY, 0x30, 1, 0x30, 0},                  // a key clears the control
      {PAD, FORWARD, RemapKeySystem::KIND_MOUSE, 0, 1, 0, 0},                      // a button clears both
      {MOUSE, FORWARD, RemapKeySystem::KIND_MOUSE, 1, 1, 0, 2},                    // right button
      {MOUSE, FORWARD, RemapKeySystem::KIND_PAD, 0, 1, 0, 0},                      // a control clears both
      {KEYBOARD, FORWARD, RemapKeySystem::KIND_PAD, 0, 1, d->key_keyboard, 0},     // accepted, unchanged
      {KEYBOARD, GAME_MENU, RemapKeySystem::KIND_KEY, 0x30, 0, 0x01, 0},           // fixed action
      {KEYBOARD, FORWARD, RemapKeySystem::KIND_KEY, 0x2B, 0, d->key_keyboard, 0},  // no description
      {KEYBOARD, FORWARD, RemapKeySystem::KIND_KEY, 0x1E + 0x100, 0, d->key_keyboard, 0},  // above 255
      {PAD, FORWARD, RemapKeySystem::KIND_PAD, 14, 0, 0, 0},     // beyond the controls
      {MOUSE, FORWARD, RemapKeySystem::KIND_MOUSE, 2, 0, 0, 0},  // no third button
      {KEYBOARD, 56, RemapKeySystem::KIND_KEY, 0x30, 0, 0, 0},   // no such action
      {KEYBOARD, 0, RemapKeySystem::KIND_KEY, 0x30, 0, 0, 0},
      {2, FORWARD, RemapKeySystem::KIND_KEY, 0x30, 0, 0, 0},  // no such scheme
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scheme) + "/" + std::to_string(c.kind) + "/" + std::to_string(c.code));
    remap_key_system.load_bindings();
    const KeyBinding before = *remap_key_system.binding(FORWARD);
    EXPECT_EQ(remap_key_system.rebind(c.scheme, c.action, c.kind, c.code), c.answer);
    const KeyBinding* b = remap_key_system.binding(c.action);
    if (!b) continue;
    if (c.answer == 0 && c.action == FORWARD) {
      EXPECT_EQ(std::memcmp(b, &before, sizeof before), 0);
      continue;
    }
    if (c.scheme == KEYBOARD) {
      EXPECT_EQ(b->key_keyboard, c.key);
    }
    if (c.scheme == PAD) {
      EXPECT_EQ(b->key_pad, c.key);
      EXPECT_EQ(b->pad_slot, c.slot);
    }
    if (c.scheme == MOUSE) {
      EXPECT_EQ(b->key_mouse, c.key);
      EXPECT_EQ(b->mouse_button, c.slot);
    }
  }
}

TEST_F(SampleKeys, ResetTouchesOnlyItsScheme) {
  remap_key_system.rebind(KEYBOARD, FORWARD, RemapKeySystem::KIND_KEY, 0x30);
  remap_key_system.rebind(MOUSE, FORWARD, RemapKeySystem::KIND_MOUSE, 1);
  remap_key_system.rebind(PAD, FORWARD, RemapKeySystem::KIND_PAD, 3);
  remap_key_system.reset_scheme(MOUSE);
  const KeyBinding* b = remap_key_system.binding(FORWARD);
  const KeyBinding* d = remap_key_system.default_binding(FORWARD);
  EXPECT_EQ(b->key_mouse, d->key_mouse);
  EXPECT_EQ(b->mouse_button, d->mouse_button);
  EXPECT_EQ(b->key_keyboard, 0x30u);
  EXPECT_EQ(b->pad_slot, 4);
  remap_key_system.reset_scheme(2);
  EXPECT_EQ(b->key_keyboard, 0x30u);
  remap_key_system.reset_scheme(KEYBOARD);
  remap_key_system.reset_scheme(PAD);
  EXPECT_EQ(std::memcmp(b, d, sizeof *b), 0);
}

TEST_F(SampleKeys, BindingsSurviveTheOptionsFile) {
  TempDir dir;
  remap_key_system.rebind(KEYBOARD, FORWARD, RemapKeySystem::KIND_KEY, 0x30);
  remap_key_system.rebind(PAD, FORWARD, RemapKeySystem::KIND_PAD, 3);
  remap_key_system.rebind(MOUSE, FORWARD, RemapKeySystem::KIND_MOUSE, 1);
  remap_key_system.save_bindings();
  EXPECT_EQ(config.bindings_saved, 1);
  // Action 4's record: name, control, button, then the three keys, little-endian.
  const uint8_t* saved = config.saved_bindings + 3 * sizeof(KeyBinding);
  EXPECT_STREQ(reinterpret_cast<const char*>(saved), "Forward");
  EXPECT_EQ(saved[34], 4);
  EXPECT_EQ(saved[35], 2);
  EXPECT_EQ(saved[36], 0x30);
  {
    ScopedCwd in_dir(dir.path());
    os::Path::forget_listings();
    ASSERT_EQ(config.save_to("CONFIG.DAT"), 1);
    std::memset(&config, 0, sizeof config);
    ASSERT_NE(config.load("CONFIG.DAT"), 0);
  }
  os::Path::forget_listings();

  // A restart: defaults from the table, then the saved keys; the names stay the table's.
  std::strcpy(reinterpret_cast<char*>(config.saved_bindings + 3 * sizeof(KeyBinding)), "Renamed");
  remap_key_system.init();
  const KeyBinding* b = remap_key_system.binding(FORWARD);
  EXPECT_STREQ(b->name, "Forward");
  EXPECT_EQ(b->key_keyboard, 0x30u);
  EXPECT_EQ(b->pad_slot, 4);
  EXPECT_EQ(b->key_pad, 0u);
  EXPECT_EQ(b->mouse_button, 2);
  EXPECT_EQ(b->key_mouse, 0u);

  // Without saved bindings every action has its defaults.
  config.bindings_saved = 0;
  remap_key_system.load_bindings();
  EXPECT_EQ(std::memcmp(b, remap_key_system.default_binding(FORWARD), sizeof *b), 0);
}

TEST_F(SampleKeys, OutOfRangeCodesFromTheOptionsAreNone) {
  remap_key_system.save_bindings();
  uint8_t* saved = config.saved_bindings + 3 * sizeof(KeyBinding);
  saved[34] = 15;                      // beyond the controller's controls
  saved[35] = 3;                       // no third button
  saved[36] = 0x00, saved[37] = 0x01;  // key 256
  remap_key_system.load_bindings();
  const KeyBinding* b = remap_key_system.binding(FORWARD);
  EXPECT_EQ(b->pad_slot, KeyBinding::NO_SLOT);
  EXPECT_EQ(b->mouse_button, KeyBinding::NO_SLOT);
  EXPECT_EQ(b->key_keyboard, KeyBinding::NO_KEY);
  start_input();
  frame();
  EXPECT_EQ(remap_key_system.is_down(KEYBOARD, FORWARD), 0);
  EXPECT_EQ(remap_key_system.is_down(PAD, FORWARD), 0);
}

TEST_F(RemapKeys, FewerActionsLeaveTheRestUnbound) {
  TempDir dir;
  write_key_set(dir.path(), defaults_table(3), descs_table());
  ScopedCwd cwd(dir.path());
  load();
  ASSERT_EQ(remap_key_system.action_count, 3u);
  EXPECT_EQ(remap_key_system.binding(4), nullptr);
  EXPECT_EQ(remap_key_system.binding(55), nullptr);
  EXPECT_EQ(remap_key_system.key_desc(KEYBOARD, 40), nullptr);
  EXPECT_EQ(remap_key_system.is_down(KEYBOARD, 40), 0);
  EXPECT_EQ(remap_key_system.is_pressed(MOUSE, 55), 0);
  EXPECT_EQ(remap_key_system.rebind(KEYBOARD, 50, RemapKeySystem::KIND_KEY, 0x1E), 0);
  // Action 2 takes action 1's key: action 1 gets its default back, which action 2 holds, so the two
  // swap, and no action past the third is looked at.
  EXPECT_EQ(remap_key_system.rebind(KEYBOARD, 2, RemapKeySystem::KIND_KEY, 0x1E), 1);
  EXPECT_EQ(remap_key_system.binding(2)->key_keyboard, 0x1Eu);
  EXPECT_EQ(remap_key_system.binding(1)->key_keyboard, KeyBinding::NO_KEY);
  // Saved bindings are read for the three actions only.
  remap_key_system.save_bindings();
  remap_key_system.load_bindings();
  EXPECT_EQ(remap_key_system.binding(2)->key_keyboard, 0x1Eu);
}

TEST_F(RemapKeys, NamesLoseTrailingBlanksOnly) {
  TempDir dir;
  DbTable defaults = defaults_table(3);
  DbTable descs = descs_table();
  struct Case {
    std::string stored, name;
  } cases[] = {{"  Indented", "  Indented"}, {"Plain   ", "Plain"}, {" Both ends  ", " Both ends"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    defaults.rows[i][0] = cases[i].stored;
    descs.rows[i][2] = cases[i].stored;
  }
  defaults.rows[0][1] = " 1E";  // a key code after a blank still reads
  write_key_set(dir.path(), defaults, descs);
  ScopedCwd cwd(dir.path());
  load();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].stored);
    EXPECT_STREQ(remap_key_system.binding(static_cast<int>(i) + 1)->name, cases[i].name.c_str());
    EXPECT_STREQ(remap_key_system.key_descs[i].name, cases[i].name.c_str());
  }
  EXPECT_EQ(remap_key_system.binding(1)->key_keyboard, 0x1Eu);
}

TEST_F(RemapKeys, ADefaultTableWithoutRecordsSaysSoOnStandardError) {
  TempDir dir;
  write_key_set(dir.path(), defaults_table(0), descs_table());
  ScopedCwd cwd(dir.path());
  ::testing::internal::CaptureStderr();
  load();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[Tessarine] Table DEFAULTK of RESOURCE\\STD.SET holds no records: no action has a key\n");
  EXPECT_EQ(remap_key_system.action_count, 0u);
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(RemapKeys, MoreActionsThanTheBindingsHoldAreRefused) {
  TempDir dir;
  write_key_set(dir.path(), defaults_table(56), descs_table());
  ScopedCwd cwd(dir.path());
  EXPECT_FATAL(load(), "Table DEFAULTK holds 56 actions; the key bindings hold at most 55");
  EXPECT_EQ(remap_key_system.bindings, nullptr);
}

TEST_F(RemapKeys, TableCodesOutOfRangeAreNoneWithAWarning) {
  TempDir dir;
  DbTable defaults = defaults_table(2, "100");
  defaults.rows[1][3] = "F";  // control 15
  defaults.rows[1][5] = "3";  // mouse button 3
  write_key_set(dir.path(), defaults, descs_table());
  ScopedCwd cwd(dir.path());
  load();
  EXPECT_EQ(remap_key_system.binding(1)->key_keyboard, KeyBinding::NO_KEY);
  EXPECT_EQ(remap_key_system.binding(2)->pad_slot, KeyBinding::NO_SLOT);
  EXPECT_EQ(remap_key_system.binding(2)->mouse_button, KeyBinding::NO_SLOT);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("Table DEFAULTK, record 1"), std::string::npos);
  EXPECT_EQ(key_is_down(256), 0);
  EXPECT_EQ(key_went_down(0x1E0), 0);
}

}  // namespace
