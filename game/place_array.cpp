#include "game/place_array.h"

#include <strings.h>

#include <string>

#include "game/save_stream.h"

PlaceArray place_array;

PlaceArray::~PlaceArray() {
  // At exit the services above may be gone: what is left is dropped without asking them.
  for (Place*& p : places_) {
    if (p) p->forget_links();
    delete p;
    p = nullptr;
  }
}

void PlaceArray::clear() {
  for (int i = size(); i >= 1; --i) {
    delete places_[static_cast<size_t>(i - 1)];
    places_[static_cast<size_t>(i - 1)] = nullptr;
  }
  places_.clear();
  free_slots_.clear();
}

int PlaceArray::add() {
  auto* p = new Place();
  int recno;
  if (!free_slots_.empty()) {
    recno = free_slots_.back();
    free_slots_.pop_back();
    places_[static_cast<size_t>(recno - 1)] = p;
  } else {
    places_.push_back(p);
    recno = size();
  }
  p->recno = static_cast<int16_t>(recno);
  return recno;
}

void PlaceArray::del(int recno) {
  if (is_deleted(recno)) return;
  delete places_[static_cast<size_t>(recno - 1)];
  places_[static_cast<size_t>(recno - 1)] = nullptr;
  free_slots_.push_back(recno);
}

Place* PlaceArray::operator[](int recno) const {
  return recno >= 1 && recno <= size() ? places_[static_cast<size_t>(recno - 1)] : nullptr;
}

int PlaceArray::find_by_name(const char* text) const {
  if (!text) return 0;
  for (int i = 1; i <= size(); ++i)
    if (const Place* p = (*this)[i]; p && strcasecmp(p->name, text) == 0) return i;
  return 0;
}

int PlaceArray::find_by_position(const D3DVECTOR& at, const World* world) const {
  for (int i = 1; i <= size(); ++i)
    if (const Place* p = (*this)[i]; p && p->world == world && p->contains(at)) return i;
  return 0;
}

void PlaceArray::process(uint32_t frame_ms) {
  for (int i = 1; i <= size(); ++i)
    if (Place* p = (*this)[i]) p->process(frame_ms);
}

void PlaceArray::update_all() {
  for (int i = 1; i <= size(); ++i)
    if (Place* p = (*this)[i]) p->update();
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
  return w.free_list(free_slots_);
}

int PlaceArray::read(SaveReader& r, World* (*find_world)(int)) {
  clear();
  uint32_t slots = 0;
  if (!r.raw_u32(&slots) || !r.check_count(slots, 0x7FFF, 2, "place slots")) return 0;
  for (uint32_t i = 1; i <= slots; ++i) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    if (!present) {
      places_.push_back(nullptr);
      continue;
    }
    uint8_t rec[Place::RECORD_SIZE];
    if (!r.record(rec, sizeof rec)) return 0;
    auto* p = new Place();
    if (!p->read_record(rec)) {
      delete p;
      return r.fail("place " + std::to_string(i) + " has more than 8 entrances or 13 parking slots");
    }
    // The number comes from the slot, whatever the record says.
    p->recno = static_cast<int16_t>(i);
    World* world = nullptr;
    if (p->saved_world) {
      uint16_t number = 0;
      if (!r.raw_u16(&number)) {
        delete p;
        return 0;
      }
      world = find_world(number);
      if (!world) {
        delete p;
        return r.fail("place " + std::to_string(i) + " belongs to world " + std::to_string(number) +
                      ", which the file does not hold");
      }
    }
    places_.push_back(p);
    // Back into a scene of its world; the nations keep their own lists of places.
    p->set_world(world);
    p->set_position(p->position, p->area);
  }
  std::vector<int32_t> free;
  if (!r.free_list(&free, slots)) return 0;
  for (int32_t n : free)
    if (!is_deleted(n)) return r.fail("the free place slot " + std::to_string(n) + " holds a place");
  free_slots_ = free;
  return 1;
}
