// Files, folders and directory listings on the host system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/os_path.h"

namespace os {

using FileHandle = intptr_t;
inline constexpr FileHandle INVALID_FILE = -1;

enum class OpenMode {
  read,        // existing file, reading
  create,      // create or truncate, writing
  append,      // open or create, writing at the end
  read_write,  // existing file, reading and writing
};

// INVALID_FILE on failure.
FileHandle file_open(const Path& path, OpenMode mode);
// The files opened so far, by every thread (a test counts what a pass of the program reads).
uint64_t files_opened();
// The files the calling thread opened so far.
uint64_t files_opened_here();
void file_close(FileHandle file);
// False on an input/output error; *got is the number of bytes read (less at the end of the file).
bool file_read(FileHandle file, void* buffer, size_t n, size_t* got);
// False unless all n bytes were written.
bool file_write(FileHandle file, const void* buffer, size_t n);
// Origin 0 from the start, 1 from the current position, 2 from the end; -1 on failure.
int64_t file_seek(FileHandle file, int64_t offset, int origin);
int64_t file_size(FileHandle file);
// Flushes the file's data to the disk.
bool file_sync(FileHandle file);
// Why the last file operation of this thread failed, in the system's words.
std::string last_file_error();

bool file_exists(const Path& path);
bool is_folder(const Path& path);
bool remove_file(const Path& path);
// Replaces an existing target.
bool rename_file(const Path& from, const Path& to);
bool make_folder(const Path& path);
// Flushes a folder's entries (after a rename) to the disk.
bool sync_folder(const Path& path);

struct DirEntry {
  std::string name;  // without the folder
  uint64_t size = 0;
  uint64_t write_time = 0;  // 100 ns units since 1601-01-01, as the data's file times count
  bool is_folder = false;
};

// The entries of the data folder pattern "FOLDER\*.EXT" whose names match the last component
// ('*' and '?' wildcards, case ignored); folders that match are listed too. Unsorted.
// A refused pattern lists nothing.
std::vector<DirEntry> find_files(std::string_view pattern);

// Wildcard match of one name, case ignored.
bool match_wildcard(std::string_view pattern, std::string_view name);

}  // namespace os
