// tess_dump script FILE: an event script compiled as the game compiles it, one node a line, with its
// ID index and dialog texts.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/misc.h"
#include "script/script.h"
#include "script/script_cache.h"
#include "script/script_dump.h"
#include "tools/dump/dump_commands.h"

int dump_script(int argc, char** argv) {
  if (argc != 1) return 2;
  const std::string path = argv[0];
  File file;
  if (!Misc::file_exists(path.c_str()) || !file.open(path.c_str(), 0)) {
    std::fprintf(stderr, "tess_dump: cannot open %s\n", path.c_str());
    return 1;
  }
  const int64_t size = file.size();
  // One byte more than the file, zero-filled, so the text ends in a terminator: a 10-byte file
  // gets 11 bytes, and an empty one compiles as "".
  std::vector<char> text(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  const bool read = size <= 0 || file.read(text.data(), static_cast<size_t>(size));
  file.close();
  if (!read) {
    std::fprintf(stderr, "tess_dump: cannot read %s\n", path.c_str());
    return 1;
  }
  int code = 0;
  {
    // The inner block destroys the script before script_cache is cleared below, whether or not it
    // compiled.
    Script script;
    if (!ScriptStatementCompile::compile(script, text.data(), path.c_str())) {
      std::fprintf(stderr, "%s\n", script.compile_error().c_str());
      code = 1;
    } else {
      // Dialog texts are looked up by the script's path without its extension: "intro.txt" gives
      // "intro", and a path with no dot is used whole.
      script.load_dialog_text(
          path.substr(0, path.rfind('.') == std::string::npos ? path.size() : path.rfind('.')).c_str());
      std::fputs(script_dump(script).c_str(), stdout);
    }
  }
  script_cache.clear();
  return code;
}
