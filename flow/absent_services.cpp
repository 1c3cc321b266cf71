#include "flow/absent_services.h"

#include "data/grass_res.h"
#include "world/map_prop_types.h"
#include "world/world_imports.h"
#include "world/world_scene_objects.h"

void connect_absent_world_services(WorldImports& w) {
  // Until the item table has records, the map props are static meshes of their models, and no
  // unit or facility is made.
  w.find_item_type = [](const char* name, MapItemType& out) { return find_prop_type(name, out); };
  w.release_item_type = [](int16_t) {};
  w.create_map_unit = [](const MapUnitDesc&) { return 0; };
  w.show_scene_units = [](WorldScene*) {};
  w.hide_scene_units = [](WorldScene*) {};
  w.build_troops = [](WorldScene*) {};
  w.create_map_facility = [](const MapFacilityDesc&, FileTxt&) { return 0; };
  // A grass model is the mesh of the map prop type of its name.
  w.grass_model = [](const GrassPlacement& p) -> const Plane* {
    MapItemType type;
    return find_prop_type(p.item_name, type) ? type.mesh : nullptr;
  };
  // Units have no bodies or positions yet and places no boxes: the weather finds no unit and no
  // building, and no unit is found.
  w.weather_hero = [](int32_t, WeatherHero&) { return false; };
  w.hero_indoors = [](const D3DVECTOR&) { return false; };
  w.unit_place = [](int32_t, D3DVECTOR&, bool&) { return false; };
}
