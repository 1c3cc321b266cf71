/*
 * Checks the settings texts and rewrites them in sorted form as the entries of one pack. Each
 * source goes through parse_settings_text into nested maps, whose key order does the sorting, and
 * write_settings_text prints them back without comments. The THROWI settings also supply the
 * values of a made-up projectile section used as a seed.
 */
#include "tools/build_data/gameplay_writer.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/build_data/builder.h"
#include "tools/build_data/bytes.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

namespace {

constexpr size_t MAX_NAME = 8;
constexpr size_t MAX_VALUE = 255;

// The projectiles section of a saved game with a flying arrow, a free slot and a cannon ball waiting
// for its launch, their values taken from the "THROWI" settings: a seed of the section's reader.
Bytes thrown_section_seed(const std::map<std::string, std::string>& keys) {
  // A missing key counts as 0, so a setting left out of the source does not stop the build.
  const auto value = [&](const std::string& key) {
    const auto it = keys.find(key);
    return it == keys.end() ? 0.0 : std::atof(it->second.c_str());
  };
  const auto record = [&](ByteWriter& w, uint32_t recno, int32_t kind, const std::string& set,
                          uint32_t launch_time) {
    // The length covers what follows it: six 32-bit words (24), three floats (36), a 16-bit word
    // (38), five integers (58), seven floats (86), four words (102), the trail word (106) and a
    // 16-bit word (108). Any field added or removed must change this number and the check at the
    // end.
    w.u16(108);  // the tagged record's length
    const size_t start = w.size();
    w.u32(recno);
    w.i32(7);  // the body: cleared on reading
    w.i32(int32_t(recno) + 40);
    w.i32(kind);
    w.i32(3);  // the sound channel: cleared on reading
    w.u32(launch_time);
    w.f32(6200.0f), w.f32(15100.0f), w.f32(0.0f);
    w.i16(0);
    w.i32(0);
    w.i32(12);  // the shooter
    w.i32(9);
    w.i32(int32_t(value(set + "_TL")));
    w.i32(int32_t(value(set + "_DL")));
    for (const char* key : {"_M", "_MXD", "_MND", "_TR", "_FC", "_AV", "_GL"}) w.f32(float(value(set + key)));
    w.u32(0), w.u32(0), w.u32(0), w.i32(0);
    w.u32(launch_time ? 1 : 0);  // a trail's presence word
    w.i16(0);
    if (w.size() - start != 108) throw BuildError("the projectile seed record is not 108 bytes");
  };
  ByteWriter w;
  // Three slots follow, each led by a 16-bit word: 1 before a record, 0 for the empty second slot.
  w.u32(3);
  w.u16(1);
  record(w, 1, 0, "ARW", 1000);
  w.u16(0);
  w.u16(1);
  record(w, 3, 5, "CAN", 0);
  w.u32(1);  // the free list: slot 2
  // Length of the two 32-bit words after it, 8 bytes, just as 108 leads a projectile record.
  w.u16(8);
  w.u32(2), w.u32(0);
  return w.bytes;
}

}  // namespace

SettingsText parse_settings_text(const std::string& text, const std::string& source_name) {
  SettingsText settings;
  std::istringstream in(text);
  std::string line;
  std::string section;
  bool have_section = false;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = source_name + ":" + std::to_string(line_no);
    // Only the first character decides, so an indented "[KEY]1" is a comment and sets nothing.
    if (line.empty() || line[0] == '/' || line[0] == ' ' || line[0] == '\t') continue;
    // Text after this line is neither checked nor kept; a source without the line simply ends at
    // its last line.
    if (line[0] == '~') break;
    if (line[0] == '{') {
      const size_t close = line.rfind('}');
      if (close == std::string::npos) throw BuildError(where + ": section header without \"}\"");
      section = line.substr(1, close - 1);
      if (section.empty() || section.size() > MAX_NAME)
        throw BuildError(where + ": section names hold 1 to 8 characters");
      have_section = true;
      // Creates the section even if no key follows, so it still gets written; a header seen again
      // reopens the same section.
      settings[section];
      continue;
    }
    if (line[0] == '[') {
      // The first "]" ends the key, so "[KEY]a]b" gives the value "a]b". Section headers search
      // from the end of the line instead.
      const size_t close = line.find(']');
      if (close == std::string::npos) throw BuildError(where + ": key without \"]\"");
      const std::string key = line.substr(1, close - 1);
      if (key.empty() || key.size() > MAX_NAME) throw BuildError(where + ": keys hold 1 to 8 characters");
      if (!have_section) throw BuildError(where + ": key before any section");
      const std::string value = line.substr(close + 1);
      if (value.size() > MAX_VALUE) throw BuildError(where + ": values hold at most 255 characters");
      // emplace leaves an existing key alone and reports false, which also catches a repeat in a
      // reopened section.
      if (!settings[section].emplace(key, value).second)
        throw BuildError(where + ": key " + key + " given twice in section " + section);
      continue;
    }
    throw BuildError(where + ": a line starts with \"{\", \"[\", \"/\", a blank, a tab or \"~\"");
  }
  return settings;
}

Bytes write_settings_text(const SettingsText& settings) {
  std::string out;
  for (const auto& [section, keys] : settings) {
    out += "{" + section + "}\r\n";
    for (const auto& [key, value] : keys) out += "[" + key + "]" + value + "\r\n";
  }
  out += "~\r\n";
  return Bytes(out.begin(), out.end());
}

// Every sample/gameplay/<ENTRY>.txt becomes the pack entry <ENTRY>.
void step_gameplay(Builder& b) {
  std::vector<PackEntry> entries;
  for (const auto& file : b.list_sources("gameplay", ".txt")) {
    const std::string entry = file.substr(0, file.size() - 4);
    if (entry.size() > MAX_NAME)
      throw BuildError("gameplay/" + file + ": entry names hold at most 8 characters");
    const SettingsText settings = parse_settings_text(b.read_source("gameplay/" + file), "gameplay/" + file);
    Bytes text = write_settings_text(settings);
    b.seed("gameplay", entry + ".txt", text);
    if (entry == "THROWI") {
      b.seed("thrown_section", "THROWI.txt", text);
      // at() throws if the text has no section THROWI, so the entry of that name must contain one.
      b.seed("thrown_section", "arrow_and_ball.bin", thrown_section_seed(settings.at("THROWI")));
    }
    // Moved only now, as the seeds above still read the text.
    entries.push_back({entry, std::move(text)});
  }
  if (entries.empty()) throw BuildError("sample/gameplay holds no settings text");
  const Bytes pack = write_resx(entries);
  b.write("RESOURCE\\GAMEPLAY.RES", pack);
}

}  // namespace build_data
