// Compiling script texts in tests.
#pragma once

#include <memory>
#include <string>

#include "script/script.h"

// script is set even when compiling fails, so error() can be read then. After script.reset() it
// must not be called.
struct CompiledScript {
  int answer = 0;
  std::unique_ptr<Script> script;
  const std::string& error() const { return script->compile_error(); }
};

inline CompiledScript compile_text(const std::string& text, const char* file = "test.SCE") {
  CompiledScript c;
  c.script = std::make_unique<Script>();
  c.answer = ScriptStatementCompile::compile(*c.script, text.c_str(), file);
  return c;
}
