// Text-table reader: any bytes load as a table or end in the reader's fatal error; lookups and
// formatting of what loaded stay inside their buffers.
#include <cstddef>
#include <cstdint>

#include "foundation/file_txt.h"
#include "foundation/txt_res.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    FileTxt file(data, static_cast<uint32_t>(size));
    TxtRes table;
    table.load(file, "FUZZ.TXR");
    for (int i = 0; i < table.count && i < 64; ++i) {
      const TxtResRecord& r = table.records[i];
      table.get_text(r.name, r.id);
      table.get_text(r.name, r.id, 7, "text", 2.5, -3, 0, 1, 2, 3, 4);
      table.get_text_by_number(r.number, "a", "b", "c");
    }
    table.get_raw_by_number(12345);
  });
  return 0;
}
