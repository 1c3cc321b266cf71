// The text-file reader over arbitrary bytes: every operation must stay inside the text.
#include <cstddef>
#include <cstdint>

#include "foundation/file_txt.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    FileTxt txt(data, static_cast<uint32_t>(size));
    char line[81];
    char block[256];
    for (int pass = 0; pass < 4; ++pass) {
      int steps = 0;
      // The step limit ends a pass even if an operation stops moving the cursor.
      while (!txt.is_eof() && steps++ < 100000) {
        // The offset picks the operation and the pass shifts it: at offset 12, pass 0 takes a word
        // and pass 1 a float.
        switch ((txt.cursor - txt.text + pass) % 6) {
          case 0:
            txt.get_word(steps & 1);
            break;
          case 1:
            txt.get_float();
            break;
          case 2:
            txt.get_line(line, 80);
            break;
          case 3:
            txt.get_line_raw(block, sizeof(block));
            break;
          case 4:
            txt.get_char(1);
            break;
          default:
            txt.next_line();
            break;
        }
      }
      txt.rewind();
      // Runs after the rewind, so pass 2 starts wherever this search leaves the cursor.
      if (pass == 1) txt.find("=");
    }
  });
  return 0;
}
