// A saved item over arbitrary bytes: refused, dropped for an unknown type, or read into an item that
// saves and reads back to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "data/item_res.h"
#include "fuzz/fuzz_support.h"
#include "game/save_stream.h"
#include "items/item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    if (item_res.count() == 0) {
      ItemInfo t;
      t.name = "ITEM\\CRATE";
      t.class_code = 8;
      item_res.add(t);
    }
    Item item;
    SaveReader r(data, size, true);
    if (item.load(r) != 1) return;
    SaveWriter w(true);
    item.save(w);
    Item again;
    SaveReader back(w.bytes().data(), w.bytes().size(), true);
    if (again.load(back) != 1 || back.left() != 0) std::abort();
    SaveWriter w2(true);
    again.save(w2);
    if (w2.bytes() != w.bytes()) std::abort();
  });
  return 0;
}
