/*
 * Holds what the facility classes share: type, name, placement, entrances and the link to a place.
 * The link leads from the place to its scene and path space, which give the floor height; both
 * deinit and the destructor leave the place's chain if a place is still set.
 */
#include "items/facility.h"

#include <strings.h>

#include <cstring>

#include "items/items_imports.h"
#include "physics/path_space.h"
#include "physics/plasma.h"
#include "world/world_scene.h"

namespace {

constexpr const char* TYPE_NAMES[] = {"BARRACK", "SHOP", "RECRUIT",   "STABLE",  "WEAPON", "GRANARY",
                                      "HOUSE",   "PUB",  "CHAPEL",    "POST",    "GUARD",  "KING",
                                      "PRISON",  "HALL", "MONASTERY", "WORKSHOP"};

}  // namespace

int16_t facility_type_by_name(const char* name) {
  if (!name) return Facility::NONE;
  // The table's order must follow the Type enum, since the code is the index plus one: SHOP at
  // index 1 gives 2.
  for (size_t i = 0; i < std::size(TYPE_NAMES); ++i)
    if (strcasecmp(name, TYPE_NAMES[i]) == 0) return static_cast<int16_t>(i + 1);
  return Facility::NONE;
}

Facility::~Facility() {
  if (links.place) links.place->detach_facility(links);
}

void Facility::init(int16_t type_code, const char* text) {
  type = type_code;
  std::strncpy(name, text ? text : "", NAME_SIZE - 1);
  // strncpy leaves no terminator when the text fills all 32 characters.
  name[NAME_SIZE - 1] = 0;
}

void Facility::deinit() {
  if (links.place) links.place->detach_facility(links);
}

bool Facility::parse_extra(FileTxt&) {
  return true;
}

void Facility::set_placement(float x, float y, float z, const BBox& area) {
  position = D3DVECTOR{x, y, z};
  box = area;
}

void Facility::add_entrance(const D3DVECTOR& point) {
  if (entrance_count >= MAX_ENTRANCES) return;
  entrances[entrance_count++] = point;
}

bool Facility::is_area_clear() const {
  return !items_imports.unit_in_box(box);
}

float Facility::floor_height(float x, float y) const {
  const Place* p = place();
  const WorldScene* scene = p && p->scene_links ? p->scene_links->scene : nullptr;
  const PathSpace* space = scene ? scene->path_space_1 : nullptr;
  if (!space || !space->grid || space->cell_size_x < 1 || space->cell_size_y < 1 ||
      space->grid->width() < 1 || space->grid->height() < 1)
    return position.z;
  // World coordinates become grid cells: with origin 100 and cell size 50, x = 250 gives 3.0.
  return space->grid->planar_height((x - float(scene->origin_x)) / float(space->cell_size_x),
                                    (y - float(scene->origin_y)) / float(space->cell_size_y));
}
