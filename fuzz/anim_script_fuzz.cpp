// The animation event scripts "animscr.res" over arbitrary bytes, read as the text of one script in
// a pack and as the whole pack: refused with an error naming the pack, or read into records whose
// names stay terminated within their fields and whose effects name particle scripts or none.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/model_res.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/os_path.h"
#include "tools/build_data/resx_writer.h"
#include "units/anim_scr_res.h"
#include "world/particle_emitter_res.h"

namespace {

bool terminated(const char* field, size_t size) {
  return std::memchr(field, 0, size) != nullptr;
}

void check(const AnimScrRecord& r, int32_t n) {
  if (r.recno != n || !terminated(r.code, sizeof r.code) ||
      !terminated(r.sound_script, sizeof r.sound_script) ||
      !terminated(r.attached_action, sizeof r.attached_action))
    std::abort();
  for (int s = 0; s < AnimScrRecord::SLOTS; ++s) {
    if (!terminated(r.effect_names[s], sizeof r.effect_names[s])) std::abort();
    // Only a named slot of a script with effects has an emitter, and only one the index holds.
    if (r.effect_emitters[s] &&
        (!r.emitter_flag || !r.slot_used(s) || r.effect_emitters[s] > particle_emitter_res.count()))
      std::abort();
  }
  if (r.attached_model && !model_res[r.attached_model]) std::abort();
}

void read_pack(const char* folder_pack) {
  fuzz_guard([&] {
    std::filesystem::copy_file(folder_pack, "RESOURCE/animscr.res",
                               std::filesystem::copy_options::overwrite_existing);
    os::Path::forget_listings();
    AnimScrRes table;
    table.init();
    for (int32_t n = 1; n <= table.count(); ++n) {
      check(*table[n], n);
      if (table[n]->code[0] && table.find(table[n]->code) < 1) std::abort();
    }
  });
  model_res.deinit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder dir;
  static const bool made = [] {
    std::filesystem::create_directories(dir / "RESOURCE");
    std::filesystem::create_directories(dir / "SCRIPT" / "PSCRIPT");
    write_file(dir / "SCRIPT" / "PSCRIPT" / "flash.txt", "ParticleSystem \"flash\" 1.00 {\r\n}\r\n");
    write_file(dir / "SCRIPT" / "PSCRIPT" / "ground_default.TXT",
               "ParticleSystem \"ground\" 1.00 {\r\n}\r\n");
    return true;
  }();
  (void)made;
  const ScopedCwd cwd = dir.enter();
  particle_emitter_res.init();
  write_file(dir / "WHOLE.RES", std::string(reinterpret_cast<const char*>(data), size));
  const build_data::Bytes entry = build_data::write_reslx({{"FUZZ", build_data::Bytes(data, data + size)}});
  write_file(dir / "ENTRY.RES", std::string(entry.begin(), entry.end()));
  read_pack("ENTRY.RES");
  read_pack("WHOLE.RES");
  particle_emitter_res.deinit();
  return 0;
}
