// Fatal errors, warnings and message boxes, all captioned with the game title.
#pragma once

#include <cstdint>

#define TESS_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

inline constexpr const char* GAME_TITLE = "Tessarine";

class ErrorReporter {
 public:
  using Hook = void (*)();

  ErrorReporter();

  void set_hook_before(Hook fn) { hook_before = fn; }
  void set_hooks(Hook show, Hook after) {
    hook_show = show;
    hook_after = after;
  }

  // The run time's new-handler: ends the program as an exhausted allocator does.
  static void on_new_failure();

  // Show the whole text and end the program with exit code -2. They return only when a report is
  // already running (a report raised from inside a hook or a box).
  void fatal(const char* format, ...) TESS_PRINTF(2, 3);
  // As fatal, with a note for the user shown below the text in the box; the reported text (what
  // a fatal hook gets) stays the formatted one.
  void fatal_noted(const char* note, const char* format, ...) TESS_PRINTF(3, 4);
  void fatal_at(const char* message, const char* file, int line);
  void out_of_memory();

  // Shows the text (at most 399 characters) and returns.
  void warn(const char* format, ...) TESS_PRINTF(2, 3);
  // Prints the text as one line on standard error, without a box: for a fallback the player need
  // not confirm.
  void note(const char* format, ...) TESS_PRINTF(2, 3);

  bool is_reporting() const { return reporting != 0; }

  Hook hook_before = nullptr;
  Hook hook_show = nullptr;
  Hook hook_after = nullptr;

 private:
  void show_and_exit(const char* text);
  void show_box(const char* text);

  uint8_t reporting = 0;
  const char* fatal_note_ = nullptr;  // set while fatal_noted reports
};

extern ErrorReporter error_reporter;

// Yes/no questions and information boxes during play, shown inside the display's guard.
class MsgBox {
 public:
  // The guard that keeps the display and the game cursor intact around a box; the engine sets it
  // when it starts and clears it when it stops. enter answers what leave takes back. Without a
  // guard a box is shown as it is.
  using GuardEnter = int32_t (*)();
  using GuardLeave = void (*)(int32_t);
  void set_guard(GuardEnter enter, GuardLeave leave) {
    guard_enter = enter;
    guard_leave = leave;
  }

  // Type 0 is a yes/no question; answers 1 for OK or yes, else 0.
  int ask(const char* text, void* owner = nullptr, uint32_t type = 0);
  // Type 0 is an information box.
  void show(const char* text, void* owner = nullptr, uint32_t type = 0);

  GuardEnter guard_enter = nullptr;
  GuardLeave guard_leave = nullptr;

 private:
  int box(const char* text, void* owner, uint32_t type);
};

extern MsgBox msg_box;
