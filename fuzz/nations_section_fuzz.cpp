// The nations and news sections of a saved game: any bytes either load or are refused with a reason,
// no read leaves its bytes, and what loads saves and loads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/save_stream.h"
#include "nations/nation_array.h"
#include "nations/news_array.h"
#include "nations/talk_res.h"

namespace {

template <class Owner>
void read_twice(Owner& owner, const uint8_t* data, size_t size) {
  SaveReader r(data, size, true);
  const int ok = owner.read(r);
  if (!ok && r.ok()) __builtin_trap();
  if (r.pos() > size) __builtin_trap();
  if (!ok) return;
  SaveWriter w(true);
  owner.write(w);
  const std::vector<uint8_t> first = w.bytes();
  SaveReader again(first.data(), first.size(), true);
  if (!owner.read(again) || again.left() != 0) __builtin_trap();
  SaveWriter w2(true);
  owner.write(w2);
  if (w2.bytes() != first) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    talk_res.init();
    news_array.init();
    read_twice(news_array, data, size);
    read_twice(nation_array, data, size);
    nation_array.deinit();
    news_array.deinit();
  });
  return 0;
}
