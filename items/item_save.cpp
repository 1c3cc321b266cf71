// An item in a saved game: its 190-byte block (every pointer slot a presence word), the type's
// name, the stack when it lies on the ground, and the world's record number when it has one.
#include <cstring>
#include <string>

#include "data/item_res.h"
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "game/save_stream.h"
#include "items/item.h"
#include "items/world_item_stack.h"
#include "world/world.h"
#include "world/world_array.h"

void Item::write_block(std::vector<uint8_t>& out) const {
  bytes::Writer w(out);
  const size_t start = w.pos();
  w.i16(recno);
  w.i16(update_number);
  w.i16(nation);
  w.i16(item_type);
  w.bytes(name, NAME_SIZE);
  w.i16(class_code);
  w.i16(type_code);
  w.i32(part);
  w.f32(position.x);
  w.f32(position.y);
  w.f32(position.z);
  w.f32(heading);
  w.f32(pitch);
  w.f32(roll);
  w.f32(scale);
  w.i32(damage);
  w.i32(defense);
  w.i32(duration);
  w.u32(trigger_mask);
  w.u8(active);
  w.u8(nesting);
  w.u16(0);              // reserved
  w.u32(actor ? 1 : 0);  // 130 actor
  w.u32(0);              // 134 reserved
  w.u32(0);              // 138 reserved
  w.i16(light_number);   // 142
  w.i16(glow_number);    // 144
  w.i16(emitter_effects[0]);
  w.i16(emitter_effects[1]);
  w.i16(added_effects[0]);  // 150
  w.i16(added_effects[1]);
  w.u32(0);                          // 154 reserved
  w.u32(stack ? 1 : 0);              // 158 a stack record follows
  w.u32(world ? 1 : 0);              // 162 a world number follows
  w.u32(scene_links.scene ? 1 : 0);  // 166
  // 170 and 174, the scene list's neighbours: a load links the items anew in record order and the
  // units' hand items are not saved, so their order is not kept.
  w.u32(0);
  w.u32(0);
  w.u32(scene_sector ? 1 : 0);  // 178
  w.u32(0);                     // 182 reserved
  w.u32(0);                     // 186 reserved
  (void)start;
}

void Item::read_block(const uint8_t* in) {
  bytes::Reader r(in, RECORD_SIZE);
  recno = r.i16();
  update_number = r.i16();
  nation = r.i16();
  item_type = r.i16();
  r.bytes(name, NAME_SIZE);
  name[NAME_SIZE - 1] = 0;
  class_code = r.i16();
  type_code = r.i16();
  part = r.i32();
  position.x = r.f32();
  position.y = r.f32();
  position.z = r.f32();
  heading = r.f32();
  pitch = r.f32();
  roll = r.f32();
  scale = r.f32();
  damage = r.i32();
  defense = r.i32();
  duration = r.i32();
  trigger_mask = r.u32();
  active = r.u8();
  nesting = r.u8();
  r.skip(2 + 12);
  light_number = r.i16();
  glow_number = r.i16();
  emitter_effects[0] = r.i16();
  emitter_effects[1] = r.i16();
  added_effects[0] = r.i16();
  added_effects[1] = r.i16();
}

int Item::save(SaveWriter& w) const {
  std::vector<uint8_t> block;
  write_block(block);
  w.record(block);
  const ItemInfo* type = item_res[item_type];
  if (type && type->name[0])
    w.text(type->name);
  else
    w.raw_u16(0);
  if (stack) {
    std::vector<uint8_t> s;
    stack->write_record(s);
    w.record(s);
  }
  if (world) w.raw_u16(uint32_t(world->recno));
  return 1;
}

int Item::load(SaveReader& r) {
  uint8_t block[RECORD_SIZE];
  if (!r.record(block, RECORD_SIZE)) return 0;
  read_block(block);
  // Effects are not saved: the records name effects that are gone or belong to others now. Cleared
  // at once, so that an item refused below never deletes them.
  after_load();
  const bool has_stack = std::memcmp(block + 158, "\0\0\0\0", 4) != 0;
  const bool has_world = std::memcmp(block + 162, "\0\0\0\0", 4) != 0;
  std::string type_name;
  uint16_t length = 0;
  {
    // A type without a name is written as a bare 0.
    SaveReader peek = r;
    if (!peek.raw_u16(&length)) return 0;
  }
  if (length == 0) {
    r.raw_u16(&length);
  } else if (!r.text(&type_name)) {
    return 0;
  }
  std::unique_ptr<SectorEntry> saved_stack;
  if (has_stack) {
    uint8_t s[SectorEntry::RECORD_SIZE];
    if (!r.record(s, sizeof s)) return 0;
    saved_stack = std::make_unique<SectorEntry>();
    saved_stack->read_record(s);
  }
  uint16_t world_number = 0;
  if (has_world && !r.raw_u16(&world_number)) return 0;
  if (has_world && !world_array[world_number])
    return r.fail("item " + std::to_string(recno) + " lies in world " + std::to_string(world_number) +
                  ", which the file does not hold");
  // Types are found by name, so that a re-ordered type table keeps the items.
  const int16_t type = type_name.empty() ? 0 : item_res.find(type_name.c_str());
  if (!type) {
    error_reporter.warn("The saved item %d of type \"%s\" is dropped: the type no longer exists.", int(recno),
                        type_name.c_str());
    return -1;
  }
  item_type = type;
  stack = std::move(saved_stack);
  World* w = has_world ? world_array[world_number] : nullptr;
  set_world(w);
  if (stack) stack->set_world(w);
  set_position(position.x, position.y, position.z);
  return 1;
}

void Item::after_load() {
  actor = nullptr;
  active = 0;
  nesting = 0;
  scene_links = SceneListLinks();
  scene_sector = nullptr;
  world = nullptr;
  light_number = 0;
  glow_number = 0;
  for (int16_t& e : emitter_effects) e = 0;
  for (int16_t& e : added_effects) e = 0;
}

int Item::save_with_block(SaveWriter& w, const std::function<void(std::vector<uint8_t>&)>& write) const {
  if (!Item::save(w)) return 0;
  std::vector<uint8_t> block;
  write(block);
  return w.record(block);
}

int Item::load_with_block(SaveReader& r, size_t size, const char* what,
                          const std::function<bool(const uint8_t*)>& read) {
  const int got = Item::load(r);
  if (got == 0) return 0;
  std::vector<uint8_t> block(size);
  if (!r.record(block.data(), size)) return 0;
  if (!read(block.data()))
    return r.fail(std::string("the ") + what + " item " + std::to_string(recno) + " has a damaged block");
  return got;
}
