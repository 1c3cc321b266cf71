/*
 * Loads fixed-width table records into an array of SoundInfo, sorts it by name and numbers the
 * entries, so that a sound id is simply the position in name order plus one. Lookups by name are
 * binary searches using the same comparison as the sort. init() must run before lookups can find
 * anything, and running init() or deinit() invalidates all entry pointers and ids handed out
 * before.
 */
#include "media/sound_res.h"

#include <algorithm>
#include <new>

#include "foundation/db.h"
#include "foundation/error_reporter.h"
#include "foundation/game_set.h"
#include "foundation/mem.h"
#include "foundation/misc.h"

SoundRes sound_res;

namespace {

constexpr const char* TABLE_NAME = "SOUND";
constexpr int MAX_SOUNDS = 16384;

int fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool is_yes(uint8_t c) {
  return c == 'Y';
}

// Columns sit at fixed offsets, the last being byte 154, which is why records need RECORD_WIDTH
// characters.
void fill(SoundInfo& s, const uint8_t* rec) {
  char scratch[Misc::FIELD_LIMIT + 1];
  Misc::copy_trimmed(s.name, rec + 0, 48);
  Misc::copy_trimmed(s.file_name, rec + 48, 48);
  const int variants = Misc::atoi_n(scratch, rec + 96, 2);
  // A blank or zero count becomes 1, so an entry has at least one variant.
  s.variants = static_cast<uint8_t>(variants < 1 ? 1 : variants);
  s.gain = static_cast<float>(Misc::atof_n(scratch, rec + 98, 6));
  s.value_104 = static_cast<float>(Misc::atof_n(scratch, rec + 104, 5));
  s.value_109 = static_cast<float>(Misc::atof_n(scratch, rec + 109, 5));
  s.reference_distance = static_cast<float>(Misc::atof_n(scratch, rec + 114, 8));
  s.max_distance = static_cast<float>(Misc::atof_n(scratch, rec + 122, 8));
  s.rolloff = static_cast<float>(Misc::atof_n(scratch, rec + 130, 7));
  s.repeat_delay = static_cast<int32_t>(Misc::atof_n(scratch, rec + 137, 5));
  // The first column sets bit 0 and the second bit 2: "YY" gives 5, "NY" gives 4.
  s.flags = static_cast<uint8_t>((is_yes(rec[142]) ? 1 : 0) | (is_yes(rec[143]) ? 1 : 0) << 2);
  s.value_144 = static_cast<int16_t>(Misc::atoi_n(scratch, rec + 144, 5));
  s.value_149 = static_cast<int16_t>(Misc::atoi_n(scratch, rec + 149, 5));
  s.controlled_unit = rec[154] == 'Y' || rec[154] == 'y' ? 1 : 0;
}

}  // namespace

SoundRes::~SoundRes() {
  deinit();
}

// Sorting and searching both rely on this order; changing it in one place alone would make
// search() miss entries.
int SoundRes::compare_names(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = fold(static_cast<unsigned char>(*a)), cb = fold(static_cast<unsigned char>(*b));
    if (ca != cb || !ca) return ca - cb;
  }
}

void SoundRes::init() {
  deinit();
  Db* db = game_set.table(TABLE_NAME);
  if (!db) return;
  const int n = db->rec_count();
  if (n > MAX_SOUNDS)
    error_reporter.fatal("The table %s has %d sounds; at most %d fit.", TABLE_NAME, n, MAX_SOUNDS);
  if (n > 0 && db->data_length() < RECORD_WIDTH)
    error_reporter.fatal("The table %s has records of %d characters; its columns need %d.", TABLE_NAME,
                         db->data_length(), RECORD_WIDTH);
  if (n <= 0) return;
  entries = static_cast<SoundInfo*>(mem_get_zero(sizeof(SoundInfo) * static_cast<size_t>(n)));
  // The block is raw memory, so the entries are constructed in place; deinit() calls their
  // destructors by hand to match.
  for (int i = 0; i < n; ++i) new (&entries[i]) SoundInfo();
  count = static_cast<int16_t>(n);
  for (int i = 0; i < n; ++i) {
    fill(entries[i], db->record(i + 1));
    entries[i].on_create();
  }
  std::sort(entries, entries + n,
            [](const SoundInfo& a, const SoundInfo& b) { return compare_names(a.name, b.name) < 0; });
  // Ids are given after sorting, so adding a row to the table can shift the ids of the names
  // behind it.
  for (int i = 0; i < n; ++i) entries[i].sound_id = static_cast<int16_t>(i + 1);
}

void SoundRes::deinit() {
  if (!entries) return;
  for (int i = 0; i < count; ++i) entries[i].release_buffer();
  for (int i = 0; i < count; ++i) entries[i].~SoundInfo();
  mem_del(entries);
  entries = nullptr;
  count = 0;
}

// Bounds are 1-based and inclusive. Looking for the fourth of five names tries 3, moves low to 4
// and finds it there. An empty range answers 0.
int16_t SoundRes::search(const char* name, int16_t low, int16_t high) const {
  while (low <= high) {
    const int16_t mid = static_cast<int16_t>((low + high) / 2);
    const int c = compare_names(name, entries[mid - 1].name);
    if (c == 0) return mid;
    if (c < 0) {
      high = static_cast<int16_t>(mid - 1);
    } else {
      low = static_cast<int16_t>(mid + 1);
    }
  }
  return 0;
}

SoundInfo* SoundRes::find(const char* name) const {
  const int16_t id = find_index(name);
  return id ? &entries[id - 1] : nullptr;
}

int16_t SoundRes::find_index(const char* name) const {
  if (!name || !entries) return 0;
  return search(name, 1, count);
}

// The tests run left to right and stop at the first mismatch, so a name shorter than three
// characters is not read past its terminator.
bool SoundRes::is_ts_name(const char* name) {
  return name && fold(static_cast<unsigned char>(name[0])) == 't' &&
         fold(static_cast<unsigned char>(name[1])) == 's' && name[2] == '_';
}
