// What places reach in the running game: the place lists of the world's scenes, the nations, and the
// units, facilities and map items as far as they exist.
#pragma once

#include <vector>

#include "game/place.h"

struct MapPlaceDesc;

// The nations as `nation_array` holds them; units, facilities and map items as an empty world: no
// unit stands anywhere, no facility queues anybody and no item lies on the map (the running game's
// services answer these from the arrays).
class PlaceServicesOfNations : public PlaceServices {
 public:
  bool unit_exists(int32_t) override { return false; }
  bool unit_position(int32_t, D3DVECTOR&) override { return false; }
  int32_t unit_nation(int32_t) override { return 0; }
  void set_unit_parking(int32_t, int16_t, int16_t) override {}
  int32_t controlled_unit() override { return 0; }
  void units_in_box(World*, const BBox&, std::vector<PlaceUnit>& out) override { out.clear(); }
  bool nation_exists(int32_t nation) override;
  bool is_hostile(int32_t a, int32_t b) override;
  int relation_status(int32_t a, int32_t b) override;
  int32_t find_nation_by_code(const char* code) override;
  void nation_add_place(int32_t nation, int32_t place) override;
  void nation_remove_place(int32_t nation, int32_t place) override;
  void facility_owner_changed(int32_t, int32_t) override {}
  int barrack_garrison(int32_t) override { return 0; }
  int32_t item_count() override { return 0; }
  bool item(int32_t, PlaceItem&) override { return false; }
  void delete_item(int32_t) override {}
  int32_t create_item(int32_t, World*, const PlaceItem&, int32_t) override { return 0; }
};

PlaceServices& game_place_services();

// Makes the place of a "CreatePlace" entry; answers its record number.
int create_map_place(const MapPlaceDesc& desc);
