/*
 * Turns a dialog text file into a list of numbered entries whose texts are views into one kept
 * copy of the file. load reads the bytes and hands them to parse, which walks them with a single
 * position, alternating between a header line and the one or two texts after it. find maps a key
 * to a 1-based position, and line maps that position to its entry. A new load, parse or free makes
 * earlier entry pointers and views stale.
 */
#include "script/dialog_text_resource.h"

#include <cstdlib>

#include "foundation/error_reporter.h"
#include "foundation/file.h"

namespace {

bool is_gap(char c) {
  return c == '\r' || c == '\n' || c == '~';
}

// Ends a line where a header is looked for.
bool ends_line(char c) {
  return is_gap(c) || c == 0;
}

}  // namespace

bool DialogTextResource::load(const char* path) {
  // Cleared first, so that a failed read leaves nothing of the previous file behind.
  free();
  File file;
  if (!file.open(path, 0)) {
    error_reporter.warn("The dialog texts %s cannot be read.", path);
    return false;
  }
  const int64_t size = file.size();
  std::string image(static_cast<size_t>(size > 0 ? size : 0), '\0');
  // An empty file skips the read and still counts as loaded, with no entries.
  const bool ok = size <= 0 || file.read(image.data(), image.size());
  file.close();
  if (!ok) {
    error_reporter.warn("The dialog texts %s cannot be read.", path);
    return false;
  }
  parse(std::move(image), path);
  return true;
}

void DialogTextResource::parse(std::string image, const std::string& shown_name) {
  free();
  image_ = std::move(image);
  const char* data = image_.data();
  const size_t size = image_.size();
  size_t pos = 0;
  int line_number = 1;
  size_t counted = 0;
  // The line of a position, counted from the last one asked for.
  auto line_at = [&](size_t at) {
    // The count only moves forward, so positions must be asked for in rising order, as header
    // starts are.
    for (; counted < at; ++counted)
      if (data[counted] == '\n') ++line_number;
    return line_number;
  };
  auto skip_gaps = [&] {
    while (pos < size && is_gap(data[pos])) ++pos;
  };
  // A text runs to the next "~" or the end of the file.
  auto read_text = [&] {
    // A run of line breaks and "~" is one gap, so an empty text between two "~" is passed over,
    // not stored.
    skip_gaps();
    const size_t start = pos;
    while (pos < size && data[pos] != '~') ++pos;
    return std::string_view(data + start, pos - start);
  };
  for (;;) {
    // The header: the next line that holds anything.
    while (pos < size && ends_line(data[pos])) ++pos;
    if (pos >= size) break;
    const size_t start = pos;
    while (pos < size && !ends_line(data[pos])) ++pos;
    const std::string_view header(data + start, pos - start);
    const int line = line_at(start);
    DialogLine entry;
    bool keep = true;
    // The size test also keeps the flag lookup at size - 2 inside the header.
    if (header.size() < 2 || header.back() != ']') {
      error_reporter.warn("%s line %d: the dialog header \"%.40s\" has no \"]\"; its texts are skipped.",
                          shown_name.c_str(), line, std::string(header).c_str());
      keep = false;
    } else {
      // For "[12M]" this is "12M]"; strtol stops at the M and gives 12.
      const std::string digits(header.substr(1, header.size() - 1));
      const long id = std::strtol(digits.c_str(), nullptr, 10);
      if (id < 0 || id > 65535) {
        error_reporter.warn("%s line %d: the dialog id %ld is outside 0 to 65535; its texts are skipped.",
                            shown_name.c_str(), line, id);
        keep = false;
      }
      entry.id = static_cast<uint16_t>(id);
      // The character before "]" is the flag (the last digit when there is none).
      const char flag = header[header.size() - 2];
      entry.has_second = flag == 'M' || flag == 'm';
    }
    // Texts are read for a refused header too, so that the search resumes at the next header:
    // "[70000M]" still consumes both of its texts.
    entry.text = read_text();
    if (entry.has_second) entry.second = read_text();
    if (keep) lines_.push_back(entry);
  }
  loaded_ = true;
}

void DialogTextResource::free() {
  lines_.clear();
  image_.clear();
  loaded_ = false;
}

int DialogTextResource::find(const char* key) const {
  if (!key || key[0] != '[') return 0;
  const long id = std::strtol(key + 1, nullptr, 10);
  // With duplicate ids the first entry in file order wins.
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].id == id) return static_cast<int>(i + 1);
  return 0;
}

const DialogLine* DialogTextResource::line(int n) const {
  return n >= 1 && n <= count() ? &lines_[size_t(n - 1)] : nullptr;
}
