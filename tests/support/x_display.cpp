#include "tests/support/x_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "tests/support/test_support.h"

namespace {

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

XDisplay::XDisplay() {
  for (const char* tool : {"xwininfo", "xprop", "xdotool"}) {
    if (!on_path(tool)) {
      missing_ = std::string(tool) + " is not installed";
      return;
    }
  }
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    name_ = display;
    return;
  }
  if (!on_path("Xvfb")) {
    missing_ = "no DISPLAY and no Xvfb";
    return;
  }
  // A display number of our own: one whose lock nobody holds, served by our server once it answers.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int number = 100 + static_cast<int>((getpid() * 7 + attempt * 13) % 800);
    if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
    const std::string display_name = ":" + std::to_string(number);
    const pid_t server = fork();
    if (server == 0) {
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execlp("Xvfb", "Xvfb", display_name.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int wait = 0; wait < 200; ++wait) {
      if (waitpid(server, nullptr, WNOHANG) == server) break;  // the number was taken after all
      if (run_command("DISPLAY=" + display_name + " xwininfo -root").status == 0) {
        // Answering is not enough: the server must still be ours.
        if (waitpid(server, nullptr, WNOHANG) == server) break;
        server_ = server;
        name_ = display_name;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  missing_ = "Xvfb did not start";
}

XDisplay::~XDisplay() {
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
}

std::vector<XDisplay::Window> XDisplay::windows() const {
  std::vector<Window> list;
  const CommandResult r = run_command("DISPLAY=" + name_ + " xwininfo -root -children");
  static const std::regex line(R"re(^\s+(0x[0-9a-fA-F]+) (?:"(.*)"|\(has no name\)): \((.*)\))re");
  std::stringstream lines(r.out);
  std::string text;
  while (std::getline(lines, text)) {
    std::smatch m;
    if (std::regex_search(text, m, line)) list.push_back({m[1].str(), m[2].str(), m[3].str()});
  }
  return list;
}

bool XDisplay::is_dialog(const std::string& id) const {
  const CommandResult r = run_command("DISPLAY=" + name_ + " xprop -id " + id + " _NET_WM_WINDOW_TYPE");
  return r.out.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos;
}

std::string XDisplay::transient_for(const std::string& id) const {
  const CommandResult r = run_command("DISPLAY=" + name_ + " xprop -id " + id + " WM_TRANSIENT_FOR");
  static const std::regex owner(R"re(# (0x[0-9a-fA-F]+))re");
  std::smatch m;
  return std::regex_search(r.out, m, owner) ? m[1].str() : std::string();
}

bool XDisplay::xdotool(const std::string& arguments) const {
  return std::system(("DISPLAY=" + name_ + " xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

BoxAnswerer::BoxAnswerer(const XDisplay& display)
    : thread_([this, &display] {
        // A box is new when its window was not there in the previous look (a later box may get the
        // same window id as an earlier one).
        std::vector<std::string> seen;
        while (!stop_) {
          const std::vector<XDisplay::Window> windows = display.windows();
          std::vector<std::string> now;
          for (const XDisplay::Window& w : windows) {
            if (!w.window_class.empty()) continue;
            // Message boxes are dialog windows; a window whose properties are not set yet is looked
            // at again next time.
            if (!display.is_dialog(w.id)) continue;
            now.push_back(w.id);
            if (std::find(seen.begin(), seen.end(), w.id) == seen.end()) {
              Box box{w.id, display.transient_for(w.id), ""};
              for (const XDisplay::Window& o : windows) {
                if (std::strtoul(o.id.c_str(), nullptr, 16) == std::strtoul(box.owner.c_str(), nullptr, 16))
                  box.owner_class = o.window_class;
              }
              std::lock_guard<std::mutex> lock(mutex_);
              boxes_.push_back(box);
            }
            display.xdotool("key --window " + w.id + " Return");
          }
          seen = now;
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
      }) {}

std::vector<BoxAnswerer::Box> BoxAnswerer::boxes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

BoxAnswerer::~BoxAnswerer() {
  stop_ = true;
  thread_.join();
}

CommandResult run_command(const std::string& command) {
  TempDir dir;
  const std::string out = (dir / "out").string(), err = (dir / "err").string();
  CommandResult r;
  r.status = std::system(("(" + command + ") >'" + out + "' 2>'" + err + "'").c_str());
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}
