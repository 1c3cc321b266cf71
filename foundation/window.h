// Base class of the program's one top-level window: keeps the handles and a few state flags and
// routes the messages every derived class needs (creation, destruction, painting, activation of
// the application).
#pragma once

#include <cstdint>

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Stores the instance, creates the window (create_window) and answers 1 when it exists.
  int create(void* instance_handle);

  // Slot order of the virtual operations is fixed: derived classes append theirs.
  virtual void close();
  virtual intptr_t window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  virtual int create_window();
  virtual void destroy_window();
  virtual void on_deactivate();
  virtual void on_activate();

  int on_created();
  void on_closed();
  void set_title(const char* text);

  // The procedure handed to the platform window: routes to owner->window_proc.
  static intptr_t route_message(void* owner, void* window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

  void* instance;
  void* hwnd;        // null when there is no window
  uint8_t active;    // the last activation state reported
  uint8_t inactive;  // set by on_deactivate, cleared by on_activate
  uint8_t created;   // the window exists and on_created succeeded
  uint8_t quit;      // the application's quit flag
  uint8_t repaint;   // the window needs drawing
  uint8_t closing;   // set while the destruction message is handled
  uint8_t spare[2];
};
