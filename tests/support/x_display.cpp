#include "tests/support/x_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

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

// A font folder for the message boxes: their font ("-*-*-medium-r-normal--*-120-*-...") from DejaVu
// Sans, in both encodings a box may ask for. Empty when the font is not installed.
std::string box_font_folder(const TempDir& dir) {
  const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::error_code ec;
  if (!std::filesystem::exists(font, ec)) return "";
  std::filesystem::create_symlink(font, dir / "DejaVuSans.ttf", ec);
  if (ec) return "";
  write_file(dir / "fonts.dir",
             "2\n"
             "DejaVuSans.ttf -misc-dejavu sans-medium-r-normal--0-0-0-0-p-0-iso10646-1\n"
             "DejaVuSans.ttf -misc-dejavu sans-medium-r-normal--0-0-0-0-p-0-iso8859-1\n");
  return dir.path().string();
}

using Clock = std::chrono::steady_clock;

}  // namespace

XDisplay::XDisplay(int width, int height, bool box_font) {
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
  fonts_ = std::make_unique<TempDir>();
  const std::string fonts = box_font ? box_font_folder(*fonts_) : std::string();
  const std::string font_path = fonts.empty() ? std::string() : fonts + ",built-ins";
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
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
      // Without -noreset the server resets whenever its last client leaves, and closes the
      // connections it accepted meanwhile unanswered: the tests' own probes (xwininfo, xprop) are
      // often that last client, and a program starting at that moment finds no display.
      if (font_path.empty()) {
        execlp("Xvfb", "Xvfb", display_name.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
               screen.c_str(), static_cast<char*>(nullptr));
      } else {
        execlp("Xvfb", "Xvfb", display_name.c_str(), "-nolisten", "tcp", "-noreset", "-fp", font_path.c_str(),
               "-screen", "0", screen.c_str(), static_cast<char*>(nullptr));
      }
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

XDisplay::Geometry XDisplay::geometry(const std::string& id) const {
  const std::string which = id == "root" ? "-root" : "-id " + id;
  const CommandResult r = run_command("DISPLAY=" + name_ + " xwininfo " + which);
  Geometry g;
  auto field = [&](const char* label) {
    const size_t at = r.out.find(label);
    return at == std::string::npos ? 0 : std::atoi(r.out.c_str() + at + std::strlen(label));
  };
  g.x = field("Absolute upper-left X:");
  g.y = field("Absolute upper-left Y:");
  g.width = field("Width:");
  g.height = field("Height:");
  return g;
}

XDisplay::Box XDisplay::wait_for_box(std::chrono::milliseconds timeout, pid_t shower) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Looked at before the windows, so that a box shown just before the end is still found.
    const bool ended = shower > 0 && process_ended(shower);
    const std::vector<Window> list = windows();
    for (const Window& w : list) {
      // Message boxes are dialog windows; a window whose properties are not set yet is looked at
      // again next time.
      if (!w.window_class.empty() || !is_dialog(w.id)) continue;
      Box box{w.id, transient_for(w.id), ""};
      for (const Window& o : list) {
        if (std::strtoul(o.id.c_str(), nullptr, 16) == std::strtoul(box.owner.c_str(), nullptr, 16))
          box.owner_class = o.window_class;
      }
      return box;
    }
    if (ended || Clock::now() >= deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

BackgroundCommand::BackgroundCommand(const std::string& command) : dir_(std::make_unique<TempDir>()) {
  const std::string out = (*dir_ / "out").string(), err = (*dir_ / "err").string();
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ > 0) setpgid(pid_, pid_);  // whichever side runs first
}

BackgroundCommand::~BackgroundCommand() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  if (!ended_) waitpid(pid_, nullptr, 0);
}

bool BackgroundCommand::wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ended_ && pid_ > 0) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      ended_ = true;
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ended_;
}

CommandResult BackgroundCommand::result() const {
  return {status_, read_file(*dir_ / "out"), read_file(*dir_ / "err")};
}

namespace {

// The state letter and parent of a process from /proc; false when it is gone.
bool process_state(pid_t pid, char& state, pid_t& parent) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');  // the name may hold spaces and parentheses
  if (name_end == std::string::npos) return false;
  std::istringstream fields(stat.substr(name_end + 1));
  long ppid = 0;
  if (!(fields >> state >> ppid)) return false;
  parent = static_cast<pid_t>(ppid);
  return true;
}

}  // namespace

std::vector<pid_t> child_processes(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    char state = 0;
    pid_t ppid = 0;
    if (process_state(pid, state, ppid) && ppid == parent) children.push_back(pid);
  }
  return children;
}

bool process_ended(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    char state = 0;
    pid_t parent = 0;
    if (!process_state(pid, state, parent) || state == 'Z' || state == 'X') return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

XDisplay::Box answer_next_box(const XDisplay& display, pid_t program, std::vector<pid_t>& answered,
                              std::chrono::milliseconds timeout) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto deadline = Clock::now() + timeout;
  auto left = [&] { return std::max(milliseconds(0), duration_cast<milliseconds>(deadline - Clock::now())); };
  // The process that shows the box: a new child of the program.
  pid_t shower = -1;
  while (shower < 0) {
    for (pid_t child : child_processes(program)) {
      if (std::find(answered.begin(), answered.end(), child) == answered.end() && !process_ended(child))
        shower = child;
    }
    if (shower >= 0) break;
    if (left().count() == 0) return {};
    std::this_thread::sleep_for(milliseconds(50));
  }
  // The box is answered when its process ends; a key sent before the box reads keys is lost, and
  // the window found may be the previous box still going: look and press again.
  XDisplay::Box first;
  for (;;) {
    const XDisplay::Box box = display.wait_for_box(left(), shower);
    if (box.id.empty()) return {};
    if (first.id.empty()) first = box;
    display.xdotool("key --window " + box.id + " Return");
    if (process_ended(shower, std::min(left(), milliseconds(1000)))) {
      answered.push_back(shower);
      return first;
    }
    if (left().count() == 0) return {};
  }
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
