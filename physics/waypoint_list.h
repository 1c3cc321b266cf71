// The path a unit walks: waypoints stored from the destination backwards (record 1 is the
// destination, the last record the first waypoint after the start), plus a start waypoint kept
// apart. Coordinates are those of the walk area the path was found in until offset() moves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/dyn_arr.h"

// A point to walk to and the ends of the portal edge it lies on; a is on the left of a walker crossing
// into the polygon on the destination side. The start, the destination and points set directly
// have both ends equal to the point.
struct Waypoint {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int32_t ax = 0, ay = 0, az = 0;
  int32_t bx = 0, by = 0, bz = 0;
};
static_assert(sizeof(Waypoint) == 36);

class WaypointList {
 public:
  static constexpr int GROWTH = 16;
  // The stored form: u16 count, u16 record size, the start, then the records in storage order.
  static constexpr int RECORD_SIZE = 36;
  static constexpr int HEADER_SIZE = 4;

  WaypointList();
  WaypointList(const WaypointList& other);
  WaypointList& operator=(const WaypointList& other);
  ~WaypointList();

  // Removes every record; the capacity and the start stay.
  void clear();
  // Removes every record (keeping the capacity), sets the start and
  // appends the destination as record 1.
  void init(int32_t sx, int32_t sy, int32_t sz, int32_t dx, int32_t dy, int32_t dz);
  // Overwrites the destination (nothing on an empty list).
  void set_point(int32_t x, int32_t y, int32_t z);
  // Appends a portal waypoint at the middle of the edge a-b.
  void add_point(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz);
  void add_record(const Waypoint& w);
  // Inserts a waypoint as record 1: the new destination, after the old one.
  void insert_point(const Waypoint& w);
  // Removes waypoint i (1..size) along the path.
  void remove_point(int i);

  int size() const { return records_.count(); }
  // Waypoint i along the path: 0 the start, 1..size the records from the start side, else none.
  Waypoint* point(int i);
  const Waypoint* point(int i) const;
  Waypoint* destination() { return size() > 0 ? record(1) : nullptr; }

  // Moves or scales the points of waypoints 0..size; portal ends stay.
  void offset(float dx, float dy, float dz);
  void scale(float sxy, float sz);

  // Appends the stored form to out (when given); answers its length.
  size_t save_record(std::vector<uint8_t>* out) const;
  // Rebuilds the list from a stored form; answers the bytes used, 0 (and the list unchanged) when the
  // form is short or its record size is not 36.
  size_t load_record(const uint8_t* data, size_t size);

  Waypoint start;

 private:
  Waypoint* record(int n) const { return static_cast<Waypoint*>(records_.get(n)); }
  void copy_from(const WaypointList& other);

  DynArr records_;
};
