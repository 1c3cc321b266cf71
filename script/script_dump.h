// A compiled script as text: one node a line, indented by depth, then the ID index and the dialog
// texts.
#pragma once

#include <string>

class Script;

std::string script_dump(const Script& script);
