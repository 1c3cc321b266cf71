// The dialog texts beside a script ("<script path without extension>EX.res"): numbered texts, some
// with a second text (the lip-sync rows of the line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DialogLine {
  uint16_t id = 0;
  bool has_second = false;
  std::string_view text;    // in the file image; not terminated
  std::string_view second;  // empty when none
};

class DialogTextResource {
 public:
  DialogTextResource() = default;
  DialogTextResource(const DialogTextResource&) = delete;
  DialogTextResource& operator=(const DialogTextResource&) = delete;

  // Reads a dialog text file; false (with a warning) when it cannot be read. `shown_name` names
  // the file in warnings.
  bool load(const char* path);
  // Indexes a file image (kept by the resource).
  void parse(std::string image, const std::string& shown_name);
  void free();

  // "[n...": the 1-based position of the first line of id n; 0 for another key or no match.
  int find(const char* key) const;
  const DialogLine* line(int n) const;  // 1-based
  int count() const { return static_cast<int>(lines_.size()); }
  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
  std::string image_;
  std::vector<DialogLine> lines_;
};
