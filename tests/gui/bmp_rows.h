// An interface bitmap table made in memory for a test, as if loaded.
#pragma once

#include <cstdio>
#include <initializer_list>

#include "foundation/mem.h"
#include "gui/bmp_res.h"

struct BmpRow {
  const char* name;
  const char* texture;
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int16_t turns = 0;
};

// Fills `res` with the rows (held in Mem, freed by `BmpRes::close`) and marks it loaded.
inline void fill_bmp_res(BmpRes& res, std::initializer_list<BmpRow> rows) {
  res.entries = static_cast<BmpEntry*>(mem.get_zero(rows.size() * sizeof(BmpEntry), __FILE__, __LINE__));
  res.count = static_cast<int32_t>(rows.size());
  res.loaded = 1;
  BmpEntry* e = res.entries;
  for (const BmpRow& r : rows) {
    std::snprintf(e->name, sizeof e->name, "%s", r.name);
    std::snprintf(e->texture, sizeof e->texture, "%s", r.texture);
    e->x1 = r.x1;
    e->y1 = r.y1;
    e->x2 = r.x2;
    e->y2 = r.y2;
    e->turns = r.turns;
    ++e;
  }
}
