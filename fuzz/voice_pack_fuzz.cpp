// Voice pack indexes over arbitrary bytes: a pack is refused with a reason, or every entry it answers
// has a numeric name and lies inside the file, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "script/dialog_voice_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    std::vector<VoicePackEntry> entries;
    const std::string why = read_voice_pack_index(data, size, entries);
    if (!why.empty()) {
      // A refused pack gives no entry.
      if (!entries.empty()) std::abort();
      return;
    }
    uint64_t end = 0;
    for (const VoicePackEntry& e : entries) {
      if (e.name.empty() || e.name.size() > 9) std::abort();
      if (e.name.find_first_not_of("0123456789") != std::string::npos) std::abort();
      if (uint64_t(e.offset) < end || uint64_t(e.offset) + e.size > size) std::abort();
      end = uint64_t(e.offset) + e.size;
    }
  });
  return 0;
}
