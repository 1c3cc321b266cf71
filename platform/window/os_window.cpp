#include "platform/window/os_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/os/os_completion.h"

namespace win {

namespace {

struct WindowRecord {
  SDL_Window* sdl = nullptr;
  uint32_t id = 0;
  Proc proc = nullptr;
  void* owner = nullptr;
  bool active = false;
  bool destroying = false;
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
  return seen;
}

}  // namespace

Handle create_window(const char* title, int width, int height, Proc proc, void* owner) {
  Registry& r = registry();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  if (r.wake_event == 0) {
    uint32_t type = SDL_RegisterEvents(1);
    if (type != static_cast<uint32_t>(-1)) r.wake_event = type;
    os::set_completion_wake(&wake_message_wait);
  }
  const int x = SDL_WINDOWPOS_CENTERED;
  SDL_Window* sdl = SDL_CreateWindow(title, x, x, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!sdl) sdl = SDL_CreateWindow(title, x, x, width, height, SDL_WINDOW_SHOWN);
  if (!sdl) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  auto* w = new WindowRecord;
  w->sdl = sdl;
  w->id = SDL_GetWindowID(sdl);
  w->proc = proc;
  w->owner = owner;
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
  SDL_DestroyWindow(w->sdl);
  delete w;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

bool is_window(Handle hwnd) {
  return find(hwnd) != nullptr;
}

const char* last_error() {
  return SDL_GetError();
}

void set_title(Handle hwnd, const char* text) {
  if (WindowRecord* w = find(hwnd)) SDL_SetWindowTitle(w->sdl, text ? text : "");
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
  if (message == MSG_CLOSE) destroy_window(hwnd);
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
