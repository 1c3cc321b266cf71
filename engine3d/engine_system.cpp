#include "engine3d/engine_system.h"

#include "engine3d/render_device.h"
#include "foundation/mem.h"
#include "game/display_mode.h"
#include "media/mouse_key.h"

EngineSystem* EngineSystem::instance = nullptr;

EngineSystem::EngineSystem() {
  shared_buffer = static_cast<uint8_t*>(mem.get(SHARED_BUFFER_SIZE, "sysen", __LINE__));
  instance = this;
}

EngineSystem::~EngineSystem() {
  if (instance == this) instance = nullptr;
  mem.del(shared_buffer, "sysen", __LINE__);
  shared_buffer = nullptr;
}

uint8_t* EngineSystem::get_shared_buffer() { return instance ? instance->shared_buffer : nullptr; }

int EngineSystem::init(void* instance_handle) {
  fast_present = 1;
  set_data_paths();
  select_display_mode(0);
  if (!create(instance_handle)) return 0;
  if (!render_device.create()) return 0;
  mouse.init(hwnd, nullptr);
  engine_started = 1;
  return 1;
}

void EngineSystem::close() {
  if (closing && engine_started) {
    mouse.deinit();
    render_device.release();
    engine_started = 0;
  }
  Window::close();
}

intptr_t EngineSystem::window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return Window::window_proc(window, message, wparam, lparam);
}

void EngineSystem::on_deactivate() {
  Window::on_deactivate();
  if (engine_started) mouse.unacquire();
}

void EngineSystem::on_activate() {
  Window::on_activate();
  if (engine_started) mouse.reacquire();
}

// Data names resolve under the current folder, the data folder.
void EngineSystem::set_data_paths() {}

void EngineSystem::restore_device() {}

void EngineSystem::present() {
  if (engine_started) render_device.present();
}
