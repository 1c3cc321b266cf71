// A drop list's text over arbitrary bytes: refused with an error naming the pack and the entry, or
// read into a list whose weights are 0 or more and add up to its total, and whose draws stay in it.
#include <cstdint>
#include <cstdlib>

#include "data/drop_item_res.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    DropItemRes res;
    const int n = res.add_from_text(data, static_cast<uint32_t>(size), "DROPITEM.RES", "fuzz", {});
    const DropItemEntry& list = res[n];
    int64_t total = 0;
    for (const DropRecord& r : list.records) {
      if (r.weight < 0) std::abort();
      total += r.weight;
    }
    if (total != list.total_weight) std::abort();
    for (int32_t r = 1; r <= list.total_weight && r <= 64; ++r) {
      int16_t type = 0, level = 0;
      list.pick_at(r, type, level);
    }
  });
  return 0;
}
