// Writer of the gameplay settings "RESOURCE\GAMEPLAY.RES": a short-name pack of settings texts.
//
// Source: sample/gameplay/<ENTRY>.txt, one pack entry per file, in the game's own settings syntax:
// "{NAME}" opens a section, "[KEY]value" adds a value, lines starting with "/", a blank or a tab
// are comments, "~" ends the text. Names hold at most 8 characters. The writer checks every line,
// then writes each text with its sections sorted by name and each section's keys sorted, CR LF line
// ends and a closing "~", so that lookups by halving need nothing more of the reader.
#pragma once

#include <map>
#include <string>

#include "tools/build_data/bytes.h"

namespace build_data {

// Section name -> key -> value.
using SettingsText = std::map<std::string, std::map<std::string, std::string>>;

// Parses a settings source; errors name `source_name` and the line.
SettingsText parse_settings_text(const std::string& text, const std::string& source_name);
// The sorted text of one pack entry.
Bytes write_settings_text(const SettingsText& settings);

}  // namespace build_data
