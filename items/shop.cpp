/*
 * Fills a shop's goods from a sale list and renews them as game time passes. set_sell_list() gives
 * the full stock and remembers the record number; process() gathers elapsed time and hands that
 * number to restock(), which merges the old stock into a fresh list. Both skip unique items that
 * have already been given out.
 */
#include "items/shop.h"

#include <algorithm>

#include "data/item_res.h"
#include "data/sell_item_res.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "items/items_imports.h"

namespace {

bool given_out(int16_t item_type) {
  const ItemInfo* info = item_res[item_type];
  return info && info->unique && items_imports.unique_item_already_given(item_type);
}

const SellItemEntry* record_of(int32_t n) {
  return n >= 1 && n <= sell_item_res.count() ? &sell_item_res[n] : nullptr;
}

}  // namespace

void Shop::set_sell_list(int32_t n) {
  list = std::make_unique<std::vector<Entry>>();
  const SellItemEntry* r = record_of(n);
  if (!r || r->records.empty()) return;
  for (const SaleRecord& s : r->records)
    if (!given_out(s.item_type)) list->push_back({s.item_type, s.price_factor, s.stock, s.level});
  kind = r->kind;
  price_factor = r->price_factor;
  record = n;
}

void Shop::restock(int32_t n) {
  const SellItemEntry* r = record_of(n);
  // A record without a list leaves the goods as they are.
  if (!r || r->records.empty()) return;
  // The old goods are copied before the list is replaced, because the stock left over is looked up
  // in them.
  const std::vector<Entry> old = list ? *list : std::vector<Entry>();
  list = std::make_unique<std::vector<Entry>>();
  for (const SaleRecord& s : r->records) {
    if (given_out(s.item_type)) continue;
    Entry e{s.item_type, s.price_factor, s.stock, s.level};
    if (s.stock != -1) {
      int32_t left = 0;
      for (const Entry& o : old)
        if (o.item_type == s.item_type) {
          left = o.stock;
          break;
        }
      // With a listed stock of 10, 3 left over give 5 + 3 = 8, while 8 left over give 13, cut to
      // 10. Goods not on the old list count as 0 left.
      e.stock = std::min(Misc::round(s.stock * 0.5) + left, s.stock);
    }
    list->push_back(e);
  }
  kind = r->kind;
  price_factor = r->price_factor;
  record = n;
}

Shop::Entry* Shop::sell_entry(int32_t n) {
  if (n < 1 || n > sell_count()) return nullptr;
  return &(*list)[static_cast<size_t>(n - 1)];
}

void Shop::process() {
  if (!can_regen && kind != SellItemEntry::KIND_POTION) return;
  regen_ms += frame_clock.game_elapsed_ms;
  if (regen_ms > RESTOCK_MS - 1) {
    if (record > 0) restock(record);
    // Subtracting the period instead of clearing the counter carries the surplus time into the
    // next one.
    regen_ms -= RESTOCK_MS;
  }
}
