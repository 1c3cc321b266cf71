// Item profiles over arbitrary bytes, read as one pack entry's text: the record's counts stay
// within their arrays, its texts within their fields, and the name index finds every type. The
// references load models that do not exist here: that ends in the loader's fatal error. Classes
// and types are named by the sample's tables, so that the class blocks are reached.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "data/item_res.h"
#include "data/model_res.h"
#include "foundation/game_set.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/os_path.h"

namespace {

using Tables = std::pair<std::vector<ItemRes::ClassEntry>, std::vector<ItemRes::TypeEntry>>;

Tables sample_tables() {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  game_set.init();
  game_set.select(game_set.find("STD"));
  Tables t;
  {
    ItemRes sample;
    sample.init();
    t = {sample.classes, sample.types};
  }
  game_set.free();
  model_res.deinit();
  os::Path::forget_listings();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    // Profiles register their models: a fresh table each run.
    static const Tables tables = sample_tables();
    model_res.init();
    ItemRes res;
    res.classes = tables.first;
    res.types = tables.second;
    const int16_t id = res.add_profile(data, static_cast<uint32_t>(size), "FUZZ.pro");
    res.add_profile(data, static_cast<uint32_t>(size), "FUZZ2.pro");
    res.build_index();
    const ItemInfo* r = res[id];
    if (!r || r->part_count < 0 || r->part_count > ItemInfo::PARTS) std::abort();
    if (r->blur_vertex_count < 0 || r->blur_vertex_count > ItemInfo::BLUR_VERTICES) std::abort();
    if (std::strlen(r->blur_texture) > size_t(ItemInfo::BLUR_TEXTURE_MAX)) std::abort();
    if (std::strlen(r->detail_file) > size_t(ItemInfo::DETAIL_FILE_MAX)) std::abort();
    if (std::strlen(r->detail_nation) > size_t(ItemInfo::DETAIL_NATION_MAX)) std::abort();
    for (const char* s : r->emitter_scripts)
      if (s && std::strlen(s) > size_t(ItemInfo::EMITTER_NAME_MAX)) std::abort();
    if (res.find(r->name) < 1) std::abort();
    ItemInfo copy = *r;
    for (int slot = 0; slot <= copy.part_count; ++slot) copy.add_ref(slot);
    for (int slot = 0; slot <= copy.part_count; ++slot)
      if (copy.release(slot) != 0) std::abort();
    (void)copy.value_at_level(INT32_MAX);
  });
  return 0;
}
