/*
 * Turns SDL events into buffered mouse and keyboard items, and SDL joysticks and game pads into
 * controller records. An event watch installed by start numbers the events and stores them per
 * device, while the read calls pump SDL and then drain the buffer. Items are stored only while
 * their device is acquired; losing the window's focus ends that, and reads answer -1 until the
 * caller acquires again. One mutex guards what the watch shares with the callers. Controllers
 * bypass the buffers: their state is sampled directly, after acquire and poll.
 */
#include "platform/input/sdl_input_backend.h"

#include <SDL.h>

#include <cstring>
#include <deque>
#include <mutex>

#include "platform/input/dik_codes.h"
#include "platform/input/hardware_cursor.h"
#include "platform/input/input_backend.h"
#include "platform/os/os_time.h"
#include "platform/window/os_window.h"

namespace input {

namespace {

class SdlInputBackend;
// Set by start and cleared by stop, so that the free function sdl_warp_mouse can reach the running
// backend.
SdlInputBackend* active_backend = nullptr;

// Without a window, or under a video driver that has no input focus (the headless ones), the
// devices count as in the foreground.
bool window_has_focus(SDL_Window* window) {
  if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// One open controller, through SDL's game-pad mapping when there is one and as a raw joystick
// otherwise. The object list is built once on opening and fixes which record slots the reads fill.
class SdlController : public InputController {
 public:
  // The window is held as a pointer to the backend's own variable, so a window set up later is
  // seen; the backend must therefore outlive the controller.
  SdlController(int device_index, SDL_Window** window) : window_(window) {
    if (SDL_IsGameController(device_index)) pad_ = SDL_GameControllerOpen(device_index);
    // A pad that fails to open leaves pad_ null and falls through to the raw joystick path.
    if (pad_) {
      joystick_ = SDL_GameControllerGetJoystick(pad_);
      build_pad_objects();
    } else {
      joystick_ = SDL_JoystickOpen(device_index);
      if (joystick_) build_joystick_objects();
    }
  }
  ~SdlController() override {
    // The joystick of a pad belongs to the pad and is closed with it, so exactly one of the two
    // handles is closed.
    if (pad_) {
      SDL_GameControllerClose(pad_);
    } else if (joystick_) {
      SDL_JoystickClose(joystick_);
    }
  }

  bool opened() const { return joystick_ != nullptr; }

  bool prepare(void*) override { return opened(); }
  const std::vector<ControllerObject>& objects() const override { return objects_; }

  bool poll() override {
    if (!acquired_ || !SDL_JoystickGetAttached(joystick_)) return false;
    // Refreshes the state SDL holds for its joysticks; read_state only copies that state, so poll
    // has to come first for current values.
    SDL_JoystickUpdate();
    return true;
  }

  AcquireResult acquire() override {
    if (!window_has_focus(*window_) || !SDL_JoystickGetAttached(joystick_)) return AcquireResult::failed;
    if (acquired_) return AcquireResult::already;
    acquired_ = true;
    return AcquireResult::ok;
  }

  void unacquire() override { acquired_ = false; }

  bool read_state(ControllerRecord& out) override {
    if (!acquired_) return false;
    // Slots the device lacks must read as released, zero and centred, whatever the caller's record
    // held before.
    out.clear();
    if (pad_) {
      read_pad(out);
    } else {
      read_joystick(out);
    }
    return true;
  }

 private:
  // The position in this table is the record's axis instance, so the order matters: entry 2, right
  // stick X, lands in the Z slot and entry 5, right stick Y, in the Rz slot. build_pad_objects and
  // read_pad both walk it and must agree.
  static constexpr SDL_GameControllerAxis PAD_AXES[6] = {
      SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,        SDL_CONTROLLER_AXIS_RIGHTX,
      SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_CONTROLLER_AXIS_RIGHTY};
  // The position is the button number reported to the program, so A is button 0 and the guide
  // button is 10.
  static constexpr SDL_GameControllerButton PAD_BUTTONS[11] = {SDL_CONTROLLER_BUTTON_A,
                                                               SDL_CONTROLLER_BUTTON_B,
                                                               SDL_CONTROLLER_BUTTON_X,
                                                               SDL_CONTROLLER_BUTTON_Y,
                                                               SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                               SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                               SDL_CONTROLLER_BUTTON_BACK,
                                                               SDL_CONTROLLER_BUTTON_START,
                                                               SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                               SDL_CONTROLLER_BUTTON_RIGHTSTICK,
                                                               SDL_CONTROLLER_BUTTON_GUIDE};
  // Indexed by axis instance; instances 6 and 7 are both sliders and are told apart only by the
  // instance number.
  static constexpr AxisKind KINDS[8] = {AxisKind::x,  AxisKind::y,  AxisKind::z,      AxisKind::rx,
                                        AxisKind::ry, AxisKind::rz, AxisKind::slider, AxisKind::slider};

  void add_axis(int instance, int32_t min, int32_t max) {
    objects_.push_back({OBJ_ABS_AXIS, KINDS[instance], static_cast<uint16_t>(instance), true, min, max});
  }
  void add_pov(int instance) {
    objects_.push_back({OBJ_POV, AxisKind::none, static_cast<uint16_t>(instance)});
  }
  void add_button(int instance) {
    objects_.push_back({OBJ_PUSH_BUTTON, AxisKind::none, static_cast<uint16_t>(instance)});
  }

  // Left stick X and Y, right stick Z and Rz, triggers Rx and Ry; the pad as hat 0.
  void build_pad_objects() {
    for (int i = 0; i < 6; i++) {
      bool trigger =
          PAD_AXES[i] == SDL_CONTROLLER_AXIS_TRIGGERLEFT || PAD_AXES[i] == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
      // SDL reports triggers from 0 to 32767 and sticks from -32768, so each kind gets its own
      // lower bound.
      add_axis(i, trigger ? 0 : -32768, 32767);
    }
    add_pov(0);
    for (int i = 0; i < 11; i++) add_button(i);
  }

  void build_joystick_objects() {
    int axes = SDL_JoystickNumAxes(joystick_);
    // The caps of 8 axes, 4 hats and 128 buttons are what the state record can hold; further
    // controls are left out.
    for (int i = 0; i < axes && i < 8; i++) add_axis(i, -32768, 32767);
    int hats = SDL_JoystickNumHats(joystick_);
    for (int i = 0; i < hats && i < 4; i++) add_pov(i);
    int buttons = SDL_JoystickNumButtons(joystick_);
    for (int i = 0; i < buttons && i < 128; i++) add_button(i);
  }

  // Converts SDL's hat bits to hundredths of a degree clockwise from up: right and down together
  // give 13500, or 135 degrees. Rest and combinations outside the eight directions give centred.
  static uint32_t pov_from_hat(uint8_t hat) {
    switch (hat) {
      case SDL_HAT_UP:
        return 0;
      case SDL_HAT_RIGHTUP:
        return 4500;
      case SDL_HAT_RIGHT:
        return 9000;
      case SDL_HAT_RIGHTDOWN:
        return 13500;
      case SDL_HAT_DOWN:
        return 18000;
      case SDL_HAT_LEFTDOWN:
        return 22500;
      case SDL_HAT_LEFT:
        return 27000;
      case SDL_HAT_LEFTUP:
        return 31500;
      default:
        return POV_CENTRED;
    }
  }

  void read_pad(ControllerRecord& out) {
    for (int i = 0; i < 6; i++) out.set_axis(i, SDL_GameControllerGetAxis(pad_, PAD_AXES[i]));
    // The four pad buttons are combined into the same bits a joystick hat uses. Up with right
    // makes SDL_HAT_RIGHTUP and so 4500, while up with down matches no direction and reads as
    // centred.
    uint8_t hat = SDL_HAT_CENTERED;
    if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    if (SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    out.set_pov(0, pov_from_hat(hat));
    for (int i = 0; i < 11; i++) out.set_button(i, SDL_GameControllerGetButton(pad_, PAD_BUTTONS[i]) != 0);
  }

  void read_joystick(ControllerRecord& out) {
    for (const ControllerObject& o : objects_) {
      if (o.type == OBJ_ABS_AXIS) out.set_axis(o.instance, SDL_JoystickGetAxis(joystick_, o.instance));
      if (o.type == OBJ_POV) out.set_pov(o.instance, pov_from_hat(SDL_JoystickGetHat(joystick_, o.instance)));
      if (o.type == OBJ_PUSH_BUTTON)
        out.set_button(o.instance, SDL_JoystickGetButton(joystick_, o.instance) != 0);
    }
  }

  SDL_Window** window_;
  SDL_GameController* pad_ = nullptr;
  SDL_Joystick* joystick_ = nullptr;
  std::vector<ControllerObject> objects_;
  bool acquired_ = false;
};

// The running program's backend. The public calls come from the program, while on_event is entered
// from SDL whenever an event is queued, which can happen inside an SDL call made here.
class SdlInputBackend : public InputBackend {
 public:
  ~SdlInputBackend() override { stop(); }

  bool start() override {
    // A second start must not add the watch or the subsystem references again, since stop undoes
    // them once.
    if (started_) return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
    // Without controller support the devices are still read.
    joysticks_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    SDL_AddEventWatch(&SdlInputBackend::watch, this);
    active_backend = this;
    started_ = true;
    return true;
  }

  void stop() override {
    if (!started_) return;
    release_devices();
    // The watch holds a raw pointer to this object, so it must be gone before the object is
    // destroyed.
    SDL_DelEventWatch(&SdlInputBackend::watch, this);
    if (active_backend == this) active_backend = nullptr;
    if (joysticks_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    started_ = false;
  }

  bool create_mouse() override { return started_; }
  bool setup_mouse(void* window, int buffer_size) override {
    // This window also decides the focus tests of the keyboard and the controllers; setup_keyboard
    // ignores its own window argument.
    window_ = win::sdl_window(window);
    mouse_.size = buffer_size;
    return buffer_size > 0;
  }
  bool create_keyboard() override { return started_; }
  bool setup_keyboard(void*, int buffer_size) override {
    keyboard_.size = buffer_size;
    return buffer_size > 0;
  }

  void release_devices() override {
    // The unacquire calls take the mutex themselves, and it is not recursive, so they run before
    // the lock below.
    unacquire_mouse();
    unacquire_keyboard();
    std::lock_guard<std::mutex> lock(mutex_);
    mouse_.items.clear();
    keyboard_.items.clear();
  }

  AcquireResult acquire_mouse() override {
    AcquireResult r = acquire(mouse_);
    // Only a fresh acquisition changes the pointer grab; already and failed leave it as it was.
    if (r == AcquireResult::ok) update_confinement();
    return r;
  }
  AcquireResult acquire_keyboard() override { return acquire(keyboard_); }
  void unacquire_mouse() override {
    // The old state is copied out under the lock and used after it, because update_confinement
    // locks the same mutex.
    bool was_acquired;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      was_acquired = mouse_.acquired;
      mouse_.acquired = false;
    }
    if (was_acquired) update_confinement();
  }
  void confine_pointer_in_window(bool on) override {
    confine_in_window_ = on;
    update_confinement();
  }
  void unacquire_keyboard() override {
    std::lock_guard<std::mutex> lock(mutex_);
    keyboard_.acquired = false;
  }

  int read_mouse(InputItem* items, int max) override { return read(mouse_, items, max); }
  int read_keyboard(InputItem* items, int max) override { return read(keyboard_, items, max); }

  void cursor_position(int& x, int& y) override { SDL_GetMouseState(&x, &y); }

  LockKeys lock_keys() override {
    SDL_Keymod mod = SDL_GetModState();
    return {(mod & KMOD_NUM) != 0, (mod & KMOD_CAPS) != 0, (mod & KMOD_SCROLL) != 0};
  }

  // The layout is told by the characters of a few keys: AZERTY, QWERTZ, else US.
  const char* keyboard_layout_name() override {
    if (SDL_GetKeyFromScancode(SDL_SCANCODE_Q) == SDLK_a) return "0000040C";
    if (SDL_GetKeyFromScancode(SDL_SCANCODE_Y) == SDLK_z) return "00000407";
    return "00000409";
  }

  uint32_t now_ms() override { return os::now_ms(); }

  // Without the joystick subsystem the count is 0, so a caller looping over it opens nothing.
  int controller_count() override { return joysticks_ ? SDL_NumJoysticks() : 0; }

  std::unique_ptr<InputController> open_controller(int index) override {
    auto c = std::make_unique<SdlController>(index, &window_);
    if (!c->opened()) return nullptr;
    return c;
  }

  // Remembers the target of a pointer warp so that on_event can drop the motion it causes. Only
  // the latest target is kept; a second warp before the first motion replaces it.
  void note_warp(int x, int y) {
    std::lock_guard<std::mutex> lock(mutex_);
    warp_pending_ = true;
    warp_x_ = x;
    warp_y_ = y;
  }

 private:
  // The waiting items of one device. Its size stays 0 until setup, so nothing is stored before
  // that.
  struct Buffer {
    std::deque<InputItem> items;
    int size = 0;
    bool acquired = false;
  };

  // The pointer stays inside the window while the mouse is acquired, in full screen or when asked.
  void update_confinement() {
    if (!window_) return;
    bool acquired;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      acquired = mouse_.acquired;
    }
    const bool full_screen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    // The lock is already released here: an event queued during this call would enter on_event,
    // which takes the same mutex.
    SDL_SetWindowGrab(window_, acquired && (full_screen || confine_in_window_) ? SDL_TRUE : SDL_FALSE);
  }

  AcquireResult acquire(Buffer& device) {
    // Focus is required even for a device already acquired, so without it the answer is failed
    // rather than already.
    if (!started_ || !window_has_focus(window_)) return AcquireResult::failed;
    std::lock_guard<std::mutex> lock(mutex_);
    if (device.acquired) return AcquireResult::already;
    device.acquired = true;
    return AcquireResult::ok;
  }

  int read(Buffer& device, InputItem* items, int max) {
    // Pumping runs the watch on this thread, and the watch locks the mutex, so this must come
    // before the lock or it would deadlock. A focus loss found while pumping makes this same call
    // answer -1.
    SDL_PumpEvents();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!device.acquired) return -1;
    int n = 0;
    while (n < max && !device.items.empty()) {
      items[n++] = device.items.front();
      device.items.pop_front();
    }
    return n;
  }

  // Caller holds the lock.
  void add(Buffer& device, uint32_t ofs, uint32_t data, uint32_t time) {
    // The number is used up even when the item is then dropped, because the device is not acquired
    // or its buffer is full. Sequence numbers therefore rise across both devices but may have
    // gaps.
    InputItem item{ofs, data, time, ++sequence_};
    if (device.acquired && static_cast<int>(device.items.size()) < device.size) device.items.push_back(item);
  }

  static int watch(void* self, SDL_Event* event) {
    static_cast<SdlInputBackend*>(self)->on_event(*event);
    // SDL ignores what a watch returns, so the event reaches the queue in any case.
    return 1;
  }

  // The watch runs as SDL queues the event, so the item takes the program clock at that moment.
  void on_event(const SDL_Event& e) {
    const uint32_t now = os::now_ms();
    std::lock_guard<std::mutex> lock(mutex_);
    switch (e.type) {
      case SDL_MOUSEMOTION:
        // A motion that ends exactly on the pending warp target is taken as the warp's own and not
        // reported as movement. Motion elsewhere is counted and leaves the warp pending.
        if (warp_pending_ && e.motion.x == warp_x_ && e.motion.y == warp_y_) {
          warp_pending_ = false;
          break;
        }
        {
          // The window shows the back buffer scaled: a move is counted in back-buffer pixels, so the
          // pointer stays on the picture's point under the system cursor. Fractions carry over.
          const double scale = window_picture_scale();
          motion_x_ += e.motion.xrel / scale;
          motion_y_ += e.motion.yrel / scale;
          // The cast cuts toward zero and the rest is kept, in both directions. At scale 2, a move
          // of 3 makes 1.5, which reports 1 and keeps 0.5; the next move of 3 makes 2.0, which
          // reports 2 and keeps nothing.
          const int dx = static_cast<int>(motion_x_), dy = static_cast<int>(motion_y_);
          motion_x_ -= dx;
          motion_y_ -= dy;
          if (dx) add(mouse_, MOUSE_OFS_X, static_cast<uint32_t>(dx), now);
          if (dy) add(mouse_, MOUSE_OFS_Y, static_cast<uint32_t>(dy), now);
          break;
        }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // Buttons other than these three give 0 and are skipped below. 0 is also the X axis
        // offset, but no button uses it, as theirs start at 12.
        uint32_t ofs = e.button.button == SDL_BUTTON_LEFT     ? MOUSE_OFS_BUTTON0
                       : e.button.button == SDL_BUTTON_RIGHT  ? MOUSE_OFS_BUTTON1
                       : e.button.button == SDL_BUTTON_MIDDLE ? MOUSE_OFS_BUTTON2
                                                              : 0;
        if (ofs) add(mouse_, ofs, e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0, now);
        break;
      }
      case SDL_MOUSEWHEEL: {
        // Two notches away from the user give 240. SDL reverses the sign for a flipped wheel, and
        // the negation below turns it back.
        int dz = e.wheel.y * WHEEL_NOTCH;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dz = -dz;
        if (dz) add(mouse_, MOUSE_OFS_Z, static_cast<uint32_t>(dz), now);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Auto-repeat is dropped, so a held key yields one press and one release.
        if (e.key.repeat) break;
        uint8_t scan = scan_from_sdl_scancode(e.key.keysym.scancode);
        // A scan code of 0 marks a key without a code here, and it queues nothing.
        if (scan) add(keyboard_, scan, e.type == SDL_KEYDOWN ? 0x80 : 0, now);
        break;
      }
      case SDL_WINDOWEVENT:
        // Losing the focus unacquires both devices, as a foreground device does.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && window_ &&
            e.window.windowID == SDL_GetWindowID(window_)) {
          // The mutex is already held, so the flags are cleared directly; unacquire_mouse would
          // lock it again. Items already buffered stay and can be read after the next acquire.
          mouse_.acquired = false;
          keyboard_.acquired = false;
        }
        break;
      default:
        break;
    }
  }

  // Guards the two buffers' items and acquired flags, the sequence counter, the pending warp and
  // the motion remainders. The window, started_ and confine_in_window_ are used without it.
  std::mutex mutex_;
  Buffer mouse_;
  Buffer keyboard_;
  SDL_Window* window_ = nullptr;
  // One counter for both devices, so that sorting by it restores the order in which mouse and
  // keyboard events came.
  uint32_t sequence_ = 0;
  bool started_ = false;
  bool joysticks_ = false;
  bool warp_pending_ = false;
  bool confine_in_window_ = false;
  int warp_x_ = 0;
  int warp_y_ = 0;
  // The parts of a back-buffer pixel moved and not yet counted.
  double motion_x_ = 0.0;
  double motion_y_ = 0.0;
};

}  // namespace

std::unique_ptr<InputBackend> make_sdl_input_backend() {
  return std::make_unique<SdlInputBackend>();
}

// Moves the pointer without the jump counting as mouse movement. The window is cast straight to
// SDL_Window, whereas setup_mouse converts its handle through win::sdl_window.
void sdl_warp_mouse(void* window, int x, int y) {
  if (!window) return;
  // The target is noted before the warp, since the resulting motion event may reach the watch
  // during the SDL call.
  if (active_backend) active_backend->note_warp(x, y);
  SDL_WarpMouseInWindow(static_cast<SDL_Window*>(window), x, y);
}

}  // namespace input
