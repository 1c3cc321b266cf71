// What saved games and profiles share on disk: names that stay inside "SAVE\", the one way of
// replacing a file safely, and the time stamps of a save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace save_file {

inline constexpr const char* FOLDER = "SAVE\\";

// A name from a save, a script or "CONFIG.DAT" (a player name, a "save_game" name) that becomes
// part of a path inside "SAVE\": refused when empty, when it holds a path separator ('\\', '/'), a
// drive (':'), a control character, or is "." or "..". `reason` says why.
bool name_ok(std::string_view name, std::string* reason);

// A path that a saved-game slot may use: "SAVE\", then names accepted by name_ok separated by
// backslashes (subfolders of "SAVE\").
bool path_ok(std::string_view path, std::string* reason);

// Replaces the data file `name` with `data`: a temporary file in the same folder is written,
// flushed and renamed over the old file, then the folder is flushed. On failure the old file is
// untouched, the temporary one removed, and `reason` says what failed. Answers 1 on success, 0 when
// the file cannot be created, -1 when it cannot be written or put in place.
int replace(const char* name, const std::vector<uint8_t>& data, std::string* reason);

// The file `name` (a data name) into `data`. A file longer than `limit` bytes is refused, or with
// `prefix` set only its first `limit` bytes are read. Answers 1 on success, 0 with `reason` (0 and
// an empty reason when the file does not exist).
int read_whole(const char* name, uint64_t limit, std::vector<uint8_t>* data, std::string* reason,
               bool prefix = false);

// The system clock as a FILETIME value (100 ns units since 1 January 1601, UTC).
uint64_t now_filetime();
// A UTC FILETIME converted to local time (the offset the local zone had at that moment).
uint64_t local_filetime(uint64_t utc);
// Seconds since 1 January 1970 (UTC).
uint32_t now_unix_seconds();

}  // namespace save_file
