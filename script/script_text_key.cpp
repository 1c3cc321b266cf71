/*
 * Replaces a bracketed text key with the matching line of the script's dialog text, and hands back
 * other arguments, or a key without a line, cut to the length limit.
 */
#include "script/script_text_key.h"

#include "script/script.h"
#include "script/script_value.h"

std::string resolve_dialog_text(ScriptNode& node, const std::string& argument) {
  ScriptNode* n = &node;
  while (n->kind() != ScriptNodeKind::script && n->parent()) n = n->parent();
  const DialogTextResource* texts =
      n->kind() == ScriptNodeKind::script ? static_cast<Script*>(n)->dialog_text() : nullptr;
  if (texts && !argument.empty() && argument[0] == '[') {
    if (const int at = texts->find(argument.c_str())) {
      const std::string_view text = texts->line(at)->text;
      // The line break before the closing "~" is not part of the text.
      if (text.size() < 2) return {};
      // A 12-character line keeps its first 10 characters.
      return std::string(text.substr(0, std::min(text.size() - 2, SCRIPT_STRING_MAX)));
    }
  }
  return argument.substr(0, SCRIPT_STRING_MAX);
}
