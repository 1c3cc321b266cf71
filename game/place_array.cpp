#include "game/place_array.h"

#include <strings.h>

#include <memory>
#include <string>

#include "game/save_stream.h"

PlaceArray place_array;

PlaceArray::~PlaceArray() {
  // At exit the services above may be gone: what is left is dropped without asking them.
  for (auto [recno, p] : places_) p.forget_links();
}

void PlaceArray::clear() {
  places_.clear();
}

int PlaceArray::add() {
  const int recno = places_.add(std::make_unique<Place>());
  places_[recno]->recno = static_cast<int16_t>(recno);
  return recno;
}

void PlaceArray::del(int recno) {
  places_.del(recno);
}

int PlaceArray::find_by_name(const char* text) const {
  if (!text) return 0;
  for (auto [recno, p] : places_)
    if (strcasecmp(p.name, text) == 0) return recno;
  return 0;
}

int PlaceArray::find_by_position(const D3DVECTOR& at, const World* world) const {
  for (auto [recno, p] : places_)
    if (p.world == world && p.contains(at)) return recno;
  return 0;
}

void PlaceArray::process(uint32_t frame_ms) {
  for (auto [recno, p] : places_) p.process(frame_ms);
}

void PlaceArray::update_all() {
  for (auto [recno, p] : places_) p.update();
}

int PlaceArray::write(SaveWriter& w, int (*world_number)(const World*)) const {
  w.raw_u32(static_cast<uint32_t>(size()));
  for (int i = 1; i <= size(); ++i) {
    const Place* p = (*this)[i];
    if (!p) {
      w.raw_u16(0);
      continue;
    }
    w.raw_u16(1);
    uint8_t rec[Place::RECORD_SIZE];
    p->write_record(rec);
    w.record(rec, sizeof rec);
    if (p->world) w.raw_u16(static_cast<uint32_t>(world_number(p->world)));
  }
  return w.free_list(places_.free_list());
}

int PlaceArray::read(SaveReader& r, World* (*find_world)(int)) {
  // The nations were read before the places and hold their own place lists: the places replaced here
  // leave those lists alone.
  for (auto [recno, p] : places_) p.nation = 0;
  clear();
  uint32_t slots = 0;
  if (!r.raw_u32(&slots) || !r.check_count(slots, 0x7FFF, 2, "place slots")) return 0;
  for (uint32_t i = 1; i <= slots; ++i) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    if (!present) {
      places_.append_slot(nullptr);
      continue;
    }
    uint8_t rec[Place::RECORD_SIZE];
    if (!r.record(rec, sizeof rec)) return 0;
    auto p = std::make_unique<Place>();
    if (!p->read_record(rec))
      return r.fail("place " + std::to_string(i) + " has more than 8 entrances or 13 parking slots");
    // The number comes from the slot, whatever the record says.
    p->recno = static_cast<int16_t>(i);
    World* world = nullptr;
    if (p->saved_world) {
      uint16_t number = 0;
      if (!r.raw_u16(&number)) return 0;
      world = find_world(number);
      if (!world)
        return r.fail("place " + std::to_string(i) + " belongs to world " + std::to_string(number) +
                      ", which the file does not hold");
    }
    Place& place = *places_[places_.append_slot(std::move(p))];
    // Back into a scene of its world; the nations keep their own lists of places.
    place.set_world(world);
    place.set_position(place.position, place.area);
  }
  std::vector<int32_t> free;
  if (!r.free_list(&free, slots)) return 0;
  std::string why;
  if (!places_.load_free_list(free, &why)) return r.fail("places: " + why);
  return 1;
}
