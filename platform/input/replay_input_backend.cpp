/*
 * Plays the part of real input devices from data set by hand. Queued mouse and keyboard items go
 * into two bounded buffers, stamped from one shared sequence counter, and the read calls drain
 * them once the device is acquired. Controllers are records kept by the backend, and an opened
 * controller is a thin view on one of them, so a change to the record shows at the next call.
 * Failure flags and the focus flag are consulted on each call they affect, which lets a run change
 * them midway.
 */
#include "platform/input/replay_input_backend.h"

#include <utility>

namespace input {

namespace {

class ReplayController : public InputController {
 public:
  // Both pointers lead into the backend, so the backend must outlive each controller it opened.
  explicit ReplayController(ReplayInputBackend::Controller* data, bool* focused)
      : data_(data), focused_(focused) {}
  ~ReplayController() override { data_->opened = false; }

  bool prepare(void*) override { return !data_->prepare_fails; }
  const std::vector<ControllerObject>& objects() const override { return data_->objects; }
  bool poll() override { return !data_->poll_fails && data_->acquired; }
  AcquireResult acquire() override {
    // Focus is tested before the acquired flag, so an acquired controller without focus answers
    // failed, not already.
    if (data_->acquire_fails || !*focused_) return AcquireResult::failed;
    if (data_->acquired) return AcquireResult::already;
    data_->acquired = true;
    return AcquireResult::ok;
  }
  void unacquire() override { data_->acquired = false; }
  bool read_state(ControllerRecord& out) override {
    // Only read_fails turns a read down; the acquired flag plays no part here.
    if (data_->read_fails) return false;
    out = data_->state;
    return true;
  }

 private:
  ReplayInputBackend::Controller* data_;
  bool* focused_;
};

}  // namespace

ReplayInputBackend::ReplayInputBackend() = default;

void ReplayInputBackend::queue(std::deque<InputItem>& buffer, int size, uint32_t ofs, uint32_t data,
                               uint32_t time) {
  // The number is taken before the room check, so a dropped item leaves a gap in the sequence
  // while the order of the rest still holds.
  InputItem item{ofs, data, time ? time : clock_ms, ++sequence_};
  // A full buffer loses the new item.
  if (static_cast<int>(buffer.size()) < size) buffer.push_back(item);
}

void ReplayInputBackend::mouse_move(int dx, int dy, uint32_t time) {
  // A diagonal move becomes two items with consecutive numbers, and an axis that did not move
  // queues nothing. A delta of -3 is stored as 0xFFFFFFFD and reads back as -3 when cast to a
  // signed int.
  if (dx) queue(mouse_items_, mouse_buffer_size_, MOUSE_OFS_X, static_cast<uint32_t>(dx), time);
  if (dy) queue(mouse_items_, mouse_buffer_size_, MOUSE_OFS_Y, static_cast<uint32_t>(dy), time);
}

void ReplayInputBackend::mouse_wheel(int dz, uint32_t time) {
  queue(mouse_items_, mouse_buffer_size_, MOUSE_OFS_Z, static_cast<uint32_t>(dz), time);
}

void ReplayInputBackend::mouse_button(int button, bool down, uint32_t time) {
  // Button offsets are consecutive: button 1 gives 12 + 1 = 13, MOUSE_OFS_BUTTON1.
  queue(mouse_items_, mouse_buffer_size_, MOUSE_OFS_BUTTON0 + static_cast<uint32_t>(button), down ? 0x80 : 0,
        time);
}

void ReplayInputBackend::key(int scan, bool down, uint32_t time) {
  queue(keyboard_items_, keyboard_buffer_size_, static_cast<uint32_t>(scan), down ? 0x80 : 0, time);
}

int ReplayInputBackend::add_controller(std::vector<ControllerObject> objects) {
  auto c = std::make_unique<Controller>();
  c->objects = std::move(objects);
  // A fresh record is all zero, which would have its hats point up; clear centres them.
  c->state.clear();
  // Each controller has its own allocation, so pointers held by opened controllers stay valid when
  // the vector grows.
  controllers_.push_back(std::move(c));
  return static_cast<int>(controllers_.size()) - 1;
}

bool ReplayInputBackend::start() {
  if (fail_step == Step::start) return false;
  started_ = true;
  return true;
}

void ReplayInputBackend::stop() {
  started_ = false;
}

bool ReplayInputBackend::create_mouse() {
  if (fail_step == Step::create_mouse) return false;
  mouse_created_ = true;
  return true;
}

bool ReplayInputBackend::setup_mouse(void*, int buffer_size) {
  if (fail_step == Step::setup_mouse) return false;
  // The new size governs later queue calls only; items already waiting are kept even if they
  // exceed it.
  mouse_buffer_size_ = buffer_size;
  return true;
}

bool ReplayInputBackend::create_keyboard() {
  if (fail_step == Step::create_keyboard) return false;
  keyboard_created_ = true;
  return true;
}

bool ReplayInputBackend::setup_keyboard(void*, int buffer_size) {
  if (fail_step == Step::setup_keyboard) return false;
  keyboard_buffer_size_ = buffer_size;
  return true;
}

void ReplayInputBackend::release_devices() {
  // Queued items and buffer sizes survive a release; only the created and acquired flags are
  // reset.
  mouse_created_ = keyboard_created_ = false;
  mouse_acquired_ = keyboard_acquired_ = false;
}

AcquireResult ReplayInputBackend::acquire(bool& flag) {
  if (!focused) return AcquireResult::failed;
  if (flag) return AcquireResult::already;
  flag = true;
  return AcquireResult::ok;
}

AcquireResult ReplayInputBackend::acquire_mouse() {
  return acquire(mouse_acquired_);
}
AcquireResult ReplayInputBackend::acquire_keyboard() {
  return acquire(keyboard_acquired_);
}
void ReplayInputBackend::unacquire_mouse() {
  mouse_acquired_ = false;
}
void ReplayInputBackend::unacquire_keyboard() {
  keyboard_acquired_ = false;
}

int ReplayInputBackend::take(std::deque<InputItem>& buffer, bool acquired, InputItem* items, int max) {
  // An unacquired device answers -1 and keeps its items, so they can still be read after a later
  // acquire. An acquired but empty one answers 0.
  if (!acquired) return -1;
  int n = 0;
  while (n < max && !buffer.empty()) {
    items[n++] = buffer.front();
    buffer.pop_front();
  }
  return n;
}

int ReplayInputBackend::read_mouse(InputItem* items, int max) {
  return take(mouse_items_, mouse_acquired_, items, max);
}

int ReplayInputBackend::read_keyboard(InputItem* items, int max) {
  return take(keyboard_items_, keyboard_acquired_, items, max);
}

void ReplayInputBackend::cursor_position(int& x, int& y) {
  x = cursor_x;
  y = cursor_y;
}

LockKeys ReplayInputBackend::lock_keys() {
  return locks;
}
const char* ReplayInputBackend::keyboard_layout_name() {
  return layout_name.c_str();
}
uint32_t ReplayInputBackend::now_ms() {
  return clock_ms;
}
int ReplayInputBackend::controller_count() {
  return static_cast<int>(controllers_.size());
}

std::unique_ptr<InputController> ReplayInputBackend::open_controller(int index) {
  if (index < 0 || index >= controller_count()) return nullptr;
  Controller* c = controllers_[static_cast<size_t>(index)].get();
  if (c->open_fails) return nullptr;
  c->opened = true;
  // The address of focused is passed rather than its value, so the controller sees later focus
  // changes.
  return std::make_unique<ReplayController>(c, &focused);
}

}  // namespace input
