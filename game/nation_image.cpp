/*
 * Copies one nation between memory and a saved game as raw bytes. The record's own bytes steer
 * both directions: has_list and list_count look into them, so read has to fill the record before
 * it can tell which lists follow and how long they are.
 */
#include "game/nation_image.h"

#include <string>

#include "foundation/byte_io.h"
#include "game/save_stream.h"

namespace {

const char* const LIST_NAMES[NationImage::LISTS] = {"unit", "leader", "place"};

}  // namespace

// Only zero or non-zero matters in the saved pointer; for list 0 it lies at 5429 + 4 = 5433.
bool NationImage::has_list(int i) const {
  return bytes::get_u32(record + LIST_AT[i] + 4) != 0;
}

int16_t NationImage::list_count(int i) const {
  return bytes::get_i16(record + LIST_AT[i]);
}

int16_t NationImage::list_capacity(int i) const {
  return bytes::get_i16(record + LIST_AT[i] + 2);
}

int NationImage::write(SaveWriter& w) const {
  w.record(record, RECORD_SIZE);
  for (const auto& entry : relations) w.record(entry, RELATION_SIZE);
  for (int i = 0; i < LISTS; ++i) {
    if (!has_list(i)) continue;
    const size_t count = static_cast<size_t>(list_count(i) < 0 ? 0 : list_count(i));
    // The record's count decides how many values go out, so a shorter vector is padded: count 3
    // with two values held writes both and then 0.
    for (size_t k = 0; k < count; ++k)
      w.raw_u16(k < lists[i].size() ? static_cast<uint16_t>(lists[i][k]) : 0u);
  }
  return 1;
}

int NationImage::read(SaveReader& r) {
  if (!r.record(record, RECORD_SIZE)) return 0;
  for (auto& entry : relations)
    if (!r.record(entry, RELATION_SIZE)) return 0;
  for (int i = 0; i < LISTS; ++i) {
    lists[i].clear();
    if (!has_list(i)) continue;
    const int16_t count = list_count(i), capacity = list_capacity(i);
    if (count < 0 || capacity < 0 || count > capacity)
      return r.fail("a nation's " + std::string(LIST_NAMES[i]) + " list holds " + std::to_string(count) +
                    " values in room for " + std::to_string(capacity));
    if (!r.check_count(static_cast<uint64_t>(count), static_cast<uint64_t>(capacity), 2, "nation list value"))
      return 0;
    lists[i].reserve(static_cast<size_t>(count));
    for (int16_t k = 0; k < count; ++k) {
      uint16_t v = 0;
      if (!r.raw_u16(&v)) return 0;
      lists[i].push_back(static_cast<int16_t>(v));
    }
  }
  return 1;
}
