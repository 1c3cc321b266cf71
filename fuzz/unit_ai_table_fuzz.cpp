// The unit AI table "SCRIPT\UNIT\unitAI.res" over arbitrary bytes: refused with the pack reader's
// error naming the file, or read into records numbered 1..count whose names stay within their field,
// whose AI types are 0..15, and each of whose names finds a record of the same name.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ai/unit_script_res.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/os_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static FuzzFolder dir;
  const ScopedCwd cwd = dir.enter();
  std::filesystem::create_directories(dir / "SCRIPT" / "UNIT");
  write_file(dir / "SCRIPT" / "UNIT" / "unitAI.res", std::string(reinterpret_cast<const char*>(data), size));
  os::Path::forget_listings();
  fuzz_guard([&] {
    unit_script_res.init();
    for (int32_t r = 1; r <= unit_script_res.size(); ++r) {
      const UnitScript* s = unit_script_res[r];
      if (!s || s->recno != r || s->ai_type < 0 || s->ai_type > 15) std::abort();
      const std::string name(s->name, strnlen(s->name, UnitScript::NAME_CHARS));
      const int32_t found = unit_script_res.find(name.c_str());
      if (found < 1 || found > r ||
          strcasecmp(std::string(unit_script_res[found]->name,
                                 strnlen(unit_script_res[found]->name, UnitScript::NAME_CHARS))
                         .c_str(),
                     name.c_str()) != 0)
        std::abort();
    }
    if (unit_script_res[0] || unit_script_res[unit_script_res.size() + 1]) std::abort();
  });
  unit_script_res.deinit();
  return 0;
}
