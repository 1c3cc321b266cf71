// The upgrade tables over arbitrary bytes taken as the game set "STD": refused with an error, or read
// into upgrades and lists whose entries name an upgrade of the table or none, whose names find their
// first record, and whose learned lists never learn upgrade 0.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/game_set.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/os_path.h"
#include "units/upgrade_res.h"

namespace {

FuzzFolder& folder() {
  static FuzzFolder f;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    write_file(folder() / "RESOURCE" / "STD.SET", std::string(reinterpret_cast<const char*>(data), size));
    const ScopedCwd cwd = folder().enter();
    os::Path::forget_listings();
    game_set.init();
    const int set = game_set.find("STD");
    if (set) {
      game_set.select(set);
      upgrade_res.init();
      for (int32_t i = 1; i <= upgrade_res.count(); ++i) {
        const Upgrade* u = upgrade_res.get(i);
        const int32_t found = upgrade_res.find(u->name);
        if (found < 1 || found > i) std::abort();
        upgrade_res.is_skill(i);
      }
      UnitUpgradeList learned;
      for (int32_t l = 1; l <= upgrade_res.list_count(); ++l)
        for (const UnitUpgradeListEntryRes& e : upgrade_res.get_unit_upgrade_list_res(l)->entries) {
          if (e.upgrade < 0 || e.upgrade > upgrade_res.count()) std::abort();
          learned.add(e.upgrade);
          learned.apply_pending(e.upgrade);
        }
      for (int32_t i = 1; i <= learned.count(); ++i)
        if (learned[i]->upgrade == 0 || learned[i]->applied > learned[i]->level) std::abort();
    }
  });
  upgrade_res.deinit();
  game_set.free();
  os::Path::forget_listings();
  return 0;
}
