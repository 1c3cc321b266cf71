/*
 * Compiles the file a SCRIPT(...) names, or takes it from script_cache, and runs its root in place
 * of the statement. parse checks path, depth and cycles before it looks in the cache, so a refused
 * name is not loaded. The node keeps a record number with the cache generation it was taken in;
 * execute and the destructor use the record only while that generation is still current.
 */
#include "script/script_include.h"

#include <strings.h>

#include <vector>

#include "foundation/file.h"
#include "foundation/misc.h"
#include "script/script.h"
#include "script/script_cache.h"
#include "script/script_execution.h"
#include "script/script_tokenizer.h"

namespace {

// One spelling of a data path: forward slashes, lower case.
std::string path_key(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// The whole file as a NUL-terminated text; false when it cannot be read.
bool read_script_text(const std::string& path, std::vector<char>& text) {
  if (!Misc::file_exists(path.c_str())) return false;
  File file;
  if (!file.open(path.c_str(), 0)) return false;
  const int64_t size = file.size();
  // One byte more than the file holds keeps the terminator: 5 bytes give a buffer of 6. A size of
  // 0 or less gives just the NUL and counts as read, so an empty file reaches the compiler as
  // empty text.
  text.assign(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  const bool ok = size <= 0 || file.read(text.data(), static_cast<size_t>(size));
  file.close();
  return ok;
}

}  // namespace

bool script_path_is_inside(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  // Each part between separators is compared whole, so "a/../b" is refused and "a..b" passes. The
  // <= covers the empty part after a trailing separator; start then becomes size + 1 and the loop
  // ends.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

ScriptInclude::~ScriptInclude() {
  // A record of an emptied cache is gone already; its number may name a newer one.
  if (record && generation == script_cache.generation()) script_cache.release(record);
}

void ScriptInclude::parse(EventScriptTokenizer& reader) {
  const ScriptToken& keyword = reader.current();
  if (keyword.code != TOKEN_SCRIPT) script_error(keyword.line, "Expecting Script!");
  const ScriptToken& open = reader.advance();
  if (open.code != TOKEN_OPEN_PAREN) script_error(open.line, "Expecting ( after Script!");
  const ScriptToken& name = reader.advance();
  if (name.code != TOKEN_STRING) script_error(name.line, "Expecting script name");
  file_name = name.text;
  if (!script_path_is_inside(file_name))
    script_error(name.line, "Script path leaves the data folder (%s)", file_name.c_str());
  if (ScriptStatementCompile::include_chain().size() > size_t(SCRIPT_INCLUDE_DEPTH_MAX))
    script_error(name.line, "Scripts include one another more than %d deep (%s)",
                 int(SCRIPT_INCLUDE_DEPTH_MAX), file_name.c_str());
  // A file that is being compiled now would include itself.
  const std::vector<std::string>& chain = ScriptStatementCompile::include_chain();
  for (size_t i = 0; i < chain.size(); ++i) {
    if (path_key(chain[i]) != path_key(file_name)) continue;
    std::string cycle;
    // With the chain main, a, b and an include of a, i is 1 and the message reads a -> b -> a.
    for (size_t j = i; j < chain.size(); ++j) cycle += chain[j] + " -> ";
    script_error(name.line, "Script include cycle: %s", (cycle + file_name).c_str());
  }

  int32_t n = script_cache.find(file_name);
  if (n) {
    script_cache.add_ref(n);
  } else {
    std::vector<char> text;
    if (!read_script_text(file_name, text))
      script_error(name.line, "Cannot open script (%s)", file_name.c_str());
    std::unique_ptr<Script> included;
    {
      // The cache will own this script, so its root must not lie in the arena of the including
      // script, which could go first.
      ArenaScope heap(nullptr);
      included = std::make_unique<Script>();
    }
    if (!ScriptStatementCompile::compile(*included, text.data(), file_name.c_str()))
      script_error(name.line, "Cannot compile script (%s):\n%s", file_name.c_str(),
                   included->compile_error().c_str());
    // The name is passed up to its first dot: "talk/intro.txt" gives "talk/intro".
    included->load_dialog_text(file_name.substr(0, file_name.find('.')).c_str());
    n = script_cache.add(file_name, std::move(included));
  }
  // Released after the new record is held: if both are the same, its count does not fall to zero
  // in between. The new one is stored before the closing parenthesis is checked, so the destructor
  // releases it if that check throws.
  if (record && generation == script_cache.generation()) script_cache.release(record);
  record = n;
  generation = script_cache.generation();
  const ScriptToken& close = reader.advance();
  if (close.code != TOKEN_CLOSE_PAREN) script_error(close.line, "Expecting ) for the ending script!");
  reader.advance();
}

std::string ScriptInclude::fields() const {
  return "\"" + file_name + "\" record " + std::to_string(record);
}

int ScriptInclude::execute(int32_t context) {
  Script* shared = record && generation == script_cache.generation() ? script_cache.root(record) : nullptr;
  if (!shared) return SCRIPT_DONE;
  if (!script_pass::enter_include()) {
    script_warn_once(*this, "includes nest deeper than %d; %s is not run", int(SCRIPT_INCLUDE_DEPTH_MAX),
                     file_name.c_str());
    return SCRIPT_DONE;
  }
  const int r = shared->execute(context);
  script_pass::leave_include();
  // The answer also serves as the value of an include used in an expression. SCRIPT_EXIT leaves -1
  // in value but goes up as done, so the including script carries on.
  value.set_integer(r);
  return r == SCRIPT_WAITING ? SCRIPT_WAITING : SCRIPT_DONE;
}
