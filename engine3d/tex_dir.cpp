/*
 * Keeps a sorted index of texture files per group and resolves short names against it. init() must
 * come first, then extensions, groups and folders are registered, then scan() fills the file
 * tables that find() searches by bisection. Registration order is priority order for both folders
 * and extensions. Folders on demand stay out of the index, and find() turns to them only after the
 * index has no answer. The tables can move when they grow, so scanning code refers to groups and
 * folders by index across calls that add entries.
 */
#include "engine3d/tex_dir.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/mem.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

TexDir tex_dir;

namespace {

char path_buffer[512];

// Lengths are passed in, so a stem can be compared without cutting the string: "sword.dds" with
// length 5 equals "SWORD". When one text is the start of the other, the shorter sorts first.
int compare_no_case(const char* a, int a_len, const char* b, int b_len) {
  const int n = a_len < b_len ? a_len : b_len;
  for (int i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(os::fold_case(a[i]));
    const unsigned char cb = static_cast<unsigned char>(os::fold_case(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a_len == b_len ? 0 : (a_len < b_len ? -1 : 1);
}

bool same_text(const char* a, const char* b) {
  return compare_no_case(a, int(std::strlen(a)), b, int(std::strlen(b))) == 0;
}

// Grows a tracked array of `T` to hold `needed` entries, by `step`.
template <typename T>
void grow(T*& items, int32_t& capacity, int32_t needed, int32_t step) {
  if (needed <= capacity) return;
  int32_t cap = capacity;
  while (cap < needed) cap += step;
  // The block may move here, so pointers and references into the array are stale afterwards.
  // Capacity rises in whole steps: from 0, a need of 5 with step 4 gives 8.
  items = static_cast<T*>(mem_resize(items, size_t(cap) * sizeof(T)));
  capacity = cap;
}

void copy_text(char* out, size_t size, const char* text, size_t length) {
  // Overlong text is cut to leave room for the terminator.
  if (length >= size) length = size - 1;
  std::memcpy(out, text, length);
  out[length] = 0;
}

std::string join(const char* folder, const char* name) {
  std::string s = folder;
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s + name;
}

}  // namespace

void TexDir::init() {
  deinit();
  initialised = 1;
  // The unnamed default group must be at index 0, because add_folder() uses 0 directly when no
  // group is named.
  add_group("");
}

void TexDir::deinit() {
  if (!initialised) return;
  // The tables inside each group go first, as their pointers live in the groups array.
  for (int32_t i = 0; i < group_count; ++i) {
    if (groups[i].files) mem_del(groups[i].files);
    if (groups[i].folders) mem_del(groups[i].folders);
  }
  if (groups) mem_del(groups);
  if (extensions) mem_del(extensions);
  initialised = 0;
  group_count = group_capacity = extension_count = extension_capacity = 0;
  groups = nullptr;
  extensions = nullptr;
}

void TexDir::add_extension(const char* ext) {
  for (int32_t i = 0; i < extension_count; ++i)
    if (same_text(extensions[i].text, ext)) return;
  if (extension_count >= 16) return;  // no bit left
  grow(extensions, extension_capacity, extension_count + 1, 4);
  TexExtension& e = extensions[extension_count];
  copy_text(e.text, sizeof e.text, ext, std::strlen(ext));
  // The bit number equals the registration index, so a lower bit means higher priority.
  e.bit = uint16_t(1u << extension_count);
  ++extension_count;
}

void TexDir::add_group(const char* name) {
  if (find_group(name) >= 0) return;
  grow(groups, group_capacity, group_count + 1, 4);
  TexGroup& g = groups[group_count];
  std::memset(&g, 0, sizeof g);
  g.index = group_count;
  copy_text(g.name, sizeof g.name, name, std::strlen(name));
  ++group_count;
}

int32_t TexDir::find_group(const char* name) const {
  for (int32_t i = 0; i < group_count; ++i)
    if (same_text(groups[i].name, name ? name : "")) return i;
  return -1;
}

// A folder for a group that was not added is ignored, so add_group() must come first.
void TexDir::add_folder(const char* path, int recurse, const char* group_name, int on_demand) {
  int32_t group = group_name && *group_name ? find_group(group_name) : 0;
  if (group < 0 || group >= group_count) return;
  char copy[261];
  size_t length = std::strlen(path);
  copy_text(copy, sizeof copy, path, length);
  length = std::strlen(copy);
  // join() and find() put in the backslash themselves. A lone "\" is kept.
  if (length > 1 && copy[length - 1] == '\\') copy[length - 1] = 0;
  add_folder_entry(copy, recurse, group, on_demand);
}

int32_t TexDir::add_folder_entry(const char* path, int recurse, int32_t group, int on_demand) {
  TexGroup& g = groups[group];
  for (int32_t i = 0; i < g.folder_count; ++i) {
    if (same_text(g.folders[i].path, path)) {
      // Registering a folder again can turn recursion on but not off, and its on-demand flag stays
      // as first set.
      g.folders[i].recurse |= uint8_t(recurse ? 1 : 0);
      return i;
    }
  }
  grow(g.folders, g.folder_capacity, g.folder_count + 1, 4);
  TexFolder& f = g.folders[g.folder_count];
  // Zeroing also sets both scan states to NOT_SCANNED.
  std::memset(&f, 0, sizeof f);
  copy_text(f.path, sizeof f.path, path, std::strlen(path));
  f.recurse = uint8_t(recurse ? 1 : 0);
  f.on_demand = uint8_t(on_demand ? 1 : 0);
  return g.folder_count++;
}

void TexDir::scan() {
  for (int32_t gi = 0; gi < group_count; ++gi) {
    TexGroup& g = groups[gi];
    // Resetting states and count makes a repeated scan rebuild the index, while the tables keep
    // their memory and folders found earlier stay registered.
    for (int32_t i = 0; i < g.folder_count; ++i) g.folders[i].files_state = g.folders[i].subfolders_state = 0;
    g.file_count = 0;
    // Folders appended while scanning are visited too.
    for (int32_t i = 0; i < groups[gi].folder_count; ++i) scan_folder(gi, i);
  }
}

uint16_t TexDir::extension_bit(const char* file_name, int* base_length) const {
  const char* dot = std::strrchr(file_name, '.');
  if (!dot) return 0;
  for (int32_t i = 0; i < extension_count; ++i) {
    if (same_text(dot, extensions[i].text)) {
      *base_length = int(dot - file_name);
      return extensions[i].bit;
    }
  }
  return 0;
}

// The lowest set bit wins: with bits 6 (binary 110) the extension at index 1 is returned, whatever
// order the disk listed the files in.
const char* TexDir::first_extension(uint16_t bits) const {
  for (int32_t i = 0; i < extension_count; ++i)
    if (bits & extensions[i].bit) return extensions[i].text;
  return nullptr;
}

int32_t TexDir::search_file(const TexGroup& g, const char* name, int length) const {
  int32_t lo = 0, hi = g.file_count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int c = compare_no_case(g.files[mid].name, int(std::strlen(g.files[mid].name)), name, length);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // The offset of 1 keeps a miss at position 0 apart from a hit at 0: it gives -1, and a miss at
  // position 3 gives -4.
  return -lo - 1;
}

// Indexes the folder's files, then its subfolders depth first, so a whole tree takes precedence
// over folders registered after it. The two states are separate: a folder whose files are done can
// still have its subfolders visited if recursion was turned on later.
void TexDir::scan_folder(int32_t group, int32_t folder) {
  {
    const TexFolder& f = groups[group].folders[folder];
    if (f.on_demand) return;
    if (f.files_state != TexFolder::NOT_SCANNED &&
        (!f.recurse || f.subfolders_state != TexFolder::NOT_SCANNED))
      return;
  }
  // A copy, because adding subfolders below can move the folder table.
  const std::string folder_path = groups[group].folders[folder].path;
  // The lists built below hold pointers into entries, which must therefore stay alive and
  // unchanged until the end.
  const std::vector<os::DirEntry> entries = os::find_files(join(folder_path.c_str(), "*"));
  struct Usable {
    const os::DirEntry* entry;
    int base_length;
    uint16_t bit;
  };
  std::vector<Usable> files;
  std::vector<const os::DirEntry*> subfolders;
  for (const os::DirEntry& e : entries) {
    if (e.is_folder) {
      // Following "." or ".." would lead back into this folder or its parent.
      if (e.name != "." && e.name != "..") subfolders.push_back(&e);
      continue;
    }
    int base_length = 0;
    const uint16_t bit = extension_bit(e.name.c_str(), &base_length);
    if (bit && base_length <= NAME_LIMIT) files.push_back({&e, base_length, bit});
  }
  if (groups[group].folders[folder].files_state == TexFolder::NOT_SCANNED) {
    TexGroup& g = groups[group];
    if (!files.empty()) {
      g.folders[folder].files_state = TexFolder::SCANNING;
      // Room for the worst case, where each file is a new name, is made once, so the inserts below
      // need no further growth.
      grow(g.files, g.file_capacity, g.file_count + int32_t(files.size()) + 4, 1);
      for (const Usable& u : files) {
        const char* name = u.entry->name.c_str();
        const int32_t at = search_file(g, name, u.base_length);
        if (at >= 0) {
          // The folder scanned first keeps the name.
          if (g.files[at].folder == folder) g.files[at].extensions |= u.bit;
          continue;
        }
        const int32_t pos = -at - 1;
        // Opens a gap that keeps the table sorted for search_file(): with 5 entries and position
        // 2, the last 3 move up by one.
        std::memmove(&g.files[pos + 1], &g.files[pos], size_t(g.file_count - pos) * sizeof(TexFile));
        TexFile& tf = g.files[pos];
        copy_text(tf.name, sizeof tf.name, name, size_t(u.base_length));
        tf.extensions = u.bit;
        tf.folder = folder;
        ++g.file_count;
      }
    }
    g.folders[folder].files_state = TexFolder::SCANNED;
  }
  const TexFolder& f = groups[group].folders[folder];
  if (!f.recurse || f.subfolders_state != TexFolder::NOT_SCANNED) return;
  // Copied out because add_folder_entry() can move the table and leave f dangling.
  const uint8_t recurse = f.recurse, on_demand = f.on_demand;
  if (!subfolders.empty()) {
    // Marked before descending, so reaching this folder again during the recursion does not start
    // it over.
    groups[group].folders[folder].subfolders_state = TexFolder::SCANNING;
    for (const os::DirEntry* sub : subfolders) {
      const std::string path = join(folder_path.c_str(), sub->name.c_str());
      const int32_t index = add_folder_entry(path.c_str(), recurse, group, on_demand);
      scan_folder(group, index);
    }
  }
  groups[group].folders[folder].subfolders_state = TexFolder::SCANNED;
}

// "ITEM\sword.dds" splits into group "ITEM" and stem "sword"; the extension asked for is ignored
// in favour of the best one indexed. An unknown group gives null without any disk search.
const char* TexDir::find(const char* name) {
  if (!name || !initialised) return nullptr;
  const char* slash = std::strrchr(name, '\\');
  std::string folder_part = slash ? std::string(name, size_t(slash - name)) : std::string();
  const char* base = slash ? slash + 1 : name;
  const char* dot = std::strrchr(base, '.');
  const int base_length = dot ? int(dot - base) : int(std::strlen(base));
  if (folder_part.size() > 1 && folder_part.back() == '\\') folder_part.pop_back();
  const int32_t group = find_group(folder_part.c_str());
  if (group < 0) return nullptr;
  const TexGroup& g = groups[group];
  if (base_length <= NAME_LIMIT) {
    const int32_t at = search_file(g, base, base_length);
    if (at >= 0) {
      const TexFile& f = g.files[at];
      const char* ext = first_extension(f.extensions);
      if (ext) {
        std::snprintf(path_buffer, sizeof path_buffer, "%s\\%s%s", g.folders[f.folder].path, f.name, ext);
        return path_buffer;
      }
    }
  }
  for (int32_t i = 0; i < g.folder_count; ++i) {
    if (!g.folders[i].on_demand) continue;
    // The whole name is passed, group part included: "ITEM\sword" under folder "TEX" is looked for
    // as "TEX\ITEM\sword.*".
    if (const char* p = find_on_demand(name, g.folders[i].path, path_buffer, g.folders[i].recurse)) return p;
  }
  return nullptr;
}

// Reads the disk on each call and stores nothing. Bits of all matches are gathered before
// choosing, so extension priority decides within a folder, and a folder's own match comes before
// its subfolders. buffer must be at least as large as path_buffer, whose size bounds the write.
const char* TexDir::find_on_demand(const char* name, const char* folder, char* buffer, int recurse) {
  uint16_t bits = 0;
  for (const os::DirEntry& e : os::find_files(join(folder, name) + ".*")) {
    if (e.is_folder) continue;
    int base_length = 0;
    const uint16_t bit = extension_bit(e.name.c_str(), &base_length);
    if (bit && base_length <= NAME_LIMIT) bits |= bit;
  }
  if (const char* ext = first_extension(bits)) {
    std::snprintf(buffer, sizeof path_buffer, "%s\\%s%s", folder, name, ext);
    return buffer;
  }
  if (!recurse) return nullptr;
  for (const os::DirEntry& e : os::find_files(join(folder, "*"))) {
    if (!e.is_folder || e.name == "." || e.name == "..") continue;
    const std::string sub = join(folder, e.name.c_str());
    if (const char* p = find_on_demand(name, sub.c_str(), buffer, recurse)) return p;
  }
  return nullptr;
}
