/*
 * Compiles script text into a tree of nodes under a Script root and runs that tree one pass at a
 * time. The compiler empties the root, tokenises the text and has the root parse itself; each
 * statement reads its own tokens from the one shared reader and leaves it on the token that
 * follows. A mistake arrives as an exception, which the compiler turns into one stored message and
 * an emptied root. A file-wide chain of names tells nested compiles, and their messages, which
 * file is being read.
 */
#include "script/script.h"

#include <new>

#include "foundation/error_reporter.h"
#include "foundation/misc.h"
#include "script/dialog_voice_list.h"
#include "script/script_execution.h"
#include "script/script_statements.h"
#include "script/script_tokenizer.h"

namespace {

// The files being compiled, outermost first: an include compiles its file inside its includer's
// compile.
std::vector<std::string> compile_chain;

// Puts a file on the chain for one compile, and takes it off on every way out.
class ChainEntry {
 public:
  // A null name goes on as the empty text, so the destructor's pop has an entry to match.
  explicit ChainEntry(const char* file) { compile_chain.emplace_back(file ? file : ""); }
  ~ChainEntry() { compile_chain.pop_back(); }
  // A copy's destructor would take off an entry that it never put on.
  ChainEntry(const ChainEntry&) = delete;
  ChainEntry& operator=(const ChainEntry&) = delete;
};

std::string reader_position(EventScriptTokenizer& reader) {
  const ScriptToken& t = reader.current();
  return "\nLine number: " + std::to_string(t.line) + "\nError token string: " + t.text +
         "\nError token type: " + std::to_string(t.code);
}

}  // namespace

Script::~Script() {
  clear();
}

NodeArena& Script::make_arena() {
  if (!arena_) arena_ = std::make_unique<NodeArena>();
  return *arena_;
}

void Script::add_id_block(IdBlock* block) {
  id_index_.push_back(IdEntry{block->number(), block});
}

// The index holds plain pointers to blocks and the nodes live in the arena, so both go before the
// arena does. The name, the file name and the compile error stay.
void Script::clear() {
  id_index_.clear();
  clear_block();
  dialog_text_.reset();
  value = ScriptValue{};
  // Every node is gone: the arena goes in one step.
  arena_.reset();
}

void Script::parse(EventScriptTokenizer& reader) {
  if (reader.count() < 2) script_error(0, "This script is too small to be valid.");
  const ScriptToken& name = reader.current();
  if (name.code != TOKEN_STRING) script_error(name.line, "Must name script.");
  // A name of 67 bytes passes and one of 68 is refused.
  if (std::string_view(name.text).size() > MAX_NAME_LENGTH)
    script_error(name.line, "Script name longer than %d characters (%.60s...).", int(MAX_NAME_LENGTH),
                 name.text);
  set_name(name.text);
  if (reader.advance().code != TOKEN_OPEN_BRACE)
    script_error(reader.current().line, "Missing opening brace for Script block.");
  reader.advance();
  // The closing brace is the last token read: whatever follows it is left alone.
  while (reader.current().code != TOKEN_CLOSE_BRACE) {
    const ScriptToken& t = reader.current();
    // The token's code picks the node, which then reads its own tokens. It must move the reader
    // on, or this loop meets the same token again.
    parse_statement(t.code, t.line)->parse(reader);
  }
  rewind();
}

std::string Script::fields() const {
  return "\"" + name_ + "\"";
}

int Script::execute(int32_t context) {
  const bool started = script_pass::begin();
  const int r = run_sequence(context, true);
  script_pass::end(started);
  return r;
}

void Script::load_dialog_text(const char* path) {
  // The old texts go first, so a missing or unreadable file leaves none. The voice list is loaded
  // even when reading the texts fails, but not when the file is missing.
  dialog_text_.reset();
  const std::string file = std::string(path ? path : "") + "EX.res";
  if (!Misc::file_exists(file.c_str())) return;
  auto texts = std::make_unique<DialogTextResource>();
  if (texts->load(file.c_str())) dialog_text_ = std::move(texts);
  dialog_voice_list.load(voice_pack_of(name_).c_str(), file_name.empty() ? name_.c_str() : file_name.c_str());
}

// The answer refers into the chain, so it holds only until the next file goes on or comes off;
// copy it to keep it longer.
const std::string& ScriptStatementCompile::current_file() {
  static const std::string none;
  return compile_chain.empty() ? none : compile_chain.back();
}

const std::vector<std::string>& ScriptStatementCompile::include_chain() {
  return compile_chain;
}

int ScriptStatementCompile::compile(Script& script, const char* text, const char* file_name) {
  script.clear();
  script.set_compile_error("");
  script.file_name = file_name ? file_name : "";
  ChainEntry entry(file_name);
  ArenaScope arena(&script.make_arena());
  std::string message;
  {
    // Declared outside the try block because two of the handlers still ask the reader for its
    // position.
    EventScriptTokenizer reader;
    try {
      reader.tokenise(text ? text : "");
      reader.start();
      script.parse(reader);
      return 1;
    } catch (const ScriptSyntaxError& e) {
      message = current_file() + " ";
      if (e.line > 0) message += "line:" + std::to_string(e.line) + " ";
      message += e.text;
    } catch (const ScriptBadToken& e) {
      // A token of 20 characters or more is shown as its first 18 and three dots; one of 19 is
      // shown whole.
      message = "Bad token \n" + (e.text.size() >= 20 ? e.text.substr(0, 18) + "..." : e.text) +
                "\nLine number : " + std::to_string(e.line);
    } catch (const ScriptReaderError& e) {
      message = e.text + reader_position(reader);
    } catch (const std::bad_alloc&) {
      message = "Unhandled exception in ScriptStatementCompile::compile." + reader_position(reader);
    }
  }
  // Nothing of a failed compile stays.
  script.clear();
  script.set_compile_error(message);
  return 0;
}
