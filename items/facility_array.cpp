/*
 * Owns the facilities in numbered slots starting at 1, where a slot may be empty. The type code
 * picks the class when a facility is made, and the later passes reach it through virtual calls,
 * skipping empty slots.
 */
#include "items/facility_array.h"

#include <strings.h>

#include <memory>

#include "items/barrack.h"
#include "items/recruit_facility.h"
#include "items/shop.h"
#include "items/workshop.h"

FacilityArray facility_array;

std::unique_ptr<Facility> FacilityArray::make(int16_t type) {
  switch (type) {
    case Facility::BARRACK:
      return std::make_unique<Barrack>();
    case Facility::RECRUIT:
      return std::make_unique<RecruitFacility>();
    case Facility::SHOP:
      return std::make_unique<Shop>();
    case Facility::WORKSHOP:
      return std::make_unique<Workshop>();
    default:
      return nullptr;
  }
}

int FacilityArray::add(int16_t type) {
  std::unique_ptr<Facility> f = make(type);
  if (!f) return 0;
  Facility* raw = f.get();
  // The type code is the class's from the start: a facility never initialised still saves as one.
  raw->type = type;
  const int recno = records_.add(std::move(f));
  raw->recno = static_cast<int16_t>(recno);
  // The number is kept twice: in recno and in the link through which the place's chain knows the
  // facility.
  raw->links.facility = recno;
  return recno;
}

int FacilityArray::find_by_name(const char* name) const {
  if (!name) return 0;
  for (int i = records_.size(); i >= 1; --i) {
    const Facility* f = records_[i];
    if (f && strcasecmp(f->name, name) == 0) return i;
  }
  return 0;
}

void FacilityArray::process() {
  // The count is taken once, so slots appended by a facility's own step wait for the next call.
  const int count = records_.size();
  for (int i = 1; i <= count; ++i)
    if (Facility* f = records_[i]) f->process();
}

void FacilityArray::draw_bars(Camera& camera, int32_t control_mode) {
  const int count = records_.size();
  for (int i = 1; i <= count; ++i)
    if (Facility* f = records_[i])
      if (Workshop* w = f->as_workshop()) w->draw_bars(camera, control_mode);
}

void FacilityArray::deinit() {
  // Every deinit runs before the first deletion, so each can still reach the other facilities.
  for (int i = records_.size(); i >= 1; --i)
    if (Facility* f = records_[i]) f->deinit();
  records_.clear();
}
