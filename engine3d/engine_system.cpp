#include "engine3d/engine_system.h"

#include <cstdlib>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/palette.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/screen_guard.h"
#include "engine3d/surface.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture_array.h"
#include "foundation/async_reader.h"
#include "foundation/error_reporter.h"
#include "foundation/mem.h"
#include "foundation/shared_buffer.h"
#include "media/ambient_music_player.h"
#include "media/media_imports.h"
#include "media/mouse_cursor.h"
#include "media/mouse_key.h"
#include "media/music_player.h"
#include "media/video_reader.h"

EngineSystem* EngineSystem::instance = nullptr;

EngineSystem::EngineSystem() {
  instance = this;
  if (shared_file_buffer.create("sysen", __LINE__)) shared_buffer = shared_file_buffer.get();
}

EngineSystem::~EngineSystem() {
  if (instance == this) instance = nullptr;
  if (shared_buffer) shared_file_buffer.free("sysen", __LINE__);
  shared_buffer = nullptr;
}

int EngineSystem::init(void* instance_handle, const DisplayMode& mode, const VideoOptions& options) {
  fast_present = 1;
  set_data_paths();
  display = mode;
  video = options;
  if (!create(instance_handle)) return 0;
  return start_engine();
}

// An exit through a fatal error leaves the engine running: it stops in its order before the static
// objects it uses are destroyed (registered once the static objects exist, so it runs first).
void EngineSystem::stop_at_exit() {
  if (instance) instance->stop_engine();
}

int EngineSystem::start_engine() {
  static const bool stop_registered = std::atexit(&EngineSystem::stop_at_exit) == 0;
  (void)stop_registered;
  video.window = hwnd;
  video.fast_present = fast_present;
  if (!render_device.create(video)) return 0;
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
  texture_array.init(video.texture_detail);
  main_scene.reset();
  main_camera.init();
  main_camera.set_viewport(&back_buffer, &depth_buffer, display.view_left, display.view_top,
                           display.view_right, display.view_bottom);
  main_camera.set_scene(&main_scene);
  engine_imports.init_2d();
  mouse.init(hwnd, nullptr, display);
  mouse_cursor.init(static_cast<int>(render_device.present_params.back_buffer_count), display);
  mouse_cursor.set_cursor(1);
  mouse_cursor.move(mouse.x, mouse.y);
  mouse.hide_cursor();
  msg_box.set_guard(&screen_guard_enter, &screen_guard_leave);
  return 1;
}

void EngineSystem::stop_engine() {
  if (!engine_started) return;
  msg_box.set_guard(nullptr, nullptr);
  mouse_cursor.deinit();
  mouse.deinit();
  engine_imports.deinit_2d();
  main_camera.deinit();
  main_scene.free_all();
  video_player.close();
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
  // The base swallows keyboard-layout switch requests: the layout cannot change while the game runs.
  return Window::window_proc(window, message, wparam, lparam);
}

void EngineSystem::on_deactivate() {
  Window::on_deactivate();
  // Music and ambience are silent and the box voices paused while another window has the focus.
  music_player.set_volume(0);
  ambient_music_player.set_volume(0);
  // Not built yet: the message array's voices pause here.
  engine_imports.pause_dialog_voices(0);
  if (engine_started) mouse.unacquire();
}

void EngineSystem::on_activate() {
  Window::on_activate();
  if (engine_started) {
    restore_device();
    mouse.reacquire();
  }
  const SoundSettings sound = media_imports.sound_settings();
  music_player.set_volume(sound.music_volume);
  ambient_music_player.set_volume(sound.ambient_volume);
  // Not built yet: the message array's voices resume here.
  engine_imports.pause_dialog_voices(1);
  if (engine_started && mouse_cursor.current) mouse_cursor.set_cursor(mouse_cursor.current);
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

void error_hook_before() {}

void error_hook_show() {
  if (render_device.state < 2) return;
  if (render_device.state == 3 && back_buffer.surface) back_buffer.push_unlock();
  render_device.present_rest();
}

void error_hook_after() {
  if (render_device.state < 2) return;
  render_device.present_counted();
  if (render_device.state == 3 && back_buffer.surface) back_buffer.pop_unlock();
}

void install_error_hooks() {
  error_reporter.set_hook_before(&error_hook_before);
  error_reporter.set_hooks(&error_hook_show, &error_hook_after);
}
