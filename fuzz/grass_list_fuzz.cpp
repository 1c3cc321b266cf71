// A grass type's text over arbitrary bytes: refused with an error naming the pack and the entry, or
// read into a type found by its name.
#include <cstdint>
#include <cstdlib>

#include "data/grass_res.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    GrassRes res;
    const int n = res.add_from_text(data, static_cast<uint32_t>(size), "DYNGRASS.RES", "fuzz");
    if (res.find(res[n].name) != n) std::abort();
  });
  return 0;
}
