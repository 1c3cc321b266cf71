/*
 * Checks the file names used for saves, replaces and reads whole data files, and supplies time
 * stamps. path_ok splits a path and hands each part to name_ok; neither touches the disk, and
 * replace and read_whole do not call them, so the check is up to the caller. Both file functions
 * resolve a data name through os::Path and report failure through a result and a reason text, for
 * which they need a non-null pointer. The time functions work in 100 ns ticks from 1601, apart
 * from now_unix_seconds.
 */
#include "game/save_file.h"

#include <chrono>
#include <ctime>

#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

namespace save_file {

bool name_ok(std::string_view name, std::string* reason) {
  auto refuse = [&](const char* why) {
    if (reason) *reason = std::string("the name \"") + std::string(name) + "\" " + why;
    return false;
  };
  if (name.empty()) return refuse("is empty");
  if (name == "." || name == "..") return refuse("names a folder");
  for (char c : name) {
    if (c == '\\' || c == '/') return refuse("holds a path separator");
    if (c == ':') return refuse("holds a drive");
    // Without the cast, bytes from 128 up would be negative where char is signed and be refused as
    // control characters.
    if (static_cast<unsigned char>(c) < 32) return refuse("holds a control character");
  }
  if (name.find("..") != std::string_view::npos) return refuse("holds \"..\"");
  return true;
}

bool path_ok(std::string_view path, std::string* reason) {
  const std::string_view folder = FOLDER;
  // The folder alone is refused, since no name follows it; the prefix is matched without regard to
  // case.
  if (path.size() <= folder.size() || !os::equal_no_case(path.substr(0, folder.size()), folder)) {
    if (reason) *reason = std::string("the path \"") + std::string(path) + "\" is not inside \"SAVE\\\"";
    return false;
  }
  // Subfolders of "SAVE\" are fine; each part of the path is a name of its own.
  std::string_view rest = path.substr(folder.size());
  for (;;) {
    const size_t slash = rest.find('\\');
    // In "SAVE\a\b" the parts are "a" and "b". A doubled or trailing backslash leaves an empty
    // part, which name_ok refuses.
    if (!name_ok(rest.substr(0, slash), reason)) return false;
    if (slash == std::string_view::npos) return true;
    rest = rest.substr(slash + 1);
  }
}

int replace(const char* name, const std::vector<uint8_t>& data, std::string* reason) {
  const os::Path path = os::Path::data(name);
  if (!path.ok()) {
    *reason = path.last_error();
    return 0;
  }
  const std::string& native = path.native();
  const size_t slash = native.find_last_of('/');
  const os::Path folder =
      os::Path::host(slash == std::string::npos ? std::string(".") : native.substr(0, slash));
  const os::Path temp = os::Path::host(native + ".tmp");
  // A data folder without its save folder gets one with the first save.
  if (slash != std::string::npos && !os::is_folder(folder)) os::make_folder(folder);
  const os::FileHandle file = os::file_open(temp, os::OpenMode::create);
  if (file == os::INVALID_FILE) {
    *reason = "cannot create " + temp.native() + ": " + os::last_file_error();
    os::Path::forget_listings();
    return 0;
  }
  bool ok = os::file_write(file, data.data(), data.size());
  // Flushing before the rename keeps the final name from pointing at data that is not yet on disk
  // after a crash.
  if (ok && !os::file_sync(file)) ok = false;
  if (!ok) *reason = "cannot write " + temp.native() + ": " + os::last_file_error();
  os::file_close(file);
  if (ok && !os::rename_file(temp, path)) {
    ok = false;
    *reason = "cannot rename " + temp.native() + " to " + native + ": " + os::last_file_error();
  }
  if (!ok) {
    os::remove_file(temp);
    return -1;
  }
  // The rename is done; a folder that cannot be flushed loses nothing already written.
  os::sync_folder(folder);
  os::Path::forget_listings();
  return 1;
}

int read_whole(const char* name, uint64_t limit, std::vector<uint8_t>* data, std::string* reason,
               bool prefix) {
  // Cleared first, so that a missing file can be told apart by 0 with an empty reason.
  data->clear();
  reason->clear();
  const os::Path path = os::Path::data(name);
  if (!path.ok()) {
    *reason = path.last_error();
    return 0;
  }
  if (!os::file_exists(path)) return 0;
  const os::FileHandle file = os::file_open(path, os::OpenMode::read);
  if (file == os::INVALID_FILE) {
    *reason = "cannot open it: " + os::last_file_error();
    return 0;
  }
  const int64_t size = os::file_size(file);
  int result = 0;
  if (size < 0) {
    *reason = "cannot read its size: " + os::last_file_error();
  } else if (static_cast<uint64_t>(size) > limit && !prefix) {
    *reason = "it is " + std::to_string(size) + " bytes long, more than " + std::to_string(limit);
  } else {
    // With a limit of 100, a 250-byte file gets here only with `prefix` set, and 100 bytes are
    // read.
    data->resize(
        static_cast<size_t>(static_cast<uint64_t>(size) < limit ? static_cast<uint64_t>(size) : limit));
    size_t got = 0;
    // A short read counts as failure, and the buffer is emptied so that no partial content gets
    // out.
    if (os::file_read(file, data->data(), data->size(), &got) && got == data->size()) {
      result = 1;
    } else {
      *reason = "cannot read it: " + os::last_file_error();
      data->clear();
    }
  }
  os::file_close(file);
  return result;
}

namespace {

constexpr uint64_t TICKS_PER_SECOND = 10000000;
constexpr uint64_t UNIX_EPOCH_TICKS = 116444736000000000ULL;  // 1970-01-01 as a FILETIME

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Years start in March, which puts the leap day at the end. For 1970-01-01 y becomes 1969, era
  // 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t seconds_of(const std::tm& t) {
  return days_from_civil(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) * 86400 + t.tm_hour * 3600 +
         t.tm_min * 60 + t.tm_sec;
}

}  // namespace

uint64_t now_filetime() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ticks =
      std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(since_epoch)
          .count();
  return UNIX_EPOCH_TICKS + static_cast<uint64_t>(ticks);
}

uint64_t local_filetime(uint64_t utc) {
  if (utc < UNIX_EPOCH_TICKS) return utc;
  const std::time_t t = static_cast<std::time_t>((utc - UNIX_EPOCH_TICKS) / TICKS_PER_SECOND);
  std::tm local{};
  std::tm universal{};
  if (!localtime_r(&t, &local) || !gmtime_r(&t, &universal)) return utc;
  // The zone's offset at that moment, from the two broken-down times.
  const int64_t offset = seconds_of(local) - seconds_of(universal);
  // The offset is added to the full value, so fractions of a second survive. At two hours ahead of
  // UTC it is 7200 seconds, or 72000000000 ticks; west of UTC it is negative, hence the signed
  // arithmetic.
  return static_cast<uint64_t>(static_cast<int64_t>(utc) + offset * static_cast<int64_t>(TICKS_PER_SECOND));
}

uint32_t now_unix_seconds() {
  return static_cast<uint32_t>(std::time(nullptr));
}

}  // namespace save_file
