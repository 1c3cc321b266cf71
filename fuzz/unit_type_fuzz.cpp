// A unit type's text over arbitrary bytes, with the sample's races, items, drop lists, upgrades and
// animation groups loaded: refused with an error naming the pack and the entry, or read into a type
// whose codes stay in their tables, whose variant count is 0 to 2 and whose crew fits the text, and
// whose model references balance.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "data/race_res.h"
#include "foundation/game_set.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/os_path.h"
#include "units/anim_res.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"

namespace {

void load_tables() {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  game_set.init();
  game_set.select(game_set.find("STD"));
  race_res.init();
  item_res.init();
  ItemLookup items;
  items.find = [](const char* name) { return item_res.find(name); };
  drop_item_res.init(items);
  upgrade_res.init();
  animation_res.init();
  units_imports.find_unit_script = [](const char*) { return int32_t{0}; };
  os::Path::forget_listings();
}

void check_text(const char* text, size_t size) {
  if (strnlen(text, size) == size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool loaded = (fuzz_guard(load_tables), true);
  (void)loaded;
  if (size > (1u << 20)) return 0;
  fuzz_guard([&] {
    model_res.init();
    UnitType t;
    UnitRes::parse(data, static_cast<uint32_t>(size), "UNIT\\unit.res", "FUZZ", t);
    if (t.extra_variant_count < 0 || t.extra_variant_count > 2) std::abort();
    if (static_cast<size_t>(t.crew_slot_count()) > size / 11) std::abort();
    if (t.unit_class < 0 || t.unit_class > 9 || t.rank < 0 || t.rank > 5 || t.kind < 0 || t.kind > 14)
      std::abort();
    if (t.shape < 0 || t.shape > 3 || t.race < 1) std::abort();
    check_text(t.display_name, sizeof t.display_name);
    check_text(t.short_name, sizeof t.short_name);
    check_text(t.icon_key, sizeof t.icon_key);
    check_text(t.model_file, sizeof t.model_file);
    for (int v = 0; v <= t.extra_variant_count; ++v)
      if (!model_res[t.models[v]]) std::abort();
    for (int v = 0; v <= t.extra_variant_count; ++v) t.acquire_model(v);
    for (int v = t.extra_variant_count; v >= 0; --v) t.release_model(v);
    if (t.total_model_refs != 0) std::abort();
    for (int n = 1; n <= model_res.count(); ++n)
      if (model_res[n]->ref_count != 0) std::abort();
  });
  return 0;
}
