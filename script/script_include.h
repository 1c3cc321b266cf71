// SCRIPT("file"): another script file, compiled once and shared through the script cache.
#pragma once

#include <string>

#include "script/script_node.h"

class ScriptInclude : public ScriptNode {
 public:
  explicit ScriptInclude(ScriptNode* parent) : ScriptNode(ScriptNodeKind::include, parent) {}
  ~ScriptInclude() override;
  void parse(EventScriptTokenizer& reader) override;
  std::string fields() const override;
  // Runs the shared root with the same context: waits while it waits.
  int execute(int32_t context) override;
  int32_t record = 0;       // in script_cache; 0 none
  uint32_t generation = 0;  // of script_cache when the record was taken
  std::string file_name;
};

// Whether an include's file name stays inside the data folder: no absolute path, drive letter or
// "..".
bool script_path_is_inside(const std::string& name);
