// A scenario's event script compiled from its ".SCE" text, and the compiler that fills it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/dialog_text_resource.h"
#include "script/script_node.h"

// The root of a compiled script: its statements and variables, the index of its ID blocks, its
// dialog texts and the arena its nodes come from.
class Script : public ScriptBlock {
 public:
  static constexpr size_t MAX_NAME_LENGTH = 67;
  struct IdEntry {
    int32_t number;
    IdBlock* block;
  };

  Script() : ScriptBlock(ScriptNodeKind::script, nullptr) {}
  ~Script() override;

  // "name" { statements }
  void parse(EventScriptTokenizer& reader) override;
  std::string fields() const override;
  // Deletes every node, the ID index and the dialog texts, then the arena in one step. The name
  // stays.
  void clear();

  // One pass: runs statements from where the last pass stopped until one waits, the pass reaches
  // the end or an EXIT (rewound then), or the pass's statement budget is spent. `context` is the
  // unit's record number the run is for (0: a scenario script, which has none). Answers 0 while it
  // waits, 1 at the end, -1 at an EXIT.
  int execute(int32_t context = 0) override;
  // Reads the dialog texts of the script at `path` (without extension) + "EX.res"; none when the
  // file does not exist.
  void load_dialog_text(const char* path);

  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  const std::vector<IdEntry>& id_index() const { return id_index_; }
  void add_id_block(IdBlock* block);
  const DialogTextResource* dialog_text() const { return dialog_text_.get(); }
  NodeArena* arena() const { return arena_.get(); }
  NodeArena& make_arena();

  // The last compile's message ("" after a success).
  const std::string& compile_error() const { return compile_error_; }
  void set_compile_error(const std::string& text) { compile_error_ = text; }

  std::string file_name;
  // Set once a pass has spent its statement budget here (the warning comes once).
  bool budget_warned = false;

 private:
  std::string name_;
  std::vector<IdEntry> id_index_;
  std::unique_ptr<DialogTextResource> dialog_text_;
  std::unique_ptr<NodeArena> arena_;
  std::string compile_error_;
};

class ScriptStatementCompile {
 public:
  // Compiles the text into the script, which takes `file_name` for its messages. Answers 1, or 0
  // with the script empty and the message in its compile_error(): the first mistake, with the
  // file name and line.
  static int compile(Script& script, const char* text, const char* file_name);
  // The file being compiled now ("" outside a compile).
  static const std::string& current_file();
  // The files being compiled now, outermost first, as their includes name them.
  static const std::vector<std::string>& include_chain();
};
