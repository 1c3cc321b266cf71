/*
 * Renders a script tree into one string by a depth-first walk that passes the same output buffer
 * down. The walk starts at the script itself, at depth 0. The index numbers follow and then, when
 * the script has a text resource, its lines in quotes.
 */
#include "script/script_dump.h"

#include "script/script.h"
#include "script/script_statements.h"

namespace {

bool is_call(ScriptNodeKind kind) {
  return kind == ScriptNodeKind::func_call || kind == ScriptNodeKind::dialog_call ||
         kind == ScriptNodeKind::camera_call || kind == ScriptNodeKind::action_call;
}

void dump_node(const ScriptNode& node, int depth, std::string& out) {
  // Two spaces a level, so a node at depth 3 starts after 6 spaces.
  out.append(size_t(depth) * 2, ' ');
  out += script_node_kind_name(node.kind());
  const std::string fields = node.fields();
  if (!fields.empty()) out += " " + fields;
  // A call's value type is its result, shown with its fields.
  if (node.value.type != ScriptValueType::none && !is_call(node.kind()))
    out += " " + script_value_text(node.value);
  out += "\n";
  std::vector<const ScriptNode*> children;
  node.children(children);
  for (const ScriptNode* child : children) dump_node(*child, depth + 1, out);
}

// Line ends and backslashes written out, so that each text stays on its line.
std::string escaped(std::string_view text) {
  // Doubling the backslash keeps a backslash and n typed in a text ("\\n" here) distinct from a
  // real line end ("\n").
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string script_dump(const Script& script) {
  std::string out;
  dump_node(script, 0, out);
  out += "ID index:";
  for (const Script::IdEntry& e : script.id_index()) out += " " + std::to_string(e.number);
  out += "\n";
  if (const DialogTextResource* texts = script.dialog_text()) {
    out += "Dialog texts: " + std::to_string(texts->count()) + "\n";
    // Lines count from 1, so the last one is count() itself.
    for (int i = 1; i <= texts->count(); ++i) {
      const DialogLine* line = texts->line(i);
      out += "  [" + std::to_string(line->id) + "] \"" + escaped(line->text) + "\"";
      if (line->has_second) out += " lips \"" + escaped(line->second) + "\"";
      out += "\n";
    }
  }
  return out;
}
