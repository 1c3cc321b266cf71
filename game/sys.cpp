/*
 * Drives the application from start to shutdown: it brings up the engine, fonts and sound, runs
 * the message and frame loop, and takes everything down again. main_loop hands each due frame to
 * run_frame, which switches state if asked, draws, reads input, advances the clocks and then runs
 * the logic. Drawing, input and logic go by current_state, while a waiting change sits in
 * requested_state until a frame picks it up. Two flags end the run: quit_request brings up the
 * quit screen, quit leaves the loop.
 */
#include "game/sys.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine3d/render_device.h"
#include "engine3d/texture_array.h"
#include "foundation/code_page.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_timer.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"
#include "foundation/text_basic.h"
#include "foundation/text_interf.h"
#include "game/config.h"
#include "game/display_mode.h"
#include "game/game.h"
#include "game/profiler.h"
#include "game/sound_start.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "gui/title_screen.h"
#include "media/ambient_music_player.h"
#include "media/mouse_cursor.h"
#include "media/mouse_key.h"
#include "media/music_player.h"
#include "media/sound_effects.h"
#include "media/sound_man.h"
#include "media/video_reader.h"
#include "models/mesh_environment.h"
#include "platform/os/os_file.h"
#include "platform/window/os_window.h"
#include "screens/main_menu_interface.h"

Sys sys;

namespace {

// A signal handler may write little more than a volatile sig_atomic_t, so
// request_close_from_signal just sets this and main_loop does the rest.
volatile std::sig_atomic_t close_signalled = 0;

// Truncates toward zero into [lo, hi]; a speed from a script may be any float, NaN counts as 0.
int64_t truncate_clamped(float v, int64_t lo, int64_t hi) {
  if (!(v == v)) return 0;
  // The range tests come before the cast because converting a float that does not fit is
  // undefined. With the int16_t limits, -2.7 gives -2 and 1e9 gives 32767.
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
  // The clocks are handed over as functions, so each call reads the current value; the lambdas
  // capture nothing and go through the global sys.
  v.real_clock = [] { return sys.frame_clock; };
  v.game_clock = [] { return sys.game_clock; };
  return v;
}

int Sys::init(void* instance_handle) {
  set_display_mode(0);
  // A failed engine start returns before the 2D screen, the fonts or the speeds are touched.
  if (!EngineSystem::init(instance_handle, display_mode, video_options())) return 0;
  screen_2d.init();
  config.validate_video();
  init_fonts();
  speed_factor = 1.0f;
  game_speed = 1.0f;
  // Lets resume_game give normal speed even when nothing was paused before.
  saved_game_speed = 1;
  game_running = 1;
  music_side_environment = 1;
  // The meshes read the game clock (flip-book textures) and the water option through these.
  mesh_environment.game_time_ms = [] { return sys.game_clock; };
  mesh_environment.water_detail = [] { return int32_t(config.water_detail); };
  return 1;
}

int Sys::create_window() {
  if (!win::create_window(GAME_TITLE, SCREEN_WIDTH, SCREEN_HEIGHT, &Window::route_message, this)) {
    error_reporter.warn("Cannot create the main window: %s", win::last_error());
    return 0;
  }
  // hwnd is not assigned here, so success also needs it to have been filled in by the time
  // win::create_window returns.
  return hwnd != nullptr;
}

void Sys::set_data_paths() {
  EngineSystem::set_data_paths();
}

int Sys::init_fonts() {
  // Textures released while the fonts are built are freed at once.
  const int32_t keep_cache = texture_array.keep_cache;
  texture_array.keep_cache = 0;
  start_sound_services();
  load_code_page();
  text_basic.load();
  text_interf.load();
  game_set.init();
  // find answers 0 when there is no such set; the start then goes on without selecting a set or
  // loading the sound tables.
  const int std_set = game_set.find("STD");
  if (std_set) game_set.select(std_set);
  if (std_set) load_sound_tables();
  // The fonts read their textures through the device; without one they stay empty.
  if (render_device.device) init_global_fonts();
  // An early return added above this line would leave the cache setting at 0.
  texture_array.keep_cache = keep_cache;
  return 1;
}

// Does more than free the fonts: it also stops the sound services that init_fonts started and
// saves the configuration, and close relies on it for both.
void Sys::free_fonts() {
  free_global_fonts();
  stop_sound_services();
  game_set.free();
  text_basic.free();
  text_interf.free();
  config.save();
}

// Works in two passes. While the window exists and closing is not set, it only destroys the window
// and returns; the teardown below is left to a call that finds closing set or hwnd empty.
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
  // Leaves the current state while the game's resources still exist; the lines after this one free
  // them.
  change_state(0);
  game.free_resources();
  game.deinit();
  free_fonts();
  screen_2d.deinit();
  EngineSystem::close();
}

intptr_t Sys::window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // The message is not passed on to the base class. It only raises quit_request, so the window
  // stays open while display and logic show the quit screen.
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
  if (!skip_intro) set_state(14);
  mouse.flush();
  // Makes the first active frame draw even if the timer counts it as late.
  repaint = 1;
  main_loop(skip_intro);
}

// run_frame calls this up to five times, between its longer steps, so the mouse and both music
// players need not wait for a whole frame.
void Sys::poll() {
  mouse.poll();
  music_player.update();
  ambient_music_player.update();
}

// Asking for the current state again still leaves and re-enters it, but keeps previous_state as it
// was.
void Sys::change_state(int state) {
  if (trace_states) std::printf("state %d\n", state), std::fflush(stdout);
  game.leave_state(current_state);
  if (state != current_state) {
    previous_state = current_state;
    current_state = static_cast<int8_t>(state);
    // Without this, run_frame would see the old request differ from the new state and switch back.
    // It is set before enter_state, so a request made while entering survives to the next frame.
    requested_state = static_cast<int8_t>(state);
  }
  game.enter_state(current_state);
}

void Sys::set_game_speed(float speed) {
  game_speed = speed;
  // Effects fall silent while the game stands still; music and ambience go on.
  sound_man.set_volume(speed == 0.0f ? 0 : config.effect_volume);
}

void Sys::pause_game() {
  // A second pause must not get past here: it would save the speed 0 and resume_game would then
  // leave the game standing.
  if (!game_running) return;
  game_running = 0;
  saved_game_speed = static_cast<int16_t>(truncate_clamped(game_speed, INT16_MIN, INT16_MAX));
  set_game_speed(0.0f);
}

// Does not look at game_running, so a call without a pause sets the last saved speed.
void Sys::resume_game() {
  set_game_speed(static_cast<float>(saved_game_speed));
  game_running = 1;
}

void Sys::advance_clocks(uint32_t elapsed) {
  frame_elapsed = elapsed > MAX_FRAME_MS ? MAX_FRAME_MS : elapsed;
  // Scales per-frame movement to a rate of 30 frames a second: 20 ms gives 0.02 * 30 = 0.6, and
  // 100 ms gives 3 before the cap. A frame of 0 ms counts as 1.
  speed_factor = frame_elapsed == 0 ? 1.0f : static_cast<float>(frame_elapsed) / 1000.0f * 30.0f;
  if (speed_factor > MAX_SPEED_FACTOR) speed_factor = MAX_SPEED_FACTOR;
  frame_game_time = static_cast<int32_t>(
      truncate_clamped(static_cast<float>(frame_elapsed) * game_speed, INT32_MIN, INT32_MAX));
  frame_clock += frame_elapsed;
  // With a negative game speed the cast wraps, and the unsigned addition then moves the clock back
  // by the right amount.
  game_clock += static_cast<uint32_t>(frame_game_time);
}

void Sys::run_frame(uint32_t now, uint32_t last) {
  const uint64_t counter = cpu_usage.read_counter();
  cpu_usage.end_frame(counter - cpu_usage.frame_start, frame_clock);
  // Read again after end_frame, so the profiler's own bookkeeping is not counted in the next
  // frame.
  cpu_usage.frame_start = cpu_usage.read_counter();
  frame_timer.tick(now);
  poll();
  se.mix();
  // Switching before the drawing means one frame never draws one state and feeds input to another
  // because of an older request.
  if (requested_state != current_state) change_state(requested_state);
  bool displayed = false;
  if (active && !inactive && (frame_timer.not_late() || repaint)) {
    display();
    ++display_frames;
    repaint = 0;
    poll();
    input();
    // input has used the motion by now. The deltas move to the prev fields and restart at 0, so
    // each drawn frame sees just its own movement.
    mouse.clear_accumulated_motion();
    mouse.prev_shift_state = mouse.shift_state;
    poll();
    mouse.prev_dx = mouse.dx;
    mouse.prev_dy = mouse.dy;
    mouse.prev_dz = mouse.dz;
    mouse.dx = mouse.dy = mouse.dz = 0;
    displayed = true;
  }
  // Runs after drawing and before logic, so logic sees the new time. The unsigned difference stays
  // right when the millisecond counter wraps.
  advance_clocks(now - last);
  if (frame_timer.on_rate1() && active && !inactive) {
    logic();
    ++logic_frames;
    poll();
  }
  if (displayed) {
    poll();
    // The flags are tested again, so a window that went inactive since the drawing is not
    // presented.
    if (active && !inactive) present();
  }
  frame_timer.count_frame();
}

void Sys::main_loop(int skip_intro) {
  cpu_usage.init(PROFILED_SECTIONS, frame_clock);
  if (!skip_intro) logic_frames = 1;
  const uint32_t start = Misc::now_ms();
  if (fast_present) {
    frame_timer.init(500, 500, 0, start);
  } else {
    frame_timer.init(30, 30, 1, start);
  }
  display_frames = 0;
  frame_clock = game_clock = start;
  frame_elapsed = 0;
  uint32_t last = start;
  frames_run = 0;
  while (!quit) {
    // The flag is read only here, so a signal that arrives during a frame or a wait takes effect
    // on the next turn. It skips the quit screen.
    if (close_signalled) {
      // A signal ends the run at once, through the same close as the window's.
      close_signalled = 0;
      quit = 1;
      break;
    }
    win::Msg msg;
    // Messages are taken one at a time and go first; a frame runs only when the queue is empty and
    // the wait below times out.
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
      // Counted from the last frame, so messages that cut the wait short do not push the next
      // frame back.
      const uint32_t since = Misc::now_ms() - last;
      wait = since < INACTIVE_FRAME_MS ? INACTIVE_FRAME_MS - since : 0;
    }
    if (win::wait_message(wait) != win::WaitResult::timeout) continue;
    const uint32_t now = Misc::now_ms();
    run_frame(now, last);
    // now was taken before the frame ran, so the time the frame itself took counts towards the
    // next one.
    last = now;
    // The equality posts the close message once, not on each later frame; a limit of 0 never gets
    // as far as counting.
    if (frame_limit && ++frames_run == frame_limit && hwnd) win::post_message(hwnd, win::MSG_CLOSE);
  }
  cpu_usage.deinit();
}

int Sys::input() {
  mouse.next_event();
  // Cursor 2 lasts one frame: a state that wants to keep it must set it again in its input step.
  if (mouse_cursor.current == 2) mouse_cursor.set_cursor(1);
  // Asked every frame; Enter does not end a caption early.
  title_screen.skip_requested();
  return game.input_state(current_state);
}

void Sys::display() {
  render_device.reset_frame_stats();
  // The pass ends here while a quit is asked for, so none of the steps below run, from the state's
  // picture to the texture upkeep.
  if (quit_request) {
    game.draw_quit();
    return;
  }
  if (current_state != 1 && current_state != 3 && current_state != 15) main_menu_interface.reset_positions();
  game.draw_state(current_state);
  // Movies opened by other screens advance here; the intro advances its own.
  if (video_player.is_open && current_state != 14) {
    const uint32_t now = Misc::now_ms();
    // 0 means no movie is being timed. The first frame therefore passes 0 ms, and the reset at the
    // end lets the next movie start from 0 too.
    if (movie_start_time == 0) movie_start_time = now;
    const int answer = video_player.update(now - movie_start_time);
    if (answer == VideoReader::ENDED || answer == VideoReader::ENDED_WITH_PICTURE) {
      video_player.close();
      movie_start_time = 0;
    }
  }
  // The timed caption lies over every other picture of the frame.
  title_screen.draw();
  // The 2D layers are drawn over the frame, or emptied when the device cannot draw.
  if (screen_2d.can_render())
    screen_2d.render();
  else
    screen_2d.clear_layers();
  texture_array.trim_cache(2);
  texture_array.poll_loads(0);
  render_device.end_frame_stats();
}

void Sys::logic() {
  title_screen.update();
  // A game speed of 0 holds only the intro; the main menu and credits below go on moving.
  if (game_speed != 0.0f && !quit_request) {
    if (current_state == 14) game.animate_intro();
  }
  if (current_state == 3 && !quit_request) game.animate_main_menu();
  if (current_state == 15 && !quit_request) game.animate_credits();
  game.animate_quit();
  sound_man.reap_channels();
  if (quit_request) {
    // Called on every tick while the request stands, so open_quit has to cope with a quit screen
    // that is already open.
    game.open_quit();
  } else {
    choose_menu_music(current_state);
  }
}
