#include "world/water_array.h"

WaterArray water_array;

void WaterArray::deinit() {
  for (auto it = regions_.rbegin(); it != regions_.rend(); ++it) delete *it;
  regions_.clear();
  free_slots_.clear();
}

int WaterArray::add(uint8_t ripple, const BBox& box, SceneSector* sector) {
  auto* r = new WaterRegion();
  r->ripple = ripple;
  r->box = box;
  r->sector = sector;
  int recno;
  if (!free_slots_.empty()) {
    recno = free_slots_.back();
    free_slots_.pop_back();
    regions_[static_cast<size_t>(recno - 1)] = r;
  } else {
    regions_.push_back(r);
    recno = size();
  }
  r->recno = static_cast<int16_t>(recno);
  return recno;
}

void WaterArray::del(int recno) {
  if (is_deleted(recno)) return;
  delete regions_[static_cast<size_t>(recno - 1)];
  regions_[static_cast<size_t>(recno - 1)] = nullptr;
  free_slots_.push_back(recno);
}

WaterRegion* WaterArray::operator[](int recno) const {
  return recno >= 1 && recno <= size() ? regions_[static_cast<size_t>(recno - 1)] : nullptr;
}

WaterRegion* WaterArray::find_region(const D3DVECTOR& point, int margin) const {
  const auto m = static_cast<float>(margin);
  for (auto it = regions_.rbegin(); it != regions_.rend(); ++it) {
    const WaterRegion* r = *it;
    if (r && point.x >= r->box.min.x - m && point.x <= r->box.max.x + m && point.y >= r->box.min.y - m &&
        point.y <= r->box.max.y + m)
      return *it;
  }
  return nullptr;
}
