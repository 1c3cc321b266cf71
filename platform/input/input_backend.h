// The input devices as the input object sees them: a buffered relative mouse, a buffered keyboard
// and game controllers whose axes, hats and buttons are found by enumeration and read as one state
// record. Two backends: SDL2 (the running program) and a replayed source for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace input {

// Buffer sizes of the two system devices.
inline constexpr int MOUSE_BUFFER_SIZE = 200;
inline constexpr int KEYBOARD_BUFFER_SIZE = 16;

// Offsets of the mouse items (the layout of the classic mouse state record).
inline constexpr uint32_t MOUSE_OFS_X = 0;
inline constexpr uint32_t MOUSE_OFS_Y = 4;
inline constexpr uint32_t MOUSE_OFS_Z = 8;
inline constexpr uint32_t MOUSE_OFS_BUTTON0 = 12;
inline constexpr uint32_t MOUSE_OFS_BUTTON1 = 13;
inline constexpr uint32_t MOUSE_OFS_BUTTON2 = 14;

// Wheel movement of one notch.
inline constexpr int WHEEL_NOTCH = 120;

// One buffered device item. Mouse: ofs is one of MOUSE_OFS_*, data the signed delta or 0x80 for a
// pressed button. Keyboard: ofs is the scan code, data 0x80 pressed or 0 released. The sequence
// number is shared by all devices so that items of the mouse and the keyboard merge in order.
struct InputItem {
  uint32_t ofs = 0;
  uint32_t data = 0;
  uint32_t time = 0;
  uint32_t sequence = 0;
};

enum class AcquireResult { ok, already, failed };

// Lock keys toggled on.
struct LockKeys {
  bool num = false;
  bool caps = false;
  bool scroll = false;
};

// Controller object types (low byte of the object type word).
inline constexpr uint8_t OBJ_REL_AXIS = 0x01;
inline constexpr uint8_t OBJ_ABS_AXIS = 0x02;
inline constexpr uint8_t OBJ_PUSH_BUTTON = 0x04;
inline constexpr uint8_t OBJ_TOGGLE_BUTTON = 0x08;
inline constexpr uint8_t OBJ_POV = 0x10;

enum class AxisKind : uint8_t { x, y, z, rx, ry, rz, slider, none };

// One axis, hat or button of a controller. Axis instances 0..7 are X, Y, Z, Rx, Ry, Rz and the two
// sliders; hats 0..3; buttons 0..127.
struct ControllerObject {
  uint8_t type = 0;
  AxisKind kind = AxisKind::none;
  uint16_t instance = 0;
  bool has_range = false;
  int32_t min = 0;
  int32_t max = 0;
};

// The 272-byte controller state record: eight axes at 4 x instance, four hats at 32 + 4 x instance
// (hundredths of degrees, 0xFFFFFFFF centred), 128 buttons at 48 + instance (0x80 pressed).
struct ControllerRecord {
  static constexpr int SIZE = 272;
  uint8_t bytes[SIZE] = {};

  void clear();
  void set_axis(int instance, int32_t value);
  void set_pov(int instance, uint32_t hundredths);
  void set_button(int instance, bool down);
  int32_t i32_at(int offset) const;
  uint8_t byte_at(int offset) const;
};

inline constexpr uint32_t POV_CENTRED = 0xFFFFFFFFu;

class InputController {
 public:
  virtual ~InputController() = default;
  // Data format, cooperative level and capabilities; false leaves the controller out.
  virtual bool prepare(void* window) = 0;
  virtual const std::vector<ControllerObject>& objects() const = 0;
  virtual bool poll() = 0;
  virtual AcquireResult acquire() = 0;
  virtual void unacquire() = 0;
  virtual bool read_state(ControllerRecord& out) = 0;
};

class InputBackend {
 public:
  virtual ~InputBackend() = default;

  virtual bool start() = 0;
  virtual void stop() = 0;

  // Creating and setting up the system devices; false is a failure.
  virtual bool create_mouse() = 0;
  virtual bool setup_mouse(void* window, int buffer_size) = 0;
  virtual bool create_keyboard() = 0;
  virtual bool setup_keyboard(void* window, int buffer_size) = 0;
  virtual void release_devices() = 0;

  // A device is acquired only while the window has the focus.
  virtual AcquireResult acquire_mouse() = 0;
  virtual AcquireResult acquire_keyboard() = 0;
  virtual void unacquire_mouse() = 0;
  virtual void unacquire_keyboard() = 0;
  // Whether an acquired mouse keeps the pointer inside a window that is not full screen (a control
  // mode in play may want it); off by default, so that the window's frame stays in reach. In full
  // screen the pointer stays inside.
  virtual void confine_pointer_in_window(bool on) { (void)on; }

  // Takes up to max buffered items; answers their count, or -1 when the device cannot be read.
  virtual int read_mouse(InputItem* items, int max) = 0;
  virtual int read_keyboard(InputItem* items, int max) = 0;

  virtual void cursor_position(int& x, int& y) = 0;
  virtual LockKeys lock_keys() = 0;
  // Name of the active keyboard layout in the form "00000409".
  virtual const char* keyboard_layout_name() = 0;
  // The millisecond clock (32-bit, wrapping) of the item time stamps.
  virtual uint32_t now_ms() = 0;

  // Attached controllers, in enumeration order; open answers null when the device fails.
  virtual int controller_count() = 0;
  virtual std::unique_ptr<InputController> open_controller(int index) = 0;
};

// The SDL2 backend. Its devices are set up with the main window's handle (of platform/window), or
// null to read them without a window.
std::unique_ptr<InputBackend> make_sdl_input_backend();

}  // namespace input
