#include "platform/os/os_dialog.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {
namespace {

MessageBoxHook box_hook;
FatalHook fatal_hook;
int cursor_counter = 0;
void* main_window_handle = nullptr;
NativeWindowLookup window_lookup = nullptr;
bool console_boxes = false;
// The debug output written since the last box: a box whose text is already there is not printed
// again on standard error. Never destroyed: reports may come from static destructors.
std::string& echoed_text() {
  static std::string* text = new std::string;
  return *text;
}

bool display_available() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver) {
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
  }
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (wanted && (std::strcmp(wanted, "offscreen") == 0 || std::strcmp(wanted, "dummy") == 0)) return false;
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

int to_stderr(const std::string& text, const std::string& caption, uint32_t type) {
  if (text.empty() || echoed_text().find(text) == std::string::npos)
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

int to_sdl(void* owner, const std::string& text, const std::string& caption, uint32_t type) {
  SDL_MessageBoxData data{};
  uint32_t icon = type & 0xF0;
  data.flags = icon == MB_ICONHAND          ? SDL_MESSAGEBOX_ERROR
               : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                            : SDL_MESSAGEBOX_INFORMATION;
  data.window = box_parent(owner);
  data.title = caption.c_str();
  data.message = text.c_str();
  SDL_MessageBoxButtonData yes_no[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
  };
  SDL_MessageBoxButtonData ok_cancel[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"},
  };
  SDL_MessageBoxButtonData ok[1] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"}};
  switch (type & 0xF) {
    case MB_YESNO:
      data.buttons = yes_no;
      data.numbuttons = 2;
      break;
    case MB_OKCANCEL:
      data.buttons = ok_cancel;
      data.numbuttons = 2;
      break;
    default:
      data.buttons = ok;
      data.numbuttons = 1;
      break;
  }
  int pressed = 0;
  if (SDL_ShowMessageBox(&data, &pressed) < 0) return -1;
  return pressed;
}

}  // namespace

int message_box(void* owner, const std::string& text, const std::string& caption, uint32_t type) {
  int answer = -1;
  if (box_hook) {
    answer = box_hook(owner, text, caption, type);
  } else {
    if (!console_boxes && display_available()) answer = to_sdl(owner, text, caption, type);
    if (answer < 0) answer = to_stderr(text, caption, type);
  }
  echoed_text().clear();
  return answer;
}

void set_console_boxes(bool on) {
  console_boxes = on;
}

void set_native_window_lookup(NativeWindowLookup lookup) {
  window_lookup = lookup;
}

SDL_Window* box_parent(void* owner) {
  return owner && window_lookup ? window_lookup(owner) : nullptr;
}

void set_message_box_hook(MessageBoxHook hook) {
  box_hook = std::move(hook);
}

void debug_output(const char* text) {
  std::fputs(text, stderr);
  // Only the latest texts matter; a run of outputs without a box stays small.
  std::string& echoed = echoed_text();
  if (echoed.size() > 4096) echoed.clear();
  echoed += text;
}

int show_cursor(bool show) {
  cursor_counter += show ? 1 : -1;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursor_counter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return cursor_counter;
}

void set_main_window(void* handle) {
  main_window_handle = handle;
}
void* main_window() {
  return main_window_handle;
}

void set_fatal_hook(FatalHook hook) {
  fatal_hook = std::move(hook);
}
bool has_fatal_hook() {
  return static_cast<bool>(fatal_hook);
}

void fatal_exit(const std::string& message, int code) {
  if (fatal_hook) {
    fatal_hook(message);
  }
  std::exit(code);
}

}  // namespace os
