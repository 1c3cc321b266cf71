// The application object (global `sys`): the main window, the main loop with its clocks and game
// speed, and the application state with its switches. The clocks it advances are the frame clock
// (foundation/frame_clock.h) that every layer reads.
#pragma once

#include <cstdint>

#include "engine3d/engine_system.h"
#include "engine3d/surface.h"
#include "game/app_state.h"
#include "media/video_cap.h"

class SaveWriter;
class SaveReader;

class Sys : public EngineSystem {
 public:
  // The key action that saves a screenshot, and the notice shown afterwards (Windows-1252).
  static constexpr int SCREENSHOT_ACTION = 55;
  static constexpr const char* SCREENSHOT_NOTICE =
      "Cet \xe9"
      "cran a \xe9t\xe9 sauvegard\xe9 dans le fichier.";
  static constexpr int COMMAND_MODE = 4;

  static constexpr int SCREEN_WIDTH = 1024;
  static constexpr int SCREEN_HEIGHT = 768;
  static constexpr uint32_t MAX_FRAME_MS = 1000;
  static constexpr uint32_t INACTIVE_FRAME_MS = 33;  // frame period while the window is inactive
  static constexpr uint32_t UNSHOWN_FRAME_MS = 16;   // frame period while frames are not presented
  static constexpr float MAX_SPEED_FACTOR = 5.0f;
  static constexpr int PROFILED_SECTIONS = 97;
  static constexpr uint32_t RECORD_FRAME_MS = 33;

  ~Sys() override;

  // Chooses display mode 0 and starts the engine system in it with the player's video options.
  // Answers 1 when ready, 0 when the engine system failed.
  int init(void* instance_handle);
  // What the engine takes of the options record and of this object (window, pacing, clocks).
  VideoOptions video_options() const;
  int init_fonts();
  void free_fonts();
  // Ends the state, frees the game's resources, shuts the engine down and writes "CONFIG.DAT".
  void close() override;
  intptr_t window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  int create_window() override;
  void set_data_paths() override;

  void run(int skip_intro);
  void main_loop(int skip_intro);
  void poll();
  // One frame of the loop at time `now`, the previous frame having run at `last`.
  void run_frame(uint32_t now, uint32_t last);
  // Stores the state to switch to before the next frame.
  void set_state(AppState state) { requested_state = state; }
  // Leave handler of the current state, switch, enter handler of the new state.
  void change_state(AppState state);
  void set_game_speed(float speed);
  // The pause of screens that open over play: the speed is kept as an integer and set to 0;
  // resuming restores the kept (truncated) speed.
  void pause_game();
  void resume_game();
  // The saved-game section: the game speed, the kept speed, the running flag and the game clock.
  // Reading sets the game running: whatever screen held it paused at the save is not open now.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  // The frame passes. The input pass takes the frame's event; while a battle runs, the screenshot
  // key of the player's control scheme saves a screenshot and shows the notice.
  int input();
  // The display pass: the state's draw handler fills the 2D layers; the frame is drawn only when
  // what it shows differs from the last frame drawn (engine3d/frame_gate.h) or a repaint was asked.
  void display();
  void logic();

  // Clocks of one frame: clamps the elapsed real time, derives the speed factor and the game
  // time, and advances both clocks.
  void advance_clocks(uint32_t elapsed);

  // The recording step (nothing in the game sets the flag): while `recording` is set, each
  // presented frame is grabbed from the front buffer, copied bottom-up into the capture's frame
  // buffer and written at frame number x 100 / 3 ms, and every frame counts as RECORD_FRAME_MS of
  // elapsed time. end_recording releases the grab surface, ends the file and clears the flag.
  void record_frame();
  void end_recording();

  AppState current_state = AppState::none;
  AppState previous_state = AppState::none;
  AppState requested_state = AppState::none;
  float speed_factor = 0.0f;
  float game_speed = 0.0f;
  int16_t saved_game_speed = 0;
  uint8_t game_running = 0;
  uint8_t quit_request = 0;
  uint8_t music_side_environment = 0;

  VideoCap video_cap;
  uint8_t recording = 0;
  uint32_t recorded_frames = 0;
  Surface record_grab;

  // Frames presented and frames drawn since the start: a frame showing what the last one drawn
  // showed is neither drawn nor presented.
  uint32_t presented_frames = 0;
  uint32_t drawn_frames = 0;
  // Whether the last display pass drew its frame, and whether the last frame was presented.
  bool frame_drawn = false;
  bool presented = false;
  // The frame is late, as on a machine that falls behind: it is not drawn (nor its input taken)
  // unless a repaint is asked; its logic runs as in any frame.
  bool late = false;

  // Scripted runs: the window is asked to close after this many frames (0: never).
  uint32_t frame_limit = 0;
  uint32_t frames_run = 0;
  // Scripted runs: each state switch is printed on the standard output.
  uint8_t trace_states = 0;

 private:
  // Writes down for the frame gate what the frame shows besides the 2D layers (the camera, a movie).
  void describe_frame();
};

extern Sys sys;

// Asks the running loop to end the way closing the window does (safe from a signal handler).
void request_close_from_signal();
