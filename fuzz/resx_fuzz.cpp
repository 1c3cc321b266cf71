// Resource packs (short and long names, each load mode) and blob files over arbitrary bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine3d/engine_system.h"
#include "foundation/resdb.h"
#include "foundation/reslx.h"
#include "foundation/resx.h"
#include "foundation/shared_buffer.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/os_path.h"

namespace {

template <class Pack>
void walk(const char* path, int whole, int shared) {
  Pack pack;
  fuzz_guard([&] {
    pack.open(path, whole, shared);
    // Entries are numbered from 1, so the last one is entry_count() itself.
    for (int i = 1; i <= pack.entry_count(); ++i) {
      const ResPackEntry* e = pack.entry(i);
      (void)pack.find(e->name);
      uint32_t size = pack.size(i);
      // Touching the first and last byte shows a block shorter than its stated size. Size 0 is
      // skipped because size - 1 would wrap to 0xFFFFFFFF, and volatile keeps the reads from being
      // optimised away.
      if (const uint8_t* p = pack.load(i); p && size) {
        volatile uint8_t sink = p[0] ^ p[size - 1];
        (void)sink;
      }
      char buf[16];
      (void)pack.load_into(e->name, buf, sizeof(buf), 3);
      uint32_t got = 0;
      (void)pack.seek_entry(i, got);
    }
    (void)pack.load_by_name("HEADER");
  });
}

void walk_blobs(const char* path, const uint8_t* data, size_t size, int whole) {
  Resdb db;
  fuzz_guard([&] {
    db.open_whole(path, whole, 1);
    // Offsets from the file itself, as a locating table would hold them.
    for (size_t at = 0; at + 4 <= size && at < 64; at += 4) {
      uint32_t offset;
      std::memcpy(&offset, data + at, 4);
      // The remainder gives 0 to size + 7, so some offsets fall just past the end: with 100 bytes,
      // 205 becomes 97 and 105 stays 105. Adding 8 also keeps the divisor above zero.
      fuzz_guard([&] { (void)db.load_at(offset % (size + 8)); });
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder dir;
  // The walks open "P.RES" by its bare name, which resolves through this working directory.
  const ScopedCwd cwd = dir.enter();
  // Shared mode needs the engine system object's buffer.
  static std::unique_ptr<EngineSystem> engine =
      shared_file_buffer.get() ? nullptr : std::make_unique<EngineSystem>();
  write_file(dir / "P.RES", std::string(reinterpret_cast<const char*>(data), size));
  os::Path::forget_listings();
  // Mode 0 sets whole, mode 1 sets shared, and mode 2 sets neither.
  for (int mode = 0; mode < 3; ++mode) {
    walk<Resx>("P.RES", mode == 0, mode == 1);
    walk<Reslx>("P.RES", mode == 0, mode == 1);
  }
  walk_blobs("P.RES", data, size, 0);
  walk_blobs("P.RES", data, size, 1);
  return 0;
}
