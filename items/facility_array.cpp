#include "items/facility_array.h"

#include <strings.h>

#include <memory>

#include "items/barrack.h"
#include "items/recruit_facility.h"

FacilityArray facility_array;

int FacilityArray::add(int16_t type) {
  std::unique_ptr<Facility> f;
  switch (type) {
    case Facility::BARRACK:
      f = std::make_unique<Barrack>();
      break;
    case Facility::RECRUIT:
      f = std::make_unique<RecruitFacility>();
      break;
    default:
      return 0;
  }
  Facility* raw = f.get();
  const int recno = records_.add(std::move(f));
  raw->recno = static_cast<int16_t>(recno);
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
  const int count = records_.size();
  for (int i = 1; i <= count; ++i)
    if (Facility* f = records_[i]) f->process();
}

void FacilityArray::deinit() {
  for (int i = records_.size(); i >= 1; --i)
    if (Facility* f = records_[i]) f->deinit();
  records_.clear();
}
