// Gameplay settings parser: any bytes parse into sorted sections or end in the parser's fatal error;
// lookups of what was read stay inside their records.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "game/game_play_res.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    GamePlayRes settings;
    settings.parse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), "FUZZ");
    for (int i = 0; i < settings.section_count(); ++i) {
      const GamePlaySection* s = settings.section(i);
      if (settings.find_section(s->name) == nullptr) __builtin_trap();
      for (int j = 0; j < s->line_count; ++j) {
        const GamePlayLine* line = s->find_key(s->lines[j]->key);
        if (!line || std::strlen(line->value) > GamePlayLine::MAX_VALUE) __builtin_trap();
      }
    }
  });
  return 0;
}
