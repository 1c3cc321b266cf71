#include "data/item_res.h"

ItemRes item_res;

int16_t ItemRes::add(const ItemInfo& info) {
  records_.push_back(info);
  records_.back().id = int16_t(records_.size());
  return records_.back().id;
}
