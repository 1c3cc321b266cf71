/*
 * Checks the parts of the input layer that need neither a window nor a real device: the mapping
 * from SDL scancodes to keyboard scan codes, the byte layout of a controller record, and the
 * bounded buffers of the replay backend. The replay test injects mouse and key items with times of
 * its own choosing, then acquires each device and reads its items back. Set-up has to come before
 * injection, and acquisition before reading.
 */
#include "platform/input/input_backend.h"

#include <SDL.h>

#include "platform/input/dik_codes.h"
#include "platform/input/replay_input_backend.h"
#include "tests/support/test_support.h"

namespace dik = input::dik;

// Some keys differ from a partner only in the top bit: Return is 0x1C and keypad Enter 0x9C, left
// Ctrl 0x1D and right Ctrl 0x9D. A mapping that lost that bit would merge them. A key without a
// scan code, such as F24, gives 0.
TEST(ScanCodes, SdlScancodesMapToTheirScanCodes) {
  struct Case {
    SDL_Scancode sdl;
    int scan;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_1, 0x02},
      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_MINUS, 0x0C},
      {SDL_SCANCODE_BACKSPACE, 0x0E},
      {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_P, 0x19},
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_L, 0x26},
      {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_BACKSLASH, 0x2B},
      {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_SLASH, 0x35},
      {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37},
      {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_CAPSLOCK, 0x3A},
      {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F10, 0x44},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
      {SDL_SCANCODE_SCROLLLOCK, 0x46},
      {SDL_SCANCODE_KP_7, 0x47},
      {SDL_SCANCODE_KP_MINUS, 0x4A},
      {SDL_SCANCODE_KP_5, 0x4C},
      {SDL_SCANCODE_KP_PLUS, 0x4E},
      {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53},
      {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_HOME, 0xC7},
      {SDL_SCANCODE_UP, 0xC8},
      {SDL_SCANCODE_PAGEUP, 0xC9},
      {SDL_SCANCODE_LEFT, 0xCB},
      {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_END, 0xCF},
      {SDL_SCANCODE_DOWN, 0xD0},
      {SDL_SCANCODE_PAGEDOWN, 0xD1},
      {SDL_SCANCODE_INSERT, 0xD2},
      {SDL_SCANCODE_DELETE, 0xD3},
      {SDL_SCANCODE_LGUI, 0xDB},
      {SDL_SCANCODE_RGUI, 0xDC},
      {SDL_SCANCODE_APPLICATION, 0xDD},
      {SDL_SCANCODE_KP_EQUALS, 0x8D},
      {SDL_SCANCODE_KP_COMMA, 0xB3},
      {SDL_SCANCODE_PAUSE, 0xC5},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_UNKNOWN, 0},
      {SDL_SCANCODE_F24, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(input::scan_from_sdl_scancode(c.sdl), c.scan) << SDL_GetScancodeName(c.sdl);
  // Values just outside SDL's range on either side give 0, the same answer as an unmapped key.
  EXPECT_EQ(input::scan_from_sdl_scancode(-1), 0);
  EXPECT_EQ(input::scan_from_sdl_scancode(SDL_NUM_SCANCODES), 0);
}

TEST(ScanCodes, NoTwoKeysOfTheMainBlockShareACode) {
  // Indexed by scan code, each entry holds the SDL scancode that claimed it. Zero can mean
  // unclaimed because the loop starts at SDL_SCANCODE_A, which is above zero.
  int seen[256] = {};
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_KP_PERIOD; sc++) {
    if (sc == SDL_SCANCODE_NONUSHASH) continue;  // the ISO key at the backslash position
    int scan = input::scan_from_sdl_scancode(sc);
    // Unmapped keys all share the answer 0 and would otherwise be reported as clashes.
    if (!scan) continue;
    EXPECT_EQ(seen[scan], 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc)) << " and "
                             << SDL_GetScancodeName(static_cast<SDL_Scancode>(seen[scan]));
    seen[scan] = sc;
  }
}

TEST(ControllerRecord, FieldsLieAtTheirOffsets) {
  input::ControllerRecord r;
  r.clear();
  EXPECT_EQ(static_cast<uint32_t>(r.i32_at(32)), input::POV_CENTRED);
  EXPECT_EQ(static_cast<uint32_t>(r.i32_at(44)), input::POV_CENTRED);
  // Axes are four bytes each from offset 0, so axis 5 lies at 20. The value -2 is stored low byte
  // first as FE FF FF FF, which is why byte 20 is checked for 0xFE.
  r.set_axis(5, -2);
  r.set_pov(0, 27000);
  r.set_button(127, true);
  EXPECT_EQ(r.i32_at(20), -2);
  EXPECT_EQ(r.bytes[20], 0xFE);
  EXPECT_EQ(r.i32_at(32), 27000);
  EXPECT_EQ(r.byte_at(48 + 127), 0x80);
  // Out of range writes and reads do nothing.
  r.set_axis(8, 1);
  // The hats start at 32, so an unchecked index 4 would land at 32 + 4 * 4 = 48, on the first
  // button.
  r.set_pov(4, 1);
  r.set_button(128, true);
  EXPECT_EQ(r.i32_at(270), 0);
  EXPECT_EQ(r.byte_at(272), 0);
  EXPECT_EQ(r.byte_at(-1), 0);
}

TEST(ReplayInputBackend, BuffersLoseNewItemsWhenFull) {
  input::ReplayInputBackend b;
  ASSERT_TRUE(b.setup_mouse(nullptr, input::MOUSE_BUFFER_SIZE));
  ASSERT_TRUE(b.setup_keyboard(nullptr, input::KEYBOARD_BUFFER_SIZE));
  // The times 1 to 250 number the items, so the reads below can tell which ones were kept: the
  // oldest 200 stay and the last 50 are dropped.
  for (int i = 0; i < 250; i++) b.mouse_button(0, i % 2 == 0, 1 + i);
  for (int i = 0; i < 20; i++) b.key(dik::A, true, 1 + i);
  EXPECT_EQ(b.mouse_pending(), 200u);
  EXPECT_EQ(b.keyboard_pending(), 16u);
  input::InputItem items[200];
  // Items collect before the device is acquired, but reading them fails with -1. The failed read
  // takes nothing out, as the same 16 items are read after the acquire.
  EXPECT_EQ(b.read_keyboard(items, 16), -1);
  ASSERT_EQ(b.acquire_keyboard(), input::AcquireResult::ok);
  EXPECT_EQ(b.acquire_keyboard(), input::AcquireResult::already);
  ASSERT_EQ(b.read_keyboard(items, 16), 16);
  EXPECT_EQ(items[15].time, 16u);
  ASSERT_EQ(b.acquire_mouse(), input::AcquireResult::ok);
  ASSERT_EQ(b.read_mouse(items, 200), 200);
  EXPECT_EQ(items[199].time, 200u);
  // Sequence numbers are shared by both devices.
  EXPECT_LT(items[199].sequence, 251u);
}
