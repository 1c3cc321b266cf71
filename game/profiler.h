// The frame profiler (global `cpu_usage`): measures the processor clock with the time-stamp
// counter, keeps frame-time averages over 3-second windows, and profiles nested sections as a
// call tree with per-section times and a 60-frame history.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Profiler {
 public:
  static constexpr int HISTORY = 60;
  static constexpr uint32_t WINDOW_MS = 3000;
  // Sections with a name in the fixed table (the main loop profiles all of them).
  static constexpr int NAMED_SECTIONS = 97;

  Profiler();
  ~Profiler();
  Profiler(const Profiler&) = delete;
  Profiler& operator=(const Profiler&) = delete;

  // Prepares sections 1..n (n + 1 records, 0 the root "Grand total"), measures the clock and opens
  // the root node. `real_clock` is the application's real clock in ms.
  void init(int n, uint32_t real_clock = 0);
  void deinit();
  // Measures the counter's ticks per second against the system's performance counter over 100 ms.
  void measure_cpu_clock();
  static uint64_t read_tsc();
  uint64_t read_counter() const { return counter(); }
  bool clock_frequency(uint64_t* out) const;
  float ticks_to_ms(uint64_t ticks) const;

  void enter(int section);
  void leave(int section);
  // One frame of `ticks` ended; `real_clock` in ms decides when the 3-second window closes.
  void end_frame(uint64_t ticks, uint32_t real_clock);

  uint64_t percent_of_frame(int section) const;
  // The section's average per frame, and its last run, in percent of `reference` ticks.
  uint64_t percent_of(int section, uint64_t reference) const;
  uint64_t percent_per_frame(int section, uint64_t reference) const;
  // The fixed name of a section (0 "Grand total"); "" past the table.
  static const char* section_name(int section);
  // The report lines; answers 0 when all fit, 1 when the lines ran out, 2 when a line was too long.
  int report_lines(char* buffer, int line_size, int line_count) const;
  // Writes the report file (CR LF line ends); answers 0 when it cannot be written.
  int write_report(const char* name) const;

  int32_t state = 0;
  int32_t section_count = 0;
  int32_t window_frames = 0;
  int32_t history_slot = 0;
  uint64_t window_time = 0;
  uint64_t average_frame = 0;
  uint64_t frame_start = 0;
  std::vector<uint64_t> last_time;
  std::vector<uint64_t> window_section_time;
  std::vector<uint64_t> entry_time;
  std::vector<uint32_t> depth;
  std::vector<uint64_t> average_section;
  std::vector<uint64_t> frame_history;  // n x HISTORY, section-major
  std::vector<uint32_t> call_history;
  uint64_t clock = 0;
  uint32_t window_start = 0;

  struct Node {
    int section = 0;
    uint64_t last_run = 0;
    uint64_t window_time = 0;
    uint64_t start = 0;
    uint32_t open_runs = 0;
    uint64_t average = 0;
    Node* parent = nullptr;
    std::vector<Node*> children;
  };
  Node* root = nullptr;
  Node* current = nullptr;

  // The counter read by every operation (the time-stamp counter; tests may replace it).
  uint64_t (*counter)() = &Profiler::read_tsc;

 private:
  void free_tree(Node* node);
  void average_tree(Node* node);
  void tree_lines(const Node* node, int level, std::vector<std::string>& out) const;
  std::vector<std::string> section_lines() const;
  std::string frame_line() const;
};

extern Profiler cpu_usage;

// Enters a section of `cpu_usage` for the lifetime of the scope.
class ProfileScope {
 public:
  explicit ProfileScope(int section) : section_(section) { cpu_usage.enter(section_); }
  ~ProfileScope() { cpu_usage.leave(section_); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  int section_;
};
