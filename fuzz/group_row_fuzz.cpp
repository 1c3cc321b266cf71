// A row of an animation group table over arbitrary bytes (cut or padded with blanks to the row's
// width), converted as a group's load converts it: every name, number and sound column, the shared
// animation entry, and the action code of the bytes read as a name.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "units/anim_res.h"

namespace {

void check_text(const char* text, size_t size) {
  if (strnlen(text, size) == size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    std::string row(reinterpret_cast<const char*>(data), std::min<size_t>(size, AnimGroupEntry::ROW_WIDTH));
    row.resize(AnimGroupEntry::ROW_WIDTH, ' ');
    AnimGroupEntry e;
    AnimGroup::convert_row(reinterpret_cast<const uint8_t*>(row.data()), e);
    check_text(e.combo, sizeof e.combo);
    check_text(e.file, sizeof e.file);
    check_text(e.action_id, sizeof e.action_id);
    check_text(e.sound1_name, sizeof e.sound1_name);
    check_text(e.sound2_name, sizeof e.sound2_name);
    if (e.file[0] && (!animation_res[e.anim_entry] || animation_res.find("ANIM\\", e.file) != e.anim_entry))
      std::abort();
    if (e.action < -1 || e.stance < -1 || e.mood < -1 || e.jump < 0 || e.jump > 1) std::abort();
    const std::string name(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    if (AnimGroup::parse_action(name.c_str()) < -1) std::abort();
    animation_res.deinit();
  });
  return 0;
}
