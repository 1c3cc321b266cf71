// The texture-effect table "texteff.res" over arbitrary bytes, read as the whole long-name pack and
// as the text of one entry in a pack: refused with an error naming the pack and the entry, or read
// into records whose counts stay within their arrays.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/texture_effect_res.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/os_path.h"
#include "tools/build_data/resx_writer.h"

namespace {

void read_pack(const char* path) {
  fuzz_guard([&] {
    TextureEffectRes table;
    table.load(path);
    for (int32_t n = 1; n <= table.count; ++n) {
      const TextureEffectRecord* r = table.record(n);
      if (!r || r->group_count < 0 || r->group_count > TextureEffectRecord::GROUPS) std::abort();
      for (int g = 0; g < r->group_count; ++g)
        if (r->stage_counts[g] < 0 || r->stage_counts[g] > TextureEffectRecord::STAGES) std::abort();
      if (table.find(r->name) < 1 || table.find(r->name) > n) std::abort();
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder dir;
  const ScopedCwd cwd = dir.enter();
  write_file(dir / "WHOLE.RES", std::string(reinterpret_cast<const char*>(data), size));
  const build_data::Bytes entry = build_data::write_reslx({{"FUZZ", build_data::Bytes(data, data + size)}});
  write_file(dir / "ENTRY.RES", std::string(entry.begin(), entry.end()));
  os::Path::forget_listings();
  read_pack("WHOLE.RES");
  read_pack("ENTRY.RES");
  return 0;
}
