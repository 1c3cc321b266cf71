/*
 * Turns error texts into message boxes and, for fatal errors, ends the program. A fatal report
 * passes through one chain: the text is formatted, the hooks run around the box, and
 * os::fatal_exit gets the text last. The reporting flag is shared by the fatal calls and warn, so
 * a second report raised during the first is dropped. MsgBox is separate from this: it asks or
 * informs during play and brackets its box with the guard functions.
 */
#include "foundation/error_reporter.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "platform/os/os_dialog.h"

// The reporter is constructed right after the allocator.
ErrorReporter error_reporter __attribute__((init_priority(1002)));
MsgBox msg_box;

namespace {
// The whole formatted text, however long.
std::string format_text(const char* format, va_list args) {
  // The measuring pass uses up args, so the writing pass needs its own copy taken beforehand.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  // A negative n, which means a formatting error, gives an empty text.
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

constexpr int WARN_TEXT_SIZE = 400;
constexpr int EXIT_CODE = -2;
}  // namespace

ErrorReporter::ErrorReporter() {
  std::set_new_handler(&ErrorReporter::on_new_failure);
  hook_before = hook_show = hook_after = nullptr;
}

void ErrorReporter::on_new_failure() {
  error_reporter.out_of_memory();
}

void ErrorReporter::show_box(const char* text) {
  const std::string shown = fatal_note_ ? std::string(text) + "\n" + fatal_note_ : std::string(text);
  os::debug_output(shown.c_str());
  os::debug_output("\n");
  os::show_cursor(true);
  os::message_box(os::main_window(), shown, GAME_TITLE, os::MB_ICONHAND);
  os::show_cursor(false);
}

void ErrorReporter::show_and_exit(const char* text) {
  if (hook_show) hook_show();
  show_box(text);
  if (hook_after) hook_after();
  // The exception leaves this function for good, so the flag has to be cleared before the exit
  // call; otherwise later reports would be dropped.
  if (os::has_fatal_hook()) reporting = 0;  // tests go on after the exception
  os::fatal_exit(text, EXIT_CODE);
}

void ErrorReporter::fatal(const char* format, ...) {
  if (reporting) return;
  reporting = 1;
  if (hook_before) hook_before();
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  show_and_exit(text.c_str());
}

void ErrorReporter::fatal_noted(const char* note_text, const char* format, ...) {
  if (reporting) return;
  char text[WARN_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // Cleared again when a test's fatal hook throws.
  struct NoteScope {
    ErrorReporter& reporter;
    ~NoteScope() { reporter.fatal_note_ = nullptr; }
  } scope{*this};
  // Only the pointer is kept, so the caller's note must stay alive until the report is over.
  fatal_note_ = note_text;
  // The text is already formatted; passing it through "%s" keeps a percent sign in it from being
  // read as a format.
  fatal("%s", text);
}

void ErrorReporter::fatal_at(const char* message, const char* file, int line) {
  if (message) {
    fatal("Error : %s\nFile : %s\nLine : %d\n", message, file, line);
  } else {
    fatal("Error on File : %s\nLine : %d\n", file, line);
  }
}

void ErrorReporter::out_of_memory() {
  if (reporting) return;
  reporting = 1;
  if (hook_before) hook_before();
  show_and_exit("Insufficient Memory, execution interrupt.");
}

// Unlike the fatal calls this does not run hook_before, and it clears the flag at the end so that
// later reports get through.
void ErrorReporter::warn(const char* format, ...) {
  if (reporting) return;
  reporting = 1;
  char text[WARN_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (hook_show) hook_show();
  show_box(text);
  if (hook_after) hook_after();
  reporting = 0;
}

void ErrorReporter::note(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  std::fprintf(stderr, "[%s] %s\n", GAME_TITLE, text.c_str());
}

int MsgBox::box(const char* text, void* owner, uint32_t type) {
  // The value from guard_enter is handed back to guard_leave after the box closes; it is 0 when no
  // guard is set.
  const int32_t kept = guard_enter ? guard_enter() : 0;
  int answer = os::message_box(owner, text, GAME_TITLE, type);
  if (guard_leave) guard_leave(kept);
  return answer;
}

int MsgBox::ask(const char* text, void* owner, uint32_t type) {
  if (!owner) owner = os::main_window();
  // Only type 0 gets the default style; another type is passed on unchanged, even without an owner
  // window.
  if (type == 0) {
    type = os::MB_YESNO | os::MB_ICONEXCLAMATION;
    if (!owner) type |= os::MB_TASKMODAL;
  }
  int answer = box(text, owner, type);
  return answer == os::IDOK || answer == os::IDYES ? 1 : 0;
}

void MsgBox::show(const char* text, void* owner, uint32_t type) {
  if (!owner) owner = os::main_window();
  if (type == 0) {
    type = os::MB_ICONQUESTION;
    if (!owner) type |= os::MB_TASKMODAL;
  }
  box(text, owner, type);
}
