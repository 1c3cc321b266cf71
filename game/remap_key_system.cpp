/*
 * Turns the game set's key tables into per-action bindings and answers, from the shared input
 * object, whether an action's input is held or was just pressed. init reads the defaults, copies
 * them to the live bindings and then overlays the player's saved codes, so it must run before the
 * action queries can answer anything. rebind changes one scheme of the live bindings and moves a
 * clashing action to another input; the change reaches the options record only through
 * save_bindings. Actions count from 1 for callers and from 0 in the arrays, and 0 as well as the
 * NO_ values mean that nothing is bound.
 */
#include "game/remap_key_system.h"

#include <cstdlib>
#include <cstring>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/game_set.h"
#include "foundation/mem.h"
#include "foundation/translate.h"
#include "game/config.h"
#include "media/mouse_key.h"

RemapKeySystem remap_key_system;

// The options record holds exactly MAX_ACTIONS bindings, so loading and saving at action *
// sizeof(KeyBinding) stay inside it as long as action_count keeps to that limit.
static_assert(RemapKeySystem::MAX_ACTIONS * sizeof(KeyBinding) == Config::BINDINGS_SIZE);

namespace {

constexpr int NAME_CHARS = 32;
constexpr uint32_t MAX_KEY = 255;
constexpr uint8_t MAX_BUTTON = 2;

bool is_key(uint32_t k) {
  return k != 0 && k != KeyBinding::NO_KEY;
}
bool is_slot(uint8_t s) {
  return s != 0 && s != KeyBinding::NO_SLOT;
}

// A column of the record's data: `width` characters from `at`, trailing blanks removed (leading
// blanks stay: they belong to a name); empty beyond the data.
int column(const uint8_t* record, int length, int at, int width, char* out) {
  int n = 0;
  for (int i = at; i < at + width && i < length; ++i) out[n++] = static_cast<char>(record[i]);
  while (n > 0 && out[n - 1] == ' ') --n;
  out[n] = '\0';
  return n;
}

// Blank columns give `empty`, while text that is not hexadecimal gives 0 from strtoul, which also
// counts as no key. For example "001C" gives 28.
uint32_t hex_column(const uint8_t* record, int length, int at, int width, uint32_t empty) {
  char text[8];
  if (!column(record, length, at, width, text)) return empty;
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

// One digit in the given base: with base 16 a single column reaches 15, so "A" gives controller
// slot 10.
uint32_t digit_column(const uint8_t* record, int length, int at, int base, uint32_t empty) {
  char text[4];
  if (!column(record, length, at, 1, text)) return empty;
  return static_cast<uint32_t>(std::strtoul(text, nullptr, base));
}

void copy_name(char* out, int size, const uint8_t* record, int length, int at) {
  char text[NAME_CHARS + 1];
  const int n = column(record, length, at, NAME_CHARS, text);
  // Zeroing the whole field first ends the name and leaves no stray bytes behind it, which matters
  // because save_bindings copies the full array.
  std::memset(out, 0, static_cast<size_t>(size));
  std::memcpy(out, text, static_cast<size_t>(n));
  remap_high_chars(out, NAME_CHARS);
}

// Codes out of range become "none"; answers whether any had to.
bool check_codes(KeyBinding& b) {
  bool bad = false;
  for (uint32_t* k : {&b.key_keyboard, &b.key_pad, &b.key_mouse}) {
    // A code of 300 becomes NO_KEY, while 0 and NO_KEY themselves pass unchanged and are not
    // reported.
    if (*k > MAX_KEY && *k != KeyBinding::NO_KEY) {
      *k = KeyBinding::NO_KEY;
      bad = true;
    }
  }
  if (is_slot(b.pad_slot) && b.pad_slot > JOYSTICK_SLOTS) {
    b.pad_slot = KeyBinding::NO_SLOT;
    bad = true;
  }
  if (is_slot(b.mouse_button) && b.mouse_button > MAX_BUTTON) {
    b.mouse_button = KeyBinding::NO_SLOT;
    bad = true;
  }
  return bad;
}

// The fields of one scheme, for copying a scheme's values between bindings.
void copy_scheme(int scheme, KeyBinding& to, const KeyBinding& from) {
  switch (scheme) {
    case RemapKeySystem::SCHEME_KEYBOARD:
      to.key_keyboard = from.key_keyboard;
      break;
    case RemapKeySystem::SCHEME_PAD:
      to.key_pad = from.key_pad;
      to.pad_slot = from.pad_slot;
      break;
    case RemapKeySystem::SCHEME_MOUSE:
      to.key_mouse = from.key_mouse;
      to.mouse_button = from.mouse_button;
      break;
    default:
      break;
  }
}

// A scheme other than keyboard or pad reads as the mouse scheme, so rebind checks known_scheme
// before it gets here.
uint32_t scheme_key(int scheme, const KeyBinding& b) {
  return scheme == RemapKeySystem::SCHEME_KEYBOARD ? b.key_keyboard
         : scheme == RemapKeySystem::SCHEME_PAD    ? b.key_pad
                                                   : b.key_mouse;
}

uint8_t scheme_button(int scheme, const KeyBinding& b) {
  return scheme == RemapKeySystem::SCHEME_PAD     ? b.pad_slot
         : scheme == RemapKeySystem::SCHEME_MOUSE ? b.mouse_button
                                                  : 0;
}

bool known_scheme(int scheme) {
  return scheme == RemapKeySystem::SCHEME_KEYBOARD || scheme == RemapKeySystem::SCHEME_PAD ||
         scheme == RemapKeySystem::SCHEME_MOUSE;
}

bool pad_attached() {
  return mouse.joystick[0].device != nullptr;
}

// The modifier bits that answer for a modifier scan code, 0 for any other code.
uint16_t modifier_mask(uint32_t code) {
  // Both codes of a pair give the bits of both sides, so a binding to the left Shift also answers
  // to the right one.
  switch (code) {
    case 29:
    case 157:
      return SHIFT_LCTRL | SHIFT_RCTRL;
    case 42:
    case 54:
      return SHIFT_LSHIFT | SHIFT_RSHIFT;
    case 56:
    case 184:
      return SHIFT_LALT | SHIFT_RALT;
    default:
      return 0;
  }
}

// Codes that answer 0 to both key tests. The upper limit covers NO_KEY (0xffff) and keeps
// key_is_down from indexing key_down with a code above 255.
bool never_triggers(uint32_t code) {
  return code == 0 || code == 58 || code == 69 || code == 70 || code > MAX_KEY;
}

}  // namespace

int key_is_down(uint32_t code) {
  // Codes 28 and 156 are treated as one key: a binding to either answers to both.
  if (code == 28 || code == 156) return mouse.key_down[156] || mouse.key_down[28] ? 1 : 0;
  if (never_triggers(code)) return 0;
  if (const uint16_t mask = modifier_mask(code)) return mouse.shift_state & mask ? 1 : 0;
  return mouse.key_down[code] ? 1 : 0;
}

int key_went_down(uint32_t code) {
  if (code == 28 || code == 156) return mouse.event_scan == 156 || mouse.event_scan == 28 ? 1 : 0;
  if (never_triggers(code)) return 0;
  // A modifier counts as pressed when neither side was down before and at least one is now: with
  // the left Shift held, pressing the right one is no new press. Other keys compare against the
  // single event_scan.
  if (const uint16_t mask = modifier_mask(code))
    return !(mouse.prev_shift_state & mask) && (mouse.shift_state & mask) ? 1 : 0;
  return mouse.event_scan == static_cast<int32_t>(code) ? 1 : 0;
}

RemapKeySystem::~RemapKeySystem() {
  deinit();
}

void RemapKeySystem::init() {
  deinit();
  Db* table = game_set.table("DEFAULTK");
  const int actions = table->rec_count();
  if (actions > MAX_ACTIONS)
    error_reporter.fatal("Table DEFAULTK holds %d actions; the key bindings hold at most %d", actions,
                         MAX_ACTIONS);
  if (actions <= 0)
    error_reporter.note("Table DEFAULTK of %s holds no records: no action has a key",
                        game_set.pack.file.name);
  action_count = static_cast<uint32_t>(actions);
  const size_t binding_bytes = (action_count ? action_count : 1) * sizeof(KeyBinding);
  default_bindings = static_cast<KeyBinding*>(mem_get_zero(binding_bytes));
  bindings = static_cast<KeyBinding*>(mem_get_zero(binding_bytes));
  int bad_record = 0;
  for (int i = 1; i <= actions; ++i) {
    const uint8_t* r = table->record(i);
    const int length = table->data_length();
    KeyBinding& b = default_bindings[i - 1];
    copy_name(b.name, sizeof b.name, r, length, 0);
    b.key_keyboard = hex_column(r, length, 32, 4, KeyBinding::NO_KEY);
    b.key_pad = hex_column(r, length, 36, 4, KeyBinding::NO_KEY);
    b.pad_slot = static_cast<uint8_t>(digit_column(r, length, 40, 16, KeyBinding::NO_SLOT));
    b.key_mouse = hex_column(r, length, 41, 4, KeyBinding::NO_KEY);
    b.mouse_button = static_cast<uint8_t>(digit_column(r, length, 45, 10, KeyBinding::NO_SLOT));
    if (check_codes(b) && !bad_record) bad_record = i;
  }
  if (bad_record)
    error_reporter.warn(
        "Table DEFAULTK, record %d: a key code, controller control or mouse button out of range "
        "is read as none",
        bad_record);
  // This copy also supplies the action names: load_bindings takes only codes from the options
  // record when it holds saved bindings.
  std::memcpy(bindings, default_bindings, action_count * sizeof(KeyBinding));
  table->close();

  table = game_set.table("KEYDESC");
  desc_count = static_cast<uint32_t>(table->rec_count());
  key_descs = static_cast<KeyDesc*>(mem_get_zero((desc_count ? desc_count : 1) * sizeof(KeyDesc)));
  for (uint32_t i = 0; i < desc_count; ++i) {
    const uint8_t* r = table->record(static_cast<int>(i) + 1);
    const int length = table->data_length();
    KeyDesc& d = key_descs[i];
    // A blank kind becomes 255, which equals none of the KIND_ values, so a search for one of
    // those kinds passes the entry by.
    d.kind = static_cast<uint8_t>(digit_column(r, length, 0, 10, 255));
    d.code = hex_column(r, length, 1, 4, KeyBinding::NO_KEY);
    copy_name(d.name, sizeof d.name, r, length, 5);
  }
  table->close();
  load_bindings();
}

// Can be called repeatedly, since freed pointers are set to null. With the counts at 0, binding
// and find_desc answer null instead of reading the freed arrays.
void RemapKeySystem::deinit() {
  if (key_descs) mem_del(key_descs);
  if (bindings) mem_del(bindings);
  if (default_bindings) mem_del(default_bindings);
  key_descs = nullptr;
  bindings = default_bindings = nullptr;
  desc_count = action_count = 0;
}

const KeyBinding* RemapKeySystem::binding(int action) const {
  return action >= 1 && static_cast<uint32_t>(action) <= action_count ? &bindings[action - 1] : nullptr;
}

const KeyBinding* RemapKeySystem::default_binding(int action) const {
  return action >= 1 && static_cast<uint32_t>(action) <= action_count ? &default_bindings[action - 1]
                                                                      : nullptr;
}

const KeyDesc* RemapKeySystem::find_desc(int kind, uint32_t code) const {
  for (uint32_t i = 0; i < desc_count; ++i)
    if (key_descs[i].kind == kind && key_descs[i].code == code) return &key_descs[i];
  return nullptr;
}

const char* RemapKeySystem::key_desc(int scheme, int action) const {
  const KeyBinding* b = binding(action);
  if (!b) return nullptr;
  const KeyDesc* d = nullptr;
  switch (scheme) {
    case SCHEME_KEYBOARD:
      d = find_desc(KIND_KEY, b->key_keyboard);
      break;
    case SCHEME_PAD:
      d = is_slot(b->pad_slot) ? find_desc(KIND_PAD, b->pad_slot) : find_desc(KIND_KEY, b->key_pad);
      break;
    case SCHEME_MOUSE:
      d = is_key(b->key_mouse) ? find_desc(KIND_KEY, b->key_mouse) : find_desc(KIND_MOUSE, b->mouse_button);
      break;
    default:
      break;
  }
  return d ? d->name : nullptr;
}

int RemapKeySystem::is_down(int scheme, int action) const {
  const KeyBinding* b = binding(action);
  if (!b) return 0;
  switch (scheme) {
    case SCHEME_KEYBOARD:
      return key_is_down(b->key_keyboard);
    case SCHEME_PAD:
      // With a controller attached, a bound slot decides alone and key_pad is not looked at;
      // without one, the key takes over. Slots are stored from 1 and indexed from 0.
      if (is_slot(b->pad_slot) && pad_attached())
        return mouse.joystick_state[0].is_bound_active(b->pad_slot - 1);
      return b->key_pad ? key_is_down(b->key_pad) : 0;
    case SCHEME_MOUSE:
      if (b->key_mouse && key_is_down(b->key_mouse)) return 1;
      if (is_slot(b->mouse_button)) return mouse.button_held[b->mouse_button - 1];
      return 0;
    default:
      return 0;
  }
}

int RemapKeySystem::is_pressed(int scheme, int action) const {
  const KeyBinding* b = binding(action);
  if (!b) return 0;
  switch (scheme) {
    case SCHEME_KEYBOARD:
      return key_went_down(b->key_keyboard);
    case SCHEME_PAD:
      if (is_slot(b->pad_slot) && pad_attached()) {
        const int slot = b->pad_slot - 1;
        // A press is a change from inactive in the previous state to active in the current one. If
        // there is none, key_pad is still tried, unlike in is_down.
        if (mouse.joystick_state[0].is_bound_active(slot) &&
            !mouse.prev_joystick_state[0].is_bound_active(slot))
          return 1;
      }
      return b->key_pad ? key_went_down(b->key_pad) : 0;
    case SCHEME_MOUSE:
      if (b->key_mouse && key_went_down(b->key_mouse)) return 1;
      if (is_slot(b->mouse_button)) return mouse.click_count(b->mouse_button - 1);
      return 0;
    default:
      return 0;
  }
}

int RemapKeySystem::rebind(int scheme, int action, int kind, uint32_t code) {
  // All refusals come before the first write, so an answer of 0 leaves every binding as it was.
  if (action == FIXED_ACTION || !binding(action) || !known_scheme(scheme)) return 0;
  // The stored code: controller controls and mouse buttons count from 1.
  uint32_t stored;
  switch (kind) {
    case KIND_KEY:
      if (code > MAX_KEY) return 0;
      stored = code;
      break;
    case KIND_PAD:
      if (code >= JOYSTICK_SLOTS) return 0;
      stored = code + 1;
      break;
    case KIND_MOUSE:
      if (code >= MAX_BUTTON) return 0;
      stored = code + 1;
      break;
    default:
      return 0;
  }
  // Only inputs that KEYDESC lists can be bound, so key_desc can name whatever gets bound here.
  if (!find_desc(kind, stored)) return 0;

  KeyBinding& b = bindings[action - 1];
  const KeyBinding previous = b;
  switch (scheme) {
    case SCHEME_KEYBOARD:
      // The keyboard scheme takes keys only; another kind answers 1 and changes nothing.
      if (kind != KIND_KEY) return 1;
      b.key_keyboard = stored;
      break;
    case SCHEME_PAD:
      // Key and slot replace each other: setting one clears the other to 0, so the rebound action
      // keeps one input in this scheme.
      b.key_pad = kind == KIND_KEY ? stored : 0;
      b.pad_slot = static_cast<uint8_t>(kind == KIND_PAD ? stored : 0);
      break;
    default:
      b.key_mouse = kind == KIND_KEY ? stored : 0;
      b.mouse_button = static_cast<uint8_t>(kind == KIND_MOUSE ? stored : 0);
      break;
  }

  // The last other action that holds the new key, slot or button.
  const uint32_t new_key = scheme_key(scheme, b);
  const uint8_t new_button = scheme_button(scheme, b);
  int conflict = 0;
  for (uint32_t a = 1; a <= action_count; ++a) {
    if (static_cast<int>(a) == action) continue;
    const KeyBinding& o = bindings[a - 1];
    if ((is_key(new_key) && scheme_key(scheme, o) == new_key) ||
        (is_slot(new_button) && scheme_button(scheme, o) == new_button))
      conflict = static_cast<int>(a);
  }
  if (!conflict) return 1;

  // The conflicting action takes its default back unless another action holds that default; then
  // it takes what the rebound action had (the two swap).
  const KeyBinding& d = default_bindings[conflict - 1];
  const uint32_t default_key = scheme_key(scheme, d);
  const uint8_t default_button = scheme_button(scheme, d);
  bool default_taken = false;
  // The rebound action is part of this search and already holds its new input. Say actions 1 and 2
  // have defaults 17 and 31, and action 1 is rebound to 31: the default of action 2 is taken by
  // action 1, so action 2 gets 17. Had action 2 been on 30 and action 1 rebound to 30, 31 would be
  // free and action 2 would return to it.
  for (uint32_t a = 1; a <= action_count; ++a) {
    if (static_cast<int>(a) == conflict) continue;
    const KeyBinding& o = bindings[a - 1];
    const uint32_t k = scheme_key(scheme, o);
    const uint8_t s = scheme_button(scheme, o);
    if ((is_key(k) && k == default_key) || (is_slot(s) && s == default_button)) default_taken = true;
  }
  copy_scheme(scheme, bindings[conflict - 1], default_taken ? previous : d);
  return 1;
}

void RemapKeySystem::reset_scheme(int scheme) {
  for (uint32_t a = 0; a < action_count; ++a) copy_scheme(scheme, bindings[a], default_bindings[a]);
}

void RemapKeySystem::load_bindings() {
  if (!config.bindings_saved) {
    std::memcpy(bindings, default_bindings, action_count * sizeof(KeyBinding));
    return;
  }
  for (uint32_t a = 0; a < action_count; ++a) {
    const uint8_t* saved = config.saved_bindings + a * sizeof(KeyBinding);
    KeyBinding& b = bindings[a];
    // The offsets follow the packed KeyBinding: 34 bytes of name, two single bytes, then three
    // 32-bit codes at 36, 40 and 44. The saved name is skipped, so the names stay those of the
    // table.
    b.pad_slot = saved[34];
    b.mouse_button = saved[35];
    b.key_keyboard = bytes::get_u32(saved + 36);
    b.key_pad = bytes::get_u32(saved + 40);
    b.key_mouse = bytes::get_u32(saved + 44);
    check_codes(b);
  }
}

void RemapKeySystem::save_bindings() {
  // From here on load_bindings takes the saved codes instead of the defaults.
  config.bindings_saved = 1;
  for (uint32_t a = 0; a < action_count; ++a) {
    uint8_t* out = config.saved_bindings + a * sizeof(KeyBinding);
    const KeyBinding& b = bindings[a];
    std::memcpy(out, b.name, sizeof b.name);
    out[34] = b.pad_slot;
    out[35] = b.mouse_button;
    bytes::put_u32(out + 36, b.key_keyboard);
    bytes::put_u32(out + 40, b.key_pad);
    bytes::put_u32(out + 44, b.key_mouse);
  }
}
