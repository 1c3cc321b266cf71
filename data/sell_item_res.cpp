/*
 * Parses the sale lists of the pack, one per text entry, and finds them by name. `init` clears the
 * old lists and hands each entry to `add_from_text`, which resolves item names through `items`
 * while reading, so that lookup must be able to answer by then.
 */
#include "data/sell_item_res.h"

#include <cstdio>
#include <cstdlib>

#include "data/list_text.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"

SellItemRes sell_item_res;

namespace {

// Parses in 64 bits and clamps, so 3000000000 becomes 2147483647 instead of wrapping; a missing
// word gives 0.
int32_t to_i32(const char* w) {
  const long long v = w ? std::strtoll(w, nullptr, 10) : 0;
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace

void SellItemRes::init(const ItemLookup& items) {
  deinit();
  for_each_text_entry(PACK_PATH, [&](const uint8_t* data, uint32_t size, const char* entry) {
    add_from_text(data, size, PACK_PATH, entry, items);
  });
  loaded = 1;
}

void SellItemRes::deinit() {
  entries_.clear();
  loaded = 0;
}

int SellItemRes::add_from_text(const uint8_t* data, uint32_t size, const char* pack, const char* entry,
                               const ItemLookup& items) {
  FileTxt text(data, size);
  const auto need = [&](const char* w) -> const char* {
    if (!w)
      error_reporter.fatal("Error reading %s, entry %s: its text ends before the list's name", pack, entry);
    return w ? w : "";
  };
  SellItemEntry list;
  list.recno = static_cast<int16_t>(entries_.size() + 1);
  need(text.get_word());  // key and value, not kept
  need(text.get_word());
  need(text.get_word());  // key of the name
  std::snprintf(list.name, sizeof list.name, "%s", need(text.get_word()));
  // An optional "Type" line; otherwise the word read is the price factor's key.
  const char* w = text.get_word();
  if (w && Misc::equal_nocase(w, "Type")) {
    const char* kind = text.get_word();
    // Any word other than "WEAPON", or none, makes a potion list. The extra read below then steps
    // over the price factor's key, so both paths reach `get_float` at the value.
    list.kind =
        kind && Misc::equal_nocase(kind, "WEAPON") ? SellItemEntry::KIND_WEAPON : SellItemEntry::KIND_POTION;
    text.get_word();
  }
  list.price_factor = text.get_float();
  while ((w = text.get_word()) != nullptr) {
    if (Misc::equal_nocase(w, "End")) break;
    if (!w[0]) continue;
    SaleRecord r;
    std::snprintf(r.item_name, sizeof r.item_name, "%s", w);
    r.item_type = items.type_of(r.item_name);
    r.price_factor = text.get_float();
    r.stock = to_i32(text.get_word());
    r.level = to_i32(text.get_word());
    // A level of -1 in the text asks for the item type's lowest level; a missing level reads as 0
    // and stays 0.
    if (r.level == -1) r.level = items.lowest_level(r.item_type);
    list.records.push_back(r);
  }
  entries_.push_back(std::move(list));
  return static_cast<int>(entries_.size());
}

int SellItemRes::find(const char* name) const {
  if (!name) return 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (Misc::equal_nocase(entries_[i].name, name)) return static_cast<int>(i + 1);
  return 0;
}
