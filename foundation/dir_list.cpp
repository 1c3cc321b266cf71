/*
 * Turns the matches of a pattern into fixed-size records appended to the base array, then sorts
 * the whole list on request, so entries of earlier scans are reordered too.
 */
#include "foundation/dir_list.h"

#include <algorithm>
#include <cstring>

#include "platform/os/os_file.h"

namespace {
int fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int compare_names(const void* a, const void* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(static_cast<const DirListEntry*>(a)->name);
  const auto* y = reinterpret_cast<const unsigned char*>(static_cast<const DirListEntry*>(b)->name);
  for (;; ++x, ++y) {
    // Only A to Z fold; bytes compare unsigned, and the closing 0 puts a shorter name before its
    // extensions.
    const int cx = fold(*x), cy = fold(*y);
    if (cx != cy || !cx) return cx - cy;
  }
}
}  // namespace

DirList::DirList() {
  init(sizeof(DirListEntry), GROWTH);
}

DirList::~DirList() {
  free();
}

int DirList::scan(const char* pattern, bool sort) {
  if (!pattern) return count();
  for (const os::DirEntry& found : os::find_files(pattern)) {
    DirListEntry entry{};
    // The last byte stays 0 from the initialization, so a name over 260 bytes is cut but
    // terminated.
    const size_t n = std::min(found.name.size(), sizeof(entry.name) - 1);
    std::memcpy(entry.name, found.name.data(), n);
    entry.size = static_cast<uint32_t>(found.size);
    entry.write_time[0] = static_cast<uint32_t>(found.write_time);
    entry.write_time[1] = static_cast<uint32_t>(found.write_time >> 32);
    entry.is_folder = found.is_folder ? 1 : 0;
    add(&entry);
  }
  if (sort) DynArr::sort(compare_names);
  return count();
}
