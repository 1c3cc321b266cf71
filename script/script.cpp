#include "script/script.h"

#include "foundation/error_reporter.h"

namespace {

// The unbuilt operations say so once per run.
void say_once(bool& said, const char* what) {
  if (said) return;
  said = true;
  error_reporter.note("%s: the script language is not built yet; nothing happens", what);
}

bool said_compile = false, said_execute = false, said_dialog = false, said_rewind = false;

}  // namespace

void ScriptBlock::rewind() {
  say_once(said_rewind, "ScriptBlock::rewind");
}

int Script::execute(void*) {
  say_once(said_execute, "Script::execute");
  return 0;
}

void Script::load_dialog_text(const char*) {
  say_once(said_dialog, "Script::load_dialog_text");
}

int ScriptStatementCompile::compile(Script& script, const char*, const char* file_name) {
  say_once(said_compile, "ScriptStatementCompile::compile");
  script.file_name = file_name ? file_name : "";
  return 1;
}
