#include "game/territory_array.h"

#include <strings.h>

#include <algorithm>

TerritoryArray territory_array;

int TerritoryArray::add() {
  records_.emplace_back();
  records_.back().recno = count();
  return count();
}

Territory* TerritoryArray::operator[](int n) {
  return n >= 1 && n <= count() ? &records_[static_cast<size_t>(n - 1)] : nullptr;
}

void TerritoryArray::sort_by_name() {
  std::stable_sort(records_.begin(), records_.end(),
                   [](const Territory& a, const Territory& b) { return strcasecmp(a.name, b.name) < 0; });
  for (int i = 0; i < count(); ++i) records_[static_cast<size_t>(i)].recno = i + 1;
}
