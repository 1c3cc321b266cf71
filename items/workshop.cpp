/*
 * Takes orders, times them one after another and turns each finished one into a spawned unit.
 * parse_extra fills the product table through set_recruit_list, and order checks a request against
 * that table before appending it. process picks an order while building is -1, waits out its time,
 * then calls finish_order, which gives up the slot only once a spot for the unit was found. The
 * first order_count slots of orders are the ones in use, without gaps. order raises
 * product_waiting and finish_order lowers it.
 */
#include "items/workshop.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/recruit_res.h"
#include "foundation/file_txt.h"
#include "foundation/frame_clock.h"
#include "items/items_imports.h"
#include "media/sound_man.h"

namespace {

constexpr const char* BUILD_SOUND = "RTS_SIEGE_008";
constexpr const char* DONE_SOUND = "RTS_SIEGE_009";

void copy_name(char* out, const char* text) {
  // strncpy adds no terminator when the text fills the space, so the last byte is set by hand;
  // names are cut to 65 bytes.
  std::strncpy(out, text ? text : "", Workshop::NAME_SIZE - 1);
  out[Workshop::NAME_SIZE - 1] = 0;
}

// The word without its last character (a separator).
void cut_last(char* out, const char* w, size_t size) {
  std::strncpy(out, w ? w : "", size - 1);
  out[size - 1] = 0;
  const size_t n = std::strlen(out);
  // "IRON," becomes "IRON"; an empty word stays empty.
  if (n) out[n - 1] = 0;
}

}  // namespace

Workshop::Workshop() = default;

Workshop::~Workshop() {
  free_bars();
}

void Workshop::deinit() {
  free_bars();
  Facility::deinit();
}

int Workshop::product_of(int16_t unit_type) const {
  // Type 0 marks an empty slot and never matches a product.
  if (!unit_type) return -1;
  for (int i = 0; i < product_count; ++i)
    if (product_types[i] == unit_type) return i;
  return -1;
}

void Workshop::add_product(int16_t unit_type, int16_t crew_need, int32_t ms) {
  if (!unit_type) return;
  int i = product_of(unit_type);
  if (product_count >= MAX_PRODUCTS) return;
  if (i < 0) i = product_count++;
  product_types[i] = unit_type;
  crew_needed[i] = crew_need;
  product_values[i] = items_imports.unit_type_value(unit_type);
  product_build_ms[i] = ms;
}

void Workshop::set_recruit_list(int32_t record) {
  // Records count from 1. An unknown or empty record keeps the present products and orders.
  if (record < 1 || record > recruit_res.count() || recruit_res[record].units.empty()) return;
  recruit_record = record;
  product_count = 0;
  for (const RecruitUnit& u : recruit_res[record].units)
    add_product(u.unit_type, static_cast<int16_t>(u.number), static_cast<int32_t>(u.value * 1000.0f));
  order_count = 0;
}

bool Workshop::parse_extra(FileTxt& text) {
  const char* w = text.get_word(0);
  if (!w || strcasecmp(w, "RECRUIT_LIST") != 0) return true;
  text.get_word();
  char list_name[FileTxt::WORD_SIZE + 1], material_word[FileTxt::WORD_SIZE + 1];
  cut_last(list_name, text.next_word(), sizeof list_name);
  cut_last(material_word, text.next_word(), sizeof material_word);
  // find answers 0 for an unknown name, and the products then stay as they were.
  if (const int n = recruit_res.find(list_name)) set_recruit_list(n);
  if (strcasecmp(material_word, "NORMAL") == 0)
    material = NORMAL;
  else if (strcasecmp(material_word, "IRON") == 0)
    material = IRON;
  else if (strcasecmp(material_word, "WOOD") == 0)
    material = WOOD;
  text.next_word();
  material_stock = static_cast<int32_t>(text.get_float());
  return true;
}

bool Workshop::order(int16_t unit_type, int32_t troop_number, const char* name_text,
                     const char* second_text) {
  // All refusals come before the first write, so a refused order leaves the queue and the counters
  // alone.
  if (order_count >= MAX_ORDERS) return false;
  const int32_t player = items_imports.controlled_unit();
  if (player <= 0 || !items_imports.unit_type(player)) return false;
  const int p = product_of(unit_type);
  if (p < 0 || crew_count < crew_needed[p] || product_waiting[p] >= MAX_PRODUCT_ORDERS) return false;
  Order& o = orders[order_count];
  o = Order();
  copy_name(o.name, name_text);
  copy_name(o.second_name, second_text);
  o.unit_type = unit_type;
  o.stamp = last_stamp <= frame_clock.game_ms ? last_stamp + 1 : frame_clock.game_ms;
  o.troop = static_cast<int16_t>(troop_number);
  o.build_ms = static_cast<int16_t>(product_build_ms[p]);
  ++product_waiting[p];
  ++order_count;
  last_stamp = o.stamp;
  return true;
}

int32_t Workshop::build_time(const Order& o) const {
  const int p = product_of(o.unit_type);
  // The slot's own time serves when the type is not among the products.
  return p >= 0 ? product_build_ms[p] : o.build_ms;
}

float Workshop::progress() const {
  if (building < 0 || building >= order_count) return 0.0f;
  const Order& o = orders[building];
  const int32_t total = build_time(o);
  // A product without build time counts as complete, which also keeps the division below from
  // dividing by 0.
  if (total <= 0) return 1.0f;
  const float f = float(int32_t(frame_clock.game_ms - o.start_ms)) / float(total);
  return std::clamp(f, 0.0f, 1.0f);
}

bool Workshop::spot(int k, float radius, D3DVECTOR& at, float& facing) const {
  // A unit with a radius above the margin stands farther out, but the step along the side stays at
  // SPOT_MARGIN.
  const float m = SPOT_MARGIN, away = std::max(radius, m);
  // Each side reaches one margin past both corners. A box of 1000 by 600 with a margin of 200
  // gives 8 spots across and 6 along, 28 in all; k = 8 is then the first spot on the max.x side.
  const int across = static_cast<int>(std::floor((box.max.x - box.min.x + 2 * m) / m)) + 1;
  const int along = static_cast<int>(std::floor((box.max.y - box.min.y + 2 * m) / m)) + 1;
  if (k < across) {
    at = {box.min.x - m + float(k) * m, box.min.y - away, 0};
    facing = 4.712389f;
    return true;
  }
  k -= across;
  if (k < along) {
    at = {box.max.x + away, box.min.y - m + float(k) * m, 0};
    facing = 0.0f;
    return true;
  }
  k -= along;
  if (k < across) {
    at = {box.max.x + m - float(k) * m, box.max.y + away, 0};
    facing = 1.5707964f;
    return true;
  }
  k -= across;
  if (k < along) {
    at = {box.min.x - away, box.max.y + m - float(k) * m, 0};
    facing = 3.1415927f;
    return true;
  }
  return false;
}

bool Workshop::find_spawn_spot(int32_t unit) {
  const float radius = items_imports.unit_footprint_radius(unit);
  for (int tried = 0; tried < SPOTS_PER_FRAME; ++tried) {
    D3DVECTOR at;
    float facing = 0;
    if (!spot(spot_cursor_, radius, at, facing)) {
      // The walk is complete without a fit; the next call starts over from the first corner.
      spot_cursor_ = 0;
      return false;
    }
    // Moved on before the test, so a later call does not repeat a spot that was just refused.
    ++spot_cursor_;
    at.z = floor_height(at.x, at.y);
    if (items_imports.unit_fits_at(unit, at, facing)) {
      spot_cursor_ = 0;
      return true;
    }
  }
  return false;
}

void Workshop::finish_order() {
  Order& o = orders[building];
  const int p = product_of(o.unit_type);
  if (p < 0) return;
  UnitSpawn s;
  s.unit_type = o.unit_type;
  const Place* pl = place();
  s.nation = pl ? pl->nation : 0;
  s.world = pl ? pl->world : nullptr;
  s.troop = o.troop;
  // The unit is first made at the building itself, because find_spawn_spot needs an existing unit
  // to ask for its radius and fit.
  s.position = position;
  s.heading = heading;
  s.order_type = opening_order.type;
  s.order_priority = opening_order.priority;
  for (int i = 0; i < 4; ++i) s.order_params[i] = opening_order.params[i];
  s.order_duration_ms = opening_order.duration_ms;
  const int32_t unit = items_imports.spawn_unit(s);
  if (!unit) return;
  // No free spot yet: the order stays and is tried again on the next frame.
  if (!find_spawn_spot(unit)) {
    items_imports.delete_unit(unit);
    return;
  }
  --order_count;
  // The last order fills the gap: with 3 orders and slot 0 finished, slot 2 moves to slot 0. Slots
  // are therefore not in order of age, and process has to search by stamp.
  orders[building] = orders[order_count];
  orders[order_count] = Order();
  --product_waiting[p];
  ++product_built[p];
  building = -1;
  items_imports.workshop_finished();
  sound_man.play_interface_sound(DONE_SOUND);
}

void Workshop::process() {
  // Also catches an index left behind when set_recruit_list emptied the queue.
  if (building < 0 || building >= order_count) {
    building = -1;
    if (!order_count) return;
    int best = 0;
    for (int i = 1; i < order_count; ++i)
      if (orders[i].stamp <= orders[best].stamp) best = i;
    building = static_cast<int16_t>(best);
    orders[best].started = 1;
    orders[best].start_ms = frame_clock.game_ms;
    if (!sound_man.is_sound_playing(DONE_SOUND)) sound_man.play_interface_sound(BUILD_SOUND);
    show_bars();
    return;
  }
  const Order& o = orders[building];
  // Added in 64 bits, so a start time near the 32-bit limit does not wrap and end the order early.
  if (int64_t(o.start_ms) + build_time(o) > int64_t(frame_clock.game_ms)) {
    show_bars();
    return;
  }
  hide_bars();
  finish_order();
}
