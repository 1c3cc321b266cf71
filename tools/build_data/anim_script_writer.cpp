// Writer of the animation event scripts "RESOURCE\animscr.res": a long-name pack with one entry per
// sample/animscr/<NAME>.txt, in the order of the file names, each the script's text with CR LF line
// ends and without the source's note lines (those that begin with "#"); the entry takes the file's
// name (the game numbers the scripts by their place and names
// them by their "Code"). Each text is also a seed of the event-script reader's fuzz target.
#include <strings.h>

#include <cctype>
#include <set>
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

namespace {

// The value after the word "Code", or "" when the text names none.
std::string code_of(const std::string& text) {
  std::istringstream words(text);
  std::string w;
  while (words >> w)
    if (strcasecmp(w.c_str(), "Code") == 0 || strcasecmp(w.c_str(), "Code:") == 0) return words >> w ? w : "";
  return "";
}

}  // namespace

void step_anim_scripts(Builder& b) {
  std::vector<PackEntry> entries;
  std::set<std::string> codes;
  for (const std::string& file : b.list_sources("animscr", ".txt")) {
    const std::string source = "animscr/" + file;
    std::istringstream lines(b.read_source(source));
    std::string text, line;
    while (std::getline(lines, line))
      if (line.empty() || line[0] != '#') text += line + "\n";
    std::string code = code_of(text);
    if (code.empty() || code.size() > 32)
      throw BuildError(source + ": a script needs a Code of 1 to 32 characters");
    for (char& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!codes.insert(code).second) throw BuildError(source + ": code " + code + " is given twice");
    const std::string name = file.substr(0, file.size() - 4);
    if (name.size() > 33) throw BuildError(source + ": the entry name is longer than 33 characters");
    Bytes bytes = with_crlf(text);
    b.seed("anim_script", file, bytes);
    entries.push_back({name, std::move(bytes)});
  }
  if (entries.empty()) throw BuildError("sample/animscr holds no event script");
  b.write("RESOURCE\\animscr.res", write_reslx(entries));
}

}  // namespace build_data
