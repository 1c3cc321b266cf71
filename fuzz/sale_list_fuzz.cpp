// A sale list's text over arbitrary bytes: refused with an error naming the pack and the entry, or
// read into a list of kind 0 or 1 found by its name.
#include <cstdint>
#include <cstdlib>

#include "data/sell_item_res.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    SellItemRes res;
    const int n = res.add_from_text(data, static_cast<uint32_t>(size), "SELLITEM.RES", "fuzz", {});
    if (res[n].kind > SellItemEntry::KIND_WEAPON) std::abort();
    if (res.find(res[n].name) != n) std::abort();
  });
  return 0;
}
