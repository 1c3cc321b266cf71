/*
 * Loads the rows of "NATION" and finds nations by code. `init` empties the table first and fills a
 * local list, which replaces the stored one after every row has resolved its race. A failure on
 * the way therefore leaves the table empty with `loaded` at 0.
 */
#include "data/nation_res.h"

#include "data/race_res.h"
#include "data/table_columns.h"
#include "foundation/error_reporter.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"

NationRes nation_res;

void NationRes::init() {
  deinit();
  Db* db = game_set.table("NATION");
  if (!db) return;
  if (db->rec_count() > MAX_NATIONS) {
    error_reporter.fatal("Invalid table NATION: %d nations, at most %d", db->rec_count(), MAX_NATIONS);
    return;
  }
  const TableColumns columns(*db, "NATION", {8, 64, 8});
  if (!columns.ok()) return;
  std::vector<NationRecord> records(static_cast<size_t>(db->rec_count()));
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    NationRecord& r = records[static_cast<size_t>(i - 1)];
    r.recno = static_cast<int16_t>(i);
    columns.text(rec, 0, r.code, 8);
    columns.text(rec, 1, r.name, 64);
    char race[9];
    columns.text(rec, 2, race, 8);
    r.race = static_cast<int16_t>(race_res.find(race));
    // Race numbers start at 1, so 0 means the code was not found; an empty race table would stop
    // the load at the first row.
    if (!r.race) {
      error_reporter.fatal("Unknown Race %s in NationRes", race);
      return;
    }
  }
  records_ = std::move(records);
  loaded = 1;
}

void NationRes::deinit() {
  records_.clear();
  loaded = 0;
}

int NationRes::find(const char* code) const {
  if (!code) return 0;
  for (size_t i = 0; i < records_.size(); ++i)
    if (Misc::equal_nocase(records_[i].code, code)) return static_cast<int>(i + 1);
  return 0;
}
