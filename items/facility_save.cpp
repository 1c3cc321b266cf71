// The facilities in saved games: a 32-bit slot count; per slot a 16-bit type code (0 for a free
// slot) and, for a facility, its 117-byte base block, its place's number when it has one, its class
// block and the lists after it; then the free list. References are written as presence words.
#include <cstring>
#include <string>

#include "foundation/byte_io.h"
#include "game/place_array.h"
#include "game/save_stream.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/recruit_facility.h"
#include "items/shop.h"
#include "items/workshop.h"

namespace {

// The reader asks for exactly these sizes, so each must equal what its writer puts out. A recruit
// block is 8 + 8 + 4 + 4 + 2 + 4 + 1 + 1 = 32 bytes; a field added to a block needs the same
// change in the writer, the reader and here.
constexpr size_t BASE_SIZE = 117, BARRACK_SIZE = 199, RECRUIT_SIZE = 32, SHOP_SIZE = 21,
                 WORKSHOP_SIZE = 11931;
// Recruit list entries and recruit orders share one size, 2 + 4 + 4 = 10 bytes; a sale entry has
// one word more, 14.
constexpr size_t LIST_ENTRY_SIZE = 10, SALE_ENTRY_SIZE = 14;
constexpr uint32_t PRESENT = 1;

void put_vec(bytes::Writer& w, const D3DVECTOR& v) {
  w.f32(v.x), w.f32(v.y), w.f32(v.z);
}
D3DVECTOR get_vec(bytes::Reader& r) {
  D3DVECTOR v;
  // The comma operator works from left to right, so the fields come off the reader in the order
  // written. Arguments of a single function call would not promise that order.
  v.x = r.f32(), v.y = r.f32(), v.z = r.f32();
  return v;
}

// An opening order as a 33-byte action record whose expiry holds the duration.
void put_action(bytes::Writer& w, int32_t type, int8_t priority, const int32_t (&params)[4],
                uint32_t duration) {
  // The sizes add up to 4 + 1 + 16 + 8 + 4 = 33 bytes, the two zero words included.
  w.i32(type);
  w.i8(priority);
  for (int32_t p : params) w.i32(p);
  w.i32(0), w.i32(0);
  w.u32(duration);
}
void get_action(bytes::Reader& r, int32_t& type, int8_t& priority, int32_t (&params)[4], uint32_t& duration) {
  type = r.i32();
  priority = r.i8();
  for (int32_t& p : params) p = r.i32();
  // Passes the two words put_action writes as zeros, so that the duration is read from its own
  // place.
  r.skip(8);
  duration = r.u32();
}

void put_name(bytes::Writer& w, const char* name, size_t width) {
  // The field starts as zeros and takes at most width - 1 characters, so it always ends in a zero:
  // a 4-letter name in 33 bytes is followed by 29 zeros.
  std::vector<uint8_t> field(width, 0);
  std::memcpy(field.data(), name, std::min(std::strlen(name), width - 1));
  w.bytes(field.data(), width);
}
void get_name(bytes::Reader& r, char* out, size_t width) {
  r.bytes(out, width);
  // Ends the text inside the field even when the file's last byte is not zero.
  out[width - 1] = 0;
}

std::vector<uint8_t> base_block(const Facility& f) {
  std::vector<uint8_t> out;
  bytes::Writer w(out);
  w.i16(f.type);
  w.i16(f.recno);
  put_name(w, f.name, Facility::NAME_SIZE);
  put_vec(w, f.position);
  w.f32(f.heading);
  put_vec(w, f.box.min);
  put_vec(w, f.box.max);
  w.i32(f.entrance_count);
  // Both points go out whatever the entrance count says, which keeps the block at its fixed 117
  // bytes.
  for (const D3DVECTOR& e : f.entrances) put_vec(w, e);
  // Only the place's presence is noted here; its number follows the block. Loading does not use
  // the two chain words, since attaching the facility to its place links it anew.
  w.u32(f.place() ? PRESENT : 0);
  w.u32(f.links.prev ? PRESENT : 0);
  w.u32(f.links.next ? PRESENT : 0);
  return out;
}

std::vector<uint8_t> barrack_block(const Barrack& b) {
  std::vector<uint8_t> out;
  bytes::Writer w(out);
  w.i16(b.leader_recno), w.i16(b.leader_type), w.i16(b.leader_level), w.i16(b.troop);
  put_name(w, b.leader_name, Barrack::NAME_SIZE);
  put_name(w, b.leader_second_name, Barrack::NAME_SIZE);
  const Barrack::Order& o = b.opening_order;
  put_action(w, o.type, o.priority, o.params, o.duration_ms);
  w.i16(b.member_order_count);
  // The arrays are written whole, not just up to the count, so the block's size never varies.
  for (int16_t v : b.member_types) w.i16(v);
  for (int16_t v : b.member_left) w.i16(v);
  for (int16_t v : b.member_levels) w.i16(v);
  w.i32(b.follow_unit);
  return out;
}

std::vector<uint8_t> recruit_block(const RecruitFacility& r) {
  std::vector<uint8_t> out;
  bytes::Writer w(out);
  // These words tell the reader which of the two lists follow the block; the lists themselves are
  // not part of it.
  w.u32(r.first_list ? PRESENT : 0), w.u32(r.second_list ? PRESENT : 0);
  w.i32(r.first_record), w.i32(r.second_record);
  w.u32(PRESENT);  // the order queue always exists
  w.f32(r.value);
  w.i16(r.barrack_recno);
  w.i32(r.population_margin);
  w.u8(r.can_recruit);
  w.i8(r.recruit_level);
  return out;
}

std::vector<uint8_t> shop_block(const Shop& s) {
  std::vector<uint8_t> out;
  bytes::Writer w(out);
  w.u32(s.list ? PRESENT : 0);
  w.f32(s.price_factor);
  w.i32(s.can_regen), w.i32(s.regen_ms), w.i32(s.record);
  w.u8(s.kind);
  return out;
}

std::vector<uint8_t> workshop_block(const Workshop& k) {
  std::vector<uint8_t> out;
  bytes::Writer w(out);
  w.i32(k.material), w.i32(k.screen_rows);
  const Workshop::Action& a = k.opening_order;
  put_action(w, a.type, a.priority, a.params, a.duration_ms);
  w.i16(k.product_count);
  for (int16_t v : k.product_types) w.i16(v);
  for (int16_t v : k.product_values) w.i16(v);
  for (int16_t v : k.crew_needed) w.i16(v);
  for (int32_t v : k.product_build_ms) w.i32(v);
  for (int32_t v : k.product_waiting) w.i32(v);
  for (int32_t v : k.product_built) w.i32(v);
  w.i32(k.recruit_record);
  w.i16(k.crew_count);
  for (int32_t v : k.crew) w.i32(v);
  w.i16(k.order_count);
  // Every order slot is written, used or not, and order_count alone tells how many hold an order.
  for (const Workshop::Order& o : k.orders) {
    w.i16(o.unit_type), w.u8(o.started), w.u32(o.stamp), w.u32(o.start_ms), w.i16(o.build_ms);
    put_name(w, o.name, Workshop::NAME_SIZE);
    put_name(w, o.second_name, Workshop::NAME_SIZE);
    w.i16(o.troop);
  }
  w.i16(k.building), w.u32(k.last_stamp), w.i32(k.material_stock);
  w.u8(k.bars_shown), w.u8(k.reserved);
  w.u32(k.bar ? PRESENT : 0);
  return out;
}

// The count is written even for an empty list, the record only when there are entries; read_list
// relies on both. put must write exactly entry_size bytes per entry, because the record's length
// is computed from it: three recruit entries make 30 bytes.
template <class E, class F>
void write_list(SaveWriter& w, const std::vector<E>& list, size_t entry_size, F put) {
  std::vector<uint8_t> out;
  bytes::Writer bw(out);
  for (const E& e : list) put(bw, e);
  w.raw_u32(uint32_t(list.size()));
  if (!list.empty()) w.record(out.data(), list.size() * entry_size);
}

void put_recruit_entry(bytes::Writer& w, const RecruitFacility::ListEntry& e) {
  w.i16(e.unit_type), w.f32(e.value), w.i32(e.count);
}

// The type queries choose the block here, while the reader takes its size from the type code, so a
// facility's type must agree with its class.
std::vector<uint8_t> class_block(Facility& f) {
  if (const Barrack* b = f.as_barrack()) return barrack_block(*b);
  if (const RecruitFacility* r = f.as_recruit()) return recruit_block(*r);
  if (const Shop* s = f.as_shop()) return shop_block(*s);
  if (const Workshop* k = f.as_workshop()) return workshop_block(*k);
  return {};
}

}  // namespace

int FacilityArray::write(SaveWriter& w) const {
  w.raw_u32(uint32_t(records_.size()));
  for (int i = 1; i <= records_.size(); ++i) {
    Facility* f = records_[i];
    // A free slot is just the code 0. Writing it keeps the record numbers: with slots 1 and 3 live
    // and 2 free, three codes go out and 3 is still 3 after loading.
    w.raw_u16(f ? uint32_t(uint16_t(f->type)) : 0);
    if (!f) continue;
    w.record(base_block(*f));
    // The place's number stands between the two blocks and is missing without a place; read
    // follows the same order.
    if (f->place()) w.raw_u16(uint32_t(f->place()->recno));
    w.record(class_block(*f));
    if (RecruitFacility* r = f->as_recruit()) {
      if (r->first_list) write_list(w, *r->first_list, LIST_ENTRY_SIZE, put_recruit_entry);
      if (r->second_list) write_list(w, *r->second_list, LIST_ENTRY_SIZE, put_recruit_entry);
      // The orders have no presence word, so their count is written even when there are none.
      write_list(w, r->orders, LIST_ENTRY_SIZE,
                 [](bytes::Writer& bw, const RecruitFacility::RecruitOrder& o) {
                   bw.i16(o.unit_type), bw.i32(o.troop), bw.i32(o.left);
                 });
    } else if (Shop* s = f->as_shop()) {
      if (s->list)
        write_list(w, *s->list, SALE_ENTRY_SIZE, [](bytes::Writer& bw, const Shop::Entry& e) {
          bw.i16(e.item_type), bw.f32(e.price_factor), bw.i32(e.stock), bw.i32(e.level);
        });
    }
  }
  return w.free_list(records_.free_list());
}

namespace {

// Carries the reader and the facility's description through the nested reads, so that a refusal at
// any depth names the facility. At first that is only the slot; the name joins it once the base
// block is read.
struct Loading {
  SaveReader& r;
  std::string who;  // the facility being read, for messages
  int fail(const std::string& why) { return r.fail("the facility " + who + ": " + why); }
};

// A list's count and its entries; null entries for a damaged count.
template <class E, class F>
int read_list(Loading& l, std::vector<E>& out, size_t entry_size, const char* what, F get) {
  uint32_t count = 0;
  if (!l.r.raw_u32(&count)) return 0;
  // Checked before memory is taken for the entries. Dividing the bytes left avoids an overflowing
  // product: with 25 bytes left and 10 per entry the limit is 2, and a count of 3 is refused.
  if (count > 0xFFFF || count > l.r.left() / entry_size)
    return l.fail("the count of its " + std::string(what) + ", " + std::to_string(count) +
                  ", is more than the file holds");
  out.clear();
  // write_list adds no record for an empty list, so reading one here would take the data that
  // follows.
  if (!count) return 1;
  std::vector<uint8_t> data(count * entry_size);
  if (!l.r.record(data.data(), data.size())) return 0;
  bytes::Reader br(data.data(), data.size());
  for (uint32_t i = 0; i < count; ++i) out.push_back(get(br));
  return 1;
}

RecruitFacility::ListEntry get_recruit_entry(bytes::Reader& r) {
  RecruitFacility::ListEntry e;
  e.unit_type = r.i16();
  e.value = r.f32();
  e.count = r.i32();
  return e;
}

// Two readers are at work: r walks the class block already in memory, while l.r is the file
// itself, standing just after that block, where the lists begin. The fields must be taken in the
// order the matching block function puts them.
int read_class(Loading& l, Facility& f, const std::vector<uint8_t>& block) {
  bytes::Reader r(block.data(), block.size());
  if (Barrack* b = f.as_barrack()) {
    b->leader_recno = r.i16(), b->leader_type = r.i16(), b->leader_level = r.i16(), b->troop = r.i16();
    get_name(r, b->leader_name, Barrack::NAME_SIZE);
    get_name(r, b->leader_second_name, Barrack::NAME_SIZE);
    Barrack::Order& o = b->opening_order;
    get_action(r, o.type, o.priority, o.params, o.duration_ms);
    b->member_order_count = r.i16();
    for (int16_t& v : b->member_types) v = r.i16();
    for (int16_t& v : b->member_left) v = r.i16();
    for (int16_t& v : b->member_levels) v = r.i16();
    b->follow_unit = r.i32();
    // The arrays have fixed sizes and were filled whole, so the count has not been used yet; it
    // must fit them before the load can succeed.
    if (b->member_order_count < 0 || b->member_order_count > Barrack::MAX_MEMBER_ORDERS)
      return l.fail("its member order count " + std::to_string(b->member_order_count) + " is outside 0 to 4");
    return 1;
  }
  if (RecruitFacility* k = f.as_recruit()) {
    const uint32_t first = r.u32(), second = r.u32();
    k->first_record = r.i32(), k->second_record = r.i32();
    // The word for the order queue is read only to move on: the orders are a plain member and
    // their list is always in the file.
    r.u32();
    k->value = r.f32();
    k->barrack_recno = r.i16();
    k->population_margin = r.i32();
    k->can_recruit = r.u8();
    k->recruit_level = r.i8();
    // The list must exist before read_list fills it. A zero word means no list was saved and
    // nothing may be read for it.
    if (first) {
      k->first_list = std::make_unique<std::vector<RecruitFacility::ListEntry>>();
      if (!read_list(l, *k->first_list, LIST_ENTRY_SIZE, "recruit list entries", get_recruit_entry)) return 0;
    }
    if (second) {
      k->second_list = std::make_unique<std::vector<RecruitFacility::ListEntry>>();
      if (!read_list(l, *k->second_list, LIST_ENTRY_SIZE, "recruit list entries", get_recruit_entry))
        return 0;
    }
    return read_list(l, k->orders, LIST_ENTRY_SIZE, "recruit orders", [](bytes::Reader& br) {
      RecruitFacility::RecruitOrder o;
      o.unit_type = br.i16();
      o.troop = br.i32();
      o.left = br.i32();
      return o;
    });
  }
  if (Shop* s = f.as_shop()) {
    const uint32_t has_list = r.u32();
    s->price_factor = r.f32();
    s->can_regen = r.i32(), s->regen_ms = r.i32(), s->record = r.i32();
    s->kind = r.u8();
    // No list and an empty list stay different: a zero word leaves it null, a set word with count
    // 0 gives a list without entries.
    s->list.reset();
    if (!has_list) return 1;
    s->list = std::make_unique<std::vector<Shop::Entry>>();
    return read_list(l, *s->list, SALE_ENTRY_SIZE, "sale entries", [](bytes::Reader& br) {
      Shop::Entry e;
      e.item_type = br.i16();
      e.price_factor = br.f32();
      e.stock = br.i32();
      e.level = br.i32();
      return e;
    });
  }
  if (Workshop* k = f.as_workshop()) {
    k->material = r.i32(), k->screen_rows = r.i32();
    Workshop::Action& a = k->opening_order;
    get_action(r, a.type, a.priority, a.params, a.duration_ms);
    k->product_count = r.i16();
    for (int16_t& v : k->product_types) v = r.i16();
    for (int16_t& v : k->product_values) v = r.i16();
    for (int16_t& v : k->crew_needed) v = r.i16();
    for (int32_t& v : k->product_build_ms) v = r.i32();
    for (int32_t& v : k->product_waiting) v = r.i32();
    for (int32_t& v : k->product_built) v = r.i32();
    k->recruit_record = r.i32();
    k->crew_count = r.i16();
    for (int32_t& v : k->crew) v = r.i32();
    k->order_count = r.i16();
    for (Workshop::Order& o : k->orders) {
      o.unit_type = r.i16(), o.started = r.u8(), o.stamp = r.u32(), o.start_ms = r.u32(),
      o.build_ms = r.i16();
      get_name(r, o.name, Workshop::NAME_SIZE);
      get_name(r, o.second_name, Workshop::NAME_SIZE);
      o.troop = r.i16();
    }
    k->building = r.i16(), k->last_stamp = r.u32(), k->material_stock = r.i32();
    k->bars_shown = r.u8();
    // Steps over the saved reserved byte to keep the reader in line; the bar's presence word below
    // is dropped likewise.
    r.u8();
    k->reserved = 0;  // cleared after loading; the bar is made again when shown
    r.u32();
    if (k->product_count < 0 || k->product_count > Workshop::MAX_PRODUCTS)
      return l.fail("its product count " + std::to_string(k->product_count) + " is outside 0 to 4");
    if (k->order_count < 0 || k->order_count > Workshop::MAX_ORDERS)
      return l.fail("its order count " + std::to_string(k->order_count) + " is outside 0 to 80");
    // Runs after the order count has passed its own check, as it leans on it. With 3 orders, -1 to
    // 2 are accepted; with none, only -1.
    if (k->building < -1 || k->building >= k->order_count)
      return l.fail("the order it builds, " + std::to_string(k->building) + ", is not one of its orders");
    return 1;
  }
  return 1;
}

// The size of a type's class block; 0 also means that the type has no class. The types listed must
// be those make knows, because read uses the made facility without testing it for null.
size_t class_size(int16_t type) {
  switch (type) {
    case Facility::BARRACK:
      return BARRACK_SIZE;
    case Facility::RECRUIT:
      return RECRUIT_SIZE;
    case Facility::SHOP:
      return SHOP_SIZE;
    case Facility::WORKSHOP:
      return WORKSHOP_SIZE;
    default:
      return 0;
  }
}

}  // namespace

// Everything present is deleted first, and facilities enter the array as they are read, so a
// refusal part way leaves the slots read so far in it. The places must be loaded before this,
// since facilities look theirs up by number.
int FacilityArray::read(SaveReader& r) {
  deinit();
  uint32_t slots = 0;
  // 0x7FFF is the highest number the 16-bit recno can hold, and even a free slot takes the 2 bytes
  // of its code.
  if (!r.raw_u32(&slots) || !r.check_count(slots, 0x7FFF, 2, "facility slots")) return 0;
  for (uint32_t i = 1; i <= slots; ++i) {
    uint16_t code = 0;
    if (!r.raw_u16(&code)) return 0;
    if (!code) {
      // The empty slot keeps the later facilities at their old numbers.
      records_.append_slot(nullptr);
      continue;
    }
    const int16_t type = int16_t(code);
    Loading l{r, "in slot " + std::to_string(i)};
    const size_t size = class_size(type);
    if (!size) return l.fail("its type " + std::to_string(type) + " makes no facility");
    std::vector<uint8_t> base(BASE_SIZE);
    if (!r.record(base.data(), base.size())) return 0;
    bytes::Reader br(base.data(), base.size());
    std::unique_ptr<Facility> made = make(type);
    Facility& f = *made;
    // The array takes ownership before the rest is read; f stays valid, because moving the pointer
    // does not move the facility.
    records_.append_slot(std::move(made));
    f.links.facility = int(i);
    f.type = br.i16();
    // The saved number is passed over: the slot's position decides recno, so the two cannot
    // disagree.
    br.i16();
    f.recno = int16_t(i);
    get_name(br, f.name, Facility::NAME_SIZE);
    l.who = std::string(f.name) + " (slot " + std::to_string(i) + ")";
    f.position = get_vec(br);
    f.heading = br.f32();
    f.box.min = get_vec(br);
    f.box.max = get_vec(br);
    f.entrance_count = br.i32();
    for (D3DVECTOR& e : f.entrances) e = get_vec(br);
    const uint32_t has_place = br.u32();
    // The class and the block size were already chosen from the slot's code, so a block naming
    // another type is refused before its class data is read.
    if (f.type != type)
      return l.fail("its block says type " + std::to_string(f.type) + ", its slot " + std::to_string(type));
    if (f.entrance_count < 0 || f.entrance_count > Facility::MAX_ENTRANCES)
      return l.fail("its entrance count " + std::to_string(f.entrance_count) + " is outside 0 to 2");
    if (has_place) {
      uint16_t place = 0;
      if (!r.raw_u16(&place)) return 0;
      Place* p = place_array[int(place)];
      if (!p) return l.fail("its place " + std::to_string(place) + " does not exist");
      // Joins the place's chain again, which sets up the links that were saved only as presence
      // words.
      p->attach_facility(f.links);
    }
    std::vector<uint8_t> block(size);
    if (!r.record(block.data(), block.size())) return 0;
    if (!read_class(l, f, block)) return 0;
  }
  std::vector<int32_t> free;
  // The free list comes after the last slot and is read against the slot count; the array may
  // still refuse it and says why.
  if (!r.free_list(&free, slots)) return 0;
  std::string why;
  if (!records_.load_free_list(free, &why)) return r.fail("facilities: " + why);
  return 1;
}
