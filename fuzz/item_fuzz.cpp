// A saved item over arbitrary bytes: refused, dropped for an unknown type, or read into an item of
// the class its type names (the keg, the structures, the box, the switch, the path blocker or the
// plain item) that saves and reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "data/item_res.h"
#include "foundation/v3d_lib.h"
#include "fuzz/fuzz_support.h"
#include "game/save_stream.h"
#include "items/barricade.h"
#include "items/blast_obstacle.h"
#include "items/explosive_keg.h"
#include "items/gate.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/item_box.h"
#include "items/item_switch.h"
#include "items/items_imports.h"
#include "items/path_item.h"
#include "items/wall.h"

namespace {

void add_types() {
  const struct {
    const char* name;
    int16_t class_code;
  } types[] = {
      {"ITEM\\CRATE", 8},
      {"GATE", ItemArray::CLASS_GATE},
      {"BARRICADE", ItemArray::CLASS_BARRICADE},
      {"BLASTROCK", ItemArray::CLASS_BLAST_OBSTACLE},
      {"WALL", ItemArray::CLASS_WALL},
      {"CHEST", ItemArray::CLASS_BOX},
      {"LEVER", ItemArray::CLASS_SWITCH},
      {"PATHBLOCK", ItemArray::CLASS_PATH_ITEM},
      {"KEG", ItemArray::CLASS_KEG},
  };
  for (const auto& t : types) {
    ItemInfo info;
    info.name = t.name;
    info.class_code = t.class_code;
    item_res.add(info);
  }
  // A gate closing as it goes asks whether a rider keeps it open: none here.
  items_imports.gate_kept_open = [](const Item&, float) { return false; };
}

std::unique_ptr<Item> make(int16_t class_code) {
  switch (class_code) {
    case ItemArray::CLASS_GATE:
      return std::make_unique<Gate>();
    case ItemArray::CLASS_BARRICADE:
      return std::make_unique<Barricade>();
    case ItemArray::CLASS_BLAST_OBSTACLE:
      return std::make_unique<BlastObstacle>();
    case ItemArray::CLASS_WALL:
      return std::make_unique<Wall>();
    case ItemArray::CLASS_BOX:
      return std::make_unique<ItemBox>();
    case ItemArray::CLASS_SWITCH:
      return std::make_unique<ItemSwitch>();
    case ItemArray::CLASS_PATH_ITEM:
      return std::make_unique<PathItem>();
    case ItemArray::CLASS_KEG:
      return std::make_unique<ExplosiveKeg>();
    default:
      return std::make_unique<Item>();
  }
}

// The class of the saved item's type, read through a plain item; -1 when the item is refused.
int16_t saved_class(const uint8_t* data, size_t size) {
  Item probe;
  SaveReader r(data, size, true);
  if (probe.load(r) != 1) return -1;
  const ItemInfo* type = item_res[probe.item_type];
  return type ? type->class_code : int16_t{0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    // The structures place their walk-area boxes through the vector-math library.
    static const bool ready = v3d_lib.open(bin_dir().string() + "/") || v3d_lib.open("./");
    if (!ready) return;
    if (item_res.count() == 0) add_types();
    const int16_t class_code = saved_class(data, size);
    if (class_code < 0) return;
    std::unique_ptr<Item> item = make(class_code);
    SaveReader r(data, size, true);
    if (item->load(r) != 1) return;
    SaveWriter w(true);
    item->save(w);
    std::unique_ptr<Item> again = make(class_code);
    SaveReader back(w.bytes().data(), w.bytes().size(), true);
    if (again->load(back) != 1 || back.left() != 0) std::abort();
    SaveWriter w2(true);
    again->save(w2);
    if (w2.bytes() != w.bytes()) std::abort();
  });
  return 0;
}
