// tess_dump pack: the index of a pack as the reader sees it; a pack with long names is recognised
// without --long.
#include <cstdio>
#include <cstring>

#include "foundation/reslx.h"
#include "foundation/resx.h"
#include "tools/dump/dump_commands.h"

int dump_pack(int argc, char** argv) {
  bool long_names = argc == 2 && !std::strcmp(argv[0], "--long");
  if (argc != (long_names ? 2 : 1)) return 2;
  const char* path = argv[argc - 1];
  Resx short_pack;
  Reslx long_pack;
  // Without --long, a pack whose index reads only in the long form is one.
  if (!long_names && short_pack.probe(path) && !long_pack.probe(path)) long_names = true;
  ResPack& pack = long_names ? static_cast<ResPack&>(long_pack) : short_pack;
  pack.open(path, 0, 0);
  std::printf("%d entries%s\n", pack.entry_count(), long_names ? " (long names)" : "");
  for (int i = 1; i <= pack.entry_count(); ++i) {
    const ResPackEntry* e = pack.entry(i);
    std::printf("%5d  %-33s  offset %10u  size %10u\n", i, e->name, e->offset, pack.size(i));
  }
  return 0;
}
