#include "flow/sys.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/frame_gate.h"
#include "engine3d/render_device.h"
#include "engine3d/texture_2d.h"
#include "engine3d/texture_array.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/music_choice.h"
#include "flow/play_overlays.h"
#include "flow/sound_start.h"
#include "foundation/byte_io.h"
#include "foundation/code_page.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/frame_timer.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"
#include "foundation/text_basic.h"
#include "foundation/text_interf.h"
#include "game/config.h"
#include "game/display_mode.h"
#include "game/profiler.h"
#include "game/remap_key_system.h"
#include "game/save_stream.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "gui/title_screen.h"
#include "media/ambient_music_player.h"
#include "media/mouse_cursor.h"
#include "media/mouse_key.h"
#include "media/music_player.h"
#include "media/sound_3d.h"
#include "media/sound_effects.h"
#include "media/sound_man.h"
#include "media/video_reader.h"
#include "physics/physis_sys.h"
#include "platform/os/os_file.h"
#include "platform/window/os_window.h"
#include "screens/main_game_interface.h"
#include "screens/main_menu_interface.h"
#include "screens/option_menu_interface.h"
#include "screens/short_message_interface.h"
#include "screens/victory_interface.h"
#include "script/dialog_box_manager.h"
#include "script/script_screen_text.h"
#include "units/animation_particle_effect_array.h"
#include "units/unit_array.h"
#include "world/camera_manager.h"
#include "world/cloud_layer.h"
#include "world/dynamic_grass.h"
#include "world/map_prop_types.h"
#include "world/water_wave_array.h"
#include "world/world_effects.h"

Sys sys;

namespace {

volatile std::sig_atomic_t close_signalled = 0;

// Truncates toward zero into [lo, hi]; a speed from a script may be any float, NaN counts as 0.
int64_t truncate_clamped(float v, int64_t lo, int64_t hi) {
  if (!(v == v)) return 0;
  if (v <= static_cast<float>(lo)) return lo;
  if (v >= static_cast<float>(hi)) return hi;
  return static_cast<int64_t>(v);
}

}  // namespace

void request_close_from_signal() {
  close_signalled = 1;
}

Sys::~Sys() {
  close();
}

VideoOptions Sys::video_options() const {
  VideoOptions v;
  v.adapter = config.adapter;
  v.colour_bits = config.colour_bits;
  v.refresh_rate = config.refresh_rate;
  v.trilinear_filter = config.trilinear_filter;
  v.texture_detail = config.texture_detail;
  v.fast_present = fast_present;
  v.window = hwnd;
  return v;
}

int Sys::init(void* instance_handle) {
  set_display_mode(0);
  if (!EngineSystem::init(instance_handle, display_mode, video_options())) return 0;
  init_fonts();
  speed_factor = 1.0f;
  game_speed = 1.0f;
  saved_game_speed = 1;
  game_running = 1;
  music_side_environment = 1;
  return 1;
}

int Sys::create_window() {
  if (!win::create_window(GAME_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT, &Window::route_message, this)) {
    error_reporter.warn("Cannot create the main window: %s", win::last_error());
    return 0;
  }
  return hwnd != nullptr;
}

void Sys::set_data_paths() {
  EngineSystem::set_data_paths();
}

int Sys::init_fonts() {
  // Textures released while the fonts are built are freed at once.
  const int32_t keep_cache = texture_array.keep_cache;
  texture_array.keep_cache = 0;
  dialog_box_manager.init();
  start_sound_services();
  load_code_page();
  text_basic.load();
  text_interf.load();
  game_set.init();
  const int std_set = game_set.find("STD");
  if (std_set) game_set.select(std_set);
  if (std_set) load_sound_tables();
  // The fonts read their textures through the device; without one they stay empty.
  if (render_device.device) init_global_fonts();
  texture_array.keep_cache = keep_cache;
  return 1;
}

void Sys::free_fonts() {
  dialog_box_manager.deinit();
  free_global_fonts();
  stop_sound_services();
  game_set.free();
  text_basic.free();
  text_interf.free();
}

void Sys::close() {
  if (!closing) {
    if (hwnd) {
      destroy_window();
      return;
    }
    if (!created) return;
  }
  if (!created) {
    EngineSystem::close();
    return;
  }
  quit = 1;
  if (recording) end_recording();
  change_state(AppState::none);
  // The world arrays and an area still active (its light system holds the moon sprite, its glows
  // their quads) go before the engine frees what they point into.
  game.unload_world_arrays(0);
  game.free_resources();
  game.deinit();
  free_fonts();
  // The map props' models and the cloud layers (an area activated by a load that did not finish)
  // hold textures: they go before the textures do.
  free_prop_types();
  cloud_layer.free();
  EngineSystem::close();
  config.save();
}

intptr_t Sys::window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == win::MSG_CLOSE) {
    quit_request = 1;
    return 0;
  }
  if (message == win::MSG_LOST) {
    // Nothing can be shown or asked any more: the run ends as after a confirmed close.
    quit = 1;
    return 0;
  }
  return EngineSystem::window_proc(window, message, wparam, lparam);
}

void Sys::run(int skip_intro) {
  if (!skip_intro) set_state(AppState::intro);
  mouse.flush();
  repaint = 1;
  main_loop(skip_intro);
  dialog_box_manager.stop_voices();
}

void Sys::poll() {
  mouse.poll();
  music_player.update();
  ambient_music_player.update();
}

void Sys::change_state(AppState state) {
  if (trace_states) std::printf("state %d\n", state_number(state)), std::fflush(stdout);
  game.leave_state(current_state);
  if (current_state == AppState::playing && state != AppState::playing) leave_play_overlays();
  if (state != current_state) {
    previous_state = current_state;
    current_state = state;
    requested_state = state;
  }
  game.enter_state(current_state);
}

void Sys::set_game_speed(float speed) {
  game_speed = speed;
  dialog_box_manager.pause_voices(speed == 0.0f ? 0 : 1);
  // Effects fall silent while the game stands still; music and ambience go on.
  sound_man.set_volume(speed == 0.0f ? 0 : config.effect_volume);
}

void Sys::pause_game() {
  if (!game_running) return;
  game_running = 0;
  saved_game_speed = static_cast<int16_t>(truncate_clamped(game_speed, INT16_MIN, INT16_MAX));
  set_game_speed(0.0f);
}

void Sys::resume_game() {
  set_game_speed(static_cast<float>(saved_game_speed));
  game_running = 1;
}

int Sys::write(SaveWriter& w) const {
  uint8_t speed[4], saved[2], clock[4];
  bytes::put_f32(speed, game_speed);
  bytes::put_u16(saved, static_cast<uint16_t>(saved_game_speed));
  bytes::put_u32(clock, frame_clock.game_ms);
  return w.record(speed, 4) && w.record(saved, 2) && w.record(&game_running, 1) && w.record(clock, 4);
}

int Sys::read(SaveReader& r) {
  uint8_t speed[4], saved[2], running = 0, clock[4];
  if (!r.record(speed, 4) || !r.record(saved, 2) || !r.record(&running, 1) || !r.record(clock, 4)) return 0;
  game_speed = bytes::get_f32(speed);
  saved_game_speed = bytes::get_i16(saved);
  frame_clock.game_ms = bytes::get_u32(clock);
  game_running = 1;
  return 1;
}

void Sys::advance_clocks(uint32_t elapsed) {
  FrameClock& c = frame_clock;
  c.elapsed_ms = elapsed > MAX_FRAME_MS ? MAX_FRAME_MS : elapsed;
  speed_factor = c.elapsed_ms == 0 ? 1.0f : static_cast<float>(c.elapsed_ms) / 1000.0f * 30.0f;
  if (speed_factor > MAX_SPEED_FACTOR) speed_factor = MAX_SPEED_FACTOR;
  c.game_elapsed_ms = static_cast<int32_t>(
      truncate_clamped(static_cast<float>(c.elapsed_ms) * game_speed, INT32_MIN, INT32_MAX));
  c.real_ms += c.elapsed_ms;
  c.game_ms += static_cast<uint32_t>(c.game_elapsed_ms);
}

void Sys::run_frame(uint32_t now, uint32_t last) {
  const uint64_t counter = cpu_usage.read_counter();
  cpu_usage.end_frame(counter - cpu_usage.frame_start, frame_clock.real_ms);
  cpu_usage.frame_start = cpu_usage.read_counter();
  frame_timer.tick(now);
  poll();
  se.mix();
  // While the window is inactive and nothing sounds, the sound device rests.
  sound_3d.idle_output(!active || inactive);
  if (requested_state != current_state) change_state(requested_state);
  bool displayed = false;
  if (active && !inactive && ((frame_timer.not_late() && !late) || repaint)) {
    display();
    ++frame_clock.display_frames;
    repaint = 0;
    poll();
    input();
    mouse.clear_accumulated_motion();
    mouse.prev_shift_state = mouse.shift_state;
    poll();
    mouse.prev_dx = mouse.dx;
    mouse.prev_dy = mouse.dy;
    mouse.prev_dz = mouse.dz;
    mouse.dx = mouse.dy = mouse.dz = 0;
    displayed = true;
  }
  advance_clocks(recording ? RECORD_FRAME_MS : frame_clock.fixed_ms ? frame_clock.fixed_ms : now - last);
  if (frame_timer.on_rate1() && active && !inactive) {
    logic();
    ++frame_clock.logic_frames;
    poll();
  }
  // A frame that was not drawn is not presented either: the window still shows the last one (a
  // window that lost its picture asks for a repaint, which draws). A recording takes every frame.
  presented = false;
  if (displayed) {
    poll();
    if (active && !inactive && (frame_drawn || recording)) {
      present();
      presented = true;
      ++presented_frames;
      if (recording) record_frame();
    }
  }
  frame_timer.count_frame();
}

void Sys::main_loop(int skip_intro) {
  cpu_usage.init(PROFILED_SECTIONS, frame_clock.real_ms);
  if (!skip_intro) frame_clock.logic_frames = 1;
  const uint32_t start = Misc::now_ms();
  if (fast_present) {
    frame_timer.init(500, 500, 0, start);
  } else {
    frame_timer.init(30, 30, 1, start);
  }
  frame_clock.display_frames = 0;
  frame_clock.real_ms = frame_clock.game_ms = start;
  frame_clock.elapsed_ms = 0;
  uint32_t last = start;
  frames_run = 0;
  while (!quit) {
    if (close_signalled) {
      // A signal ends the run at once, through the same close as the window's.
      close_signalled = 0;
      quit = 1;
      break;
    }
    win::Msg msg;
    if (win::peek_message(msg)) {
      if (msg.message == win::MSG_QUIT) {
        quit = 1;
        break;
      }
      win::dispatch_message(msg);
      continue;
    }
    // While the window is inactive nothing is drawn: frames (polling, state switches) come at the
    // slow rate instead of waking the processor 500 times a second.
    uint32_t wait = frame_timer.time_left(Misc::now_ms());
    if (!active || inactive) {
      const uint32_t since = Misc::now_ms() - last;
      wait = since < INACTIVE_FRAME_MS ? INACTIVE_FRAME_MS - since : 0;
    } else if (!presented) {
      // No present paced the frame that was not shown: the next comes when a present would have
      // let it.
      const uint32_t since = Misc::now_ms() - last;
      wait = std::max(wait, since < UNSHOWN_FRAME_MS ? UNSHOWN_FRAME_MS - since : 0);
    }
    if (win::wait_message(wait) != win::WaitResult::timeout) continue;
    const uint32_t now = Misc::now_ms();
    run_frame(now, last);
    last = now;
    if (frame_limit && ++frames_run == frame_limit && hwnd) win::post_message(hwnd, win::MSG_CLOSE);
  }
  cpu_usage.deinit();
}

int Sys::input() {
  mouse.next_event();
  // The dialog boxes see every event of play and take none.
  if (current_state == AppState::playing) dialog_box_manager.process_input(0);
  if (mouse_cursor.current == 2) mouse_cursor.set_cursor(1);
  // Asked every frame; Enter does not end a caption early.
  title_screen.skip_requested();
  if (battle.is_running()) {
    // In the command mode the keys of the mode before it stay in force.
    int32_t scheme = player_controller.mode;
    if (scheme == COMMAND_MODE) scheme = player_controller.previous_mode;
    if (remap_key_system.is_pressed(scheme, SCREENSHOT_ACTION)) {
      save_screenshot();
      short_message_interface.add_message(SCREENSHOT_NOTICE, 2, 0);
    }
  }
  // The final victory takes every event before any other screen.
  if (victory_interface.input()) return 1;
  if (game.command_prompt_input(mouse.event_key)) return 1;
  // The open screens in their order; the first that takes the event ends the pass.
  if (option_menu_interface.input()) return 1;
  if (input_overlays(current_state)) return 1;
  return game.input_state(current_state);
}

void Sys::display() {
  render_device.reset_frame_stats();
  // Device work waits at the gate until the frame is known to differ from the last one drawn.
  frame_gate.hold();
  if (quit_request) {
    // The quit screen alone.
    game.draw_quit();
    describe_frame();
    const bool draw = frame_gate.finish(repaint != 0);
    frame_drawn = draw;
    if (draw) ++drawn_frames;
    if (draw && screen_2d.can_render())
      screen_2d.render();
    else
      screen_2d.clear_layers();
    return;
  }
  if (current_state != AppState::boot && current_state != AppState::main_menu &&
      current_state != AppState::credits)
    main_menu_interface.reset_positions();
  game.draw_state(current_state);
  draw_overlays(current_state);
  // Movies opened by other screens advance here; the intro advances its own.
  if (video_player.is_open && current_state != AppState::intro) {
    const uint32_t now = Misc::now_ms();
    if (movie_start_time == 0) movie_start_time = now;
    const int answer = video_player.update(now - movie_start_time);
    if (answer == VideoReader::ENDED || answer == VideoReader::ENDED_WITH_PICTURE) {
      video_player.close();
      movie_start_time = 0;
    }
  }
  game.draw_command_prompt();
  // What the scripts queued for the screen in the last logic pass, drawn once.
  script_screen_texts.draw();
  // The timed caption lies over every other picture of the frame.
  title_screen.draw();
  describe_frame();
  // The 2D layers are drawn over the frame, or emptied when the device cannot draw or the frame
  // would come out as the last one drawn.
  const bool draw = frame_gate.finish(repaint != 0);
  frame_drawn = draw;
  if (draw) ++drawn_frames;
  if (draw && screen_2d.can_render())
    screen_2d.render();
  else
    screen_2d.clear_layers();
  texture_array.trim_cache(2);
  texture_array.poll_loads(0);
  render_device.end_frame_stats();
}

void Sys::describe_frame() {
  screen_2d.describe_layers();
  // The cursor is not described: the hardware cursor is laid over the window, never into the frame.
  frame_gate.describe_value(main_camera.current_view());
  // A movie's picture, drawn or not, changes the frame.
  if (video_player.is_open && video_player.texture)
    frame_gate.describe_value(video_player.texture->content_version);
}

void Sys::logic() {
  title_screen.update();
  if (game_speed != 0.0f && !quit_request) {
    if (current_state == AppState::intro) game.animate_intro();
    if (current_state == AppState::playing) {
      main_game_interface.animate();
      cut_scene_interface.animate();
    }
  }
  if (current_state == AppState::main_menu && !quit_request) game.animate_main_menu();
  // The world's own steps while a battle runs and the game time flows.
  if (battle.is_running() && game_speed != 0.0f && !quit_request) {
    // The units first: the effects after them see where they stand this frame.
    unit_array.process();
    water_wave_array.update();
    dynamic_grass.update();
  }
  if (current_state == AppState::playing && animation_particle_effect_array.live_count() > 0)
    animation_particle_effect_array.process(&main_camera);
  if (current_state == AppState::credits && !quit_request) game.animate_credits();
  if (current_state == AppState::main_menu || current_state == AppState::playing)
    option_menu_interface.animate();
  if (!quit_request) animate_overlays(current_state);
  if (current_state == AppState::test_world && !quit_request) game.animate_test_world();
  if (battle.is_running() && !quit_request) {
    process_world_effects(main_camera);
    game.play_tick();
  }
  // The world view's step: lights at the time of day, the listener, the view distance and fog.
  if (current_state == AppState::playing && battle.is_running() && !quit_request) {
    camera_manager.update();
    // The bodies move by the motions the units and the controller gave them this tick.
    physis_sys.step();
  }
  game.animate_quit();
  sound_man.reap_channels();
  if (quit_request) {
    // Once the quit screen has ended the run it is not opened again.
    if (!quit) game.open_quit();
  } else {
    music_choice.choose(gather_music_situation(), music_deck());
  }
}

void Sys::record_frame() {
  if (!render_device.created || !render_device.device) return;
  if (!record_grab.surface) {
    GpuSurface* grab = nullptr;
    if (gpu_failed(render_device.device->create_image_surface(
            uint32_t(display_mode.width), uint32_t(display_mode.height), D3DFMT_A8R8G8B8, &grab)))
      return;
    record_grab.attach(grab);
    grab->release();
  }
  if (gpu_failed(render_device.device->get_front_buffer(record_grab.surface))) return;
  if (video_cap.open && video_cap.frame_buffer) {
    // The top screen row becomes the buffer's last row; a capture of another size takes the part
    // both share.
    const size_t row_bytes = size_t(video_cap.width) * size_t(video_cap.bytes_per_pixel);
    const size_t copy_bytes =
        std::min(row_bytes, size_t(record_grab.width()) * size_t(record_grab.bytes_per_pixel));
    const int32_t rows = std::min(video_cap.height, record_grab.height());
    record_grab.lock();
    if (record_grab.bits) {
      for (int32_t y = 0; y < rows; ++y)
        std::memcpy(video_cap.frame_buffer + size_t(video_cap.height - 1 - y) * row_bytes,
                    record_grab.bits + size_t(y) * size_t(record_grab.pitch), copy_bytes);
    }
    record_grab.unlock();
  }
  video_cap.write_frame(nullptr, static_cast<int>(uint64_t(recorded_frames) * 100 / 3));
  ++recorded_frames;
}

void Sys::end_recording() {
  record_grab.release();
  video_cap.end();
  recording = 0;
  recorded_frames = 0;
}
