// What the hero's actions need besides the controller's record: the keys of one frame as values,
// and the hero's potions.
#pragma once

#include <cstdint>
#include <vector>

class Unit;

// The first stick of a game controller: its x and y values with each axis's range.
struct Stick {
  int32_t x = 0, y = 0;
  int32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

// An angle in degrees through a one-byte angle (256 steps a turn).
float through_byte(float degrees);
// The size of the frame the 2D layers draw on.
int screen_width();
int screen_height();

// The key actions of one frame in a control scheme: held, and went down this frame. Indexed by the
// action number (1-based, as the key bindings number them).
struct HeroKeys {
  static constexpr int ACTIONS = 56;
  bool held[ACTIONS] = {};
  bool pressed[ACTIONS] = {};
  bool key_event = false;    // the frame carries a key event
  uint16_t shift_state = 0;  // the input's shift state bits
  bool game_running = true;  // false while a screen pauses the game
  // The mouse: motion accumulated since the last input step, and the last poll's motion and wheel.
  int32_t sum_dx = 0, sum_dy = 0;
  int32_t last_dx = 0, last_dy = 0, last_dz = 0;
  // The first game controller: whether one is attached, its stick and the stick's direction code.
  bool pad_attached = false;
  Stick stick;
  int32_t stick_code = 0;
  // The mouse clicks of the frame over the whole screen (0 left, 1 right) and where each button was
  // last pressed.
  int32_t clicks[2] = {};
  int32_t press_x[2] = {}, press_y[2] = {};

  // The scheme's key bindings and the input's state now.
  static HeroKeys read(int scheme);
  bool down(int action) const { return action > 0 && action < ACTIONS && held[action]; }
  bool hit(int action) const { return action > 0 && action < ACTIONS && pressed[action]; }
};

// The potions a hero carries in his main bag, for the quick keys: the unit drinks them
// (`Unit::drink_from_slot`); tests put their own in place through `hero_potions`.
class HeroPotions {
 public:
  static constexpr int32_t HEALING = 21, ENERGY = 23, FULL = 25;
  struct Slot {
    int32_t slot;        // place in the grid
    int32_t item_class;  // the item's type code: HEALING, ENERGY, FULL, or another
    int32_t value;       // points it restores
  };
  virtual ~HeroPotions() = default;
  // The hero's main bag slots holding items, in slot order, with their item type code and the
  // value of their main effect at their level.
  virtual std::vector<Slot> slots(const Unit& hero);
  // The hero drinks the slot's potion (one off its stack; a full hero refuses); false when it could
  // not be used.
  virtual bool use_item(Unit& hero, int32_t slot, int32_t item_class);
};

// The potion access in use (never null).
extern HeroPotions* hero_potions;
