// The unit section of a saved game: any bytes either load or are refused with a reason, no read
// leaves its bytes, a refused section leaves the units as they were, and what loads saves and loads
// again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/save_stream.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

// The seed's unit types: a captain, a guard and a ram with two crew places.
void add_unit_types() {
  const std::pair<const char*, int> types[] = {{"CAPTAIN", 0}, {"GUARD", 0}, {"RAM", 2}};
  for (const auto& [name, crew] : types) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = 100;
    t.crew.resize(size_t(crew));
    unit_res.add(std::move(t));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    // A run stopped by a fatal error left its units and types behind.
    unit_array.clear();
    unit_res.deinit();
    add_unit_types();
    unit_array.init();
    const int32_t kept = unit_array.add(2);
    SaveReader r(data, size, true);
    const int ok = unit_array.read(r);
    if (!ok && r.ok()) __builtin_trap();
    if (r.pos() > size) __builtin_trap();
    if (!ok && (unit_array.size() != kept || !unit_array[kept])) __builtin_trap();
    if (ok) {
      SaveWriter w(true);
      if (!unit_array.write(w)) __builtin_trap();
      const std::vector<uint8_t> first = w.bytes();
      SaveReader again(first.data(), first.size(), true);
      if (!unit_array.read(again) || again.left() != 0) __builtin_trap();
      SaveWriter w2(true);
      unit_array.write(w2);
      if (w2.bytes() != first) __builtin_trap();
    }
    unit_array.clear();
    unit_array.main_character = 0;
    unit_res.deinit();
  });
  return 0;
}
