/*
 * Copies the rows of "SDATE" into records, with the text and number columns picked by their place
 * in the list given to `TableColumns`. Once `loaded` is set, `init` does nothing until `deinit`
 * clears it.
 */
#include "data/s_date_res.h"

#include "data/table_columns.h"
#include "foundation/game_set.h"

SDateRes s_date_res;

void SDateRes::init() {
  if (loaded) return;
  Db* db = game_set.table("SDATE");
  if (!db) return;
  const TableColumns columns(*db, "SDATE", {32, 4, 2, 2, 1});
  if (!columns.ok()) return;
  records_.resize(static_cast<size_t>(db->rec_count()));
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    SDateRecord& r = records_[static_cast<size_t>(i - 1)];
    columns.text(rec, 0, r.name, 32);
    r.year = columns.number(rec, 1);
    r.month = columns.number(rec, 2);
    r.day = columns.number(rec, 3);
    r.extra = columns.number(rec, 4);
    r.recno = static_cast<int16_t>(i);
  }
  loaded = 1;
}

void SDateRes::deinit() {
  records_.clear();
  loaded = 0;
}
