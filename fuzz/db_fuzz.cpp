// dBASE tables over arbitrary bytes: as an image in memory, from a file whole and record by record.
#include <cstdint>
#include <string>

#include "foundation/db.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/os_path.h"

namespace {

// Asks for records from 0 to one past the reported count, so both ends of the range are tried; the
// 4096 cap bounds the work whatever count the table gives.
void walk(Db& db) {
  for (int n = 0; n <= db.rec_count() + 1 && n < 4096; ++n) {
    const uint8_t* rec = db.record(n);
    if (rec && db.data_length() > 0) {
      // The volatile sink keeps the compiler from dropping the reads, so the record's first and
      // last bytes really are touched.
      volatile uint8_t sink = rec[0] ^ rec[db.data_length() - 1];
      (void)sink;
    }
    for (int f = 0; f < db.field_count(); ++f) {
      const DbFieldDesc* d = db.field_desc(f);
      // A name may fill its field with no ending zero, so its length is bounded by the field
      // before the lookups get a C string.
      std::string name(d->name, strnlen(d->name, sizeof(d->name)));
      int at = db.field_offset(name.c_str()), width = db.field_width(name.c_str());
      if (rec && width > 0) {
        volatile uint8_t sink = rec[at] ^ rec[at + width - 1];
        (void)sink;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder dir;
  const ScopedCwd cwd = dir.enter();
  fuzz_guard([&] {
    Db db;
    db.open_image(data, static_cast<uint32_t>(size), 1, "fuzz image");
    walk(db);
  });
  write_file(dir / "T.DBF", std::string(reinterpret_cast<const char*>(data), size));
  os::Path::forget_listings();
  for (int in_memory = 0; in_memory <= 1; ++in_memory) {
    // Each way of opening has its own guard, so a table refused in one pass is still tried in the
    // next.
    fuzz_guard([&] {
      Db db("T.DBF", in_memory, 1);
      walk(db);
    });
  }
  return 0;
}
