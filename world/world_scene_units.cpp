// The units ("_UNI") and the places and facilities ("_PLA") that a scene's pack places when the
// scene is created. The records are made by the layers that own them (world_imports.h).
#include <cmath>
#include <cstring>

#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "world/map_text.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"
#include "world/world_scene_objects.h"

using map_text::line;
using map_text::word;

namespace {

// Turns unit, place and facility entries into description structs and hands them to world_imports.
// The read methods scan for an entry's key word, and the matching create method then consumes its
// tokens in a fixed order, so each skipped word or line keeps the reader in step with the text.
// Positions are shifted by the scene origin in x and y but not in z. The descriptions point into
// the create method's local buffers, which end with that call.
bool is(const char* w, const char* text) {
  return Misc::equal_nocase(w, text);
}

float number(FileTxt& text) {
  return text.get_float();
}

// A key word, then a number.
float key_number(FileTxt& text) {
  text.get_word();
  return text.get_float();
}

// Entrances until "ENTRANCE_END;": a key word, x, a word, y, a word, z.
template <size_t N>
int read_entrances(FileTxt& text, float ox, float oy, D3DVECTOR (&out)[N]) {
  // The loop's own word is the key before x, so only y and z use key_number. The end of the text
  // stops the loop as well as the end mark.
  int n = 0;
  for (const char* w = text.next_word(); w && !is(w, "ENTRANCE_END;") && !is(w, "ENTRANCE_END");
       w = text.next_word()) {
    D3DVECTOR p;
    p.x = number(text) + ox;
    p.y = key_number(text) + oy;
    p.z = key_number(text);
    // Entrances beyond the array are still read, to reach the end mark, but dropped: ten entries
    // with N = 8 return 8.
    if (n < int(N)) out[n++] = p;
  }
  return n;
}

}  // namespace

BBox place_area(const D3DVECTOR& position, float heading, float size_x, float size_y, float size_z) {
  // Half extents of the upright box round the turned rectangle; the absolute values make it hold
  // in every quadrant. Sizes 200 by 100 give hx 100 and hy 50 at heading 0, and hx 50 and hy 100
  // after a quarter turn.
  const double s = std::fabs(std::sin(double(heading))), c = std::fabs(std::cos(double(heading)));
  const float hx = float(s * size_y / 2 + c * size_x / 2), hy = float(c * size_y / 2 + s * size_x / 2);
  BBox b;
  b.min = D3DVECTOR{position.x - hx, position.y - hy, position.z - 64};
  b.max = D3DVECTOR{position.x + hx, position.y + hy, position.z + size_z + 64};
  return b;
}

int WorldScene::read_units(FileTxt& text, const std::string& source) {
  while (const char* w = text.next_word())
    if (is(w, "CreateUnit")) create_unit(text, source);
  // Called once, after the whole text is read, so every unit of this text has been handed over
  // before the troops are built.
  world_imports.build_troops(this);
  return 1;
}

void WorldScene::create_unit(FileTxt& text, const std::string& source) {
  // Task and treasure start empty because their keys are optional; the import then sees an empty
  // string rather than leftover stack bytes.
  char skipped[256], unit_name[65], short_name[65], type_name[65], nation[65], task[65] = {},
                                                                               treasure[65] = {};
  MapUnitDesc unit;
  text.get_word();
  text.get_word();
  line(text, skipped, 64);
  text.get_word();
  line(text, unit_name, 64);
  // The short name is optional. When it is absent, the word just tested is already the key of the
  // type line; when present, one more word is read to arrive at the same spot.
  if (is(word(text), "UnitShortName")) {
    line(text, short_name, 64);
    unit.short_name = short_name;
    text.get_word();
  }
  line(text, type_name, 64);
  line(text, skipped, 255);
  unit.position.x = key_number(text) + float(origin_x);
  unit.position.y = key_number(text) + float(origin_y);
  unit.position.z = key_number(text);
  // The key decides the unit of the angle: "HD" means degrees, any other word radians.
  const bool degrees = is(word(text), "HD");
  const float facing = number(text);
  unit.facing = degrees ? float(double(facing) * map_text::DEGREE) : facing;
  // Keeps the number unconverted: "HD" with 90 gives a facing of about 1.57 but a move angle of
  // 90.
  unit.move_angle = facing;
  for (int i = 0; i < 3; ++i) line(text, skipped, 255);
  text.get_word();
  line(text, nation, 64);
  text.get_word();
  unit.troop = map_int(text.get_word());
  const std::string where = source + ", unit " + unit_name;
  // From here the keys may come in any order. An unknown word is passed over, and a missing key
  // leaves the struct's default, such as level 1.
  for (const char* w = text.next_word(); w && !is(w, "}"); w = text.next_word()) {
    if (is(w, "TASK"))
      line(text, task, 64);
    else if (is(w, "Range"))
      unit.range = map_text::checked_int(number(text), where.c_str(), "Range");
    else if (is(w, "Treasure"))
      line(text, treasure, 64);
    else if (is(w, "TreasureLevel"))
      unit.treasure_level = map_text::checked_int(number(text), where.c_str(), "TreasureLevel");
    else if (is(w, "UnitLevel"))
      unit.level = map_text::checked_int(number(text), where.c_str(), "UnitLevel");
  }
  unit.name = unit_name;
  unit.nation = nation;
  unit.task = task;
  unit.treasure = treasure;
  unit.world = owner;
  unit.scene = this;
  // Looked up only after the closing brace has been consumed, so giving up on an unknown type
  // leaves the text ready for the next entry.
  unit.type = world_imports.find_unit_type(type_name);
  if (!unit.type) {
    error_reporter.warn("Unit %s in scene %s: the unit type %s does not exist; the unit is not made.",
                        unit_name, name, type_name);
    return;
  }
  world_imports.create_map_unit(unit);
}

int WorldScene::read_places(FileTxt& text, const std::string& source) {
  while (const char* w = text.next_word()) {
    if (is(w, "CreatePlace"))
      create_place(text, source);
    else if (is(w, "CreateFacility"))
      create_facility(text);
  }
  return 1;
}

void WorldScene::create_place(FileTxt& text, const std::string& source) {
  char skipped[256], place_name[65], kind[256], nation_name[256] = {};
  MapPlaceDesc place;
  text.get_word();
  text.get_word();
  line(text, skipped, 255);
  text.get_word();
  line(text, place_name, 64);
  text.get_word();
  line(text, kind, 255);
  // An unknown kind is accepted as 0 and the place is still made.
  place.kind = is(kind, "VILLAGE")    ? 1
               : is(kind, "TOWN")     ? 2
               : is(kind, "CASTLE")   ? 3
               : is(kind, "UMBRELLA") ? 4
                                      : 0;
  place.position.x = key_number(text) + float(origin_x);
  place.position.y = key_number(text) + float(origin_y);
  place.position.z = key_number(text);
  const bool degrees = is(word(text), "HD");
  const float heading = number(text);
  place.heading = degrees ? float(double(heading) * map_text::DEGREE) : heading;
  // Separate declarators are evaluated left to right. As direct arguments of place_area the three
  // reads would have no fixed order and could swap the sizes.
  const float sx = key_number(text), sy = key_number(text), sz = key_number(text);
  // The heading must already be in radians here, because place_area takes its sine and cosine.
  place.area = place_area(place.position, place.heading, sx, sy, sz);
  place.entrance_count = read_entrances(text, float(origin_x), float(origin_y), place.entrances);
  for (const char* w = text.next_word(); w && !is(w, "PARKING_END;") && !is(w, "PARKING_END");
       w = text.next_word()) {
    D3DVECTOR p;
    p.x = number(text) + float(origin_x);
    p.y = key_number(text) + float(origin_y);
    p.z = key_number(text);
    const bool slot_degrees = is(word(text), "PARKING_DIR");
    const float f = number(text);
    // Slots past the thirteenth are read but dropped. The count rises only in the second
    // assignment, so a slot and its facing share one index.
    if (place.slot_count < MapPlaceDesc::MAX_SLOTS) {
      place.slots[place.slot_count] = p;
      place.slot_facings[place.slot_count++] = slot_degrees ? float(double(f) * map_text::DEGREE) : f;
    }
  }
  const std::string where = source + ", place " + place_name;
  // Just one of the three nation forms is read; the other fields stay 0 or empty, which tells the
  // import which one was given.
  const char* w = word(text);
  if (is(w, "NATION"))
    place.nation_record = map_text::checked_int(number(text), where.c_str(), "NATION");
  else if (is(w, "NATION_ID"))
    place.nation_id = map_text::checked_int(number(text), where.c_str(), "NATION_ID");
  else if (is(w, "Kingdom"))
    line(text, nation_name, 255);
  line(text, skipped, 255);
  place.name = place_name;
  place.nation_name = nation_name;
  place.world = owner;
  place.scene = this;
  world_imports.create_map_place(place);
}

void WorldScene::create_facility(FileTxt& text) {
  char skipped[256], type[256], place_name[65], facility_name[65];
  MapFacilityDesc facility;
  text.get_word();
  text.get_word();
  line(text, type, 255);
  text.get_word();
  line(text, place_name, 64);
  text.get_word();
  line(text, facility_name, 64);
  facility.position.x = key_number(text) + float(origin_x);
  facility.position.y = key_number(text) + float(origin_y);
  facility.position.z = key_number(text);
  const bool degrees = is(word(text), "HD");
  const float heading = number(text);
  facility.heading = degrees ? float(double(heading) * map_text::DEGREE) : heading;
  const float sx = key_number(text), sy = key_number(text), sz = key_number(text);
  // The area stays aligned to the axes whatever the heading, which still reaches the facility
  // through its own field.
  facility.area = place_area(facility.position, 0.0f, sx, sy, sz);
  facility.entrance_count = read_entrances(text, float(origin_x), float(origin_y), facility.entrances);
  facility.type = type;
  facility.place = place_name;
  facility.name = facility_name;
  facility.world = owner;
  facility.scene = this;
  // The import reads the facility's options from the same text, starting right after the
  // entrances, so this call must come before the line read that follows it.
  world_imports.create_map_facility(facility, text);
  line(text, skipped, 255);
}
