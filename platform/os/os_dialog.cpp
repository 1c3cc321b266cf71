#include "platform/os/os_dialog.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string_view>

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

bool is_virtual_driver(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool is_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

int to_stderr(const std::string& text, const std::string& caption, uint32_t type) {
  if (text.empty() || echoed_text().find(text) == std::string::npos)
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  const uint32_t buttons = type & 0xF;
  const int answer = buttons == MB_YESNO ? IDNO : IDOK;
  // A question answered without asking says why.
  if (!console_boxes && (buttons == MB_YESNO || buttons == MB_OKCANCEL)) {
    const std::string missing = missing_display();
    if (!missing.empty())
      std::fprintf(stderr, "No display to ask on (%s): answered %s.\n", missing.c_str(),
                   answer == IDNO ? "No" : "OK");
  }
  return answer;
}

// SDL shows a box from a child process, which holds the display connection of the program and with
// it the program's windows. The child is killed when the thread that shows the box ends, and while
// the box is up a termination signal ends the program (its own handlers only note the request,
// and the program waits for the box): the child then goes with it.
constexpr int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
thread_local bool showing_box = false;
pid_t box_owner = 0;

bool ignored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// In the child of a fork made while a box is being shown (only calls safe after a fork).
void on_box_child() {
  if (!showing_box) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != box_owner) _exit(1);  // the program ended before the line above
  for (int signal_number : END_SIGNALS) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    if (!ignored(current)) set_handler(signal_number, SIG_DFL);
  }
}

void end_on_signal(int signal_number) {
  set_handler(signal_number, SIG_DFL);
  raise(signal_number);  // delivered when the handler returns
}

class BoxProcessGuard {
 public:
  BoxProcessGuard() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, &on_box_child); });
    box_owner = getpid();
    for (size_t i = 0; i < std::size(END_SIGNALS); ++i) {
      sigaction(END_SIGNALS[i], nullptr, &saved_[i]);
      if (!ignored(saved_[i])) set_handler(END_SIGNALS[i], &end_on_signal);
    }
    showing_box = true;
  }
  ~BoxProcessGuard() {
    showing_box = false;
    for (size_t i = 0; i < std::size(END_SIGNALS); ++i) sigaction(END_SIGNALS[i], &saved_[i], nullptr);
  }
  BoxProcessGuard(const BoxProcessGuard&) = delete;
  BoxProcessGuard& operator=(const BoxProcessGuard&) = delete;

 private:
  struct sigaction saved_[std::size(END_SIGNALS)]{};
};

// The usable width of the screen a box over this window appears on; 0 when unknown.
int screen_width(SDL_Window* parent) {
  const bool started = !SDL_WasInit(SDL_INIT_VIDEO);
  if (started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
  int display = parent ? SDL_GetWindowDisplayIndex(parent) : 0;
  SDL_Rect bounds{};
  const int width = SDL_GetDisplayUsableBounds(std::max(display, 0), &bounds) == 0 ? bounds.w : 0;
  if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return width;
}

bool utf8_lead(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

size_t char_count(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), utf8_lead));
}

// The byte offset where character number n starts (the size when there are fewer).
size_t offset_of_char(std::string_view text, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (utf8_lead(text[i]) && seen++ == n) return i;
  }
  return text.size();
}

void wrap_line(std::string_view line, size_t columns, std::string& out) {
  while (char_count(line) > columns) {
    const size_t limit = offset_of_char(line, columns);
    size_t cut = line.rfind(' ', limit);
    size_t next = cut + 1;  // the space goes
    if (cut == std::string_view::npos || cut == 0) {
      cut = line.find_last_of("/\\", limit - 1);
      cut = cut == std::string_view::npos || cut == 0 ? limit : cut + 1;
      next = cut;
    }
    out.append(line.substr(0, cut));
    out += '\n';
    line.remove_prefix(next);
  }
  out.append(line);
}

// The X tool xmessage shows the box in the server's own font, from a child process that ends with
// the program (the fork happens while the box guard is up). Answers -1 when it cannot be run.
int to_xmessage(const std::string& text, const std::string& caption, uint32_t type) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return -1;
  const char* buttons = "OK:1";
  const char* first = "OK";
  switch (type & 0xF) {
    case MB_YESNO:
      buttons = "Yes:6,No:7";
      first = "Yes";
      break;
    case MB_OKCANCEL:
      buttons = "OK:1,Cancel:2";
      break;
    default:
      break;
  }
  // The text goes through a pipe: read as an argument, a text that begins with "-" would be an option.
  int text_pipe[2];
  if (pipe(text_pipe) != 0) return -1;
  const char* const argv[] = {"xmessage", "-center", "-title",   caption.c_str(),
                              "-buttons", buttons,   "-default", first,
                              "-file",    "-",       nullptr};
  const pid_t child = fork();
  if (child < 0) {
    close(text_pipe[0]);
    close(text_pipe[1]);
    return -1;
  }
  if (child == 0) {
    dup2(text_pipe[0], 0);
    close(text_pipe[0]);
    close(text_pipe[1]);
    // Its notes about the font's missing character sets would repeat the text's stream.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 2);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(text_pipe[0]);
  struct sigaction old_pipe {};
  struct sigaction quiet {};
  quiet.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &quiet, &old_pipe);
  for (size_t written = 0; written < text.size();) {
    const ssize_t n = write(text_pipe[1], text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(text_pipe[1]);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (!WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  // 127: no xmessage; 1 also when the box is closed by the window manager.
  return code == IDOK || code == IDCANCEL || code == IDYES || code == IDNO ? code : -1;
}

int to_sdl(void* owner, const std::string& text, const std::string& caption, uint32_t type) {
  SDL_MessageBoxData data{};
  uint32_t icon = type & 0xF0;
  data.flags = icon == MB_ICONHAND          ? SDL_MESSAGEBOX_ERROR
               : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                            : SDL_MESSAGEBOX_INFORMATION;
  data.window = box_parent(owner);
  const int width = screen_width(data.window);
  const std::string shown = width > 0 ? wrap_box_text(text, box_columns(width)) : text;
  data.title = caption.c_str();
  data.message = shown.c_str();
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
  BoxProcessGuard guard;
  if (SDL_ShowMessageBox(&data, &pressed) == 0) return pressed;
  // SDL's X11 box needs a core font ("-*-*-medium-r-normal--*-120-*") that a bare X server lacks.
  const std::string reason = SDL_GetError();
  const int answer = to_xmessage(shown, caption, type);
  if (answer < 0) std::fprintf(stderr, "No box could be shown (%s).\n", reason.c_str());
  return answer;
}

}  // namespace

std::string missing_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && !is_virtual_driver(driver)) return "";
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (is_virtual_driver(wanted)) return std::string("the video driver is \"") + wanted + "\"";
  const bool named = is_set("DISPLAY") || is_set("WAYLAND_DISPLAY");
  if (!named) return "DISPLAY and WAYLAND_DISPLAY are not set";
  if (!driver) return "";  // not tried yet
  // A display was named, and SDL fell back to a driver without one.
  const char* name = is_set("DISPLAY") ? std::getenv("DISPLAY") : std::getenv("WAYLAND_DISPLAY");
  return std::string("the display \"") + name + "\" cannot be reached";
}

std::string wrap_box_text(const std::string& text, int columns) {
  if (columns < 1) return text;
  std::string out;
  std::string_view rest = text;
  for (;;) {
    const size_t end = rest.find('\n');
    wrap_line(rest.substr(0, end), static_cast<size_t>(columns), out);
    if (end == std::string_view::npos) break;
    out += '\n';
    rest.remove_prefix(end + 1);
  }
  return out;
}

int box_columns(int screen_width) {
  // A box keeps a margin on the screen and around its text; a character of the box font is at most
  // about 12 pixels wide in running text.
  constexpr int MARGIN = 40;
  constexpr int GLYPH_WIDTH = 12;
  constexpr int FEWEST = 20;
  return std::max(FEWEST, (screen_width - 2 * MARGIN) / GLYPH_WIDTH);
}

int message_box(void* owner, const std::string& text, const std::string& caption, uint32_t type) {
  int answer = -1;
  if (box_hook) {
    answer = box_hook(owner, text, caption, type);
  } else {
    if (!console_boxes && missing_display().empty()) answer = to_sdl(owner, text, caption, type);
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
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace os
