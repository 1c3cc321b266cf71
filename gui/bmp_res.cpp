/*
 * Loads a table of named texture rectangles into an array the object owns, so lookups need no open
 * database. open closes what was loaded, records the name and calls load, which switches the
 * global game set for the reading and puts it back on each way out.
 */
#include "gui/bmp_res.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "foundation/db.h"
#include "foundation/game_set.h"
#include "foundation/mem.h"
#include "foundation/misc.h"

int BmpRes::interface_set = 0;

BmpRes::~BmpRes() {
  close();
}

int BmpRes::open(const char* table_name) {
  if (loaded) close();
  std::snprintf(table, sizeof table, "%s", table_name ? table_name : "");
  if (!table_name || !load(table_name)) return 0;
  loaded = 1;
  return 1;
}

void BmpRes::close() {
  // Tests entries and not loaded, because load called directly fills the array without setting
  // loaded.
  if (entries) mem.del(entries, __FILE__, __LINE__);
  entries = nullptr;
  count = 0;
  loaded = 0;
  table[0] = '\0';
}

// Scans in order, so the first of two equal names wins. The pointer goes into entries and is
// invalid after close or a successful load.
const BmpEntry* BmpRes::find(const char* name) const {
  if (!name || !entries) return nullptr;
  for (int i = 0; i < count; ++i)
    if (strcasecmp(entries[i].name, name) == 0) return &entries[i];
  return nullptr;
}

// Fields lie back to back: 8 + 32 + 4 * 4 + 1 + 4 + 4 = 65 characters, which is ROW_SIZE.
void BmpRes::read_row(BmpEntry& e, const uint8_t* row) {
  char scratch[16];
  Misc::copy_trimmed(e.name, row, 8);
  Misc::copy_trimmed(e.texture, row + 8, 32);
  e.x1 = int16_t(Misc::atoi_n(scratch, row + 40, 4));
  e.y1 = int16_t(Misc::atoi_n(scratch, row + 44, 4));
  e.x2 = int16_t(Misc::atoi_n(scratch, row + 48, 4));
  e.y2 = int16_t(Misc::atoi_n(scratch, row + 52, 4));
  e.turns = int16_t(Misc::atoi_n(scratch, row + 56, 1));
  e.width = int16_t(Misc::atoi_n(scratch, row + 57, 4));
  e.height = int16_t(Misc::atoi_n(scratch, row + 61, 4));
}

int BmpRes::load(const char* table_name) {
  if (interface_set == 0) interface_set = game_set.find("INTERFAC");
  // The set number stays behind when a set is closed: only an open set counts.
  const int previous = game_set.set_open ? game_set.current : 0;
  const bool switched = previous != interface_set;
  if (switched) {
    game_set.close_set();
    game_set.select(interface_set);
  }
  auto restore = [&] {
    if (!switched) return;
    game_set.close_set();
    if (previous > 0) game_set.select(previous);
  };
  if (!game_set.set_open || game_set.pack.find(table_name) == 0) {
    restore();
    return 0;
  }
  Db* db = game_set.table(table_name);
  const int n = db ? db->rec_count() : 0;
  // A short row would be read past its end: such a table is refused.
  if (!db || (n > 0 && db->data_length() < ROW_SIZE)) {
    if (db) db->close();
    restore();
    return 0;
  }
  // The old array goes only after the new table has passed its checks, so a refused load leaves
  // the entries untouched.
  if (entries) mem.del(entries, __FILE__, __LINE__);
  entries = n > 0 ? static_cast<BmpEntry*>(mem.get_zero(sizeof(BmpEntry) * size_t(n), __FILE__, __LINE__))
                  : nullptr;
  count = n;
  for (int i = 1; i <= n; ++i) {
    const uint8_t* row = db->record(i);
    // Records count from 1, entries from 0. A missing record keeps its slot, so later rows do not
    // shift.
    if (row) read_row(entries[i - 1], row);
  }
  db->close();
  restore();
  return 1;
}
