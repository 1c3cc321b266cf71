// Event scripts over arbitrary text, compiled and run for a few frames against the test stand-ins:
// no crash, every pass ends (within its statement budget) with an answer of a pass. A pass may
// spend its whole budget, which the sanitizer build runs in a fifth of a second: few frames, long
// ones, keep an input within the fuzzer's time limit while the script's waits still run out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/frame_clock.h"
#include "fuzz/fuzz_support.h"
#include "script/script.h"
#include "script/script_cache.h"
#include "script/script_execution.h"
#include "tests/support/test_imports.h"

namespace {
constexpr int FRAMES = 8;
constexpr uint32_t FRAME_MS = 400;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder folder;
  static const bool written = [] {
    write_file(folder / "inc.SCE", "\"inc\" { INT x x = (x + 1) WAIT { FUNC(\"pause_script\", 10) } }");
    write_file(folder / "incEX.res", "[1]\r\nhello\r\n~\r\n");
    return true;
  }();
  (void)written;
  fuzz_guard([&] {
    use_test_imports();
    const ScopedCwd cwd = folder.enter();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
      Script script;
      if (!ScriptStatementCompile::compile(script, text.c_str(), "fuzz.SCE")) return;
      script.load_dialog_text("inc");
      for (int frame = 0; frame < FRAMES; ++frame) {
        frame_clock.game_ms += FRAME_MS;
        const int answer = script.execute(frame & 1 ? 0 : 7);
        if (answer != SCRIPT_WAITING && answer != SCRIPT_DONE && answer != SCRIPT_EXIT) std::abort();
        if (script_pass::statements_left() < 0) std::abort();
      }
    }
    if (script_cache.count() != 0) std::abort();
  });
  return 0;
}
