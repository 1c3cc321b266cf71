/*
 * Reads the rows of "RACE" into records and finds a race by scanning for its code. `loaded` is set
 * after the last row, so an `init` that found no usable table can be called again, while a
 * repeated call after success keeps the records until `deinit`.
 */
#include "data/race_res.h"

#include "data/table_columns.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"

RaceRes race_res;

void RaceRes::init() {
  if (loaded) return;
  Db* db = game_set.table("RACE");
  if (!db) return;
  const TableColumns columns(*db, "RACE", {8, 20, 20});
  if (!columns.ok()) return;
  records_.resize(static_cast<size_t>(db->rec_count()));
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    RaceRecord& r = records_[static_cast<size_t>(i - 1)];
    r.recno = static_cast<uint8_t>(i);
    columns.text(rec, 0, r.code, 8);
    columns.text(rec, 1, r.name, 20);
    columns.text(rec, 2, r.second, 20);
  }
  loaded = 1;
}

void RaceRes::deinit() {
  records_.clear();
  loaded = 0;
}

int RaceRes::find(const char* code) const {
  if (!code) return 0;
  for (size_t i = 0; i < records_.size(); ++i)
    if (Misc::equal_nocase(records_[i].code, code)) return static_cast<int>(i + 1);
  return 0;
}
