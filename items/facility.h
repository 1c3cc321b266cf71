// A building of a map place that offers a service (barrack, recruiting office, shop, workshop): its
// type, name, placement, box and entrances, and its link in the place's facility chain. The
// classes derive from it; callers reach them through the type queries.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "game/place.h"

class Barrack;
class FileTxt;
class RecruitFacility;
class Shop;
class Workshop;

// The type code of a map entry's type name (case ignored), 0 for an unknown name.
int16_t facility_type_by_name(const char* name);

class Facility {
 public:
  enum Type : int16_t {
    NONE = 0,
    BARRACK = 1,
    SHOP = 2,
    RECRUIT = 3,
    STABLE = 4,
    WEAPON = 5,
    GRANARY = 6,
    HOUSE = 7,
    PUB = 8,
    CHAPEL = 9,
    POST = 10,
    GUARD = 11,
    KING = 12,
    PRISON = 13,
    HALL = 14,
    MONASTERY = 15,
    WORKSHOP = 16,
  };
  static constexpr int NAME_SIZE = 33;
  static constexpr int MAX_ENTRANCES = 2;

  Facility() = default;
  Facility(const Facility&) = delete;
  Facility& operator=(const Facility&) = delete;
  virtual ~Facility();

  // Stores the type and the name (cut to 32 characters).
  virtual void init(int16_t type_code, const char* text);
  // Leaves the place's facility chain.
  virtual void deinit();
  // Reads the class's own words after the entrances of the map entry.
  virtual bool parse_extra(FileTxt& text);
  virtual void process() {}
  virtual void hook(int32_t, int32_t) {}
  virtual Barrack* as_barrack() { return nullptr; }
  virtual Workshop* as_workshop() { return nullptr; }
  virtual Shop* as_shop() { return nullptr; }
  virtual RecruitFacility* as_recruit() { return nullptr; }

  void set_placement(float x, float y, float z, const BBox& area);
  void set_heading(float radians) { heading = radians; }
  // Points beyond the second are ignored.
  void add_entrance(const D3DVECTOR& point);
  void get_position(D3DVECTOR& out) const { out = position; }
  // No live unit has its x and y within the box (edges included; z is not tested).
  bool is_area_clear() const;
  Place* place() const { return links.place; }
  // The floor of the place's scene at x, y; the facility's z without a path space.
  float floor_height(float x, float y) const;

  int16_t type = NONE;
  int16_t recno = 0;
  char name[NAME_SIZE] = {};
  D3DVECTOR position{0, 0, 0};
  float heading = 0;
  BBox box{{0, 0, 0}, {0, 0, 0}};
  int32_t entrance_count = 0;
  D3DVECTOR entrances[MAX_ENTRANCES] = {};
  // The place's chain; `links.facility` is the record number.
  FacilityLinks links;
};
