// A scenario's event script compiled from its ".SCE" text, and the compiler that fills it. The
// script language is not built yet: compiling keeps nothing, a run ends at once, and the dialog
// texts are not read; each says so once on the debug trace.
#pragma once

#include <string>

// A statement list that a run walks through.
class ScriptBlock {
 public:
  // Back to the first statement.
  void rewind();
};

class Script {
 public:
  Script() = default;
  virtual ~Script() = default;
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // Runs statements until one waits or the list ends; `context` is the battle running it (null for
  // a run without one). Answers 1 when the script waits, 0 when it ended.
  int execute(void* context);
  // Reads the dialog texts of the script at `path` (without extension) + "EX.res".
  void load_dialog_text(const char* path);
  // The statement list the script's node answers.
  ScriptBlock* block() { return &block_; }

  std::string file_name;

 private:
  ScriptBlock block_;
};

class ScriptStatementCompile {
 public:
  // Compiles the text into the script, which takes `file_name` for its messages. Answers 1.
  static int compile(Script& script, const char* text, const char* file_name);
};
