/*
 * Loads the rows of "MUSIC" into `records` and answers track queries by scanning them in table
 * order. `init` clears the old rows and appends one record per table row, so record n sits at
 * index n - 1 and a query can hand back the stored `record` number. A missing table leaves the
 * list empty, and the queries then answer 0 or null.
 */
#include "data/music_res.h"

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

// The answer is the letter's place in `letters` counted from 1, so the order of that string
// defines the sub-kind numbers: 'R' is at index 3 and gives 4.
int32_t sub_kind_of(char c) {
  static const char letters[] = "MANRSCIBW";
  const char u = Misc::to_upper(c);
  for (int i = 0; letters[i]; ++i)
    if (letters[i] == u) return i + 1;
  return 0;
}

// A column of the record by its offset and width; 0 when the table has no such column.
struct Column {
  int offset = -1, width = -1;
  Column(const Db& db, const char* name) : offset(db.field_offset(name)), width(db.field_width(name)) {}
  bool present() const { return offset >= 0 && width > 0; }
  int32_t number(const uint8_t* rec) const {
    if (!present()) return 0;
    char buffer[Misc::FIELD_LIMIT + 1];
    return Misc::atoi_n(buffer, rec + offset, width);
  }
};

}  // namespace

void MusicRes::init() {
  deinit();
  Db* db = game_set.table("MUSIC");
  if (!db) return;
  // A table without one of these fields is fatal, naming the table and the field.
  const DbFieldDesc* name_field = db->required_field("NAME");
  // Each lookup runs when the one before it succeeded, so testing the last pointer covers all
  // three.
  const DbFieldDesc* file_field = name_field ? db->required_field("FILE") : nullptr;
  const DbFieldDesc* kind_field = file_field ? db->required_field("KIND") : nullptr;
  if (!kind_field) return;
  // Field positions count from 1; position 1 becomes byte offset 0 of the record.
  const int name_at = static_cast<int>(name_field->position) - 1,
            file_at = static_cast<int>(file_field->position) - 1,
            kind_at = static_cast<int>(kind_field->position) - 1;
  const int name_w = static_cast<int>(Db::desc_width(*name_field)),
            file_w = static_cast<int>(Db::desc_width(*file_field));
  const bool has_kind = Db::desc_width(*kind_field) > 0;
  const Column start(*db, "START"), end(*db, "END"), level_min(*db, "LEVEL_MIN"), level_max(*db, "LEVEL_MAX"),
      sub_kind(*db, "SUB_KIND");
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    MusicRecord r;
    r.record = static_cast<int16_t>(i);
    // The widths are capped one below the buffer sizes of `MusicRecord`, which leaves room for the
    // terminator.
    Misc::copy_trimmed(r.name, rec + name_at, name_w < 16 ? name_w : 16);
    Misc::copy_trimmed(r.file, rec + file_at, file_w < 64 ? file_w : 64);
    r.kind = has_kind ? kind_of(static_cast<char>(rec[kind_at])) : 0;
    r.start = static_cast<float>(start.number(rec));
    r.end = static_cast<float>(end.number(rec));
    r.level_min = static_cast<int16_t>(level_min.number(rec));
    r.level_max = static_cast<int16_t>(level_max.number(rec));
    if (sub_kind.present()) r.sub_kind = sub_kind_of(static_cast<char>(rec[sub_kind.offset]));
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

int32_t MusicRes::pick_random(int32_t kind, int32_t sub_kind, int32_t level) const {
  if (kind == 5 && sub_kind == 0) return 0;
  auto matches = [&](const MusicRecord& r) {
    if (r.kind != kind) return false;
    if (sub_kind != 0 && r.sub_kind != sub_kind) return false;
    if (kind != 5 && level != 0 && (level < r.level_min || level > r.level_max)) return false;
    return true;
  };
  int n = 0;
  for (const MusicRecord& r : records) n += matches(r);
  if (n == 0) return 0;
  // The draw selects among the matches, not the records: with matches at records 2, 5 and 9, a
  // draw of 1 passes over 2 and returns 5. Both passes must apply the same test, hence the shared
  // lambda.
  int pick = misc_2.random(n);
  for (const MusicRecord& r : records)
    if (matches(r) && pick-- == 0) return r.record;
  return 0;
}

int32_t MusicRes::find_for_time(int32_t kind, float time) const {
  for (const MusicRecord& r : records) {
    if (r.kind != kind) continue;
    // The start is inside the range and the end outside. A range from 22 to 6 holds 23 and 3 but
    // not 12; equal bounds, such as 0 and 0 when the columns are absent, hold every time.
    const bool holds = r.start < r.end ? r.start <= time && time < r.end : time >= r.start || time < r.end;
    if (holds) return r.record;
  }
  return 0;
}
