// The engine system object: the window class of the engine and base of the application object.
// It starts and stops the engine pieces around the main window and holds the 65536-byte buffer
// that resource packs opened in shared mode read into.
#pragma once

#include <cstdint>

#include "foundation/window.h"

class EngineSystem : public Window {
 public:
  static constexpr uint32_t SHARED_BUFFER_SIZE = 65536;

  EngineSystem();
  ~EngineSystem() override;

  // The shared buffer of the engine system object that exists (the application object `sys`),
  // or null when none is constructed.
  static uint8_t* get_shared_buffer();

  // Sets the fast-pacing flag, sets the data paths, creates the window and starts the engine.
  // Answers 1 when ready, 0 when a step failed.
  int init(void* instance_handle);
  // Starts the engine pieces in their fixed order (display mode, render device, palette, back and
  // depth buffers, background reader, texture folders and manager, input, cursor); 0 at the first
  // step that fails. stop_engine stops them in the reverse order.
  int start_engine();
  void stop_engine();
  void close() override;
  intptr_t window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  void on_deactivate() override;
  void on_activate() override;
  virtual void set_data_paths();
  virtual void restore_device();
  // Shows the frame drawn since the last present.
  void present();

  uint8_t fast_present = 0;  // fast pacing: the loop runs at 500 frames per second
  uint8_t* shared_buffer = nullptr;
  uint8_t engine_started = 0;

 private:
  static void stop_at_exit();
  static EngineSystem* instance;
};
