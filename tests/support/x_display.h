// An X display for the tests that need a real one: the one named by DISPLAY, or a private Xvfb
// server started for the test. The X tools xwininfo and xdotool drive its windows.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class XDisplay {
 public:
  XDisplay();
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

 private:
  std::string name_;
  std::string missing_;
  pid_t server_ = -1;
};

// Presses Return in every message box (a dialog window without a class) of the display until
// destroyed: boxes shown by a child process are answered with their default button, and noted with
// their owners before that.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(const XDisplay& display);
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  struct Box {
    std::string id;
    std::string owner;        // the window it is transient for
    std::string owner_class;  // that window's class
  };
  std::vector<Box> boxes();

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Box> boxes_;
  std::thread thread_;
};

// A command run through the shell with its two outputs kept apart.
struct CommandResult {
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string err;
};
CommandResult run_command(const std::string& command);
