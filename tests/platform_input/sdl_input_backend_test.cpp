// The SDL backend: events pushed into SDL's queue arrive in the input object's ring.
#include <SDL.h>

#include "game/display_mode.h"
#include "media/mouse_key.h"
#include "platform/input/dik_codes.h"
#include "platform/input/input_backend.h"
#include "platform/os/os_time.h"
#include "platform/window/os_window.h"
#include "tests/support/test_support.h"

namespace {

// The tests play the part of the devices: the helpers put events in SDL's queue, poll() moves them
// into the input object, and next_event() hands them out one at a time through the event_ fields.
class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_display_mode(0);
    keys = std::make_unique<MouseKey>();
    // Without a window the devices are read whatever has the focus.
    keys->init(nullptr, nullptr, display_mode);
  }
  void TearDown() override { keys.reset(); }

  void push_key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    // The state agrees with the event type, and the repeat count stays zero from the initialiser,
    // so the event counts as a fresh press or release.
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    // SDL_PushEvent returns 1 only when the event was queued; 0 means an event filter dropped it.
    // A failed ASSERT here leaves just this helper, and the test itself runs on.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void push_button(uint8_t button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void push_motion(int xrel, int yrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  std::unique_ptr<MouseKey> keys;
};

}  // namespace

// Eight events go in but next_event() gives only four: A down, left down, right down and left up.
// The Shift press, the motion, the release of A and the wheel turn are not handed out as events;
// the motion, wheel and Shift are checked through the object's state instead.
TEST_F(SdlInputTest, PushedEventsArriveInTheRingInOrder) {
  // The starting position is not set by the test, so the expected press position is worked out
  // from it and capped at the last pixel of a 1024 x 768 screen.
  int x0 = keys->x, y0 = keys->y;
  push_key(SDL_SCANCODE_LSHIFT, true);
  push_key(SDL_SCANCODE_A, true);
  push_motion(7, 5);
  push_button(SDL_BUTTON_LEFT, true);
  push_key(SDL_SCANCODE_A, false);
  push_button(SDL_BUTTON_RIGHT, true);
  push_button(SDL_BUTTON_LEFT, false);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -1;
  ASSERT_EQ(SDL_PushEvent(&wheel), 1);
  EXPECT_EQ(keys->poll(), 1);

  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_kind, INPUT_KEY_DOWN);
  EXPECT_EQ(keys->event_scan, input::dik::A);
  EXPECT_EQ(keys->event_key, 'A');
  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_kind, INPUT_LEFT_DOWN);
  // The motion was queued before the button, so the press has to carry the position after the
  // move. Handling buttons ahead of motion would give x0 here.
  EXPECT_EQ(keys->press_x(0), std::min(x0 + 7, 1023));
  EXPECT_EQ(keys->press_y(0), std::min(y0 + 5, 767));
  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_kind, INPUT_RIGHT_DOWN);
  ASSERT_EQ(keys->next_event(), 1);
  EXPECT_EQ(keys->event_kind, INPUT_LEFT_UP);
  EXPECT_EQ(keys->next_event(), 0);
  EXPECT_EQ(keys->dz, -input::WHEEL_NOTCH);
  EXPECT_EQ(keys->wheel, 0);
  EXPECT_EQ(keys->right, 2);
  // Shift was never released, so its held mark remains even though it produced no event.
  EXPECT_EQ(keys->key_down[input::dik::LSHIFT], 0x80);
}

TEST_F(SdlInputTest, KeyRepeatsAndUnknownKeysAreNotItems) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_B;
  // A non-zero repeat marks the event as the system's auto-repeat of a held key, not a new press.
  e.key.repeat = 1;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  // F24 has no scan code, so with the repeat above dropped as well poll() has nothing to report.
  push_key(SDL_SCANCODE_F24, true);
  EXPECT_EQ(keys->poll(), 0);
  EXPECT_EQ(keys->next_event(), 0);
}

TEST_F(SdlInputTest, KeyboardBufferHoldsSixteenItems) {
  // Even steps press and odd steps release, giving ten of each. The buffer keeps the first 16
  // items, eight presses and eight releases, and next_event() passes over the releases, so eight
  // events come out.
  for (int i = 0; i < 20; i++) push_key(SDL_SCANCODE_C, i % 2 == 0);
  keys->poll();
  int downs = 0;
  while (keys->next_event()) downs++;
  EXPECT_EQ(downs, 8);
}

TEST_F(SdlInputTest, NothingIsBufferedWhileUnacquired) {
  keys->unacquire();
  // This press falls between unacquire() and reacquire() and has to be lost, not delivered late.
  // The same press after reacquiring does arrive, which shows that the device works again.
  push_key(SDL_SCANCODE_D, true);
  keys->reacquire();
  keys->poll();
  EXPECT_EQ(keys->next_event(), 0);
  push_key(SDL_SCANCODE_D, true);
  keys->poll();
  EXPECT_EQ(keys->next_event(), 1);
}

TEST_F(SdlInputTest, LockKeysFollowTheModifierState) {
  // The modifier state is set directly, with no key event, so read_lock_keys() has to ask SDL for
  // it.
  SDL_SetModState(static_cast<SDL_Keymod>(KMOD_CAPS | KMOD_NUM));
  keys->read_lock_keys();
  EXPECT_EQ(keys->shift_state, SHIFT_CAPS_LOCK | SHIFT_NUM_LOCK | SHIFT_INSERT);
  // The modifier state belongs to the whole process, so clearing it also keeps the locks from
  // leaking into later tests.
  SDL_SetModState(KMOD_NONE);
  keys->read_lock_keys();
  EXPECT_EQ(keys->shift_state, SHIFT_INSERT);
}

TEST_F(SdlInputTest, ItemTimesAreOnTheProgramClock) {
  // The clock is read on both sides of the push and poll, so an item stamped from a clock with
  // another starting point would fall outside the two readings.
  uint32_t before = os::now_ms();
  push_key(SDL_SCANCODE_E, true);
  keys->poll();
  ASSERT_EQ(keys->next_event(), 1);
  uint32_t after = os::now_ms();
  EXPECT_LE(before, static_cast<uint32_t>(keys->event_time));
  EXPECT_LE(static_cast<uint32_t>(keys->event_time), after);
  // A key held since that moment has not repeated yet (never a time in the future).
  EXPECT_EQ(keys->key_repeat_count(), 1);
}

// An acquired mouse keeps the pointer inside the window only in full screen, or in a window when
// asked for (the window's frame and close button stay in reach otherwise).
TEST(SdlPointerTest, OnlyFullScreenOrTheSwitchKeepsThePointerInside) {
  win::Handle window = win::create_window("Pointer", 320, 240, nullptr, nullptr);
  ASSERT_NE(window, nullptr) << win::last_error();
  SDL_Window* sdl = win::sdl_window(window);
  auto backend = input::make_sdl_input_backend();
  ASSERT_TRUE(backend->start());
  ASSERT_TRUE(backend->setup_mouse(window, input::MOUSE_BUFFER_SIZE));
  // The answer comes from SDL's own window flags, so the test sees the real grab and not what the
  // backend believes.
  auto confined = [&] { return (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MOUSE_GRABBED) != 0; };
  struct Case {
    bool full_screen;
    bool asked;
    bool confined;
  } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.full_screen ? "full screen" : "window") + (c.asked ? ", asked" : ""));
    // The window mode and the switch are both set before the mouse is acquired, because the check
    // follows right after the acquire.
    ASSERT_EQ(SDL_SetWindowFullscreen(sdl, c.full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0), 0);
    backend->confine_pointer_in_window(c.asked);
    ASSERT_EQ(backend->acquire_mouse(), input::AcquireResult::ok);
    EXPECT_EQ(confined(), c.confined);
    // Each round gives the mouse back, so the next acquire answers ok and not already.
    backend->unacquire_mouse();
    EXPECT_FALSE(confined()) << "released with the mouse";
  }
  // The switch takes effect on a mouse already acquired.
  ASSERT_EQ(SDL_SetWindowFullscreen(sdl, 0), 0);
  backend->confine_pointer_in_window(false);
  ASSERT_EQ(backend->acquire_mouse(), input::AcquireResult::ok);
  EXPECT_FALSE(confined());
  backend->confine_pointer_in_window(true);
  EXPECT_TRUE(confined());
  backend->confine_pointer_in_window(false);
  EXPECT_FALSE(confined());
  // The backend was given this window for its mouse, so it is stopped before the window goes.
  backend->stop();
  win::destroy_window(window);
}
