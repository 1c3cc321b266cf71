#include "platform/window/os_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/os_completion.h"
#include "platform/os/os_dialog.h"

namespace win {

namespace {

struct WindowRecord {
  SDL_Window* sdl = nullptr;
  uint32_t id = 0;
  Proc proc = nullptr;
  void* owner = nullptr;
  bool active = false;
  bool destroying = false;
  unsigned long x11_window = 0;  // 0 unless on X11
  bool lost = false;             // destroyed by another program
  bool lost_posted = false;
};

struct Registry {
  std::vector<WindowRecord*> windows;
  std::deque<Msg> queue;
  std::vector<std::pair<EventListener, void*>> listeners;
  uint32_t wake_event = 0;  // 0 until registered
};

// Never destroyed: the application object may close its window while static objects die.
Registry& registry() {
  static Registry* the_registry = new Registry;
  return *the_registry;
}

WindowRecord* find(Handle hwnd) {
  auto& windows = registry().windows;
  auto it = std::find(windows.begin(), windows.end(), static_cast<WindowRecord*>(hwnd));
  return it == windows.end() ? nullptr : *it;
}

WindowRecord* find_by_id(uint32_t id) {
  for (WindowRecord* w : registry().windows) {
    if (w->id == id) return w;
  }
  return nullptr;
}

// Wakes a message wait from the thread that queued a completion routine.
void wake_message_wait() {
  uint32_t type = registry().wake_event;
  if (type == 0 || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event event;
  std::memset(&event, 0, sizeof(event));
  event.type = type;
  SDL_PushEvent(&event);
}

#if defined(SDL_VIDEO_DRIVER_X11)
// X11: a window that another program destroyed makes the next requests on it fail; Xlib's default
// handler would end the process. Errors naming one of our windows mark it lost instead.
using XErrorFn = int (*)(Display*, XErrorEvent*);
XErrorFn previous_x_handler = nullptr;

// X windows of ours that were destroyed from outside; never destroyed (errors may come late).
std::vector<unsigned long>& gone_windows() {
  static auto* gone = new std::vector<unsigned long>;
  return *gone;
}

int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    bool any_lost = false;
    for (WindowRecord* w : registry().windows) {
      if (w->x11_window && w->x11_window == error->resourceid) w->lost = true;
      any_lost = any_lost || w->lost;
    }
    const auto& gone = gone_windows();
    // Drawing into a lost window fails until it is closed, and so does closing it.
    if (any_lost || std::find(gone.begin(), gone.end(), error->resourceid) != gone.end()) return 0;
  }
  return previous_x_handler ? previous_x_handler(display, error) : 0;
}

// The library stays loaded for the rest of the run: the handler is kept in it.
void* x11_library() {
  static void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  return x11;
}

// Installed after each start of the video subsystem (SDL puts its own handler back when it stops).
void watch_x11_errors() {
  if (!x11_library()) return;
  using SetHandler = XErrorFn (*)(XErrorFn);
  auto set_handler = reinterpret_cast<SetHandler>(dlsym(x11_library(), "XSetErrorHandler"));
  if (set_handler) {
    XErrorFn previous = set_handler(&on_x_error);
    if (previous != &on_x_error) previous_x_handler = previous;
  }
}

// Destroys the SDL window of a lost window and collects the errors that causes while the handler
// above still sees them.
void destroy_lost(WindowRecord* w) {
  gone_windows().push_back(w->x11_window);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Display* display =
      SDL_GetWindowWMInfo(w->sdl, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display : nullptr;
  SDL_DestroyWindow(w->sdl);
  using Sync = int (*)(Display*, int);
  auto sync = x11_library() ? reinterpret_cast<Sync>(dlsym(x11_library(), "XSync")) : nullptr;
  if (display && sync) sync(display, 0);
}

unsigned long x11_window_of(SDL_Window* sdl) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<unsigned long>(info.info.x11.window);
}

// The window's own structure events tell when it was destroyed.
void note_destroyed(const SDL_Event& event) {
  const SDL_SysWMmsg* msg = event.syswm.msg;
  if (!msg || msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != DestroyNotify) return;
  const unsigned long gone = static_cast<unsigned long>(msg->msg.x11.event.xdestroywindow.window);
  for (WindowRecord* w : registry().windows) {
    if (w->x11_window && w->x11_window == gone) w->lost = true;
  }
}
#else
void watch_x11_errors() {}
void destroy_lost(WindowRecord* w) {
  SDL_DestroyWindow(w->sdl);
}
unsigned long x11_window_of(SDL_Window*) {
  return 0;
}
void note_destroyed(const SDL_Event&) {}
#endif

bool is_x11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

// Without WAYLAND_DISPLAY or XDG_RUNTIME_DIR no Wayland server can be reached, and its client
// library says so on standard error: the drivers are tried without it. A driver named by the user
// (SDL_VIDEODRIVER) is left alone.
void skip_unreachable_drivers() {
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER)) return;
  if (std::getenv("WAYLAND_DISPLAY") || std::getenv("XDG_RUNTIME_DIR")) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (!name || std::strcmp(name, "wayland") == 0) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  if (!drivers.empty()) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
}

// Why the last window could not be made; never destroyed (read after static objects die).
std::string& failure() {
  static auto* text = new std::string;
  return *text;
}

// The video did not start: a missing display is said first, then SDL's own words.
void note_video_failure() {
  const std::string why = SDL_GetError();
  std::string display = os::missing_display();
  const char* named = std::getenv("DISPLAY");
  if (display.empty() && named && *named)
    display = std::string("the display \"") + named + "\" cannot be reached";
  failure() = display.empty() ? why : "no display, " + display + " (" + why + ")";
}

// SDL's offscreen and dummy drivers: no window manager, no display and no blocking event wait.
bool virtual_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool close_queued(WindowRecord* w) {
  for (const Msg& m : registry().queue) {
    if (m.hwnd == w && m.message == MSG_CLOSE) return true;
  }
  return false;
}

void translate(const SDL_Event& event) {
  Registry& r = registry();
  if (event.type == SDL_SYSWMEVENT) {
    note_destroyed(event);
    return;
  }
  if (event.type == SDL_QUIT) {
    // The last window closed, or the process was asked to end: close the main window.
    if (!r.windows.empty() && !close_queued(r.windows.front())) post_message(r.windows.front(), MSG_CLOSE);
    return;
  }
  if (event.type != SDL_WINDOWEVENT) return;
  WindowRecord* w = find_by_id(event.window.windowID);
  if (!w) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      if (!close_queued(w)) post_message(w, MSG_CLOSE);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
      // The window's picture is gone or shown at another scale.
      post_message(w, MSG_PAINT);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (!w->active) {
        w->active = true;
        post_message(w, MSG_ACTIVATE_APP, 1);
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (w->active) {
        w->active = false;
        post_message(w, MSG_ACTIVATE_APP, 0);
      }
      break;
    default:
      break;
  }
}

// Moves the waiting SDL events into the message queue. Answers whether any event was seen.
bool pump() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  bool seen = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    seen = true;
    auto listeners = registry().listeners;
    for (auto& [listener, context] : listeners) listener(event, context);
    translate(event);
  }
  for (WindowRecord* w : registry().windows) {
    if (w->lost && !w->lost_posted) {
      w->lost_posted = true;
      post_message(w, MSG_LOST);
      seen = true;
    }
  }
  return seen;
}

}  // namespace

Handle create_window(const char* title, int width, int height, Proc proc, void* owner) {
  Registry& r = registry();
  skip_unreachable_drivers();
  failure().clear();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    note_video_failure();
    return nullptr;
  }
  os::set_native_window_lookup(&sdl_window);
  if (is_x11()) {
    watch_x11_errors();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
  if (r.wake_event == 0) {
    uint32_t type = SDL_RegisterEvents(1);
    if (type != static_cast<uint32_t>(-1)) r.wake_event = type;
    os::set_completion_wake(&wake_message_wait);
  }
  const int x = SDL_WINDOWPOS_CENTERED;
  SDL_Window* sdl = SDL_CreateWindow(title, x, x, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!sdl) sdl = SDL_CreateWindow(title, x, x, width, height, SDL_WINDOW_SHOWN);
  if (!sdl) {
    failure() = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  auto* w = new WindowRecord;
  w->sdl = sdl;
  w->id = SDL_GetWindowID(sdl);
  w->proc = proc;
  w->owner = owner;
  w->x11_window = x11_window_of(sdl);
  r.windows.push_back(w);
  send_message(w, MSG_CREATE);
  // Without a window manager no focus event will come: the new window is in front.
  if (is_window(w) && !w->active &&
      (virtual_display() || (SDL_GetWindowFlags(sdl) & SDL_WINDOW_INPUT_FOCUS))) {
    w->active = true;
    post_message(w, MSG_ACTIVATE_APP, 1);
  }
  return is_window(w) ? w : nullptr;
}

bool destroy_window(Handle hwnd) {
  WindowRecord* w = find(hwnd);
  if (!w) return false;
  if (w->destroying) return true;
  w->destroying = true;
  send_message(w, MSG_DESTROY);
  Registry& r = registry();
  r.windows.erase(std::find(r.windows.begin(), r.windows.end(), w));
  r.queue.erase(std::remove_if(r.queue.begin(), r.queue.end(), [&](const Msg& m) { return m.hwnd == w; }),
                r.queue.end());
  if (w->lost) {
    destroy_lost(w);
  } else {
    SDL_DestroyWindow(w->sdl);
  }
  delete w;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

bool is_window(Handle hwnd) {
  return find(hwnd) != nullptr;
}

const char* last_error() {
  return failure().empty() ? SDL_GetError() : failure().c_str();
}

void set_title(Handle hwnd, const char* text) {
  if (WindowRecord* w = find(hwnd)) SDL_SetWindowTitle(w->sdl, text ? text : "");
}

std::vector<ScreenMode> display_modes(Handle hwnd) {
  std::vector<ScreenMode> out;
  const WindowRecord* w = find(hwnd);
  int display = w ? SDL_GetWindowDisplayIndex(w->sdl) : 0;
  if (display < 0) display = 0;
  const int n = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    const bool seen = std::any_of(out.begin(), out.end(),
                                  [&](const ScreenMode& o) { return o.width == m.w && o.height == m.h; });
    if (!seen) out.push_back(ScreenMode{m.w, m.h, m.refresh_rate});
  }
  std::stable_sort(out.begin(), out.end(), [](const ScreenMode& a, const ScreenMode& b) {
    return a.width != b.width ? a.width > b.width : a.height > b.height;
  });
  return out;
}

bool set_display(Handle hwnd, int width, int height, bool full_screen) {
  WindowRecord* w = find(hwnd);
  if (!w || w->lost) {
    failure() = "no window to set the display of";
    return false;
  }
  if (width <= 0 || height <= 0) {
    failure() = "a display mode needs a size";
    return false;
  }
  if (full_screen) {
    const int display = std::max(0, SDL_GetWindowDisplayIndex(w->sdl));
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    SDL_DisplayMode got{};
    if (!SDL_GetClosestDisplayMode(display, &want, &got) || got.w != width || got.h != height) {
      failure() = "the display has no " + std::to_string(width) + " x " + std::to_string(height) + " mode";
      return false;
    }
    if (SDL_SetWindowDisplayMode(w->sdl, &got) != 0 ||
        SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN)) {
      failure() = std::string("full screen refused: ") + SDL_GetError();
      SDL_SetWindowFullscreen(w->sdl, 0);
      return false;
    }
    failure().clear();
    return true;
  }
  if (SDL_SetWindowFullscreen(w->sdl, 0) != 0) {
    failure() = std::string("leaving full screen refused: ") + SDL_GetError();
    return false;
  }
  // A window larger than the screen's free area would hide part of the picture and the buttons
  // that lead back; one that fits is centred so that all of it shows.
  const int display = std::max(0, SDL_GetWindowDisplayIndex(w->sdl));
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
      (width > usable.w || height > usable.h)) {
    failure() = "a window of " + std::to_string(width) + " x " + std::to_string(height) +
                " does not fit on the screen (" + std::to_string(usable.w) + " x " +
                std::to_string(usable.h) + " free)";
    return false;
  }
  SDL_SetWindowSize(w->sdl, width, height);
  SDL_SetWindowPosition(w->sdl, int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                        int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
  failure().clear();
  return true;
}

bool is_full_screen(Handle hwnd) {
  const WindowRecord* w = find(hwnd);
  return w && !w->lost && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

void window_size(Handle hwnd, int& width, int& height) {
  width = height = 0;
  if (const WindowRecord* w = find(hwnd); w && !w->lost) SDL_GetWindowSize(w->sdl, &width, &height);
}

SDL_Window* sdl_window(Handle hwnd) {
  WindowRecord* w = find(hwnd);
  return w ? w->sdl : nullptr;
}

intptr_t send_message(Handle hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  WindowRecord* w = find(hwnd);
  if (!w) return 0;
  if (!w->proc) return default_proc(hwnd, message, wparam, lparam);
  return w->proc(w->owner, hwnd, message, wparam, lparam);
}

intptr_t default_proc(Handle hwnd, uint32_t message, uintptr_t, intptr_t) {
  if (message == MSG_CLOSE || message == MSG_LOST) destroy_window(hwnd);
  return 0;
}

void post_message(Handle hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  registry().queue.push_back(Msg{hwnd, message, wparam, lparam});
}

void post_quit_message(int code) {
  registry().queue.push_back(Msg{nullptr, MSG_QUIT, static_cast<uintptr_t>(static_cast<intptr_t>(code)), 0});
}

bool peek_message(Msg& out) {
  pump();
  Registry& r = registry();
  if (r.queue.empty()) return false;
  out = r.queue.front();
  r.queue.pop_front();
  return true;
}

intptr_t dispatch_message(const Msg& msg) {
  if (!msg.hwnd) return 0;
  return send_message(msg.hwnd, msg.message, msg.wparam, msg.lparam);
}

WaitResult wait_message(uint32_t timeout_ms) {
  if (pump() || !registry().queue.empty()) return WaitResult::message;
  if (os::run_completions() > 0) return WaitResult::completion;
  if (timeout_ms == 0) return WaitResult::timeout;
  // Without video, or on a driver that cannot block (SDL waits there by waking every millisecond),
  // sleep: a completion ends the sleep early, and no one outside sends such a window events.
  if (!SDL_WasInit(SDL_INIT_VIDEO) || virtual_display()) {
    if (os::sleep_alertable(timeout_ms)) return WaitResult::completion;
    return pump() || !registry().queue.empty() ? WaitResult::message : WaitResult::timeout;
  }
  const bool event =
      SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(timeout_ms, INT32_MAX))) == 1;
  const bool seen = pump();
  if (os::run_completions() > 0) return WaitResult::completion;
  return (event && seen) || !registry().queue.empty() ? WaitResult::message : WaitResult::timeout;
}

void add_event_listener(EventListener listener, void* context) {
  registry().listeners.emplace_back(listener, context);
}

void remove_event_listener(EventListener listener, void* context) {
  auto& l = registry().listeners;
  l.erase(std::remove(l.begin(), l.end(), std::make_pair(listener, context)), l.end());
}

void clear_messages() {
  registry().queue.clear();
}

}  // namespace win
