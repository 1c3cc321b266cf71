// Light-set texts over arbitrary bytes: the same bytes as a set file (enabled lights only and every
// light), as its scattering file and as a day file, and as a saved set and blend record. Each reads
// or is refused with an error naming the file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/os/os_path.h"
#include "world/light_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder dir;
  const ScopedCwd cwd = dir.enter();
  write_file(dir / "FUZZ.lgt", std::string(reinterpret_cast<const char*>(data), size));
  os::Path::forget_listings();
  for (bool full : {false, true}) {
    fuzz_guard([&] {
      int per_set = -1;
      std::vector<LightSet> sets = read_light_sets("FUZZ.lgt", full, &per_set);
      if (per_set < 0 || per_set > LightSet::MAX_LIGHTS) __builtin_trap();
      for (const LightSet& s : sets) s.name_text();
      read_scatter_file("FUZZ.lgt", sets);
    });
  }
  fuzz_guard([&] {
    std::vector<LightSet> sets(3);
    read_scatter_file("FUZZ.lgt", sets);
  });
  fuzz_guard([&] {
    const DayFile day = read_day_file("FUZZ.lgt");
    if (day.keys.size() > 4096) __builtin_trap();
  });
  if (size >= LightBlend::RECORD_SIZE) {
    LightBlend blend;
    if (read_light_blend(data, blend)) {
      uint8_t back[LightBlend::RECORD_SIZE];
      write_light_blend(blend, back);
      blend.rates.name_text();
      if (blend.rates.count < 0 || blend.rates.count > LightSet::MAX_LIGHTS) __builtin_trap();
    }
  }
  return 0;
}
