// The texture folder index (global `tex_dir`): turns a short texture name ("knight", "ITEM\sword")
// into the path of an existing file. Extensions, groups and folders are registered in priority
// order; `TexDir::scan` then indexes every indexed folder once, per group, sorted by name, keeping
// for each name the first folder that holds it and the extensions present there. Folders marked
// on demand are searched on the disk at lookup time instead.
#pragma once

#include <cstdint>

struct TexExtension {
  char text[6];  // with its dot: ".DDS"
  uint16_t bit;  // 1 << index
};

struct TexFile {
  char name[33];        // without the extension, as found on disk
  uint16_t extensions;  // one bit per TexExtension
  int32_t folder;       // index into the group's folder table
};

struct TexFolder {
  enum State : uint8_t { NOT_SCANNED = 0, SCANNING = 1, SCANNED = 2 };
  char path[261];  // no trailing backslash
  uint8_t recurse;
  uint8_t files_state;
  uint8_t subfolders_state;
  uint8_t on_demand;
};

struct TexGroup {
  int32_t index;
  char name[33];  // empty for the default group
  int32_t file_count, file_capacity;
  TexFile* files;
  int32_t folder_count, folder_capacity;
  TexFolder* folders;
};

class TexDir {
 public:
  static constexpr int NAME_LIMIT = 32;  // names of 33 characters or more are not indexed

  TexDir() = default;
  ~TexDir() { deinit(); }
  TexDir(const TexDir&) = delete;
  TexDir& operator=(const TexDir&) = delete;

  void init();
  void deinit();
  void add_extension(const char* ext);
  void add_group(const char* name);
  int32_t find_group(const char* name) const;
  // Group by name, or the default group for a null or empty name.
  void add_folder(const char* path, int recurse, const char* group_name, int on_demand);
  int32_t add_folder_entry(const char* path, int recurse, int32_t group, int on_demand);
  void scan();
  void scan_folder(int32_t group, int32_t folder);
  // The path of the file for a name, in one static buffer valid until the next lookup; null when
  // no registered folder holds it.
  const char* find(const char* name);
  const char* find_on_demand(const char* name, const char* folder, char* buffer, int recurse);

  int32_t initialised = 0;
  int32_t group_count = 0, group_capacity = 0;
  TexGroup* groups = nullptr;
  int32_t extension_count = 0, extension_capacity = 0;
  TexExtension* extensions = nullptr;

 private:
  // Bits of the registered extensions a file name ends in (0 for none); `base_length` gets the
  // length of the name without its extension.
  uint16_t extension_bit(const char* file_name, int* base_length) const;
  const char* first_extension(uint16_t bits) const;
  // Position of `name` in the group's file table, or -(insert position) - 1.
  int32_t search_file(const TexGroup& g, const char* name, int length) const;
};

extern TexDir tex_dir;
