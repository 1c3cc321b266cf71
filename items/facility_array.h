// The facilities of the scenario (global `facility_array`), by record number: made from the map's
// facility entries, processed once a frame, deleted together when the world arrays unload.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/record_array.h"
#include "items/facility.h"

class Camera;
class SaveReader;
class SaveWriter;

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
  // The saved-game section: the slots with their type codes, blocks, places and lists, then the
  // free list. Reading replaces every facility; a damaged section is refused naming the facility.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);
  // A facility of the type's class, null for a type without one.
  static std::unique_ptr<Facility> make(int16_t type);
  // The workshops' bars for this frame's camera.
  void draw_bars(Camera& camera, int32_t control_mode);
  void init() {}
  // Deletes every facility, the highest number first.
  void deinit();

 private:
  RecordArray<Facility> records_;
};

extern FacilityArray facility_array;
