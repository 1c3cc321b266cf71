/*
 * Loads the music table from the game set into memory and answers lookups by record number or by
 * kind. init() empties the list, finds the three fields it needs and turns each table row into one
 * record; the lookups then work on that list alone.
 */
#include "items/music_res.h"

#include "foundation/db.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"

MusicRes music_res;

namespace {

int32_t kind_of(char c) {
  switch (Misc::to_upper(c)) {
    case 'N':
      return 1;
    case 'B':
      return 2;
    case 'M':
      return 3;
    case 'E':
      return 4;
    case 'S':
      return 5;
    case 'G':
      return 6;
    case 'W':
      return 7;
    case 'C':
      return 8;
    case '1':
      return 9;
    case '0':
      return 10;
    default:
      return 0;
  }
}

}  // namespace

void MusicRes::init() {
  // Starting from an empty list keeps a second init() from appending the tracks twice.
  deinit();
  Db* db = game_set.table("MUSIC");
  if (!db) return;
  // A table without one of these fields is fatal, naming the table and the field.
  const DbFieldDesc* name_field = db->required_field("NAME");
  // Each lookup runs only when the one before it succeeded, so testing kind_field alone covers all
  // three.
  const DbFieldDesc* file_field = name_field ? db->required_field("FILE") : nullptr;
  const DbFieldDesc* kind_field = file_field ? db->required_field("KIND") : nullptr;
  if (!kind_field) return;
  // Field positions count from 1, so position 1 becomes byte offset 0.
  const int name_at = static_cast<int>(name_field->position) - 1,
            file_at = static_cast<int>(file_field->position) - 1,
            kind_at = static_cast<int>(kind_field->position) - 1;
  const int name_w = static_cast<int>(Db::desc_width(*name_field)),
            file_w = static_cast<int>(Db::desc_width(*file_field));
  const bool has_kind = Db::desc_width(*kind_field) > 0;
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    MusicRecord r;
    r.record = static_cast<int16_t>(i);
    // The limits of 16 and 64 are one less than the arrays' sizes.
    Misc::copy_trimmed(r.name, rec + name_at, name_w < 16 ? name_w : 16);
    Misc::copy_trimmed(r.file, rec + file_at, file_w < 64 ? file_w : 64);
    r.kind = has_kind ? kind_of(static_cast<char>(rec[kind_at])) : 0;
    records.push_back(r);
  }
}

void MusicRes::deinit() {
  records.clear();
}

const MusicRecord* MusicRes::operator[](int32_t n) const {
  return n >= 1 && n <= count() ? &records[static_cast<size_t>(n - 1)] : nullptr;
}

int32_t MusicRes::first_of_kind(int32_t kind) const {
  for (const MusicRecord& r : records)
    if (r.kind == kind) return r.record;
  return 0;
}
