#include "data/grass_res.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/list_text.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"

GrassRes grass_res;

namespace {

constexpr float DEGREE = 3.14159265f / 180.0f;

std::vector<std::string>& item_names() {
  static std::vector<std::string> names;
  return names;
}

int16_t item_number(const char* name) {
  auto& names = item_names();
  for (size_t i = 0; i < names.size(); ++i)
    if (Misc::equal_nocase(names[i].c_str(), name)) return static_cast<int16_t>(i + 1);
  names.emplace_back(name);
  return static_cast<int16_t>(names.size());
}

int16_t to_i16(const char* w) {
  const long v = w ? std::strtol(w, nullptr, 10) : 0;
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

}  // namespace

void GrassRes::init() {
  deinit();
  if (Misc::file_exists(PACK_PATH)) {
    for_each_text_entry(PACK_PATH, [this](const uint8_t* data, uint32_t size, const char* entry) {
      add_from_text(data, size, PACK_PATH, entry);
    });
  }
  loaded = 1;
}

void GrassRes::deinit() {
  types_.clear();
  loaded = 0;
}

int GrassRes::add_from_text(const uint8_t* data, uint32_t size, const char* pack, const char* entry) {
  FileTxt text(data, size);
  const auto need = [&](const char* w) -> const char* {
    if (!w)
      error_reporter.fatal("Error reading %s, entry %s: its text ends before the grass name", pack, entry);
    return w;
  };
  GrassType type;
  type.recno = static_cast<int16_t>(types_.size() + 1);
  need(text.get_word());  // key and value, not kept
  need(text.get_word());
  need(text.get_word());  // key of the name
  std::snprintf(type.name, sizeof type.name, "%s", need(text.get_word()));
  // The list is scanned as keywords are: an "=" is stepped over, so the scan always moves on.
  while (const char* w = text.next_word()) {
    if (Misc::equal_nocase(w, "End")) break;
    GrassPlacement p;
    // Until the item table has records, the grass models are map props: a name numbers the type when
    // its model exists (types are numbered by first appearance, without loading the model), and an
    // unknown name gives item type 0, which plants nothing.
    std::snprintf(p.item_name, sizeof p.item_name, "%s", w);
    if (Misc::file_exists((std::string("MODEL\\PROP\\") + w + ".SMO").c_str())) p.item_type = item_number(w);
    p.count = to_i16(text.get_word());
    p.probability = to_i16(text.get_word());
    p.a = text.get_float() * DEGREE;
    p.b = text.get_float() * DEGREE;
    type.placements.push_back(p);
  }
  types_.push_back(std::move(type));
  return static_cast<int>(types_.size());
}

int GrassRes::find(const char* name) const {
  if (!name) return 0;
  for (size_t i = 0; i < types_.size(); ++i)
    if (Misc::equal_nocase(types_[i].name, name)) return static_cast<int>(i + 1);
  return 0;
}

int GrassRes::find_variant(const char* name, int n) const {
  if (!name) return 0;
  const std::string variant = std::string(name) + "_M" + std::to_string(n);
  const int k = find(variant.c_str());
  return k ? k : find(name);
}
