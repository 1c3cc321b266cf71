/*
 * Keeps compiled scripts in numbered slots with reference counts, so that several includes can
 * share one root. A record's number is its slot index plus one, and 0 stands for none. Deleting a
 * root can call back into this cache, so the records are put in order before a root is destroyed.
 */
#include "script/script_cache.h"

#include <strings.h>

#include "script/script.h"
#include "script/script_statements.h"

ScriptCache script_cache;

ScriptCache::ScriptCache() = default;

ScriptCache::~ScriptCache() {
  clear();
}

void ScriptCache::clear() {
  // Deleting a root releases the records its own includes hold: empty every slot first.
  std::vector<std::unique_ptr<Script>> roots;
  for (Record& r : records_) roots.push_back(std::move(r.root));
  records_.clear();
  // Raised before the roots go, so that whatever their deletion runs already sees the new
  // generation.
  ++generation_;
  ArenaScope heap(nullptr);
  roots.clear();
}

int32_t ScriptCache::add(const std::string& file_name, std::unique_ptr<Script> root) {
  // Reusing the first free slot leaves the numbers of the records in use unchanged.
  size_t slot = 0;
  while (slot < records_.size() && records_[slot].references > 0) ++slot;
  if (slot == records_.size()) records_.emplace_back();
  records_[slot].references = 1;
  records_[slot].file_name = file_name;
  records_[slot].root = std::move(root);
  return static_cast<int32_t>(slot + 1);
}

int32_t ScriptCache::find(const std::string& file_name) const {
  for (size_t i = records_.size(); i-- > 0;)
    if (records_[i].references > 0 && strcasecmp(records_[i].file_name.c_str(), file_name.c_str()) == 0)
      return static_cast<int32_t>(i + 1);
  return 0;
}

Script* ScriptCache::root(int32_t n) const {
  return n >= 1 && size_t(n) <= records_.size() ? records_[size_t(n - 1)].root.get() : nullptr;
}

int32_t ScriptCache::references(int32_t n) const {
  return n >= 1 && size_t(n) <= records_.size() ? records_[size_t(n - 1)].references : 0;
}

void ScriptCache::add_ref(int32_t n) {
  if (n >= 1 && size_t(n) <= records_.size() && records_[size_t(n - 1)].references > 0)
    ++records_[size_t(n - 1)].references;
}

int32_t ScriptCache::release(int32_t n) {
  if (n < 1 || size_t(n) > records_.size() || records_[size_t(n - 1)].references <= 0) return 0;
  Record& r = records_[size_t(n - 1)];
  if (--r.references > 0) return r.references;
  // The slot already counts 0 references and gives up its root before the delete, so a nested
  // release() finds it free. `r` is not used after that.
  std::unique_ptr<Script> root = std::move(r.root);
  r.file_name.clear();
  ArenaScope heap(nullptr);
  root.reset();  // may release other records
  return 0;
}

int32_t ScriptCache::count() const {
  int32_t n = 0;
  for (const Record& r : records_) n += r.references > 0;
  return n;
}
