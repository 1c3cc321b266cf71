// Key remapping (global `remap_key_system`): for each of the game's actions (1-based, at most
// MAX_ACTIONS), the keyboard key, game-controller control or mouse button that triggers it in each
// control scheme, and the per-frame questions "went down this frame" and "held".
//
// Schemes: 0 keyboard, 1 game controller with a keyboard key beside it, 3 keyboard and mouse; every
// other scheme answers 0 or nothing. The default bindings come from the game-set table "DEFAULTK"
// (one record per action), the key names from "KEYDESC"; the player's bindings are kept in the
// options record.
//
// Codes are checked where they enter: a table key code above 255 (other than the "none" value
// 0xffff), a controller slot beyond the controller's slots and a mouse button other than 1 or 2 are
// read as "none" with a warning; rebinding refuses them; actions outside 1..action_count answer 0.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
// One action's bindings; also the layout of each record in the options record's saved bindings.
struct KeyBinding {
  static constexpr uint32_t NO_KEY = 0xffff;
  static constexpr uint8_t NO_SLOT = 255;

  char name[34];          // the action's name, NUL-terminated
  uint8_t pad_slot;       // scheme 1: controller function slot, 1-based; 0 or 255 none
  uint8_t mouse_button;   // scheme 3: 1 left, 2 right; 0 or 255 none
  uint32_t key_keyboard;  // scheme 0: scan code; 0 or 0xffff none
  uint32_t key_pad;       // scheme 1: scan code beside the controller
  uint32_t key_mouse;     // scheme 3: scan code
};

// One describable input: a key by scan code, a controller control or a mouse button by 1-based code.
struct KeyDesc {
  uint32_t code;
  char name[35];
  uint8_t kind;  // KIND_KEY, KIND_PAD or KIND_MOUSE
};
#pragma pack(pop)

static_assert(sizeof(KeyBinding) == 48);
static_assert(sizeof(KeyDesc) == 40);

class RemapKeySystem {
 public:
  static constexpr int MAX_ACTIONS = 55;
  // The one action that can never be rebound (the in-game menu).
  static constexpr int FIXED_ACTION = 34;
  static constexpr int SCHEME_KEYBOARD = 0;
  static constexpr int SCHEME_PAD = 1;
  static constexpr int SCHEME_MOUSE = 3;
  static constexpr uint8_t KIND_KEY = 0;
  static constexpr uint8_t KIND_PAD = 1;
  static constexpr uint8_t KIND_MOUSE = 2;

  RemapKeySystem() = default;
  ~RemapKeySystem();
  RemapKeySystem(const RemapKeySystem&) = delete;
  RemapKeySystem& operator=(const RemapKeySystem&) = delete;

  // Reads "DEFAULTK" and "KEYDESC" from the open game set, then the player's bindings.
  void init();
  void deinit();

  // The current binding of an action, or null outside 1..action_count.
  const KeyBinding* binding(int action) const;
  const KeyBinding* default_binding(int action) const;
  // The name of the input bound to the action in the scheme, or null when "KEYDESC" has none.
  const char* key_desc(int scheme, int action) const;
  const KeyDesc* find_desc(int kind, uint32_t code) const;

  int is_down(int scheme, int action) const;
  int is_pressed(int scheme, int action) const;

  // Binds the input (`kind`, `code`; for controller controls and mouse buttons `code` counts from
  // 0) to the action in the scheme. Answers 1 when accepted, 0 when refused.
  int rebind(int scheme, int action, int kind, uint32_t code);
  // The defaults of one scheme back into every binding.
  void reset_scheme(int scheme);
  // The bindings kept in the options record when it holds any, else the defaults.
  void load_bindings();
  // Keeps the current bindings in the options record.
  void save_bindings();

  uint32_t desc_count = 0;
  KeyDesc* key_descs = nullptr;
  KeyBinding* bindings = nullptr;
  KeyBinding* default_bindings = nullptr;
  uint32_t action_count = 0;
};

extern RemapKeySystem remap_key_system;

// The keyboard tests of the queries, on the input object's state: held, and went down in this frame.
int key_is_down(uint32_t code);
int key_went_down(uint32_t code);
