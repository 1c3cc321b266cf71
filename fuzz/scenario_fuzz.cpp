// The scenario file over arbitrary bytes: it reads into at most 99 parts whose names fit their
// fields, or it is refused with no parts and a reason that names the file.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "game/scenario.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder dir;
  static const bool ready = (use_test_imports(), std::filesystem::create_directories(dir / "SCENARIO"), true);
  (void)ready;
  const ScopedCwd cwd = dir.enter();
  write_file(dir / "SCENARIO" / "scenario_01.SCR", std::string(reinterpret_cast<const char*>(data), size));
  os::Path::forget_listings();
  fuzz_guard([&] {
    Scenario s;
    const bool ok = (s.select(1), s.load_error.empty());
    if (!ok && (!s.parts.empty() || s.load_error.rfind(Scenario::file_name(1), 0) != 0)) __builtin_trap();
    if (s.parts.size() > 99) __builtin_trap();
    for (const ScenarioPart& p : s.parts)
      for (const char* field : {p.world_name, p.unit_suffix, p.script_name, p.description_script_name,
                                p.objectives_name, p.map_name})
        if (strnlen(field, ScenarioPart::NAME_SIZE) >= size_t(ScenarioPart::NAME_SIZE)) __builtin_trap();
  });
  return 0;
}
