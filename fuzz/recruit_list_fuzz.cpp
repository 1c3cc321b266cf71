// A recruit list's text over arbitrary bytes: refused with an error naming the pack and the entry, or
// read into a list found by its name whose level and population are -1 or as given.
#include <cstdint>
#include <cstdlib>

#include "data/recruit_res.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    RecruitRes res;
    const int n = res.add_from_text(data, static_cast<uint32_t>(size), "RECRUIT.RES", "fuzz",
                                    [](const char*) -> int16_t { return 1; });
    if (res.find(res[n].name) != n) std::abort();
    for (const RecruitUnit& u : res[n].units)
      if (u.unit_type != 1) std::abort();
  });
  return 0;
}
