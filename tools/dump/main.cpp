// tess_dump: prints what the game's readers see in data files, run inside a data folder (or -C).
//   tess_dump [-C DIR] pack [--long] FILE      the entries of a pack
//   tess_dump [-C DIR] table SET ENTRY         the records of a table of a game set
//   tess_dump [-C DIR] table FILE              the records of a loose table
//   tess_dump [-C DIR] text FILE SECTION INDEX [ARG...]   a text of a text table, formatted
//   tess_dump [-C DIR] walk [--svg OUT.svg] FILE          a walk area: counts, names, polygons, a drawing
//   tess_dump [-C DIR] items | item NAME...      the item types, or some of them whole
//   tess_dump [-C DIR] script FILE             an event script compiled: nodes, ID index, dialog texts
//   tess_dump [-C DIR] save-nations FILE       the nations of a saved game, as the game reads them back
//   tess_dump [-C DIR] levels|nations|races|dates|music|drops|sells|grass   a game-data table
//   tess_dump [-C DIR] units|upgrades           the unit types, the upgrade tables
//   tess_dump [-C DIR] groups [NAME]             the rows of "ANIMATE", or one group's records
//   tess_dump [-C DIR] animscr                  the animation event scripts of "RESOURCE\animscr.res"
//   tess_dump [-C DIR] models                   the model table after the types registered theirs
//   tess_dump [-C DIR] gameplay SECTION         a section of the gameplay settings, with the unit
//                                              tuning values as the game converts them
//   tess_dump --help                           the usage, on standard output
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/os/os_dialog.h"
#include "tools/dump/dump_commands.h"
#include "tools/dump/dump_items.h"
#include "tools/dump/dump_models.h"
#include "tools/dump/dump_units.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

const Command commands[] = {
    {"pack", dump_pack, "pack [--long] FILE"},
    {"table", dump_table, "table SET ENTRY | table FILE"},
    {"text", dump_text, "text FILE SECTION INDEX [ARG...] | text FILE --number N [ARG...]"},
    {"walk", dump_walk, "walk [--svg OUT.svg] FILE"},
    {"script", dump_script, "script FILE"},
    {"save-nations", dump_save_nations, "save-nations FILE"},
    {"items", dump_items, "items"},
    {"item", dump_item, "item NAME..."},
    {"units", dump_units, "units"},
    {"upgrades", dump_upgrades, "upgrades"},
    {"recruits", dump_recruits, "recruits"},
    {"models", dump_models, "models"},
    {"gameplay", dump_gameplay, "gameplay SECTION"},
    {"groups", dump_groups, "groups [NAME]"},
    {"animscr", dump_animscr, "animscr"},
};

const char* const game_tables[] = {"levels", "nations", "races", "dates", "music", "drops", "sells", "grass"};

// The usage on `out`; answers the exit code `code`.
int usage(FILE* out = stderr, int code = 2) {
  std::fprintf(out, "usage: tess_dump [-C DATA_DIR] COMMAND ...\n");
  for (const auto& c : commands) std::fprintf(out, "  tess_dump %s\n", c.usage);
  for (const char* t : game_tables) std::fprintf(out, "  tess_dump %s\n", t);
  return code;
}

}  // namespace

void print_bytes(const void* bytes, int n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (int i = 0; i < n; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7f && p[i] != '\\')
      std::putchar(p[i]);
    else if (p[i] >= 0xA0)  // Windows-1252 agrees with Unicode here: print it as UTF-8
      std::printf("%c%c", 0xC0 | p[i] >> 6, 0x80 | (p[i] & 0x3F));
    else
      std::printf("\\x%02X", p[i]);
  }
}

int main(int argc, char** argv) {
  // Errors of the readers go to standard error, never to a window.
  os::set_console_boxes(true);
  int i = 1;
  if (i + 1 < argc && !std::strcmp(argv[i], "-C")) {
    if (chdir(argv[i + 1]) != 0) {
      std::fprintf(stderr, "tess_dump: cannot enter %s\n", argv[i + 1]);
      return 1;
    }
    i += 2;
  }
  if (i >= argc) return usage();
  if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return usage(stdout, 0);
  for (const auto& c : commands)
    if (!std::strcmp(argv[i], c.name)) {
      int code = c.run(argc - i - 1, argv + i + 1);
      return code == 2 ? usage() : code;
    }
  for (const char* t : game_tables)
    if (!std::strcmp(argv[i], t)) {
      if (i + 1 != argc) return usage();
      return dump_game_table(t);
    }
  return usage();
}
