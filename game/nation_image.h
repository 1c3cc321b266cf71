// The saved form of one nation (the nations section of a saved game): its 5445-byte record, its twenty
// 244-byte relation entries stored again one by one, and the values of its three lists of record
// numbers, each list only when the record's pointer to it is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SaveReader;
class SaveWriter;

struct NationImage {
  static constexpr int RECORD_SIZE = 5445;
  static constexpr int RELATIONS = 20, RELATION_SIZE = 244;
  static constexpr size_t RELATIONS_AT = 85;
  // Count (i16), capacity (i16) and pointer of each list, in the order the section stores them:
  // the units outside troops, the troop leaders, the places.
  static constexpr int LISTS = 3;
  static constexpr size_t LIST_AT[LISTS] = {5429, 5421, 5437};

  uint8_t record[RECORD_SIZE] = {};
  uint8_t relations[RELATIONS][RELATION_SIZE] = {};
  // The values of each list whose pointer is set (empty otherwise).
  std::vector<int16_t> lists[LISTS];

  bool has_list(int i) const;
  int16_t list_count(int i) const;
  int16_t list_capacity(int i) const;

  int write(SaveWriter& w) const;
  // A list whose count is negative or above its capacity is refused before any of its values is
  // read: the reader never takes more values than the list has room for.
  int read(SaveReader& r);
};
