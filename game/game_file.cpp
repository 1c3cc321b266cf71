/*
 * Saves, loads and inspects one saved game, which is a header followed by numbered sections with a
 * marker before each and one after the last. Saving stamps the header, builds the whole file in
 * memory and only then replaces the file on disk. Loading checks the path, reads the file into
 * memory and parses it in the same order, remembering which section it was in so that a failure
 * can name it. Failures leave a short message in game_file_array for the menu, and the preview
 * picture is kept in a separate file beside the save.
 */
#include "game/game_file.h"

#include <cstring>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "game/game_file_array.h"
#include "game/game_imports.h"
#include "game/save_file.h"
#include "game/save_preview.h"
#include "game/save_stream.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

namespace {

// Each number becomes a record of its own size, so changing the type of a header field changes the
// file format, and the matching get must use the same type.
template <class T>
int put(SaveWriter& w, const T& value) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &value, sizeof(T));  // plain numbers only; the program runs little-endian
  return w.record(b, sizeof(T));
}

template <class T>
int get(SaveReader& r, T* value) {
  uint8_t b[sizeof(T)];
  if (!r.record(b, sizeof(T))) return 0;
  std::memcpy(value, b, sizeof(T));
  return 1;
}

}  // namespace

const char* GameFile::section_name(int n) {
  // Any number outside 1 to SECTIONS is named "end"; read_body uses SECTIONS + 1 for the closing
  // marker.
  return n >= 1 && n <= SECTIONS ? game_imports.save_section_name(static_cast<SaveSection>(n)) : "end";
}

void GameFile::set_title(const char* text) {
  // The whole field is stored in the file, so it is cleared first to drop the old text. The copy
  // stops one byte short, which leaves the last byte as the terminator.
  std::memset(title_, 0, sizeof title_);
  std::strncpy(title_, text ? text : "", TITLE_SIZE - 1);
}

void GameFile::set_path(const char* text) {
  std::memset(path, 0, sizeof path);
  std::strncpy(path, text ? text : "", PATH_SIZE - 1);
}

std::string GameFile::preview_name() const {
  std::string name(path);
  // Only the part after the last dot is replaced: "A.B.sav" gives "A.B.BMP". A name without a dot
  // just gains the ending.
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + ".BMP";
}

bool GameFile::has_preview() const {
  return os::file_exists(os::Path::data(preview_name()));
}

void GameFile::stamp_header() {
  // Both times come from one clock reading, so they describe the same moment. This must run before
  // write_header, which stores them.
  saved_time = save_file::now_filetime();
  saved_local_time = save_file::local_filetime(saved_time);
  game_imports.stamp_save_state(*this);
  status = 0;
}

int GameFile::write_header(SaveWriter& w) const {
  uint8_t status_record[4] = {status, 0, 0, 0};
  std::memcpy(status_record + 1, path, 3);
  // The order here is the file format and read_header must follow it. The chain stops at the first
  // record that fails.
  return put(w, MAGIC) && w.record(status_record, 4) && put(w, saved_time) && put(w, saved_local_time) &&
         put(w, state) && put(w, previous_state) && put(w, game_day) && put(w, time_of_day) &&
         w.record(title_, TITLE_SIZE) && put(w, scenario_number) && put(w, autosave);
}

int GameFile::read_header(SaveReader& r) {
  uint32_t magic = 0;
  if (!get(r, &magic)) return 0;
  if (magic != MAGIC) {
    game_file_array.set_message("Invalid file format.");
    return r.fail("it is not a saved game (no \"RSav\" at its start)");
  }
  // Only the status byte of this record counts; the path characters after it do not.
  uint8_t status_record[4];
  if (!r.record(status_record, 4)) return 0;
  status = status_record[0];
  // A failure part way leaves the earlier fields already overwritten, so the header is not usable
  // after a 0.
  int ok = get(r, &saved_time) && get(r, &saved_local_time) && get(r, &state) && get(r, &previous_state) &&
           get(r, &game_day) && get(r, &time_of_day) && r.record(title_, TITLE_SIZE) &&
           get(r, &scenario_number) && get(r, &autosave);
  title_[TITLE_SIZE - 1] = 0;  // the title is shown as a text
  return ok;
}

int GameFile::write_body(SaveWriter& w) const {
  // For N sections this writes N + 1 markers, the last one by the return below.
  for (int n = 1; n <= SECTIONS; ++n)
    if (!put(w, MARKER) || !game_imports.write_save_section(w, static_cast<SaveSection>(n))) return 0;
  return put(w, MARKER);
}

int GameFile::read_body(SaveReader& r) {
  for (int n = 1; n <= SECTIONS + 1; ++n) {
    // Set before anything is read, so on failure it still holds the section being read, or
    // SECTIONS + 1 for the end marker. It returns to 0 only when the whole body was read.
    failed_section = n;
    // The markers are read and not compared.
    uint32_t marker = 0;
    if (!get(r, &marker)) return 0;
    if (n > SECTIONS) break;
    if (!game_imports.read_save_section(r, static_cast<SaveSection>(n))) {
      // A section may fail without giving a reason; a general one is supplied then, and a reason
      // already recorded is kept.
      if (r.ok()) r.fail("it cannot be read");
      return 0;
    }
  }
  failed_section = 0;
  return 1;
}

int GameFile::build(SaveWriter& w) const {
  return write_header(w) && write_body(w);
}

int GameFile::save() {
  stamp_header();
  std::string reason;
  // 1 means the file was replaced; 0 and negative values are failures that differ only in the
  // message shown. A bad path or a failed section leaves it at 0.
  int created = 0;
  if (!save_file::path_ok(path, &reason)) {
    game_file_array.set_message("Error creating file.");
  } else {
    SaveWriter w(true);
    // Everything is built in memory first, so a section that fails never touches the file on disk.
    if (!build(w)) {
      reason = "a section could not be written";
      game_file_array.set_message("Error saving file.");
    } else {
      created = save_file::replace(path, w.bytes(), &reason);
      if (created == 0) game_file_array.set_message("Error creating file.");
      if (created < 0) game_file_array.set_message("Error saving file.");
    }
  }
  if (created == 1) return 1;
  // On screen (a box, and the message the save menu shows) and on standard error.
  error_reporter.note("Cannot save the game as %s (%s): the previous save is kept", path, reason.c_str());
  error_reporter.warn("The game could not be saved as %s: the previous save is kept.", path);
  return 0;
}

// The menu gets the short message, while load_error and the error log get the path and the detail.
// It answers 0 so that callers can return its result directly.
int GameFile::load_failed(const char* message, const std::string& detail) {
  game_file_array.set_message(message);
  load_error = std::string("Cannot load the saved game ") + path + ": " + detail;
  error_reporter.note("%s", load_error.c_str());
  return 0;
}

int GameFile::read_from(const uint8_t* data, size_t size) {
  SaveReader r(data, size, true);
  if (!read_header(r)) return load_failed("Error loading file.", "the header: " + r.error());
  if (!read_body(r)) {
    const int n = failed_section;
    // A failure in section 3 reads "section 3 (its name): reason"; one after the last section
    // reads "the end marker: reason".
    return load_failed("Error loading file.",
                       std::string(n > SECTIONS ? "the end marker" : "section ") +
                           (n > SECTIONS ? "" : std::to_string(n) + " (" + section_name(n) + ")") + ": " +
                           r.error());
  }
  load_error.clear();
  return 1;
}

int GameFile::load() {
  load_error.clear();
  std::string reason;
  if (!save_file::path_ok(path, &reason)) return load_failed("Error opening file.", reason);
  std::vector<uint8_t> data;
  if (!save_file::read_whole(path, MAX_FILE_SIZE, &data, &reason))
    return load_failed("Error opening file.", reason.empty() ? "the file does not exist" : reason);
  return read_from(data.data(), data.size());
}

int GameFile::read_info() {
  std::string reason;
  std::vector<uint8_t> data;
  // Only the header is needed here, so at most 4096 bytes are asked for instead of the whole save.
  int ok = save_file::path_ok(path, &reason) && save_file::read_whole(path, 4096, &data, &reason, true);
  if (ok) {
    SaveReader r(data.data(), data.size(), true);
    ok = read_header(r);
  }
  if (!ok) {
    game_file_array.set_message("Error loading file.");
    return 0;
  }
  // A save marked as dropped also answers 0, but sets no message because its header was read
  // correctly.
  return (status & STATUS_DROPPED) ? 0 : 1;
}

int GameFile::write_preview() {
  // Each path out of this method answers 1, so a missing or unwritable preview never counts as a
  // failed save.
  if (os::file_exists(os::Path::data(save_preview::OFF_SWITCH))) return 1;
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  // The play frame kept when the menu opened, not the menu on screen now; a frame that cannot be
  // taken leaves an older preview in place.
  if (!save_preview::preview_frame(&rgb, &w, &h)) return 1;
  std::string reason;
  const std::string name = preview_name();
  if (save_file::replace(name.c_str(), save_preview::bitmap(rgb.data(), w, h), &reason) != 1)
    error_reporter.note("Cannot write the save preview %s (%s)", name.c_str(), reason.c_str());
  return 1;
}

int GameFile::compare_time(const GameFile& a, const GameFile& b) {
  // The newer save sorts first. The high halves decide, and the low halves count only when those
  // are equal.
  const uint32_t ah = static_cast<uint32_t>(a.saved_time >> 32),
                 bh = static_cast<uint32_t>(b.saved_time >> 32);
  if (ah != bh) return ah > bh ? -1 : 1;
  const uint32_t al = static_cast<uint32_t>(a.saved_time), bl = static_cast<uint32_t>(b.saved_time);
  if (al != bl) return al > bl ? -1 : 1;
  return -1;
}

int GameFile::compare_name(const GameFile& a, const GameFile& b) {
  const size_t n = std::strlen(a.path), m = std::strlen(b.path);
  for (size_t i = 0; i < n && i < m; ++i) {
    const char x = os::fold_case(a.path[i]), y = os::fold_case(b.path[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one path begins with the other, the shorter comes first: "save1" before "SAVE10", as case
  // is ignored.
  return n == m ? 0 : n < m ? -1 : 1;
}
