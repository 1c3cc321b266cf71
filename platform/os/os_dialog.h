// Message boxes, the cursor display counter and the fatal-exit path of the platform.
// Boxes go to SDL when a display exists (to the X tool xmessage when SDL's box cannot be shown, as
// on an X server without its font), otherwise to standard error. Tests replace the box
// with a hook and turn the fatal exit into an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;

namespace os {

// Box style and answer values keep their documented Win32 numbers.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a box over its owner window (a window handle of the platform window, or null) and answers
// the button pressed (IDOK, IDYES, IDNO...). Lines wider than the screen are wrapped. Without a
// display the text goes to standard error, once: not again when the debug output since the last box
// holds it already; the answer is then IDOK for an information box, IDNO for a question, and a
// question says that no display was there to ask on.
// While a box is up, a termination signal (SIGTERM, SIGINT, SIGHUP) ends the process, and the
// process that shows the box ends with it, also when the program is killed.
int message_box(void* owner, const std::string& text, const std::string& caption, uint32_t type);

// Why no box can be shown on a display ("DISPLAY and WAYLAND_DISPLAY are not set", ...); empty when
// a display is there.
std::string missing_display();

// Breaks the lines of a text longer than the given number of characters (UTF-8 sequences count as
// one) at spaces, or after a path separator, or hard when a word alone is longer.
std::string wrap_box_text(const std::string& text, int columns);
// The characters a box line holds on a screen of the given width in pixels.
int box_columns(int screen_width);

// Command-line programs: boxes always go to standard error, never to a window.
void set_console_boxes(bool on);

// How a box finds the SDL window of its owner's handle: the platform window sets this when it
// makes its first window. A handle it does not know gives null (a box without owner).
using NativeWindowLookup = SDL_Window* (*)(void* handle);
void set_native_window_lookup(NativeWindowLookup lookup);
// The SDL window a box with this owner is shown over (null: none).
SDL_Window* box_parent(void* owner);

// Replaces the box (tests): the hook gets owner, text, caption and type and answers the button.
using MessageBoxHook = std::function<int(void*, const std::string&, const std::string&, uint32_t)>;
void set_message_box_hook(MessageBoxHook hook);

// Debugger output: standard error.
void debug_output(const char* text);

// The system cursor's display counter: shown while it is 0 or more. Answers the new counter.
int show_cursor(bool show);

// The main window's native handle, null before it exists; the window base class sets it.
void set_main_window(void* handle);
void* main_window();

// Ends the process after a fatal report with the given status: the standard streams are flushed, and
// neither exit handlers nor the destructors of static objects run (the program may be half torn
// down). When a fatal hook is installed (tests), calls it with the message instead; the hook is
// expected to throw.
using FatalHook = std::function<void(const std::string& message)>;
void set_fatal_hook(FatalHook hook);
bool has_fatal_hook();
[[noreturn]] void fatal_exit(const std::string& message, int code);

}  // namespace os
