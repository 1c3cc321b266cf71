// Text keys: a text argument written as "[0012]" names line 12 of the script's dialog text.
#pragma once

#include <string>

class ScriptNode;

// The text of the dialog line the key names (without its closing line break, at most 400
// characters), or the argument itself (cut at 400) when the script has no such line.
std::string resolve_dialog_text(ScriptNode& node, const std::string& argument);
