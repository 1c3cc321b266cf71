// The game set "STD" over arbitrary bytes, read by every reader of its tables ("RACE", "NATION",
// "LEVEL", "SDATE", "MUSIC", "DEFAULTK", "KEYDESC", "MORPH", "ANIMATE", "MODEL", "ITEMCLAS",
// "ITEMTYPE"), each in a guard of its own: refused with an error, or read into records whose texts
// end inside their fields, whose links name records of their tables and whose lookups find the
// first match.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/item_res.h"
#include "data/level_res.h"
#include "data/model_res.h"
#include "data/music_res.h"
#include "data/nation_res.h"
#include "data/race_res.h"
#include "data/s_date_res.h"
#include "foundation/game_set.h"
#include "fuzz/fuzz_support.h"
#include "game/remap_key_system.h"
#include "platform/os/os_path.h"
#include "tools/build_data/item_writer.h"
#include "units/anim_res.h"

namespace {

// The folder lives for the whole process and the item pack is written into it once, on the first
// call; later runs replace only the set file. The folder is declared before the flag because the
// flag's initializer writes into it.
FuzzFolder& folder() {
  static FuzzFolder f;
  static const bool items = [] {
    // The item table reads its pack besides the set: an empty one.
    const build_data::Bytes pack = build_data::write_item_pack({});
    write_file(f / "ITEM" / "ITEM.RES", std::string(pack.begin(), pack.end()));
    return true;
  }();
  (void)items;
  return f;
}

// N is deduced from the array, so the bound is the field's own size; strnlen answers N only when
// the field holds no ending zero.
template <size_t N>
void check_text(const char (&text)[N]) {
  if (strnlen(text, N) == N) std::abort();
}

// Races are read first because each nation's race number is checked against the race count. Codes
// may repeat, so a lookup need not answer the record it came from, only one at or before it: if
// records 2 and 5 share a code, looking up record 5's must not answer more than 5.
void races_and_nations() {
  race_res.init();
  for (int i = 1; i <= race_res.count(); ++i) {
    const RaceRecord& r = race_res[i];
    check_text(r.code);
    check_text(r.name);
    const int found = race_res.find(r.code);
    if (found < 1 || found > i) std::abort();
  }
  nation_res.init();
  for (int i = 1; i <= nation_res.count(); ++i) {
    const NationRecord& n = nation_res[i];
    if (n.race < 1 || n.race > race_res.count()) std::abort();
    const int found = nation_res.find(n.code);
    if (found < 1 || found > i) std::abort();
  }
}

void levels() {
  level_res.init();
  for (int i = 1; i <= level_res.count(); ++i) {
    // Compares the level and not the row's address, since two rows may hold the same level.
    const LevelRow* row = level_res.find(level_res[i].level);
    if (!row || row->level != level_res[i].level) std::abort();
  }
}

void dates() {
  s_date_res.init();
  for (int i = 1; i <= s_date_res.count(); ++i) check_text(s_date_res[i].name);
}

void music() {
  music_res.init();
  // The numbers just outside the table, 0 and count + 1, must answer null.
  if (music_res[0] || music_res[music_res.count() + 1]) std::abort();
  for (int32_t i = 1; i <= music_res.count(); ++i) {
    const MusicRecord* r = music_res[i];
    if (!r) std::abort();
    check_text(r->name);
    check_text(r->file);
  }
  // Kinds with no music may be among these, so 0 is accepted as an answer; anything else must be a
  // record number within the table.
  for (int32_t kind = 0; kind <= 10; ++kind) {
    const int32_t first = music_res.first_of_kind(kind);
    if (first < 0 || first > music_res.count()) std::abort();
    const int32_t pick = music_res.pick_random(kind, 1, 1);
    if (pick < 0 || pick > music_res.count()) std::abort();
  }
}

void keys() {
  remap_key_system.init();
  // Runs from 0 to one past the last action, so the lookups also meet numbers at and beyond the
  // edges; a null answer is accepted.
  for (int action = 0; action <= RemapKeySystem::MAX_ACTIONS + 1; ++action) {
    if (const KeyBinding* b = remap_key_system.binding(action)) check_text(b->name);
    for (int scheme :
         {RemapKeySystem::SCHEME_KEYBOARD, RemapKeySystem::SCHEME_PAD, RemapKeySystem::SCHEME_MOUSE})
      if (const char* desc = remap_key_system.key_desc(scheme, action))
        if (strnlen(desc, 64) == 64) std::abort();
  }
}

void models() {
  model_res.init();
  for (int32_t i = 1; i <= model_res.count(); ++i) {
    const ModelRecord* r = model_res[i];
    // Straight after reading, a record has its full name but no references and no loaded model.
    if (!r || !r->full_name || r->ref_count != 0 || r->model) std::abort();
    if (r->kind != 'A' && r->kind != 'S') std::abort();
  }
}

void animation_groups() {
  animation_res.init();
  for (int32_t g = 1; g <= animation_res.group_count(); ++g)
    if (!animation_res.group(g) || animation_res.group(g)->index != g) std::abort();
}

// The vectors count from 0 but the ids from 1, so the entry at index 0 must have id 1. A class
// with an empty code is not held to the lookup check, and a type may have class 0, which names no
// entry in the class table.
void item_tables() {
  item_res.init();
  for (size_t i = 0; i < item_res.classes.size(); ++i) {
    const ItemRes::ClassEntry& c = item_res.classes[i];
    check_text(c.code);
    if (c.id != int16_t(i + 1)) std::abort();
    const int16_t found = item_res.find_class(c.code);
    if (c.code[0] && (found < 1 || found > c.id)) std::abort();
  }
  for (size_t i = 0; i < item_res.types.size(); ++i) {
    const ItemRes::TypeEntry& t = item_res.types[i];
    check_text(t.name);
    if (t.id != int16_t(i + 1)) std::abort();
    if (t.class_id < 0 || size_t(t.class_id) > item_res.classes.size()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFolder& dir = folder();
  write_file(dir / "RESOURCE" / "STD.SET", std::string(reinterpret_cast<const char*>(data), size));
  const ScopedCwd cwd = dir.enter();
  os::Path::forget_listings();
  // A fatal error here ends only this guard; whether the readers run is then decided by set_open.
  fuzz_guard([] {
    game_set.init();
    game_set.select(game_set.find("STD"));
  });
  if (game_set.set_open) {
    // A refused table ends only its own reader, and the following ones still run on the same set.
    for (void (*reader)() :
         {races_and_nations, levels, dates, music, keys, models, animation_groups, item_tables})
      fuzz_guard(reader);
  }
  // The tables are globals that outlive the run, so they are emptied outside the guards, whether
  // or not their readers finished; otherwise records from this input would still be there for the
  // next one. They go in the reverse of the order they were read, and the set goes last.
  item_res.deinit();
  animation_res.deinit();
  model_res.deinit();
  remap_key_system.deinit();
  music_res.deinit();
  s_date_res.deinit();
  level_res.deinit();
  nation_res.deinit();
  race_res.deinit();
  game_set.free();
  os::Path::forget_listings();
  return 0;
}
