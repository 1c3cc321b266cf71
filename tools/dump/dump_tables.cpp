// tess_dump levels, nations, races, dates, music, drops, sells and grass: the game-data tables as
// the game holds them after loading, record by record.
#include <cstdio>
#include <cstring>

#include "data/drop_item_res.h"
#include "data/grass_res.h"
#include "data/item_res.h"
#include "data/level_res.h"
#include "data/music_res.h"
#include "data/nation_res.h"
#include "data/race_res.h"
#include "data/s_date_res.h"
#include "data/sell_item_res.h"
#include "foundation/game_set.h"
#include "tools/dump/dump_commands.h"

namespace {

// Opens the standard set; false (with a message) when the data folder has none.
bool open_std() {
  game_set.init();
  const int set = game_set.find("STD");
  if (!set) {
    std::fprintf(stderr, "tess_dump: no game set named STD (RESOURCE\\STD.SET)\n");
    game_set.free();
    return false;
  }
  game_set.select(set);
  return true;
}

void print_levels() {
  // Loads the table, prints rows 1 to count and releases it, all while the caller holds the set
  // open.
  level_res.init();
  std::printf("%d levels\n", level_res.count());
  for (int i = 1; i <= level_res.count(); ++i) {
    const LevelRow& r = level_res[i];
    std::printf("level %d: experience %d, attribute points %d, combo points %d\n", r.level, r.experience,
                r.attribute_points, r.combo_points);
  }
  level_res.deinit();
}

void print_races() {
  race_res.init();
  std::printf("%d races\n", race_res.count());
  for (int i = 1; i <= race_res.count(); ++i) {
    const RaceRecord& r = race_res[i];
    std::printf("race %d: code \"%s\", name \"%s\", second \"%s\"\n", r.recno, r.code, r.name, r.second);
  }
}

void print_nations() {
  // A nation's race is an index into race_res, so the races are loaded first and kept until the
  // last nation is printed.
  race_res.init();
  nation_res.init();
  std::printf("%d nations\n", nation_res.count());
  for (int i = 1; i <= nation_res.count(); ++i) {
    const NationRecord& r = nation_res[i];
    // Race 0 means none and is shown as "-" without indexing the race table.
    std::printf("nation %d: code \"%s\", name \"%s\", race %d (%s)\n", r.recno, r.code, r.name, r.race,
                r.race ? race_res[r.race].code : "-");
  }
  nation_res.deinit();
  race_res.deinit();
}

void print_dates() {
  s_date_res.init();
  std::printf("%d dates\n", s_date_res.count());
  for (int i = 1; i <= s_date_res.count(); ++i) {
    const SDateRecord& r = s_date_res[i];
    // Zero padding keeps dates the same width: year 1200, month 3, day 7 prints as 1200-03-07.
    std::printf("date %d: \"%s\" %04d-%02d-%02d, mark %d\n", r.recno, r.name, r.year, r.month, r.day,
                r.extra);
  }
  s_date_res.deinit();
}

void print_music() {
  music_res.init();
  std::printf("%d tracks\n", music_res.count());
  // Walks the records directly, so the number shown is the one stored in each record, not a loop
  // counter.
  for (const MusicRecord& r : music_res.records)
    std::printf("track %d: \"%s\" file \"%s\", kind %d, sub-kind %d, time %g..%g, levels %d..%d\n", r.record,
                r.name, r.file, r.kind, r.sub_kind, double(r.start), double(r.end), r.level_min, r.level_max);
  music_res.deinit();
}

// The item types the lists resolve their names against, loaded as the game does.
void load_items() {
  item_res.init();
  item_res.update();
}

void print_drops() {
  // The items must be loaded before the drop lists, which get a lookup into them, and are released
  // after the lists.
  load_items();
  drop_item_res.init(item_res_lookup());
  std::printf("%d drop lists\n", drop_item_res.count());
  for (int i = 1; i <= drop_item_res.count(); ++i) {
    const DropItemEntry& e = drop_item_res[i];
    std::printf("list %d: \"%s\", total weight %d\n", e.recno, e.name, e.total_weight);
    // Each weight can be read against the list's total above it: a weight of 5 in a total of 20 is
    // a quarter of it.
    for (const DropRecord& r : e.records)
      std::printf("  %s: type %d, level %d, weight %d\n", r.item_name, r.item_type, r.level, r.weight);
  }
  drop_item_res.deinit();
  item_res.deinit();
}

void print_sells() {
  load_items();
  // As with the drop lists, the item table has to be ready for this lookup and outlives the sale
  // lists.
  sell_item_res.init(item_res_lookup());
  std::printf("%d sale lists\n", sell_item_res.count());
  for (int i = 1; i <= sell_item_res.count(); ++i) {
    const SellItemEntry& e = sell_item_res[i];
    // Every kind other than KIND_WEAPON prints as POTION.
    std::printf("list %d: \"%s\", kind %s, price factor %g\n", e.recno, e.name,
                e.kind == SellItemEntry::KIND_WEAPON ? "WEAPON" : "POTION", double(e.price_factor));
    for (const SaleRecord& r : e.records)
      std::printf("  %s: type %d, price factor %g, stock %d, level %d\n", r.item_name, r.item_type,
                  double(r.price_factor), r.stock, r.level);
  }
  sell_item_res.deinit();
  item_res.deinit();
}

// Runs without the standard set, so it neither needs nor frees game_set.
void print_grass() {
  grass_res.init();
  std::printf("%d grass types\n", grass_res.size());
  for (int i = 1; i <= grass_res.size(); ++i) {
    const GrassType& t = grass_res[i];
    std::printf("grass %d: \"%s\"\n", t.recno, t.name);
    for (const GrassPlacement& p : t.placements)
      std::printf("  %s: type %d, count %d, chance %d, heading %.4f, tilt %.4f\n", p.item_name, p.item_type,
                  p.count, p.probability, double(p.a), double(p.b));
  }
  grass_res.deinit();
}

}  // namespace

// Finds the word in a list of names and printers, and opens the set around the printer when its
// row asks for it. Names must match exactly, case included, so "Levels" gives 2.
int dump_game_table(const char* what) {
  struct Kind {
    const char* name;
    void (*print)();
    // When true, "STD" is opened before print is called and freed after it, so the printers leave
    // the set alone.
    bool needs_set;
  } const kinds[] = {{"levels", print_levels, true}, {"nations", print_nations, true},
                     {"races", print_races, true},   {"dates", print_dates, true},
                     {"music", print_music, true},   {"drops", print_drops, true},
                     {"sells", print_sells, true},   {"grass", print_grass, false}};
  for (const Kind& k : kinds) {
    if (std::strcmp(k.name, what) != 0) continue;
    // A missing set answers 1, not 2: the word was right but the data isn't there. open_std has
    // already printed the message and freed the set.
    if (k.needs_set && !open_std()) return 1;
    k.print();
    if (k.needs_set) game_set.free();
    return 0;
  }
  // Reached only when no name matched; nothing has been opened by then.
  return 2;
}
