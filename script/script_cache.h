// The scripts that SCRIPT(...) includes share (global `script_cache`): one compiled root per file
// name, whatever its letter case, deleted with its last include.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Script;

class ScriptCache {
 public:
  ScriptCache();
  ~ScriptCache();

  // Both remove every record.
  void init() { clear(); }
  void clear();

  // A new record with one reference; answers its number (a freed slot is used first).
  int32_t add(const std::string& file_name, std::unique_ptr<Script> root);
  // The highest-numbered record in use whose file name matches, case ignored; 0 when none.
  int32_t find(const std::string& file_name) const;
  Script* root(int32_t n) const;
  int32_t references(int32_t n) const;
  void add_ref(int32_t n);
  // One reference less; the last one deletes the root (on the heap, outside any arena) and frees
  // the slot. Answers the references left.
  int32_t release(int32_t n);
  // Records in use.
  int32_t count() const;
  // Counts the clears: a record number taken before the last clear names nothing any more.
  uint32_t generation() const { return generation_; }

 private:
  struct Record {
    int32_t references = 0;
    std::string file_name;
    std::unique_ptr<Script> root;
  };
  std::vector<Record> records_;
  uint32_t generation_ = 0;
};

extern ScriptCache script_cache;
