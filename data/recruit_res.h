// The recruit lists, "UNIT\RECRUIT.RES" (global `recruit_res`): per list a name, a title for the
// facility screens, an optional level and population, a value, and the unit types offered with a
// value and a number each (a workshop reads the value as a build time in seconds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct RecruitUnit {
  int16_t unit_type = 0;  // 0 when the name is unknown
  float value = 0.0f;
  int32_t number = 0;
};

struct RecruitRecord {
  int16_t recno = 0;
  char name[33] = {};
  std::vector<RecruitUnit> units;
  float value = 0.0f;
  char location[129] = {};  // the name when the list gives none
  int32_t level = -1;       // -1 when absent
  int32_t population = -1;  // -1 when absent
};

class RecruitRes {
 public:
  static constexpr const char* PACK_PATH = "UNIT\\RECRUIT.RES";
  // The unit type of a name, 0 when unknown.
  using UnitLookup = std::function<int16_t(const char* name)>;

  ~RecruitRes() { deinit(); }
  // Reads the pack; a missing pack or an unreadable entry is fatal, naming the pack. Unit names
  // resolve through `units` (unset: every name is unknown).
  void init(const UnitLookup& units = {});
  void deinit();
  // Reads one list's text (`pack` and `entry` name it in messages); answers its number. A text that
  // ends before the list's name is fatal.
  int add_from_text(const uint8_t* data, uint32_t size, const char* pack, const char* entry,
                    const UnitLookup& units);
  // 1-based number of the first list of that name (case ignored), 0 when none.
  int find(const char* name) const;
  // List n (1-based, no check).
  const RecruitRecord& operator[](int n) const { return records_[static_cast<size_t>(n - 1)]; }
  int count() const { return static_cast<int>(records_.size()); }
  uint8_t loaded = 0;

 private:
  std::vector<RecruitRecord> records_;
};

extern RecruitRes recruit_res;
