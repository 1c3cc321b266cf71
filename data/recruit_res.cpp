/*
 * Parses the recruit lists of the pack, one list per text entry, into records numbered in the
 * order they are read. `init` clears the old lists and passes each entry to `add_from_text`, which
 * reads words strictly from front to back: the name, the optional settings, the value, then the
 * units up to "End" or the end of the text.
 */
#include "data/recruit_res.h"

#include <cstdio>
#include <cstdlib>

#include "data/list_text.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"

RecruitRes recruit_res;

void RecruitRes::init(const UnitLookup& units) {
  deinit();
  for_each_text_entry(PACK_PATH, [&](const uint8_t* data, uint32_t size, const char* entry) {
    add_from_text(data, size, PACK_PATH, entry, units);
  });
  loaded = 1;
}

void RecruitRes::deinit() {
  records_.clear();
  loaded = 0;
}

int RecruitRes::add_from_text(const uint8_t* data, uint32_t size, const char* pack, const char* entry,
                              const UnitLookup& units) {
  FileTxt text(data, size);
  const auto need = [&](const char* w) -> const char* {
    if (!w)
      error_reporter.fatal("Error reading %s, entry %s: its text ends before the list's name", pack, entry);
    return w ? w : "";
  };
  const auto whole = [](const char* w) { return w ? static_cast<int32_t>(std::strtol(w, nullptr, 10)) : 0; };
  RecruitRecord r;
  r.recno = static_cast<int16_t>(records_.size() + 1);
  need(text.get_word());  // key, number and key, not kept
  need(text.get_word());
  need(text.get_word());
  std::snprintf(r.name, sizeof r.name, "%s", need(text.get_word()));
  std::snprintf(r.location, sizeof r.location, "%s", r.name);
  // `w` holds one word read ahead. Each optional key is tested in this order and, when it matches,
  // takes its value and reads the next word, so a "Level" placed after "Population" would not be
  // recognised here.
  const char* w = text.get_word();
  if (w && Misc::equal_nocase(w, "Location")) {
    char line[129];
    text.get_line(line, sizeof line - 1);
    const char* start = line;
    while (*start == ' ' || *start == '\t') ++start;
    std::snprintf(r.location, sizeof r.location, "%s", start);
    w = text.get_word();
  }
  if (w && Misc::equal_nocase(w, "Level")) {
    r.level = whole(text.get_word());
    w = text.get_word();
  }
  if (w && Misc::equal_nocase(w, "Population")) {
    r.population = whole(text.get_word());
    w = text.get_word();
  }
  // The word before the value is passed over whatever it says.
  r.value = text.get_float();
  while (const char* name = text.get_word()) {
    if (Misc::equal_nocase(name, "End")) break;
    if (!name[0]) continue;
    RecruitUnit u;
    // An unset `units` must not be called, as an empty std::function throws; the unit is kept with
    // type 0.
    u.unit_type = units ? units(name) : int16_t{0};
    u.value = text.get_float();
    u.number = whole(text.get_word());
    r.units.push_back(u);
  }
  records_.push_back(std::move(r));
  return static_cast<int>(records_.size());
}

int RecruitRes::find(const char* name) const {
  if (!name) return 0;
  for (size_t i = 0; i < records_.size(); ++i)
    if (Misc::equal_nocase(records_[i].name, name)) return static_cast<int>(i + 1);
  return 0;
}
