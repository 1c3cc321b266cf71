/*
 * Copies the rows of the game-set table "LEVEL" into memory, where `find` walks them in table
 * order.
 */
#include "data/level_res.h"

#include "data/table_columns.h"
#include "foundation/game_set.h"

LevelRes level_res;

void LevelRes::init() {
  deinit();
  Db* db = game_set.table("LEVEL");
  if (!db) return;
  const TableColumns columns(*db, "LEVEL", {2, 9, 2, 2});
  if (!columns.ok()) return;
  rows_.resize(static_cast<size_t>(db->rec_count()));
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    LevelRow& r = rows_[static_cast<size_t>(i - 1)];
    r.level = static_cast<int8_t>(columns.number(rec, 0));
    r.experience = columns.number(rec, 1);
    r.attribute_points = static_cast<uint8_t>(columns.number(rec, 2));
    r.combo_points = static_cast<uint8_t>(columns.number(rec, 3));
  }
  // Reached only with the rows in place; a missing table or a failed column check leaves the list
  // empty and `loaded` 0.
  loaded = 1;
}

void LevelRes::deinit() {
  rows_.clear();
  loaded = 0;
}

const LevelRow* LevelRes::find(int level) const {
  for (const LevelRow& r : rows_)
    if (r.level == level) return &r;
  return nullptr;
}
