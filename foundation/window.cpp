/*
 * Runs the life of a platform window from creation to destruction and turns its messages into
 * flags. route_message passes each message to the owner's virtual window_proc. Closing takes two
 * passes through close(): the first destroys the window, and the destruction message then calls
 * close() again with closing set, which runs on_closed if the window was created.
 */
#include "foundation/window.h"

#include "platform/os/os_dialog.h"
#include "platform/window/os_window.h"

Window::Window()
    : instance(nullptr),
      hwnd(nullptr),
      active(0),
      inactive(0),
      created(0),
      quit(0),
      repaint(0),
      closing(0),
      spare{0, 0} {}

Window::~Window() {
  // Virtual calls made from here reach Window's own versions, since the derived part is already
  // gone.
  Window::close();
}

int Window::create(void* instance_handle) {
  instance = instance_handle;
  closing = 0;
  if (!create_window()) return 0;
  if (!on_created()) return 0;
  created = 1;
  return 1;
}

void Window::close() {
  if (!closing) {
    // Called by the program: the destruction message does the rest.
    destroy_window();
    return;
  }
  if (created) {
    on_closed();
    created = 0;
  }
}

intptr_t Window::route_message(void* owner, void* window, uint32_t message, uintptr_t wparam,
                               intptr_t lparam) {
  return static_cast<Window*>(owner)->window_proc(window, message, wparam, lparam);
}

intptr_t Window::window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case win::MSG_CREATE:
      hwnd = window;
      os::set_main_window(window);
      break;
    case win::MSG_DESTROY:
      if (os::main_window() == window) os::set_main_window(nullptr);
      hwnd = nullptr;
      // Makes the nested close() take its cleanup branch instead of destroying the window again.
      closing = 1;
      close();
      closing = 0;
      win::post_quit_message(0);
      break;
    case win::MSG_PAINT:
      repaint = 1;
      break;
    case win::MSG_ACTIVATE_APP:
      active = static_cast<uint8_t>(wparam & 0xFF);
      if (active) {
        on_activate();
        repaint = 1;
      } else {
        on_deactivate();
      }
      break;
    case win::MSG_INPUT_LANG_CHANGE_REQUEST:
      // The keyboard layout stays while the window is in front.
      return 0;
    default:
      break;
  }
  return win::default_proc(window, message, wparam, lparam);
}

int Window::create_window() {
  // Failing by default means a derived class has to supply the window.
  return 0;
}

void Window::destroy_window() {
  if (hwnd) win::destroy_window(hwnd);
  // Cleared after the call, so a close() nested in it still finds created set and runs on_closed.
  created = 0;
  if (hwnd && !win::is_window(hwnd)) hwnd = nullptr;
  // The destruction message did not reach this object: let the loop deliver it.
  win::Msg msg;
  // Ends once the MSG_DESTROY handler has cleared hwnd, the queue is empty or a quit message turns
  // up.
  while (hwnd && win::peek_message(msg)) {
    if (msg.message == win::MSG_QUIT) break;
    win::dispatch_message(msg);
  }
}

void Window::on_deactivate() {
  inactive = 1;
}

void Window::on_activate() {
  inactive = 0;
}

int Window::on_created() {
  return 1;
}

void Window::on_closed() {}

void Window::set_title(const char* text) {
  win::set_title(hwnd, text);
}
