/*
 * Times numbered, nested sections of code and turns the results into percentages and text reports.
 * enter and leave feed two records from one counter reading: flat arrays indexed by section - 1,
 * and a call tree in which a section has a separate node under each parent that calls it.
 * end_frame closes a frame, moves the history on and, when a window ends, turns the sums into the
 * averages that the reports read. init has to run first; while state is 0, enter and leave do
 * nothing.
 */
#include "game/profiler.h"

#include <cstdio>
#include <cstring>

#include "engine3d/render_device.h"
#include "foundation/date.h"
#include "foundation/error_reporter.h"
#include "platform/os/os_file.h"
#include "platform/os/os_time.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

Profiler cpu_usage;

namespace {

// Passes two doubles and a string whatever the format uses, as snprintf ignores surplus arguments.
// A format must therefore take them in that order, and text beyond 511 characters is cut.
std::string format(const char* fmt, double a, double b = 0.0, const char* c = nullptr) {
  char line[512];
  std::snprintf(line, sizeof line, fmt, a, b, c ? c : "");
  return line;
}

const std::string DASHES(40, '-');

// The section names by section number; 0 is the root.
constexpr const char* SECTION_NAMES[Profiler::NAMED_SECTIONS + 1] = {
    "Grand total",
    "total disp frame",
    "View3D::render",
    "Scene::render",
    "render sky box",
    "turn on light",
    "sort sector",
    "render all sector front to back",
    "render grouped primitive",
    "render sector",
    "render plane (wall)",
    "render plane (road)",
    "render plane (water)",
    "render plane (2D)",
    "render plane (actor)",
    "render plane (billboard)",
    "render plane (particles)",
    "render plane (others)",
    "render actors in sector",
    "disp actor (others)",
    "update bones for actor (others)",
    "update skins for actor (others)",
    "disp groupable actor",
    "flush groupable actor",
    "plane recalculate change",
    "plane render all triangle",
    "plane set material",
    "plane set stage",
    "plane set custom texture",
    "plane apply stage",
    "plane submit hardware skin",
    "plane draw primitives",
    "submit dynamic vertex",
    "submit dynamic index",
    "submit static vertex/index",
    "render all sector back to front",
    "sector sort actor",
    "draw shadow",
    "create shadow volume",
    "render shadow volume",
    "turn off light",
    "view3d render primitives",
    "view3d render actor",
    "view3d EndScene",
    "display optimization profile",
    "debug_display_top_bar",
    "view2d render",
    "minimap display",
    "World activate sectors",
    "total detect",
    "total process",
    "game process",
    "unit process",
    "unit process 0",
    "unit process 1",
    "unit process 2",
    "unit process 3",
    "unit process action",
    "unit process move",
    "unit process rotate",
    "unit process script",
    "script search for unit",
    "script search for item",
    "trigger process",
    "trigger process sound",
    "particle add",
    "particle load",
    "physics process",
    "physics check pass through",
    "physics get slope height",
    "find path",
    "find polygon",
    "collision detection process",
    "weather process",
    "particle process",
    "particle emitter update",
    "particle event sequence update",
    "particle run event",
    "particle update",
    "particle add particle",
    "particle create particle",
    "dynamic grass process",
    "generate grass",
    "grass merge grid planes",
    "change grass alpha",
    "minimap process",
    "total sys yield",
    "total grouping primitive",
    "view3d render ordered",
    "scene render ordered",
    "scene sector render ordered",
    "RenderOrder set key",
    "RenderOrder add vertex",
    "flip (Awaiting GPU to render)",
    "dummy 1",
    "dummy 2",
    "dummy 3",
    "dummy 4",
};

// The render device's averaged frame counters, in counter order.
const std::string RENDER_STATS[RenderDevice::COUNTERS] = {"Triangle per frame: ",
                                                          "DrawPrimitive calls per frame: ",
                                                          "State change calls per frame: ",
                                                          "Switch vertex buffer per frame: ",
                                                          "Material/texture changes per frame: ",
                                                          "Grouped DrawPrimitive: ",
                                                          "Total Scene Sector Count: ",
                                                          "Scene Sector Tested: ",
                                                          "Scene Sector Rendered: ",
                                                          "Scene Actor Tested: ",
                                                          "Scene Actor Rendered: "};

}  // namespace

Profiler::Profiler() = default;

// The table has NAMED_SECTIONS + 1 names, so 97 is still a valid index. init accepts more sections
// than that; the extra ones are timed but have an empty name.
const char* Profiler::section_name(int section) {
  if (section < 0 || section > NAMED_SECTIONS) return "";
  return SECTION_NAMES[section];
}

Profiler::~Profiler() {
  deinit();
}

// Where there is no time-stamp counter the performance counter takes its place. The clock is
// measured from whichever counter is in use, so ticks_to_ms holds for both.
uint64_t Profiler::read_tsc() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return os::perf_counter();
#endif
}

void Profiler::measure_cpu_clock() {
  clock = 0;
  const uint64_t c0 = counter();
  const uint64_t p0 = os::perf_counter();
  os::sleep_ms(100);
  const uint64_t c1 = counter();
  const uint64_t p1 = os::perf_counter();
  const uint64_t freq = os::perf_frequency();
  // Uses the time that really passed, since a sleep may run long: 300,000,000 ticks over 1,000,000
  // steps of a 10,000,000 Hz counter give 3,000,000,000 per second. The product is taken in 128
  // bits so that a long wait cannot overflow it. If the reference counter did not move, clock
  // stays 0, meaning unknown.
  if (p1 > p0) clock = static_cast<uint64_t>((static_cast<unsigned __int128>(c1 - c0) * freq) / (p1 - p0));
}

bool Profiler::clock_frequency(uint64_t* out) const {
  if (out) *out = clock;
  return clock != 0;
}

// At 3,000,000,000 ticks per second, 6,000,000 ticks are 2 ms. An unknown clock gives 0 instead of
// a division by zero.
float Profiler::ticks_to_ms(uint64_t ticks) const {
  if (clock == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(ticks) * 1000.0 / static_cast<double>(clock));
}

void Profiler::init(int n, uint32_t real_clock) {
  deinit();
  if (n < 0) n = 0;
  // Set-up is under way: end_frame, the percentages and the reports work only in state 1, which is
  // set last.
  state = -1;
  section_count = n;
  window_frames = 0;
  history_slot = 0;
  window_time = 0;
  average_frame = 0;
  last_time.assign(n, 0);
  window_section_time.assign(n, 0);
  entry_time.assign(n, 0);
  depth.assign(n, 0);
  average_section.assign(n, 0);
  // Each section owns 60 neighbouring slots: section 3, slot 5 is element 2 * 60 + 5 = 125.
  frame_history.assign(static_cast<size_t>(n) * HISTORY, 0);
  call_history.assign(static_cast<size_t>(n) * HISTORY, 0);
  root = new Node();
  current = root;
  window_start = real_clock;
  // Blocks for about 100 ms, so it comes before the root's start is read; otherwise the first
  // frame would include the wait.
  measure_cpu_clock();
  frame_start = counter();
  root->start = frame_start;
  // The root counts as permanently open; leave never closes it.
  root->open_runs = 1;
  state = 1;
}

void Profiler::free_tree(Node* node) {
  if (!node) return;
  for (Node* child : node->children) free_tree(child);
  delete node;
}

// Also works before any init, as free_tree accepts null. The measured clock is kept.
void Profiler::deinit() {
  free_tree(root);
  root = current = nullptr;
  last_time.clear();
  window_section_time.clear();
  entry_time.clear();
  depth.clear();
  average_section.clear();
  frame_history.clear();
  call_history.clear();
  section_count = 0;
  state = 0;
}

// Looks for the section among the current node's children, then in the current node itself, and
// creates a child only when both fail.
void Profiler::enter(int s) {
  if (state == 0 || s < 1 || s > section_count) return;
  Node* node = nullptr;
  for (Node* child : current->children)
    if (child->section == s) node = child;
  // A section entered directly inside itself stays on its node and only raises open_runs. Coming
  // back to it through another section is fatal: 5 inside 5 is accepted, 5 inside 7 inside 5 is
  // not, because its time would be counted again inside its own node.
  if (!node && current->section == s) node = current;
  if (!node) {
    for (Node* up = current->parent; up; up = up->parent)
      if (up->section == s) error_reporter.fatal("Cannot profile recursive function");
    node = new Node();
    node->section = s;
    node->parent = current;
    current->children.push_back(node);
  }
  // Read after the search and the allocation, so their cost falls on the enclosing section and not
  // on the one being entered.
  const uint64_t now = counter();
  current = node;
  if (node->open_runs++ == 0) node->start = now;
  // Only the outermost entry sets the start time; inner ones just raise the depth.
  if (depth[s - 1]++ == 0) entry_time[s - 1] = now;
}

void Profiler::leave(int s) {
  // A leave without a matching enter is ignored, which also keeps the unsigned depth from wrapping
  // below 0.
  if (state == 0 || s < 1 || s > section_count || depth[s - 1] == 0) return;
  const uint64_t now = counter();
  const size_t i = static_cast<size_t>(s - 1);
  // Time and calls are booked when the outermost run ends, so a nested run is not counted twice.
  if (--depth[i] == 0) {
    last_time[i] = now - entry_time[i];
    window_section_time[i] += last_time[i];
    // Added, not assigned, because a section can run several times in one frame; last_time keeps
    // just the latest run.
    frame_history[i * HISTORY + history_slot] += last_time[i];
    call_history[i * HISTORY + history_slot] += 1;
  }
  // Closes the current node without comparing its section with s, so sections must be left in the
  // reverse order of entering. ProfileScope gives that order by its lifetime.
  if (current != root && current->open_runs > 0 && --current->open_runs == 0) {
    current->last_run = now - current->start;
    current->window_time += current->last_run;
    current = current->parent;
  }
}

// Needs window_frames above 0, which end_frame checks. Clearing the sums here starts the next
// window for the whole tree.
void Profiler::average_tree(Node* node) {
  node->average = node->window_time / static_cast<uint64_t>(window_frames);
  node->window_time = 0;
  for (Node* child : node->children) average_tree(child);
}

void Profiler::end_frame(uint64_t ticks, uint32_t real_clock) {
  if (state != 1) return;
  const uint64_t now = counter();
  root->last_run = now - root->start;
  root->window_time += root->last_run;
  // The unsigned difference survives a wrap of the millisecond clock: from 4294967000 to 2704 it
  // is 3000, and the window closes.
  if (real_clock - window_start >= WINDOW_MS) {
    // No frame is counted yet when the first call already finds the window over, for instance
    // after an init with the default clock of 0; dividing would fail.
    if (window_frames > 0) {
      for (int i = 0; i < section_count; ++i) {
        average_section[i] = window_section_time[i] / static_cast<uint64_t>(window_frames);
        window_section_time[i] = 0;
      }
      average_frame = window_time / static_cast<uint64_t>(window_frames);
      // Has to run before window_frames is reset, since it divides by it.
      average_tree(root);
      window_frames = 0;
      window_time = 0;
    }
    window_start = real_clock;
  }
  ++window_frames;
  // After slot 59 comes slot 0. The slot entered now still holds figures from 60 frames ago and
  // must be cleared, as leave only adds to it.
  history_slot = (history_slot + 1) % HISTORY;
  for (int i = 0; i < section_count; ++i) {
    frame_history[static_cast<size_t>(i) * HISTORY + history_slot] = 0;
    call_history[static_cast<size_t>(i) * HISTORY + history_slot] = 0;
  }
  // The caller's ticks must be in the units of the counter, because their average is compared with
  // section averages and converted by ticks_to_ms.
  window_time += ticks;
  // A fresh reading keeps the work done above out of the root's next run.
  root->start = counter();
}

// Whole percent, rounded down: an average of 299 ticks against 1000 gives 29. A bad section
// number, a zero reference or a profiler that is not ready gives 0.
uint64_t Profiler::percent_of(int s, uint64_t reference) const {
  if (state != 1 || s < 1 || s > section_count || reference == 0) return 0;
  return average_section[s - 1] * 100 / reference;
}

uint64_t Profiler::percent_per_frame(int s, uint64_t reference) const {
  if (state != 1 || s < 1 || s > section_count || reference == 0) return 0;
  return last_time[s - 1] * 100 / reference;
}

uint64_t Profiler::percent_of_frame(int s) const {
  if (state != 1 || s < 1 || s > section_count || average_frame == 0) return 0;
  return average_section[s - 1] * 100 / average_frame;
}

// Each percentage is relative to the parent, not to the frame: 2 ms under a 4 ms parent shows
// 50.000. Parents come before their children, and the root itself gets no line.
void Profiler::tree_lines(const Node* node, int level, std::vector<std::string>& out) const {
  for (const Node* child : node->children) {
    std::string indent;
    for (int i = 0; i < level; ++i) indent += ":  ";
    const double pct = node->average
                           ? static_cast<double>(child->average) * 100.0 / static_cast<double>(node->average)
                           : 0.0;
    out.push_back(
        indent + format("%.3f [%.1f ms] %s", pct, ticks_to_ms(child->average), section_name(child->section)));
    tree_lines(child, level + 1, out);
  }
}

// Percentages here are relative to the average frame. Nested sections overlap, so the column can
// add up to more than 100. There is one line per section, in order, which write_report relies on
// when it indexes the result.
std::vector<std::string> Profiler::section_lines() const {
  std::vector<std::string> out;
  for (int s = 1; s <= section_count; ++s) {
    const double pct = average_frame ? static_cast<double>(average_section[s - 1]) * 100.0 /
                                           static_cast<double>(average_frame)
                                     : 0.0;
    out.push_back(format("%.3f\t[%.1f ms]\t%s", pct, ticks_to_ms(average_section[s - 1]), section_name(s)));
  }
  return out;
}

std::string Profiler::frame_line() const {
  const float ms = ticks_to_ms(average_frame);
  std::string line = format("Average frame time : %.1f ms", ms);
  // The limit also avoids dividing by 0 before the first window has closed. An average of 20 ms
  // reads 50.0 fps.
  if (ms >= 1.0f) line += format(" (%.1f fps)", 1000.0 / ms);
  return line;
}

// The buffer is a grid of line_count rows of line_size bytes, so the caller must provide their
// product. Rows copied before a non-zero answer stay in place.
int Profiler::report_lines(char* buffer, int line_size, int line_count) const {
  std::vector<std::string> lines;
  if (state != 1) {
    lines.push_back("Not Inited");
  } else {
    tree_lines(root, 0, lines);
    lines.push_back(" " + DASHES);
    lines.push_back(" ");
    lines.push_back(" ");
    for (std::string& l : section_lines()) lines.push_back(std::move(l));
    lines.push_back(" ");
    lines.push_back(frame_line());
  }
  int used = 0;
  for (const std::string& l : lines) {
    if (used >= line_count) return 1;
    // Leaves room for the terminator: with rows of 80 bytes, 79 characters fit and 80 do not.
    if (static_cast<int>(l.size()) >= line_size) return 2;
    std::memcpy(buffer + static_cast<size_t>(used) * line_size, l.c_str(), l.size() + 1);
    ++used;
  }
  return 0;
}

int Profiler::write_report(const char* name) const {
  const os::Path path = os::Path::data(name);
  if (!path.ok()) return 0;
  std::string text;
  auto line = [&text](const std::string& l) { text += l + "\r\n"; };
  if (state != 1) {
    line("Not Inited");
  } else {
    char time_text[32];
    line(std::string("Date: ") + Date::text(Date::today(), 0, 0) +
         "  Time: " + Date::time_text(time_text, Date::now_minutes(), 1, 0));
    line("");
    std::vector<std::string> tree;
    tree_lines(root, 0, tree);
    for (const std::string& l : tree) line(l);
    line("");
    line(DASHES);
    line("");
    const std::vector<std::string> sections = section_lines();
    for (int s = 1; s <= section_count; ++s) {
      line(sections[s - 1]);
      line("last records");
      // Slots are listed in storage order, not by age: history_slot is the frame still being
      // measured, and the slot after it, wrapping at 60, is the oldest.
      for (int slot = 0; slot < HISTORY; ++slot) {
        const size_t at = static_cast<size_t>(s - 1) * HISTORY + slot;
        text += format("%.0f\t[%.1fms]\t", slot + 1, ticks_to_ms(frame_history[at])) +
                std::to_string(call_history[at]) + "\n";
      }
    }
    line("");
    line(frame_line());
    line("");
    line(DASHES);
    line("");
    for (uint32_t i = 0; i < RenderDevice::COUNTERS; ++i)
      line(RENDER_STATS[i] + std::to_string(render_device.average_counters[i]));
    line("");
    line(DASHES);
  }
  // The text is finished before the file is created, so a single write fills it, and the handle is
  // closed whether or not that write succeeds.
  const os::FileHandle file = os::file_open(path, os::OpenMode::create);
  if (file == os::INVALID_FILE) return 0;
  const bool ok = os::file_write(file, text.data(), text.size());
  os::file_close(file);
  return ok ? 1 : 0;
}
