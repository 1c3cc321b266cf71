// The top-level window and its message queue, on SDL2. SDL events become the window messages the
// program handles: activation of the application, close, paint, creation and destruction.
// Handles are opaque; the message loop is: wait (alertably) -> peek -> dispatch, until the quit
// message.
#pragma once

#include <cstdint>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace win {

using Handle = void*;

// Messages of our own numbering; they never reach a file.
enum Message : uint32_t {
  MSG_NONE = 0,
  MSG_CREATE,                     // sent by create_window before it returns
  MSG_DESTROY,                    // sent by destroy_window
  MSG_CLOSE,                      // the user asked to close; the default procedure destroys
  MSG_PAINT,                      // the window needs drawing
  MSG_ACTIVATE_APP,               // wparam 1: the application became active, 0: inactive
  MSG_INPUT_LANG_CHANGE_REQUEST,  // a keyboard-layout switch was asked for
  MSG_QUIT,                       // posted by post_quit_message; wparam is the exit code
  MSG_LOST,                       // another program destroyed the window; the default procedure
                                  // destroys the record
};

struct Msg {
  Handle hwnd = nullptr;
  uint32_t message = MSG_NONE;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// The owner's window procedure.
using Proc = intptr_t (*)(void* owner, Handle hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Creates and shows a window (OpenGL-capable when the driver offers it) and sends MSG_CREATE
// to the procedure before returning; null on failure. When nothing else will tell the window
// it is in front (a display without window manager, the offscreen driver), MSG_ACTIVATE_APP (1)
// is posted. Without a display server to reach, drivers that cannot connect are not tried (their
// libraries would print their own complaints). On X11, a window destroyed by another program is
// posted MSG_LOST, and the X errors about it do not end the process.
Handle create_window(const char* title, int width, int height, Proc proc, void* owner);
// Sends MSG_DESTROY to the procedure, then destroys the window. False for an unknown handle.
bool destroy_window(Handle hwnd);
bool is_window(Handle hwnd);
// Why the last window could not be created; a missing display is named first ("no display,
// DISPLAY and WAYLAND_DISPLAY are not set (...)").
const char* last_error();
void set_title(Handle hwnd, const char* text);
SDL_Window* sdl_window(Handle hwnd);

// A size the display can show full screen, with its refresh rate in Hz (0 when unknown).
struct ScreenMode {
  int width = 0;
  int height = 0;
  int refresh_rate = 0;
};
// The modes of the window's display, one per size, largest first; empty when none can be read.
std::vector<ScreenMode> display_modes(Handle hwnd);
// Shows the window at that size: in a window, or full screen in the display mode of that size.
// False, with last_error() telling why, when the display refuses; the window is then left in a
// window at its former size.
bool set_display(Handle hwnd, int width, int height, bool full_screen);
// Whether the window is full screen, and its size.
bool is_full_screen(Handle hwnd);
void window_size(Handle hwnd, int& width, int& height);

intptr_t send_message(Handle hwnd, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0);
// What the system does with a message nobody handled: MSG_CLOSE destroys the window.
intptr_t default_proc(Handle hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam);
void post_message(Handle hwnd, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0);
void post_quit_message(int code);

// Takes the next message (SDL events are translated first); false when none is waiting.
bool peek_message(Msg& out);
intptr_t dispatch_message(const Msg& msg);

enum class WaitResult { message, completion, timeout };
// Waits up to timeout_ms for a message, running the completion routines queued for the main
// thread (os::queue_completion) as they arrive. Does not take the message.
WaitResult wait_message(uint32_t timeout_ms);

// Sees every SDL event before it is translated (the input devices read theirs here).
using EventListener = void (*)(const SDL_Event& event, void* context);
void add_event_listener(EventListener listener, void* context);
void remove_event_listener(EventListener listener, void* context);

// Drops the messages still queued (tests).
void clear_messages();

}  // namespace win
