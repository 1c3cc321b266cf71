// A replayed input source: tests (and recorded-input runs) queue mouse and keyboard items,
// controller states, lock keys and the clock by hand. No SDL is involved.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/input_backend.h"

namespace input {

class ReplayInputBackend : public InputBackend {
 public:
  // Steps that can be made to fail, in the order the input object runs them.
  enum class Step { none, start, create_mouse, setup_mouse, create_keyboard, setup_keyboard };

  struct Controller {
    std::vector<ControllerObject> objects;
    ControllerRecord state;
    bool open_fails = false;
    bool prepare_fails = false;
    bool poll_fails = false;
    bool acquire_fails = false;
    bool read_fails = false;
    bool opened = false;
    bool acquired = false;
  };

  ReplayInputBackend();

  // What the tests set.
  Step fail_step = Step::none;
  bool focused = true;
  LockKeys locks;
  std::string layout_name = "00000409";
  int cursor_x = 0;
  int cursor_y = 0;
  uint32_t clock_ms = 0;

  // Queue items; each takes the next sequence number. Time 0 means the current clock.
  void mouse_move(int dx, int dy, uint32_t time = 0);
  void mouse_wheel(int dz, uint32_t time = 0);
  void mouse_button(int button, bool down, uint32_t time = 0);
  void key(int scan, bool down, uint32_t time = 0);
  // A controller with the given objects; answers its index.
  int add_controller(std::vector<ControllerObject> objects);
  Controller& controller(int index) { return *controllers_[index]; }

  // Items still waiting in each device buffer.
  size_t mouse_pending() const { return mouse_items_.size(); }
  size_t keyboard_pending() const { return keyboard_items_.size(); }
  bool mouse_acquired() const { return mouse_acquired_; }
  bool keyboard_acquired() const { return keyboard_acquired_; }
  bool started() const { return started_; }
  bool devices_released() const { return !mouse_created_ && !keyboard_created_; }

  bool start() override;
  void stop() override;
  bool create_mouse() override;
  bool setup_mouse(void* window, int buffer_size) override;
  bool create_keyboard() override;
  bool setup_keyboard(void* window, int buffer_size) override;
  void release_devices() override;
  AcquireResult acquire_mouse() override;
  AcquireResult acquire_keyboard() override;
  void unacquire_mouse() override;
  void unacquire_keyboard() override;
  int read_mouse(InputItem* items, int max) override;
  int read_keyboard(InputItem* items, int max) override;
  void cursor_position(int& x, int& y) override;
  LockKeys lock_keys() override;
  const char* keyboard_layout_name() override;
  uint32_t now_ms() override;
  int controller_count() override;
  std::unique_ptr<InputController> open_controller(int index) override;

 private:
  void queue(std::deque<InputItem>& buffer, int size, uint32_t ofs, uint32_t data, uint32_t time);
  static int take(std::deque<InputItem>& buffer, bool acquired, InputItem* items, int max);
  AcquireResult acquire(bool& flag);

  std::deque<InputItem> mouse_items_;
  std::deque<InputItem> keyboard_items_;
  std::vector<std::unique_ptr<Controller>> controllers_;
  uint32_t sequence_ = 0;
  int mouse_buffer_size_ = MOUSE_BUFFER_SIZE;
  int keyboard_buffer_size_ = KEYBOARD_BUFFER_SIZE;
  bool started_ = false;
  bool mouse_created_ = false;
  bool keyboard_created_ = false;
  bool mouse_acquired_ = false;
  bool keyboard_acquired_ = false;
};

}  // namespace input
