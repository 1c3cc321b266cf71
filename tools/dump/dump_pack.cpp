// tess_dump pack: the index of a pack as the reader sees it.
#include <cstdio>
#include <cstring>

#include "foundation/reslx.h"
#include "foundation/resx.h"
#include "tools/dump/dump_commands.h"

int dump_pack(int argc, char** argv) {
  bool long_names = argc == 2 && !std::strcmp(argv[0], "--long");
  if (argc != (long_names ? 2 : 1)) return 2;
  Resx short_pack;
  Reslx long_pack;
  ResPack& pack = long_names ? static_cast<ResPack&>(long_pack) : short_pack;
  pack.open(argv[argc - 1], 0, 0);
  std::printf("%d entries\n", pack.entry_count());
  for (int i = 1; i <= pack.entry_count(); ++i) {
    const ResPackEntry* e = pack.entry(i);
    std::printf("%5d  %-33s  offset %10u  size %10u\n", i, e->name, e->offset, pack.size(i));
  }
  return 0;
}
