// The unit AI table: "SCRIPT\UNIT\unitAI.res" from sample/unitai/unitAI.txt (one name a line; "#"
// starts a comment line). The pack seeds the fuzz target "unit_ai_table".
#include "tools/build_data/unit_ai_writer.h"

#include <set>
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

// Accepts an empty list; the build step refuses that case itself. The set only finds repeats,
// while the entries keep the order of the list.
Bytes write_unit_ai_pack(const std::vector<std::string>& names) {
  std::vector<PackEntry> entries;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (name.empty() || name.size() > 33)
      throw BuildError("unit AI name empty or too long for the pack: " + name);
    if (!seen.insert(name).second) throw BuildError("unit AI name listed twice: " + name);
    entries.push_back({name, Bytes(name.begin(), name.end())});
  }
  return write_reslx(entries);
}

void step_unit_ai(Builder& b) {
  std::istringstream list(b.read_source("unitai/unitAI.txt"));
  std::vector<std::string> names;
  for (std::string line; std::getline(list, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Tested after the trimming, so a line of spaces counts as empty. Leading spaces are kept: an
    // indented "#" line would be taken as a name.
    if (line.empty() || line[0] == '#') continue;
    names.push_back(line);
  }
  if (names.empty()) throw BuildError("sample/unitai/unitAI.txt lists no AI script");
  // The same bytes go to the game file and to the fuzz seed, so the seed is a valid pack.
  const Bytes pack = write_unit_ai_pack(names);
  b.write("SCRIPT\\UNIT\\unitAI.res", pack);
  b.seed("unit_ai_table", "unitAI.res", pack);
}

}  // namespace build_data
