/*
 * Turns a UTF-8 list of key|value lines into the CP1252 text table RESOURCE\TRANSLAT.RES, parsing
 * first and checking the entries as they are written.
 */
#include "tools/build_data/translat_writer.h"

#include <set>

#include "tools/build_data/builder.h"
#include "tools/build_data/txr_writer.h"

namespace build_data {

Bytes write_translat(const TranslEntries& entries, const std::string& name) {
  std::set<std::string> keys;
  std::string out;
  // The explicit length keeps the closing NUL in the set; without it the string would end before
  // that character.
  const std::string forbidden("|~\r\n\x1A\0", 6);
  for (const auto& [key, value] : entries) {
    if (key.find_first_of(forbidden) != std::string::npos ||
        value.find_first_of(forbidden) != std::string::npos)
      throw BuildError(name + ": \"" + key + "\": keys and values hold no \"|\", \"~\" or line end");
    // Compares keys after conversion, as they will stand in the file.
    if (!keys.insert(key).second) throw BuildError(name + ": \"" + key + "\" given twice");
    out += key + "|" + value + "~\r\n";
  }
  return to_bytes(out);
}

TranslEntries parse_translat_source(const std::string& text, const std::string& source_name) {
  TranslEntries entries;
  for (const auto& [no, line] : source_lines(text)) {
    std::string where = source_name + ":" + std::to_string(no);
    // Only the first bar splits: "a|b|c" gives the value "b|c", which write_translat then refuses.
    size_t bar = line.find('|');
    if (bar == std::string::npos) throw BuildError(where + ": expected key|value");
    entries.emplace_back(utf8_to_cp1252(line.substr(0, bar), where),
                         utf8_to_cp1252(line.substr(bar + 1), where));
  }
  return entries;
}

void step_translat(Builder& b) {
  const std::string src = "text/TRANSLAT.txt";
  b.write("RESOURCE\\TRANSLAT.RES", write_translat(parse_translat_source(b.read_source(src), src), src));
}

}  // namespace build_data
