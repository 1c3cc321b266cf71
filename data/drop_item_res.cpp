/*
 * Turns list texts into weighted records and draws from them. init empties the table and feeds
 * each text of the pack to add_from_text, which appends one list and answers its number; find
 * gives the same numbers by name. The total summed up while reading is the range of the later
 * draw, so a list's records and its total_weight must change together. Item types and default
 * levels come through the lookup, which must already know the items when init runs.
 */
#include "data/drop_item_res.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/list_text.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"

DropItemRes drop_item_res;

namespace {

// A whole decimal number of the text [p, end): false when it is not one or leaves 32 bits.
bool parse_i32(const char* p, const char* end, int64_t& out) {
  if (p == end) return false;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (p == end) return false;
  int64_t v = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Tested after each digit, so v stays far from 64-bit overflow however long the text is. The
    // bound is one past INT32_MAX to let -2147483648 through; the last line refuses the same
    // digits without the minus.
    if (v > int64_t{INT32_MAX} + 1) return false;
  }
  out = negative ? -v : v;
  return out >= INT32_MIN && out <= INT32_MAX;
}

}  // namespace

void DropItemEntry::pick(int16_t& item_type, int16_t& level) const {
  item_type = 0;
  level = 0;
  if (total_weight <= 0) return;
  // The + 1 moves the draw into the 1..total range that pick_at expects.
  pick_at(misc.random(total_weight) + 1, item_type, level);
}

void DropItemEntry::pick_at(int32_t r, int16_t& item_type, int16_t& level) const {
  item_type = 0;
  level = 0;
  // With the weights 5, 3 and 2 (total 10), r = 1..2 gives the last record, 3..5 the second and
  // 6..10 the first. A record of weight 0 is not drawn, as r is still at least 1 when the walk
  // reaches it.
  for (size_t i = records.size(); i-- > 0;) {
    r -= records[i].weight;
    if (r < 1) {
      item_type = records[i].item_type;
      level = records[i].level;
      return;
    }
  }
}

void DropItemRes::init(const ItemLookup& items) {
  deinit();
  for_each_text_entry(PACK_PATH, [&](const uint8_t* data, uint32_t size, const char* entry) {
    add_from_text(data, size, PACK_PATH, entry, items);
  });
  loaded = 1;
}

void DropItemRes::deinit() {
  entries_.clear();
  loaded = 0;
}

int DropItemRes::add_from_text(const uint8_t* data, uint32_t size, const char* pack, const char* entry,
                               const ItemLookup& items) {
  FileTxt text(data, size);
  LineCounter lines(text);
  const auto need = [&](const char* w) -> const char* {
    if (!w)
      error_reporter.fatal("Error reading %s, entry %s: its text ends before the list's name", pack, entry);
    return w ? w : "";
  };
  DropItemEntry list;
  list.recno = static_cast<int16_t>(entries_.size() + 1);
  need(text.get_word());  // key and value, not kept
  need(text.get_word());
  need(text.get_word());  // key of the name
  std::snprintf(list.name, sizeof list.name, "%s", need(text.get_word()));
  while (const char* w = text.get_word()) {
    if (Misc::equal_nocase(w, "End")) break;
    if (!w[0]) continue;
    DropRecord r;
    std::snprintf(r.item_name, sizeof r.item_name, "%s", w);
    // Taken before the rest of the line is read, so that a warning names the item's own line.
    const int line = lines.at();
    // The weight token runs to the next blank or line end: "5" or "5,7" (weight 5, level 7).
    char rest[64];
    text.get_line(rest, sizeof rest - 1);
    const char* token = rest;
    while (*token == ' ' || *token == '\t') ++token;
    const char* end = token;
    while (*end && *end != ' ' && *end != '\t') ++end;
    const char* comma = static_cast<const char*>(std::memchr(token, ',', static_cast<size_t>(end - token)));
    int64_t weight = 0, level = 0;
    const bool weight_ok = parse_i32(token, comma ? comma : end, weight);
    const bool level_ok = !comma || parse_i32(comma + 1, end, level);
    if (!weight_ok || !level_ok || weight < 0) {
      error_reporter.warn(
          "%s, list %s, line %d: the weight \"%.*s\" is not a whole number of 0 or more; line left out", pack,
          list.name, line, static_cast<int>(end - token), token);
      continue;
    }
    // Compared by subtraction in 64 bits, before anything is added: the total that pick draws from
    // stays within 32 bits and does not turn negative.
    if (weight > int64_t{INT32_MAX} - list.total_weight) {
      error_reporter.warn("%s, list %s, line %d: the weights add up past %d; line left out", pack, list.name,
                          line, INT32_MAX);
      continue;
    }
    r.item_type = items.type_of(r.item_name);
    r.weight = static_cast<int32_t>(weight);
    // A level after the comma wins, cut to 16 bits; without one the type's lowest level is taken,
    // which is 0 for an unknown name.
    r.level = comma ? static_cast<int16_t>(level < INT16_MIN   ? INT16_MIN
                                           : level > INT16_MAX ? INT16_MAX
                                                               : level)
                    : items.lowest_level(r.item_type);
    list.total_weight += r.weight;
    list.records.push_back(r);
  }
  entries_.push_back(std::move(list));
  return static_cast<int>(entries_.size());
}

int DropItemRes::find(const char* name) const {
  if (!name) return 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (Misc::equal_nocase(entries_[i].name, name)) return static_cast<int>(i + 1);
  return 0;
}
