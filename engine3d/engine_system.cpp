#include "engine3d/engine_system.h"

#include "engine3d/camera.h"
#include "engine3d/palette.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/surface.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture_array.h"
#include "foundation/async_reader.h"
#include "foundation/mem.h"
#include "game/display_mode.h"
#include "media/mouse_cursor.h"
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

uint8_t* EngineSystem::get_shared_buffer() {
  return instance ? instance->shared_buffer : nullptr;
}

int EngineSystem::init(void* instance_handle) {
  fast_present = 1;
  set_data_paths();
  set_display_mode(0);
  if (!create(instance_handle)) return 0;
  return start_engine();
}

int EngineSystem::start_engine() {
  set_display_mode(0);
  if (!render_device.create()) return 0;
  engine_started = 1;
  std_palette.init(render_device.device);
  std_palette.load("RESOURCE\\PAL_STD.RES");
  if (!render_device.back_surface) return 0;
  back_buffer.attach(render_device.back_surface);
  std_palette.set_surface(&back_buffer);
  if (!render_device.depth_surface) return 0;
  depth_buffer.attach(render_device.depth_surface);
  async_reader.init();
  tex_dir.init();
  texture_array.init();
  main_scene.reset();
  main_camera.init();
  main_camera.set_viewport(&back_buffer, &depth_buffer, display_mode.view_left, display_mode.view_top,
                           display_mode.view_right, display_mode.view_bottom);
  main_camera.set_scene(&main_scene);
  mouse.init(hwnd, nullptr);
  mouse_cursor.init(static_cast<int>(render_device.present_params.back_buffer_count));
  mouse_cursor.set_cursor(1);
  mouse_cursor.move(mouse.x, mouse.y);
  mouse.hide_cursor();
  return 1;
}

void EngineSystem::stop_engine() {
  if (!engine_started) return;
  mouse_cursor.deinit();
  mouse.deinit();
  main_camera.deinit();
  main_scene.free_all();
  texture_array.deinit();
  tex_dir.deinit();
  async_reader.shutdown();
  if (std_palette.is_initialised()) {
    depth_buffer.release();
    back_buffer.release();
    std_palette.deinit();
  }
  render_device.release();
  engine_started = 0;
}

void EngineSystem::close() {
  if (closing) stop_engine();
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
  if (!engine_started) return;
  restore_device();
  mouse.reacquire();
  if (mouse_cursor.current) mouse_cursor.set_cursor(mouse_cursor.current);
}

// Data names resolve under the current folder, the data folder.
void EngineSystem::set_data_paths() {}

// A lost device is reset when it may be; the buffer wrappers then take the new surfaces.
void EngineSystem::restore_device() {
  if (render_device.test_device() != 1) return;
  back_buffer.replace(nullptr);
  depth_buffer.replace(nullptr);
  render_device.reset_device();
  back_buffer.replace(render_device.back_surface);
  if (render_device.depth_surface) depth_buffer.replace(render_device.depth_surface);
}

void EngineSystem::present() {
  if (engine_started) render_device.present();
}
