/*
 * Wraps the host's descriptor calls as handle functions that report failure through their return
 * value, with last_file_error turning the thread's errno into text. Names arrive as Path objects,
 * and one that is not ok() is refused before it reaches the system. Calls that may add, remove or
 * rename an entry then clear the listing cache behind Path, so that later name matching sees the
 * change. Folder searches resolve their folder through Path::data, filter its entries with
 * match_wildcard and stat each match.
 */
#include "platform/os/os_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace os {

namespace {
// Relaxed order is enough for this counter because it guards no other data.
std::atomic<uint64_t> opened{0};
thread_local uint64_t opened_here = 0;
}  // namespace

uint64_t files_opened() {
  return opened.load(std::memory_order_relaxed);
}

uint64_t files_opened_here() {
  return opened_here;
}

FileHandle file_open(const Path& path, OpenMode mode) {
  if (!path.ok()) {
    errno = EINVAL;
    return INVALID_FILE;
  }
  // Close-on-exec keeps the descriptor from being inherited by a program this process executes.
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::read:
      flags |= O_RDONLY;
      break;
    case OpenMode::create:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case OpenMode::append:
      flags |= O_WRONLY | O_CREAT;
      break;
    case OpenMode::read_write:
      flags |= O_RDWR;
      break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return INVALID_FILE;
  opened.fetch_add(1, std::memory_order_relaxed);
  ++opened_here;
  // A file made here may be new to its folder's cached listing.
  if (mode == OpenMode::create || mode == OpenMode::append) Path::forget_listings();
  struct stat st;
  // A folder can be opened read-only on POSIX systems, so folders have to be turned away after the
  // open. The descriptor is closed here because the caller gets no handle to close.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return INVALID_FILE;
  }
  // The position is moved to the end once, here, without O_APPEND; a later file_seek therefore
  // changes where the next write lands.
  if (mode == OpenMode::append && lseek(fd, 0, SEEK_END) < 0) {
    ::close(fd);
    return INVALID_FILE;
  }
  return fd;
}

void file_close(FileHandle file) {
  if (file != INVALID_FILE) ::close(static_cast<int>(file));
}

bool file_read(FileHandle file, void* buffer, size_t n, size_t* got) {
  size_t total = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  bool ok = file != INVALID_FILE;
  // One read may deliver fewer bytes than asked, so the loop runs until n bytes, the end of the
  // file or an error. With n = 100 and 60 bytes left it may get 60, then 0, and answers true with
  // a total of 60.
  while (ok && total < n) {
    ssize_t r = ::read(static_cast<int>(file), out + total, n - total);
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (r == 0) {
      break;
    } else {
      total += static_cast<size_t>(r);
    }
  }
  if (got) *got = total;
  return ok;
}

bool file_write(FileHandle file, const void* buffer, size_t n) {
  if (file == INVALID_FILE) return false;
  size_t total = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (total < n) {
    ssize_t w = ::write(static_cast<int>(file), in + total, n - total);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing would otherwise repeat forever; errno is set so that
    // last_file_error has a reason to give.
    if (w == 0) {
      errno = EIO;
      return false;
    }
    total += static_cast<size_t>(w);
  }
  return true;
}

int64_t file_seek(FileHandle file, int64_t offset, int origin) {
  if (file == INVALID_FILE) return -1;
  // An origin other than 1 or 2 counts from the start.
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t pos = lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t file_size(FileHandle file) {
  struct stat st;
  if (file == INVALID_FILE || fstat(static_cast<int>(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool file_sync(FileHandle file) {
  return file != INVALID_FILE && fsync(static_cast<int>(file)) == 0;
}

std::string last_file_error() {
  return std::strerror(errno);
}

bool file_exists(const Path& path) {
  struct stat st;
  return path.ok() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_folder(const Path& path) {
  struct stat st;
  return path.ok() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool remove_file(const Path& path) {
  if (!path.ok()) return false;
  // The listings are dropped after the unlink. Dropped before it, another thread could list the
  // folder in between and cache the name that is about to go.
  bool ok = ::unlink(path.c_str()) == 0;
  Path::forget_listings();
  return ok;
}

bool rename_file(const Path& from, const Path& to) {
  if (!from.ok() || !to.ok()) return false;
  bool ok = std::rename(from.c_str(), to.c_str()) == 0;
  Path::forget_listings();
  return ok;
}

bool make_folder(const Path& path) {
  if (!path.ok()) return false;
  // A folder that already exists counts as success, but a file of that name does not. Parent
  // folders are not created.
  bool ok = ::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && is_folder(path));
  Path::forget_listings();
  return ok;
}

bool sync_folder(const Path& path) {
  if (!path.ok()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Each '*' first matches nothing; on a mismatch the latest one takes one more character and
// matching resumes behind it. For "*.RES" and "A.B.RES", the '.' at index 1 matches but 'B' is not
// 'R', so the star grows until it covers "A.B" and the rest fits.
bool match_wildcard(std::string_view pattern, std::string_view name) {
  // Iterative match with one backtrack point for the last '*'.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold_case(pattern[p]) == fold_case(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<DirEntry> find_files(std::string_view pattern) {
  std::vector<DirEntry> entries;
  std::string text(pattern);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  size_t slash = text.rfind('/');
  // "RESOURCE\*.RES" splits into the folder "RESOURCE" and the mask "*.RES"; wildcards work in the
  // last component only.
  std::string folder_name = slash == std::string::npos ? std::string() : text.substr(0, slash);
  std::string mask = slash == std::string::npos ? text : text.substr(slash + 1);
  std::string folder;
  if (folder_name.empty()) {
    // The data folder itself; a pattern like "\X" that starts at the root is refused.
    if (slash != std::string::npos) return entries;
    folder = ".";
  } else {
    Path path = Path::data(folder_name);
    if (!path.ok()) return entries;
    folder = path.native();
  }
  if (mask.empty() || mask == "." || mask == "..") return entries;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return entries;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!match_wildcard(mask, name)) continue;
    struct stat st;
    std::string full = folder + "/" + std::string(name);
    // An entry that cannot be examined, such as a link whose target is gone, is left out without
    // ending the listing.
    if (stat(full.c_str(), &st) != 0) continue;
    DirEntry e;
    e.name = std::string(name);
    e.is_folder = S_ISDIR(st.st_mode);
    e.size = e.is_folder ? 0 : static_cast<uint64_t>(st.st_size);
    // Seconds from 1601 to 1970: 11644473600.
    int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + 11644473600LL;
    // One second is 10000000 units of 100 ns. A file written 1 s and 500 ns after the start of
    // 1970 gets 11644473601 * 10000000 + 5 = 116444736010000005.
    e.write_time =
        static_cast<uint64_t>(seconds) * 10000000ULL + static_cast<uint64_t>(st.st_mtim.tv_nsec / 100);
    entries.push_back(std::move(e));
  }
  closedir(dir);
  return entries;
}

}  // namespace os
