// One saved-game slot of `game_file_array`, and the file it stands for: a header that the save menu
// lists without reading further, then the body's sections (game/save_section.h), each after a
// marker record, and one marker after the last. Header items are tagged records; the sections come
// from their owners through game_imports, in their numbers' order.
//
// A save is built in memory and put in place with save_file::replace, so a failed save never
// touches the previous file. A load reads the whole file, bounded, and stops at the first failure
// with its slot, section and reason in `load_error` (and on standard error).
#pragma once

#include <cstdint>
#include <string>

#include "game/save_section.h"

class SaveWriter;
class SaveReader;

class GameFile {
 public:
  static constexpr uint32_t MAGIC = 0x76615352;  // "RSav"
  static constexpr uint32_t MARKER = 0x2FACEBEE;
  static constexpr int SECTIONS = section_number(SaveSection::message_log);
  static constexpr int PATH_SIZE = 261;
  static constexpr int TITLE_SIZE = 128;
  static constexpr uint32_t HEADER_SIZE = 189;
  // A saved game larger than this is refused before it is read.
  static constexpr uint64_t MAX_FILE_SIZE = 256ull << 20;
  static constexpr uint8_t STATUS_DROPPED = 0x80;

  // What section n (1-based) holds, for messages; "end" past the last.
  static const char* section_name(int n);

  int save();
  int load();
  void stamp_header();
  int write_header(SaveWriter& w) const;
  int read_header(SaveReader& r);
  // The header of the slot's file for the slot list: 0 when unreadable or marked dropped.
  int read_info();
  int write_body(SaveWriter& w) const;
  int read_body(SaveReader& r);
  // The bytes a save writes (header and body), without touching the disk.
  int build(SaveWriter& w) const;
  // Reads a whole saved game from memory into the slot's header and the game (tests and the fuzz
  // target use it directly).
  int read_from(const uint8_t* data, size_t size);

  void set_title(const char* text);
  const char* title() const { return title_; }
  void set_path(const char* text);
  // The preview picture's name: the path without its extension, then ".BMP".
  std::string preview_name() const;
  // Whether the preview file beside the save is there.
  bool has_preview() const;
  // Writes the preview picture from the current frame; answers 1.
  int write_preview();
  void init_empty() {}
  void deinit() {}

  static int compare_time(const GameFile& a, const GameFile& b);
  static int compare_name(const GameFile& a, const GameFile& b);

  int16_t slot_number = 0;
  uint8_t status = 0;
  char path[PATH_SIZE] = {};
  uint64_t saved_time = 0;        // FILETIME, UTC
  uint64_t saved_local_time = 0;  // FILETIME, local time
  uint8_t state = 0;
  uint8_t previous_state = 0;
  int32_t scenario_number = 0;
  uint8_t autosave = 0;
  int32_t game_day = 0;
  float time_of_day = 0.0f;

  // Why the last load failed: the slot, the section and the reason; empty after a good load.
  std::string load_error;
  // The section whose reading failed last (SECTIONS + 1 for the end marker), 0 when none.
  int failed_section = 0;

 private:
  int load_failed(const char* message, const std::string& detail);

  char title_[TITLE_SIZE] = {};
};
