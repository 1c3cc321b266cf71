// Event scripts over arbitrary text: any text compiles or is refused with a message, a refused
// script keeps nothing, and every compile leaves the previous node arena current and frees its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "script/script.h"
#include "script/script_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Includes find two small scripts, one of which includes the other, and nothing else.
  static FuzzFolder folder;
  static const bool written = [] {
    write_file(folder / "inc.SCE", "\"inc\" { INT x INIT { x = 1 } }");
    write_file(folder / "outer.SCE", "\"outer\" { SCRIPT(\"inc.SCE\") }");
    write_file(folder / "incEX.res", "[1]\r\nhello\r\n~\r\n");
    return true;
  }();
  (void)written;
  fuzz_guard([&] {
    const ScopedCwd cwd = folder.enter();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
      Script script;
      const int answer = ScriptStatementCompile::compile(script, text.c_str(), "fuzz.SCE");
      if (current_node_arena() != nullptr) std::abort();
      if (answer == 1 && !script.compile_error().empty()) std::abort();
      if (answer == 0) {
        if (script.compile_error().empty() || script.arena() || script.statement_count() ||
            script.variable_count() || !script.id_index().empty())
          std::abort();
        if (script_cache.count() != 0) std::abort();
      }
      if (!ScriptStatementCompile::include_chain().empty()) std::abort();
    }
    // Every include went with the script.
    if (script_cache.count() != 0) std::abort();
    if (!captured_boxes().empty()) std::abort();
  });
  return 0;
}
