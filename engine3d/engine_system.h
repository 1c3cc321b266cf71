// The engine system object: the window class of the engine and base of the application object.
// It starts and stops the engine pieces around the main window and makes the 65536-byte buffer
// that resource packs opened in shared mode read into (foundation/shared_buffer.h).
#pragma once

#include <cstdint>

#include "engine3d/render_device.h"
#include "foundation/window.h"
#include "media/display_mode.h"

class EngineSystem : public Window {
 public:
  EngineSystem();
  ~EngineSystem() override;

  // Sets the fast-pacing flag, sets the data paths, creates the window and starts the engine in
  // display mode `mode` with the player's video options (the application object chooses both).
  // Answers 1 when ready, 0 when a step failed.
  int init(void* instance_handle, const DisplayMode& mode, const VideoOptions& options);
  // Starts the engine pieces in their fixed order (render device, palette, back and depth buffers,
  // background reader, texture folders and manager, main scene and camera, 2D renderer, input,
  // cursor, the message boxes' display guard) in `display` with `video`; 0 at the first step that
  // fails. stop_engine stops them in the reverse order.
  int start_engine();
  void stop_engine();
  void close() override;
  intptr_t window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  // Losing the focus silences music and ambience, pauses the voices of message and dialog boxes and
  // lets the input devices go; regaining it repairs a lost device, takes the input back, restores
  // the volumes of the options record and resumes the voices.
  void on_deactivate() override;
  void on_activate() override;
  virtual void set_data_paths();
  virtual void restore_device();
  // Shows the frame drawn since the last present.
  void present();
  // Writes the screen as the next free screenshot file (engine3d/screenshot.cpp).
  void save_screenshot();

  uint8_t fast_present = 0;          // fast pacing: the loop runs at 500 frames per second
  uint8_t* shared_buffer = nullptr;  // shared_file_buffer's block while this object made it
  uint8_t engine_started = 0;
  DisplayMode display = {};
  VideoOptions video;

 private:
  static void stop_at_exit();
  static EngineSystem* instance;
};

// The error reporter's display hooks; the program's entry installs them (install_error_hooks) once
// the engine runs. Around a box the flip chain is brought back to its first buffer and the back
// buffer unlocked; afterwards both are restored.
void error_hook_before();
void error_hook_show();
void error_hook_after();
void install_error_hooks();
