// tess_dump table: the records of a dBASE table, field by field.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/db.h"
#include "foundation/game_set.h"
#include "foundation/translate.h"
#include "tools/dump/dump_commands.h"

namespace {

// Records are numbered from 1 and fields from 0. A field's position counts from 1 within the
// record, hence the - 1: position 1 is the first byte of rec.
void print_table(Db& db) {
  std::printf("%d records, %d fields, record length %d\n", db.rec_count(), db.field_count(),
              db.record_length());
  for (int n = 1; n <= db.rec_count(); ++n) {
    const uint8_t* rec = db.record(n);
    std::printf("record %d\n", n);
    for (int f = 0; f < db.field_count(); ++f) {
      const DbFieldDesc* d = db.field_desc(f);
      // The name may fill its whole array with no terminator, so its length is bounded by the
      // array's size.
      std::string name(d->name, strnlen(d->name, sizeof(d->name)));
      std::printf("  %-11s %c %5u  ", name.c_str(), d->type, Db::desc_width(*d));
      // Table texts are in code page 850; shown as the game shows them.
      std::string value(reinterpret_cast<const char*>(rec + d->position - 1), Db::desc_width(*d));
      // Only character fields are remapped, in place on the copy in value, so the record itself
      // stays unchanged.
      if (d->type == 'C') remap_high_chars(value.data(), static_cast<int>(value.size()));
      print_bytes(value.data(), static_cast<int>(value.size()));
      std::printf("\n");
    }
  }
}

}  // namespace

// One argument is the path of a table file; two are a game set and the name of a table in its
// pack.
int dump_table(int argc, char** argv) {
  if (argc == 1) {
    Db db(argv[0], 1, 1);
    print_table(db);
    return 0;
  }
  if (argc != 2) return 2;
  game_set.init();
  int set = game_set.find(argv[0]);
  if (!set) {
    std::fprintf(stderr, "tess_dump: no game set named %s (RESOURCE\\%s.SET)\n", argv[0], argv[0]);
    game_set.free();
    return 1;
  }
  game_set.select(set);
  int entry = game_set.pack.find(argv[1]);
  // A name missing from the pack (entry 0) and an entry that fails to load both end in the message
  // below.
  uint8_t* image = entry ? game_set.pack.load(entry) : nullptr;
  if (!image) {
    std::fprintf(stderr, "tess_dump: %s (set %s) has no table %s\n", game_set.pack.file.name, argv[0],
                 argv[1]);
    game_set.free();
    return 1;
  }
  const std::string source = std::string(game_set.pack.file.name) + " " + argv[1];
  Db db;
  db.open_image(image, game_set.pack.size(entry), 1, source.c_str());
  print_table(db);
  // The table is closed before the set whose pack its image came from.
  db.close();
  game_set.free();
  return 0;
}
