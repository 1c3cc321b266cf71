/*
 * Turns the entry names of a pack into numbered records and answers lookups by number or by name.
 * init copies and sorts the entries, then gives each a record whose AI type comes from parse_type.
 * Record numbers are sorted positions counted from 1, so adding an entry to the pack can shift the
 * numbers after it. Until init has run, both lookups find nothing.
 */
#include "ai/unit_script_res.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "foundation/error_reporter.h"
#include "foundation/res_pack.h"
#include "foundation/reslx.h"

UnitScriptRes unit_script_res;

namespace {

struct TypeName {
  const char* name;
  int16_t ai_type;
};

// Several names may share a type: human_archer and human_archer_ex both give 6.
constexpr TypeName TYPE_NAMES[] = {
    {"human_light_infantry", 1},
    {"human_light_general", 2},
    {"special_general", 3},
    {"human_heavy_infantry", 4},
    {"human_heavy_general", 5},
    {"human_archer", 6},
    {"human_archer_ex", 6},
    {"archer_gen", 7},
    {"archer_ex_gen", 7},
    {"human_cannon", 8},
    {"autobow", 9},
    {"batterram", 10},
    {"camp_horse", 11},
    {"cart", 12},
    {"citizen", 13},
    {"human_trebuchet", 14},
    {"pig", 15},
};

// The field as a terminated string (a full field has no terminator of its own).
std::string field_text(const char (&field)[UnitScript::NAME_CHARS]) {
  return std::string(field, strnlen(field, UnitScript::NAME_CHARS));
}

}  // namespace

void UnitScriptRes::init() {
  // Emptying the table first makes resize below build fresh, zero-filled records, which the name
  // copy relies on for its terminator.
  deinit();
  Reslx pack;
  pack.open(PACK_PATH, 1, 0);
  std::vector<ResPackEntry> entries;
  for (int i = 1; i <= pack.entry_count(); ++i)
    if (const ResPackEntry* e = pack.entry(i)) entries.push_back(*e);
  // The order of the pack's sorted index (names compared as stored).
  std::stable_sort(entries.begin(), entries.end(), [](const ResPackEntry& a, const ResPackEntry& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  records_.resize(entries.size());
  bool told = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    UnitScript& r = records_[i];
    r.recno = int16_t(i + 1);
    const size_t length = strnlen(entries[i].name, sizeof entries[i].name);
    std::memcpy(r.name, entries[i].name, std::min(length, sizeof r.name));
    // A name of 32 characters or more fills the field without a terminator: it is compared within
    // the field and selects no AI type.
    if (length >= sizeof r.name) {
      if (!told)
        error_reporter.warn("%s: the entry name %s is longer than 31 characters", PACK_PATH, entries[i].name);
      told = true;
      // Skipping parse_type keeps its string comparison from running past the unterminated field;
      // ai_type stays 0.
      continue;
    }
    r.ai_type = parse_type(r.name);
  }
  pack.close();
  initialised = 1;
}

void UnitScriptRes::deinit() {
  records_.clear();
  initialised = 0;
}

// A linear search, so among names differing only in case the lowest number wins.
int32_t UnitScriptRes::find(const char* name) const {
  if (!name) return 0;
  for (const UnitScript& r : records_)
    if (strcasecmp(field_text(r.name).c_str(), name) == 0) return r.recno;
  return 0;
}

int16_t UnitScriptRes::parse_type(const char* name) {
  if (!name) return 0;
  for (const TypeName& t : TYPE_NAMES)
    if (strcasecmp(t.name, name) == 0) return t.ai_type;
  return 0;
}

// The pointer refers into the vector, so init and deinit invalidate it.
const UnitScript* UnitScriptRes::operator[](int32_t recno) const {
  if (recno < 1 || recno > size()) return nullptr;
  return &records_[size_t(recno - 1)];
}
