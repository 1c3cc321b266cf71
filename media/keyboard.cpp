// The keyboard half of the input object: shift and lock state, key events, the US key codes and
// key names, and the keyboard-layout plug-in that may take over any of these steps.
#include <cstring>

#include "media/key_codes.h"
#include "media/mouse_key.h"
#include "platform/input/dik_codes.h"
#include "platform/input/input_backend.h"
#include "platform/input/layout_plugin_loader.h"

// Null unless a bound plug-in supplies the function; translate_key tests it before calling.
MouseKeyIsKey mousekey_is_key = nullptr;

namespace {

constexpr uint16_t ANY_SHIFT = SHIFT_LSHIFT | SHIFT_RSHIFT;
constexpr uint16_t ANY_CTRL = SHIFT_LCTRL | SHIFT_RCTRL;
constexpr uint16_t ANY_ALT = SHIFT_LALT | SHIFT_RALT;

// One modifier rule: with the ignore bit any state, with the need bit one of the bits down,
// otherwise all of them up.
bool modifier_ok(uint16_t shift, int flags, int ignore, int need, uint16_t bits) {
  // Ignore is tested first, so it wins when a caller passes both the ignore and the need bit.
  if (flags & ignore) return true;
  if (flags & need) return (shift & bits) != 0;
  return (shift & bits) == 0;
}

// All four rules must hold. With flags 0 that means Shift, Ctrl and Alt are up and the key is not
// on the keypad.
bool rules_hold(uint16_t shift, int flags, int keypad) {
  return modifier_ok(shift, flags, KEY_IGNORE_SHIFT, KEY_NEED_SHIFT, ANY_SHIFT) &&
         modifier_ok(shift, flags, KEY_IGNORE_CTRL, KEY_NEED_CTRL, ANY_CTRL) &&
         modifier_ok(shift, flags, KEY_IGNORE_ALT, KEY_NEED_ALT, ANY_ALT) &&
         ((flags & KEY_IGNORE_KEYPAD) || ((flags & KEY_NEED_KEYPAD) ? keypad != 0 : keypad == 0));
}

int lower_of(int c) {
  return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

}  // namespace

// The plug-in is loaded last, because the pointers cleared here are the ones that loading fills.
void MouseKey::init_keyboard() {
  read_lock_keys();
  layout_module = nullptr;
  mousekey_update_skey_state = nullptr;
  mousekey_process_key_message = nullptr;
  mousekey_is_key = nullptr;
  load_layout_plugin();
}

// Rebuilds shift_state from nothing, so a Shift, Ctrl or Alt held at this moment counts as up
// until its next press arrives. poll repeats this after reacquire, when the lock keys may have
// changed unnoticed.
void MouseKey::read_lock_keys() {
  shift_state = 0;
  if (direct_input) {
    input::LockKeys locks = direct_input->lock_keys();
    if (locks.num) shift_state |= SHIFT_NUM_LOCK;
    if (locks.caps) shift_state |= SHIFT_CAPS_LOCK;
    if (locks.scroll) shift_state |= SHIFT_SCROLL_LOCK;
  }
  // The backend's lock keys are read without an Insert state, so Insert starts as on and
  // key_message toggles it from there.
  shift_state |= SHIFT_INSERT;
  arrow_bits = 0;
  // The plug-in runs last so that it sees the finished state and can still change it.
  if (mousekey_update_skey_state) mousekey_update_skey_state(this);
}

// Applies one keyboard item to the key state and queues an event where the key calls for one.
// Answers 1 when it asked for an event to be queued and 0 for modifiers, locks, the release of
// Insert and items the plug-in consumed; poll builds its own answer from this.
int MouseKey::key_message(int scan, int data, int time) {
  if (mousekey_process_key_message) {
    int32_t s = scan, d = data;
    // A nonzero answer ends the handling here, leaving shift_state, arrow_bits and key_down as
    // they were. Otherwise the plug-in may have rewritten the scan code or the data.
    if (mousekey_process_key_message(this, &s, &d, time)) return 0;
    scan = s;
    data = d;
  }
  bool pressed = (data & 0x80) != 0;
  int queued = 0;
  // Modifiers follow the key: the bit is set on press and cleared on release, and left and right
  // have separate bits.
  auto modifier = [&](uint16_t bit) {
    if (pressed) {
      shift_state |= bit;
    } else {
      shift_state &= static_cast<uint16_t>(~bit);
    }
  };
  switch (scan) {
    case input::dik::LSHIFT:
      modifier(SHIFT_LSHIFT);
      break;
    case input::dik::RSHIFT:
      modifier(SHIFT_RSHIFT);
      break;
    case input::dik::LCONTROL:
      modifier(SHIFT_LCTRL);
      break;
    case input::dik::RCONTROL:
      modifier(SHIFT_RCTRL);
      break;
    case input::dik::LALT:
      modifier(SHIFT_LALT);
      break;
    case input::dik::RALT:
      modifier(SHIFT_RALT);
      break;
    case input::dik::CAPSLOCK:
      // Locks flip on the press alone; reacting to the release as well would undo the change at
      // once.
      if (pressed) shift_state ^= SHIFT_CAPS_LOCK;
      break;
    case input::dik::NUMLOCK:
      if (pressed) shift_state ^= SHIFT_NUM_LOCK;
      break;
    case input::dik::SCROLLLOCK:
      if (pressed) shift_state ^= SHIFT_SCROLL_LOCK;
      break;
    case input::dik::INSERT:
      if (pressed) {
        // The flip comes before the push because the queued event copies shift_state, and so
        // carries the new Insert state.
        shift_state ^= SHIFT_INSERT;
        push_key_down(scan, time);
        queued = 1;
      }
      break;
    default:
      if (pressed) {
        push_key_down(scan, time);
      } else {
        push_key_up(scan, time);
      }
      queued = 1;
      break;
  }
  uint16_t arrow = scan == input::dik::LEFT    ? ARROW_LEFT
                   : scan == input::dik::RIGHT ? ARROW_RIGHT
                   : scan == input::dik::UP    ? ARROW_UP
                   : scan == input::dik::DOWN  ? ARROW_DOWN
                                               : 0;
  if (arrow) {
    if (pressed) {
      arrow_bits |= arrow;
    } else {
      arrow_bits &= static_cast<uint16_t>(~arrow);
    }
  }
  // Stores 0x80 while the key is down, not 1. This runs for modifiers and locks too, while a scan
  // code outside 0..254 is not recorded.
  if (scan >= 0 && scan < 255) key_down[scan] = static_cast<uint8_t>(data & 0x80);
  return queued;
}

// Turns a key and its modifiers into a code, or 0 when the modifier rules fail or the result does
// not match `expected`. An `expected` of 0 accepts whatever code results.
int MouseKey::translate_key(int scan, uint16_t shift, uint16_t expected, int flags) {
  if (mousekey_is_key) {
    int32_t s = scan, sh = shift, ex = expected, fl = flags, answer = 0;
    // A nonzero answer from the plug-in replaces the whole translation. Otherwise its changes to
    // the four arguments feed the steps below.
    if (mousekey_is_key(&s, &sh, &ex, &fl, &answer)) return answer;
    scan = s;
    shift = static_cast<uint16_t>(sh);
    expected = static_cast<uint16_t>(ex);
    flags = fl;
  }
  const KeyCode& k = key_code_of(scan);
  if (!rules_hold(shift, flags, k.keypad)) return 0;

  int result = k.plain;
  if (flags & KEY_APPLY_SHIFT) {
    bool shift_down = (shift & ANY_SHIFT) != 0;
    // Different plain and caps codes mark a letter, where Shift cancels Caps Lock: 'a' gives 'A'
    // with either one and 'a' with both. For other keys Caps Lock has no effect, so '1' becomes
    // '!' through Shift alone.
    if (k.plain != k.caps) {
      if (shift & SHIFT_CAPS_LOCK) {
        result = shift_down ? k.plain : k.caps;
      } else {
        result = shift_down ? k.shifted : k.plain;
      }
    } else {
      result = shift_down ? k.shifted : k.plain;
    }
  }
  if (expected == 0 || expected == result) return result;
  // When Shift is ignored, the shifted character also matches, but the answer stays the code found
  // above: expecting '!' on an unshifted '1' key answers '1'.
  if ((flags & KEY_IGNORE_SHIFT) && expected == k.shifted) return result;
  if ((flags & KEY_MATCH_CAPS) && expected == k.caps) return result;
  if ((flags & KEY_MATCH_LOWER) && result == lower_of(expected)) return result;
  return 0;
}

// A one-character name is matched as a character and answers its code; a longer one is compared
// with the key's name and answers 1. Callers should therefore test for nonzero.
int MouseKey::matches_key_name(int scan, uint16_t shift, const char* name, int flags) {
  if (!name || !name[0]) return 0;
  // Going through uint8_t keeps characters above 127 from turning into negative codes.
  if (!name[1]) return translate_key(scan, shift, static_cast<uint8_t>(name[0]), flags);
  const char* key_name = key_name_of(scan, (shift & SHIFT_NUM_LOCK) != 0);
  if (!key_name || !rules_hold(shift, flags, is_keypad_key(scan))) return 0;
  return std::strcmp(key_name, name) == 0 ? 1 : 0;
}

// Asks every plug-in that opens to score the current keyboard layout and binds the best. A score
// must be above 0 to count, and the first plug-in wins a tie. If none qualifies, the built-in US
// tables stay in use.
void MouseKey::load_layout_plugin() {
  input::LayoutPluginLoader& loader = input::layout_plugin_loader();
  const char* layout = direct_input ? direct_input->keyboard_layout_name() : "00000409";
  std::string best;
  int best_score = 0;
  for (const std::string& path : loader.list()) {
    void* module = loader.open(path);
    if (!module) continue;
    auto check = reinterpret_cast<MouseKeyCheckKeyboardLayout>(
        loader.symbol(module, "mousekey_check_keyboard_layout"));
    if (check) {
      int score = check(layout);
      if (score > best_score) {
        best_score = score;
        best = path;
      }
    }
    // Each candidate is closed again after scoring; only the winner's path is kept, and it is
    // reopened for binding.
    loader.close(module);
  }
  if (!best.empty()) bind_layout_plugin(best.c_str());
}

// Replaces the bound plug-in; null just unbinds. The function pointers lead into the module's
// code, so they are cleared along with closing it, and a failed open leaves the built-in handling
// in charge.
void MouseKey::bind_layout_plugin(const char* file) {
  input::LayoutPluginLoader& loader = input::layout_plugin_loader();
  if (layout_module) {
    loader.close(layout_module);
    layout_module = nullptr;
  }
  mousekey_update_skey_state = nullptr;
  mousekey_process_key_message = nullptr;
  mousekey_is_key = nullptr;
  if (!file) return;
  layout_module = loader.open(file);
  if (!layout_module) return;
  mousekey_update_skey_state =
      reinterpret_cast<MouseKeyUpdateSkeyState>(loader.symbol(layout_module, "mousekey_update_skey_state"));
  mousekey_process_key_message = reinterpret_cast<MouseKeyProcessKeyMessage>(
      loader.symbol(layout_module, "mousekey_process_key_message"));
  mousekey_is_key = reinterpret_cast<MouseKeyIsKey>(loader.symbol(layout_module, "mousekey_is_key"));
}

void MouseKey::unload_layout_plugin() {
  bind_layout_plugin(nullptr);
}
