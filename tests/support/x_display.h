// An X display for the tests that need a real one: the one named by DISPLAY, or a private Xvfb
// server started for the test (with a font for message boxes, whatever fonts the machine has).
// The X tools xwininfo, xprop and xdotool drive its windows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class TempDir;

class XDisplay {
 public:
  // The size of the private server's screen; without `box_font` the private server has only its
  // built-in fonts, as a bare X server does.
  explicit XDisplay(int width = 1280, int height = 1024, bool box_font = true);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Why there is no usable display (empty when there is one).
  const std::string& missing() const { return missing_; }
  // The display name, as DISPLAY takes it.
  const std::string& name() const { return name_; }

  // The top-level windows with their names and classes (empty when unset).
  struct Window {
    std::string id;
    std::string name;
    std::string window_class;
  };
  std::vector<Window> windows() const;
  bool is_dialog(const std::string& id) const;
  // The window a window is transient for (its owner), empty when none.
  std::string transient_for(const std::string& id) const;
  // Runs an xdotool command on the display; answers whether it succeeded.
  bool xdotool(const std::string& arguments) const;

  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  // The position and size of a window ("root": the screen); all 0 when it is gone.
  Geometry geometry(const std::string& id) const;

  // A message box: a dialog window without a class, with the window it is transient for.
  struct Box {
    std::string id;           // empty: none
    std::string owner;        // the window it is transient for
    std::string owner_class;  // that window's class
  };
  // The first message box on the display, waiting up to timeout for one; when `shower` is given, only
  // while that process lives (a box can no longer come once it has ended).
  Box wait_for_box(std::chrono::milliseconds timeout, pid_t shower = -1) const;

 private:
  std::string name_;
  std::string missing_;
  pid_t server_ = -1;
  std::unique_ptr<TempDir> fonts_;
};

// A command run through the shell in a process group of its own, its two outputs kept apart.
struct CommandResult {
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string err;
};
class BackgroundCommand {
 public:
  // Start the command with "exec" to make pid() the program's own.
  explicit BackgroundCommand(const std::string& command);
  // Kills what is left of the process group.
  ~BackgroundCommand();
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  pid_t pid() const { return pid_; }
  // Waits up to timeout for the end; false while it still runs.
  bool wait(std::chrono::milliseconds timeout);
  // The status and outputs once wait has answered true.
  CommandResult result() const;

 private:
  std::unique_ptr<TempDir> dir_;
  pid_t pid_ = -1;
  int status_ = -1;
  bool ended_ = false;
};

// The children of a process (their ids).
std::vector<pid_t> child_processes(pid_t parent);
// Whether a process has ended (a zombie counts as ended); waits up to timeout for it.
bool process_ended(pid_t pid, std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

// Answers the next message box of a program with Return: waits up to timeout for a box shown by a
// child process of the program that is not in `answered`, presses Return in it until that process
// has ended, and adds the process to `answered`. The box answered, an empty id when none came or it
// did not go in time.
XDisplay::Box answer_next_box(const XDisplay& display, pid_t program, std::vector<pid_t>& answered,
                              std::chrono::milliseconds timeout);

CommandResult run_command(const std::string& command);
