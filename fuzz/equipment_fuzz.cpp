// The stored equipment of a hero over arbitrary bytes (what follows the image, the attributes and
// the upgrade word): the reader either refuses it or gives a form that the equipment takes whole or
// refuses with a reason; a taken equipment writes the same form back and stays within its grids
// while items are stored, counted, taken out and their bonuses computed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/item_res.h"
#include "foundation/byte_io.h"
#include "fuzz/fuzz_support.h"
#include "game/save_stream.h"
#include "game/stored_unit.h"
#include "items/items_imports.h"
#include "items/unit_equipment.h"
#include "tests/support/test_imports.h"

namespace {

void add_types() {
  item_res.deinit();
  const struct {
    int16_t class_code, type_code, width, height, stack_max, effect;
  } types[] = {{2, 9, 1, 3, 1, 7},   {2, 10, 2, 2, 1, 5}, {3, 13, 1, 1, 20, 0}, {7, 0, 1, 1, 100, 0},
               {15, 0, 2, 2, 10, 0}, {9, 21, 1, 1, 1, 1}, {2, 11, 1, 3, 1, 16}, {7, 0, 1, 1, 0, 0}};
  for (const auto& t : types) {
    ItemInfo info;
    info.name = "FUZZ";
    info.class_code = t.class_code;
    info.type_code = t.type_code;
    info.width = t.width;
    info.height = t.height;
    info.stack_max = t.stack_max;
    info.min_level = 1;
    info.main_effect = t.effect;
    info.main_effect_base = 10;
    info.main_effect_step = 5;
    item_res.add(info);
  }
}

std::vector<uint8_t> written(const StoredEquipment& e, bool tagged) {
  StoredUnit unit;
  bytes::put_u32(&unit.image[StoredUnit::EQUIPMENT_AT], 1);
  unit.equipment = std::make_unique<StoredEquipment>();
  unit.equipment->record = e.record;
  unit.equipment->entries = e.entries;
  for (size_t g = 0; g < 3; ++g)
    if (e.grids[g]) unit.equipment->grids[g] = std::make_unique<StoredGrid>(*e.grids[g]);
  SaveWriter w(tagged);
  unit.write(w);
  return w.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (use_test_imports(), add_types(), true);
  (void)ready;
  fuzz_guard([&] {
    for (bool tagged : {false, true}) {
      std::vector<uint8_t> file;
      SaveWriter head(tagged);
      std::vector<uint8_t> image(StoredUnit::IMAGE_SIZE, 0);
      bytes::put_u32(&image[StoredUnit::EQUIPMENT_AT], 1);
      head.record(image);
      head.record(std::vector<uint8_t>(StoredUnit::ATTRIBUTES_SIZE, 0));
      head.record(std::vector<uint8_t>(4, 0));
      file = head.bytes();
      file.insert(file.end(), data, data + size);
      SaveReader r(file.data(), file.size(), tagged);
      StoredUnit unit;
      if (!unit.read(r)) {
        if (r.ok()) __builtin_trap();
        continue;
      }
      if (!unit.equipment) __builtin_trap();
      UnitEquipment e;
      std::string why;
      if (!e.from_stored(*unit.equipment, &why)) {
        if (why.empty() || e.grid(0) || e.grid(1) || e.grid(2)) __builtin_trap();
        continue;
      }
      // Taken whole: written back it gives the same form (the owner references were 0 already).
      StoredEquipment again;
      e.to_stored(again);
      UnitEquipment twice;
      if (!twice.from_stored(again, &why)) __builtin_trap();
      StoredEquipment third;
      twice.to_stored(third);
      if (written(again, tagged) != written(third, tagged)) __builtin_trap();

      for (int32_t code = 0; code <= 24; ++code) (void)e.stat_bonus_for(code, nullptr);
      for (int16_t type = 0; type <= item_res.count() + 1; ++type) {
        (void)e.count_item(type);
        (void)e.equip(type, 2, 33, 1);
      }
      for (int32_t c = 0; c <= 20; ++c) (void)e.count_of_class(c);
      UnitEquipment copy;
      copy.copy_from(e);
      for (int16_t type = 0; type <= item_res.count() + 1; ++type) copy.remove_item(type, 1, type % 3);
      // Every used cell still names a used slot.
      for (int g = 0; g < UnitEquipment::GRID_COUNT; ++g)
        if (const InventoryGrid* grid = copy.grid(g))
          for (int32_t y = 0; y < grid->rows(); ++y)
            for (int32_t x = 0; x < grid->columns(); ++x)
              if (grid->cell(x, y) && grid->is_empty_slot(grid->cell(x, y))) __builtin_trap();
    }
  });
  return 0;
}
