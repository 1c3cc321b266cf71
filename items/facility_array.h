// The facilities of the scenario (global `facility_array`), by record number: made from the map's
// facility entries, processed once a frame, deleted together when the world arrays unload.
#pragma once

#include <cstdint>

#include "foundation/record_array.h"
#include "items/facility.h"

class FacilityArray {
 public:
  FacilityArray() : records_("facility_array") {}

  // Makes a facility of the type's class and answers its record number; 0 for a type without a
  // class (the caller warns).
  int add(int16_t type);
  Facility* operator[](int recno) const { return records_[recno]; }
  bool is_deleted(int recno) const { return records_.is_free(recno); }
  int size() const { return records_.size(); }
  // The live facility of that name (case ignored) with the highest record number; 0 when none.
  int find_by_name(const char* name) const;
  // Every live facility's step, ascending.
  void process();
  void init() {}
  // Deletes every facility, the highest number first.
  void deinit();

 private:
  RecordArray<Facility> records_;
};

extern FacilityArray facility_array;
