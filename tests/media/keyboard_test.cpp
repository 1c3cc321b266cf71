/*
 * Drives a MouseKey object through the InputTest fixture and checks its shift bits, event ring,
 * key translation and layout plug-ins. `source` plays the input device, lock keys and clock. After
 * `start()`, a test either feeds `source.key` and goes through `poll` and `next_event`, or calls
 * `key_message` directly with 0x80 for a press and 0 for a release. The second half serves
 * plug-ins from memory: the loader is set process-wide and the bound hooks are reached through
 * globals, so a test has to undo both before its loader goes away.
 */
#include <cstring>
#include <map>
#include <string>

#include "media/key_codes.h"
#include "platform/input/dik_codes.h"
#include "platform/input/layout_plugin_loader.h"
#include "tests/media/input_fixture.h"

namespace dik = input::dik;

namespace {
// Short names for the shift columns of the tables below. CTRL is the right key and ALT the left
// one, so a row that uses them exercises just that side.
constexpr uint16_t NONE = 0;
constexpr uint16_t SHIFT = SHIFT_LSHIFT;
constexpr uint16_t RSHIFT = SHIFT_RSHIFT;
constexpr uint16_t CAPS = SHIFT_CAPS_LOCK;
constexpr uint16_t NUM = SHIFT_NUM_LOCK;
constexpr uint16_t CTRL = SHIFT_RCTRL;
constexpr uint16_t ALT = SHIFT_LALT;
}  // namespace

// The middle entry of `locks` is Caps Lock. The second read must replace the lock bits instead of
// adding to them: Num Lock and Scroll Lock vanish, while the insert bit, which does not come from
// the source, survives.
TEST_F(InputTest, LockKeysComeFromTheSourceWithInsertModeOn) {
  source.locks = {true, false, true};
  start();
  EXPECT_EQ(keys->shift_state, SHIFT_NUM_LOCK | SHIFT_SCROLL_LOCK | SHIFT_INSERT);
  source.locks = {false, true, false};
  keys->read_lock_keys();
  EXPECT_EQ(keys->shift_state, SHIFT_CAPS_LOCK | SHIFT_INSERT);
}

TEST_F(InputTest, ModifierKeysSetShiftBitsAndQueueNothing) {
  start();
  struct Case {
    int scan;
    uint16_t bit;
  };
  const Case cases[] = {{dik::LSHIFT, SHIFT_LSHIFT},  {dik::RSHIFT, SHIFT_RSHIFT},
                        {dik::LCONTROL, SHIFT_LCTRL}, {dik::RCONTROL, SHIFT_RCTRL},
                        {dik::LALT, SHIFT_LALT},      {dik::RALT, SHIFT_RALT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan);
    // A modifier changes `shift_state` and `key_down` but answers 0, the result for a message that
    // puts nothing into the ring.
    EXPECT_EQ(keys->key_message(c.scan, 0x80, 0), 0);
    EXPECT_EQ(keys->shift_state & c.bit, c.bit);
    EXPECT_EQ(keys->key_down[c.scan], 0x80);
    EXPECT_EQ(keys->key_message(c.scan, 0, 0), 0);
    EXPECT_EQ(keys->shift_state & c.bit, 0);
    EXPECT_EQ(keys->key_down[c.scan], 0);
  }
  // Twelve messages have gone through by now, so a single queued press or release would show here.
  EXPECT_EQ(keys->write_index, 0);
}

TEST_F(InputTest, LockKeysToggleOnPressOnly) {
  start();
  // Clears the insert bit that `start` sets, so that the comparisons below can name the lock bits
  // exactly.
  keys->shift_state = 0;
  keys->key_message(dik::CAPSLOCK, 0x80, 0);
  keys->key_message(dik::CAPSLOCK, 0, 0);
  EXPECT_EQ(keys->shift_state, SHIFT_CAPS_LOCK);
  keys->key_message(dik::NUMLOCK, 0x80, 0);
  keys->key_message(dik::SCROLLLOCK, 0x80, 0);
  EXPECT_EQ(keys->shift_state, SHIFT_CAPS_LOCK | SHIFT_NUM_LOCK | SHIFT_SCROLL_LOCK);
  // The release after the first press left the bit on; this second press is what turns it off.
  keys->key_message(dik::CAPSLOCK, 0x80, 0);
  EXPECT_EQ(keys->shift_state, SHIFT_NUM_LOCK | SHIFT_SCROLL_LOCK);
  EXPECT_EQ(keys->write_index, 0);
}

// Insert differs from the lock keys in that its press also enters the ring. The bit starts on, the
// first press clears it, the release leaves it alone and the next press sets it again, which gives
// two queued events out of three messages.
TEST_F(InputTest, InsertTogglesAndQueuesOnlyItsPress) {
  start();
  EXPECT_EQ(keys->shift_state & SHIFT_INSERT, SHIFT_INSERT);
  EXPECT_EQ(keys->key_message(dik::INSERT, 0x80, 1), 1);
  EXPECT_EQ(keys->key_message(dik::INSERT, 0, 2), 0);
  EXPECT_EQ(keys->shift_state & SHIFT_INSERT, 0);
  EXPECT_EQ(keys->key_message(dik::INSERT, 0x80, 3), 1);
  EXPECT_EQ(keys->shift_state & SHIFT_INSERT, SHIFT_INSERT);
  EXPECT_EQ(keys->write_index, 2);
  EXPECT_EQ(keys->ring[0].kind, INPUT_KEY_DOWN);
  EXPECT_EQ(keys->ring[1].kind, INPUT_KEY_DOWN);
}

TEST_F(InputTest, ArrowBitsFollowTheArrowKeys) {
  start();
  keys->key_message(dik::LEFT, 0x80, 0);
  keys->key_message(dik::UP, 0x80, 0);
  EXPECT_EQ(keys->arrow_bits, ARROW_LEFT | ARROW_UP);
  // Releasing Left must drop just its own bit; Up is still held and stays in the mask.
  keys->key_message(dik::LEFT, 0, 0);
  keys->key_message(dik::DOWN, 0x80, 0);
  keys->key_message(dik::RIGHT, 0x80, 0);
  EXPECT_EQ(keys->arrow_bits, ARROW_UP | ARROW_DOWN | ARROW_RIGHT);
  // The keypad arrows are not arrows.
  keys->arrow_bits = 0;
  keys->key_message(dik::NUMPAD4, 0x80, 0);
  EXPECT_EQ(keys->arrow_bits, 0);
}

// Follows a key from the source to `event_key`. Held modifiers decide the code: Shift selects the
// upper one, while Ctrl or right Alt turns it into 0, though the event itself still arrives.
// Function and arrow keys carry their code in the high byte, such as 0x3B00 for F1.
TEST_F(InputTest, KeyEventCodeOfTheInputPass) {
  struct Case {
    std::vector<int> held;
    int scan;
    int key;
  };
  const Case cases[] = {
      {{}, dik::A, 'a'},
      {{dik::LSHIFT}, dik::A, 'A'},
      {{dik::RSHIFT}, dik::KEY_1, '!'},
      {{dik::LCONTROL}, dik::A, 0},
      {{dik::RALT}, dik::A, 0},
      {{}, dik::F1, 0x3B00},
      {{}, dik::UP, 0x4800},
      {{}, dik::F12, 0x5800},
      {{}, dik::NUMPAD7, '7'},
      {{}, dik::NUMPADENTER, 13},
      {{}, dik::PAUSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan);
    // A new object for each row, so that held modifiers and queued events of the row before cannot
    // change the result.
    keys = std::make_unique<MouseKey>();
    start();
    for (int h : c.held) source.key(h, true);
    source.key(c.scan, true, 4321);
    keys->poll();
    // The held modifiers were sent first but queue nothing, so the first event out of the ring is
    // already the key under test.
    ASSERT_EQ(keys->next_event(), 1);
    EXPECT_EQ(keys->event_scan, c.scan);
    EXPECT_EQ(keys->event_key, c.key);
    EXPECT_EQ(keys->held_key, c.key);
    // The hold is timed from the stamp carried by the event, not from the moment it is taken out
    // of the ring.
    EXPECT_EQ(keys->held_time, 4321);
  }
}

// Checks `translate_key`, which answers a key code or 0 for a refusal. Each group of rows varies
// one thing: the shift state, the flags or the expected code.
TEST_F(InputTest, TranslateKeyTable) {
  struct Case {
    int scan;
    uint16_t shift;
    // 0 accepts whatever code the key has; another value must match it, with the flags deciding
    // how loosely.
    int expected;
    int flags;
    int answer;
  };
  // Caps Lock and Shift cancel out on letters: A with both gives 'a', while the 1 key ignores Caps
  // Lock and gives '!' with Shift. An expected code is compared with the code the flags select,
  // yet a loose match still answers the plain one: expecting 'A' with 0x0100 returns 'a', and
  // expecting '!' with 0x0200 returns '1'. The last rows hold scan codes without a character and
  // ones outside the table, such as -1 and 1000, which must answer 0.
  const Case cases[] = {
      // Shift and Caps Lock applied to the answer.
      {dik::A, CAPS, 0, 0x8000, 'A'},
      {dik::A, CAPS | SHIFT, 0, 0x8000 | 0x0200, 'a'},
      {dik::KEY_1, CAPS, 0, 0x8000, '1'},
      {dik::KEY_1, CAPS | RSHIFT, 0, 0x8000 | 0x0200, '!'},
      {dik::A, SHIFT, 0, 0x8000 | 0x0200, 'A'},
      {dik::LBRACKET, SHIFT, 0, 0x8200, '{'},
      {dik::GRAVE, CAPS, 0, 0x8000, '`'},
      // Without 0x8000 the plain code.
      {dik::A, SHIFT, 0, 0x0200, 'a'},
      // Modifiers are refused unless required or ignored.
      {dik::A, SHIFT, 0, 0, 0},
      {dik::A, SHIFT, 0, 0x0002, 'a'},
      {dik::A, NONE, 0, 0x0002, 0},
      {dik::A, CTRL, 0, 0, 0},
      {dik::A, CTRL, 0, 0x0004, 'a'},
      {dik::A, CTRL, 0, 0x0400, 'a'},
      {dik::A, ALT, 0, 0x0008, 'a'},
      {dik::A, ALT, 0, 0x0800, 'a'},
      {dik::A, NONE, 0, 0x0008, 0},
      // Keypad keys need 0x0010 or 0x4000, other keys must not be keypad keys under 0x0010.
      {dik::NUMPAD7, NONE, 0, 0, 0},
      {dik::NUMPAD7, NONE, 0, 0x0010, '7'},
      {dik::NUMPAD7, NUM, 0, 0x4000, '7'},
      {dik::KEY_0 - 3, NONE, 0, 0x0010, 0},
      {dik::DIVIDE, NONE, 0, 0x0010, '/'},
      // Expected codes.
      {dik::A, NONE, 'A', 0x8000, 0},
      {dik::A, NONE, 'A', 0x8000 | 0x0100, 'a'},
      {dik::A, NONE, 'A', 0x8000 | 0x2000, 'a'},
      {dik::A, NONE, 'a', 0x8000, 'a'},
      {dik::KEY_1, NONE, '!', 0x0200, '1'},
      {dik::KEY_1, NONE, '!', 0, 0},
      {dik::A, NONE, 'b', 0x0100, 0},
      // Codes of the other keys.
      {dik::ESCAPE, NONE, 0, 0, 27},
      {dik::BACKSPACE, NONE, 0, 0, 8},
      {dik::TAB, SHIFT, 0, 0x8200, 9},
      {dik::RETURN, NONE, 0, 0, 13},
      {dik::SPACE, NONE, 0, 0, 32},
      {dik::APOSTROPHE, SHIFT, 0, 0x8200, '"'},
      {dik::BACKSLASH, SHIFT, 0, 0x8200, '|'},
      {dik::SLASH, SHIFT, 0, 0x8200, '?'},
      {dik::M, SHIFT, 0, 0x8200, 'M'},
      {dik::NUMPADEQUALS, NONE, 0, 0, '='},
      {dik::AT, NONE, 0, 0, '@'},
      {dik::UNDERLINE, NONE, 0, 0, '_'},
      {dik::NUMPADCOMMA, NONE, 0, 0, ','},
      {dik::F10, NONE, 0, 0, 0x4400},
      {dik::F11, NONE, 0, 0, 0x5700},
      {dik::HOME, NONE, 0, 0, 0x4700},
      {dik::DELETE_KEY, NONE, 0, 0, 0x5300},
      {dik::PAGEDOWN, NONE, 0, 0, 0x5100},
      {dik::LWIN, NONE, 0, 0, 0},
      {0, NONE, 0, 0, 0},
      {255, NONE, 0, 0, 0},
      {1000, NONE, 0, 0, 0},
      {-1, NONE, 0, 0, 0},
  };
  // The shift state is an argument of the call, so one started object serves the whole table.
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scan " << c.scan << " shift " << c.shift << " expected " << c.expected
                                    << " flags " << std::hex << c.flags);
    EXPECT_EQ(keys->translate_key(c.scan, c.shift, static_cast<uint16_t>(c.expected), c.flags), c.answer);
  }
}

// Names longer than one character are compared exactly, including case, and answer 1. Keypad keys
// answer to names like HOME only when the flags admit keypad keys and Num Lock is off; with Num
// Lock on, NUMPAD7 matches "7" instead.
TEST_F(InputTest, MatchesKeyNameTable) {
  struct Case {
    int scan;
    uint16_t shift;
    const char* name;
    int flags;
    // 1 for a matching name, the key code for a matching single character, 0 for no match.
    int answer;
  };
  const Case cases[] = {
      {dik::HOME, NONE, "HOME", 0, 1},
      {dik::HOME, NUM, "HOME", 0, 1},
      {dik::NUMPAD7, NONE, "HOME", 0x4000, 1},
      {dik::NUMPAD7, NONE, "HOME", 0x0010, 1},
      {dik::NUMPAD7, NONE, "HOME", 0, 0},
      {dik::NUMPAD7, NUM, "HOME", 0x4000, 0},
      {dik::NUMPAD5, NONE, "CENTER", 0x4000, 1},
      {dik::F1, NONE, "F1", 0, 1},
      {dik::F12, NONE, "F12", 0, 1},
      {dik::F1, NONE, "f1", 0, 0},
      {dik::F1, SHIFT, "F1", 0, 0},
      {dik::F1, SHIFT, "F1", 0x0200, 1},
      {dik::F1, CTRL, "F1", 0x0004, 1},
      {dik::PAGEUP, NONE, "PAGE UP", 0, 1},
      {dik::APPS, NONE, "APP MENU", 0, 1},
      {dik::RWIN, NONE, "RIGHT WINDOW", 0, 1},
      {dik::A, NONE, "AB", 0, 0},
      {dik::A, NONE, "", 0, 0},
      // One character goes through translate_key.
      {dik::NUMPAD7 - 0x47 + 0x08, NONE, "7", 0, '7'},
      {dik::NUMPAD7, NONE, "7", 0x4000, '7'},
      {dik::NUMPAD7, NUM, "7", 0x4000, '7'},
      {dik::NUMPAD7, NUM, "7", 0, 0},
      {dik::A, NONE, "a", 0, 'a'},
      {dik::A, NONE, "A", 0x0100, 'a'},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scan " << c.scan << " name " << c.name << " flags " << std::hex
                                    << c.flags);
    EXPECT_EQ(keys->matches_key_name(c.scan, c.shift, c.name, c.flags), c.answer);
  }
  // Kept out of the table because the trace message there streams the name, which must not be
  // null.
  EXPECT_EQ(keys->matches_key_name(dik::A, 0, nullptr, 0), 0);
}

// These are free functions over fixed tables, so no `start` is needed. The second argument of
// `key_name_of` chooses between a keypad key's digit and its navigation name; a key without a
// name, or a scan code beyond the table, gives null.
TEST_F(InputTest, KeyNamesAndCodesByScanCode) {
  EXPECT_STREQ(key_name_of(dik::NUMPAD8, false), "UP");
  EXPECT_STREQ(key_name_of(dik::NUMPAD8, true), "8");
  EXPECT_STREQ(key_name_of(dik::DECIMAL, true), ".");
  EXPECT_STREQ(key_name_of(dik::NUMPAD0, false), "INSERT");
  EXPECT_EQ(key_name_of(dik::A, false), nullptr);
  EXPECT_EQ(key_name_of(300, false), nullptr);
  EXPECT_EQ(is_keypad_key(dik::MULTIPLY), 1);
  EXPECT_EQ(is_keypad_key(dik::SUBTRACT), 1);
  EXPECT_EQ(is_keypad_key(dik::MINUS), 0);
  EXPECT_EQ(key_code_of(dik::KEY_0).shifted, ')');
  EXPECT_EQ(key_code_of(dik::EQUALS).shifted, '+');
  // Caps Lock leaves punctuation alone, unlike Shift.
  EXPECT_EQ(key_code_of(dik::SEMICOLON).caps, ';');
}

TEST_F(InputTest, KeyRepeatCountFollowsTheHeldTime) {
  start();
  source.key(dik::A, true, 10000);
  keys->poll();
  ASSERT_EQ(keys->next_event(), 1);
  // Pairs of elapsed milliseconds and expected count. The count is 1 for the first 500 ms, becomes
  // 2 at 500 and grows by one for each further 100 ms: at 1234 it is 2 + (1234 - 500) / 100 = 2 +
  // 7 = 9.
  const std::pair<uint32_t, int> steps[] = {{0, 1}, {499, 1}, {500, 2}, {599, 2}, {600, 3}, {1234, 9}};
  for (const auto& [elapsed, count] : steps) {
    source.clock_ms = 10000 + elapsed;
    EXPECT_EQ(keys->key_repeat_count(), count) << elapsed;
  }
  // The release is of B, not of the held A, and still brings the count down to 0 once it has been
  // taken from the ring.
  source.key(dik::B, false, 12000);
  keys->poll();
  keys->next_event();
  EXPECT_EQ(keys->key_repeat_count(), 0);
}

// No release message arrives for a key let go while the device is not acquired, so the first poll
// after `reacquire` has to drop the Shift bit itself. Otherwise Shift would stay stuck.
TEST_F(InputTest, ShiftHeldWhileInactiveCountsAsUpAfterReactivation) {
  start();
  source.key(dik::LSHIFT, true);
  keys->poll();
  EXPECT_EQ(keys->shift_state & SHIFT_LSHIFT, SHIFT_LSHIFT);
  keys->unacquire();
  keys->reacquire();
  // Wiped so that the value checked below can only have been written by the poll.
  keys->prev_shift_state = 0;
  keys->poll();
  EXPECT_EQ(keys->shift_state, SHIFT_INSERT);
  EXPECT_EQ(keys->prev_shift_state, SHIFT_INSERT);
  EXPECT_EQ(keys->refresh_lock_keys, 0);
  source.key(dik::LSHIFT, true);
  keys->poll();
  EXPECT_EQ(keys->shift_state & SHIFT_LSHIFT, SHIFT_LSHIFT);
}

namespace {

// Plug-ins served from memory: each file name maps to its exported functions.
struct FakePlugin {
  // Leaving a name out makes `symbol` answer null, as for a plug-in that lacks the hook.
  std::map<std::string, void*> exports;
};

// The handle given out by `open` is the address of an entry in `files`, so that vector must not
// grow or shrink while a module is open.
class FakeLoader : public input::LayoutPluginLoader {
 public:
  std::vector<std::pair<std::string, FakePlugin>> files;
  std::vector<std::string> broken;  // listed, but they do not load
  std::vector<std::string> opened;
  // Opens minus closes, which shows whether rejected plug-ins were released.
  int open_count = 0;

  std::vector<std::string> list() override {
    // Broken names come first in the list, so a failed load happens before a good plug-in is
    // reached.
    std::vector<std::string> names = broken;
    for (auto& f : files) names.push_back(f.first);
    return names;
  }
  void* open(const std::string& path) override {
    for (auto& f : files) {
      if (f.first == path) {
        opened.push_back(path);
        open_count++;
        return &f.second;
      }
    }
    return nullptr;
  }
  void* symbol(void* module, const char* name) override {
    auto& exports = static_cast<FakePlugin*>(module)->exports;
    auto it = exports.find(name);
    return it == exports.end() ? nullptr : it->second;
  }
  void close(void*) override { open_count--; }
};

// Declare it after the loader it installs: destruction runs in reverse, so the global pointer is
// reset before the loader dies, even when an ASSERT leaves the test early.
struct ScopedLoader {
  explicit ScopedLoader(input::LayoutPluginLoader* l) { input::set_layout_plugin_loader(l); }
  ~ScopedLoader() { input::set_layout_plugin_loader(nullptr); }
};

// Keeps the layout name the scoring hook received, for the test to compare at its end.
std::string last_layout;
int score_five(const char* layout) {
  last_layout = layout;
  return 5;
}
int score_zero(const char*) {
  return 0;
}
int score_negative(const char*) {
  return -1;
}
int score_seven(const char*) {
  return 7;
}

// Returning 1 ends the message with nothing recorded; returning 0 lets it go on with the scan code
// as changed here. A is tested before Q is rewritten, so a Q that turns into A is not swallowed.
int swallow_a(MouseKey*, int32_t* scan, int32_t* data, int32_t) {
  if (*scan == dik::A) return 1;
  if (*scan == dik::Q) *scan = dik::A;  // an AZERTY key placed where the US table expects it
  (void)data;
  return 0;
}

// Returning 1 makes `answer` final; 0 leaves the key to the built-in tables.
int answer_z_for_y(int32_t* scan, int32_t*, int32_t*, int32_t*, int32_t* answer) {
  if (*scan == dik::Y) {
    *answer = 'z';
    return 1;
  }
  return 0;
}

int lock_updates = 0;
void count_updates(MouseKey* m) {
  lock_updates++;
  // Sets a visible bit as well, so a test can tell that the hook's change outlives the lock key
  // read.
  m->shift_state |= SHIFT_SCROLL_LOCK;
}

void* fn(auto f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace

// Runs plug-in selection on several sets of scores. Zero and negative scores both disqualify, the
// highest positive score wins, and on a tie the one listed first is kept.
TEST_F(InputTest, PluginWithTheHighestScoreIsBoundFirstOnTies) {
  struct Case {
    std::vector<std::pair<std::string, void*>> scores;
    // Empty when no plug-in may be bound.
    std::string bound;
    std::vector<std::string> broken = {};
  };
  const Case cases[] = {
      {{{"KB1.DLL", fn(score_five)}, {"KB2.DLL", fn(score_five)}}, "KB1.DLL"},
      {{{"KB1.DLL", fn(score_zero)}, {"KB2.DLL", fn(score_negative)}}, ""},
      {{{"KB1.DLL", fn(score_five)}, {"KB2.DLL", fn(score_seven)}}, "KB2.DLL"},
      {{{"KB1.DLL", nullptr}, {"KB2.DLL", fn(score_five)}}, "KB2.DLL"},
      {{}, ""},
      // A file that cannot be loaded is passed over.
      {{{"KB2.DLL", fn(score_five)}}, "KB2.DLL", {"KB0.DLL"}},
      {{}, "", {"KB0.DLL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    FakeLoader loader;
    loader.broken = c.broken;
    for (const auto& [name, check] : c.scores) {
      FakePlugin p;
      // A null entry leaves the scoring function out altogether, so that plug-in must lose
      // although it exports a hook.
      if (check) p.exports["mousekey_check_keyboard_layout"] = check;
      p.exports["mousekey_is_key"] = fn(answer_z_for_y);
      loader.files.push_back({name, p});
    }
    ScopedLoader scoped(&loader);
    keys = std::make_unique<MouseKey>();
    source.layout_name = "0000040C";
    start();
    if (c.bound.empty()) {
      EXPECT_EQ(keys->layout_module, nullptr);
      EXPECT_EQ(mousekey_is_key, nullptr);
      EXPECT_EQ(loader.open_count, 0);
    } else {
      // The bound plug-in must be the last one opened, even in the tie, where KB2.DLL comes after
      // it in the list.
      EXPECT_EQ(loader.opened.back(), c.bound);
      EXPECT_NE(keys->layout_module, nullptr);
      EXPECT_NE(mousekey_is_key, nullptr);
      // Only the bound plug-in stays open.
      EXPECT_EQ(loader.open_count, 1);
      // The module handle points into `loader`, which ends with this pass, so it has to be
      // released first.
      keys->unload_layout_plugin();
      EXPECT_EQ(loader.open_count, 0);
    }
  }
  EXPECT_EQ(last_layout, "0000040C");
}

TEST_F(InputTest, PluginHooksTakeOverKeyMessagesAndTranslation) {
  FakeLoader loader;
  FakePlugin p;
  p.exports["mousekey_check_keyboard_layout"] = fn(score_five);
  p.exports["mousekey_process_key_message"] = fn(swallow_a);
  p.exports["mousekey_is_key"] = fn(answer_z_for_y);
  p.exports["mousekey_update_skey_state"] = fn(count_updates);
  loader.files.push_back({"KBFR.DLL", p});
  ScopedLoader scoped(&loader);
  // The counter is a global and may still hold calls from an earlier run.
  lock_updates = 0;
  start();
  // The lock keys are read before the plug-in is chosen; later reads call its hook.
  EXPECT_EQ(lock_updates, 0);
  keys->read_lock_keys();
  EXPECT_EQ(lock_updates, 1);
  EXPECT_EQ(keys->shift_state & SHIFT_SCROLL_LOCK, SHIFT_SCROLL_LOCK);

  EXPECT_EQ(keys->key_message(dik::A, 0x80, 0), 0);
  EXPECT_EQ(keys->key_down[dik::A], 0);
  // Q arrives as A: the press is recorded and queued under the rewritten scan code, while the real
  // A above left no trace.
  EXPECT_EQ(keys->key_message(dik::Q, 0x80, 0), 1);
  EXPECT_EQ(keys->key_down[dik::A], 0x80);
  EXPECT_EQ(keys->ring[0].key, dik::A);

  EXPECT_EQ(keys->translate_key(dik::Y, 0, 0, 0), 'z');
  // The hook declines Z, so this 'z' comes from the built-in table.
  EXPECT_EQ(keys->translate_key(dik::Z, 0, 0, 0), 'z');
  // A one-character name goes through `translate_key` and therefore sees the hook too.
  EXPECT_EQ(keys->matches_key_name(dik::Y, 0, "z", 0), 'z');

  keys->unload_layout_plugin();
  // Unloading must detach the hooks as well: Y is 'y' again and A is no longer swallowed.
  EXPECT_EQ(keys->translate_key(dik::Y, 0, 0, 0), 'y');
  EXPECT_EQ(keys->key_message(dik::A, 0x80, 0), 1);
}

TEST(LayoutPluginLoader, OpensLibrariesByFullPathOnly) {
  // No plug-in ships: the executable's folder holds no "KB*.DLL" and the US tables stay in force.
  input::set_layout_plugin_loader(nullptr);
  input::LayoutPluginLoader& loader = input::layout_plugin_loader();
  EXPECT_TRUE(loader.list().empty());
  // The library exists in the program's folder, yet a bare name must fail, so the system's search
  // path never decides what gets loaded.
  EXPECT_EQ(loader.open("V3D_87.DLL"), nullptr);
  EXPECT_EQ(loader.open((bin_dir() / "NO_SUCH.DLL").string()), nullptr);
  // Any shared library of the program's folder serves to show the loading path.
  void* module = loader.open((bin_dir() / "V3D_87.DLL").string());
  ASSERT_NE(module, nullptr);
  EXPECT_NE(loader.symbol(module, "vertexf_check_cpu"), nullptr);
  EXPECT_EQ(loader.symbol(module, "mousekey_check_keyboard_layout"), nullptr);
  loader.close(module);
}
