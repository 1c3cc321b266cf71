/*
 * Opens and closes a patch of the walk area and keeps that state in step with an owner. Every
 * change goes through set_path_blocked(), which places the type's box at the item's position and
 * angles and records the new state only when the physics system accepts it. process() polls the
 * owner each time and derives the wanted state from it. Saving adds a small block holding the
 * state and the owner.
 */
#include "items/path_item.h"

#include <string>

#include "data/item_res.h"
#include "engine3d/math3d.h"
#include "foundation/byte_io.h"
#include "game/save_stream.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"

PathItem::~PathItem() {
  PathItem::deinit();
}

void PathItem::deinit() {
  // The destructor calls deinit() again, and finished_ keeps that second call from blocking the
  // area twice. An area that is already blocked needs no call.
  if (!finished_) {
    finished_ = true;
    if (!blocked) set_path_blocked(1);
  }
  Item::deinit();
}

void PathItem::init(int16_t type) {
  Item::init(type);
  // Only the field is set here; enter_world() applies it to the walk area.
  blocked = 1;
}

int PathItem::set_path_blocked(int block) {
  const ItemInfo* type = item_res[item_type];
  if (!type) return 0;
  D3DMATRIX m;
  matrix_rotation_angles(m, heading, pitch, roll);
  matrix_set_position(m, position);
  const float* v = type->box_values;
  if (!physis_sys.block_box(v[0], v[1], v[2], v[3], v[4], v[5], &m, -1,
                            block ? PathPolygon::BLOCKED : PathPolygon::OPEN, 0))
    return 0;
  blocked = uint8_t(block);
  return 1;
}

void PathItem::process() {
  if (owner_kind == OWNER_SIEGE_TOWER) {
    const int32_t state = items_imports.siege_tower_mount_state(owner);
    // The mount state advances only if the area was changed. After a refusal it stays MOUNTING, so
    // the next call tries again.
    if (state == MOUNTING && set_path_blocked(0)) items_imports.set_siege_tower_mount_state(owner, MOUNTED);
    if (state == LEAVING && set_path_blocked(1))
      items_imports.set_siege_tower_mount_state(owner, NOT_MOUNTED);
  } else if (owner_kind == OWNER_ITEM) {
    // Part 0 is the broken or open state and frees the way; a higher part blocks it.
    if (const Item* item = item_array[owner]) set_path_blocked(item->part > 0 ? 1 : 0);
  }
}

void PathItem::enter_world() {
  set_path_blocked(blocked);
}

void PathItem::set_owner(int32_t kind, int32_t value) {
  owner_kind = kind;
  if (kind == OWNER_SIEGE_TOWER || kind == OWNER_ITEM) owner = value;
}

void PathItem::set_mounted_unit(int32_t unit) {
  owner_kind = unit ? OWNER_SIEGE_TOWER : OWNER_NONE;
  owner = unit;
}

void PathItem::write_path_block(std::vector<uint8_t>& out) const {
  bytes::Writer w(out);
  w.i32(blocked);
  w.i32(owner_kind);
  w.i32(owner);
}

bool PathItem::read_path_block(const uint8_t in[BLOCK_SIZE]) {
  bytes::Reader r(in, BLOCK_SIZE);
  const int32_t b = r.i32(), kind = r.i32(), who = r.i32();
  // All three values are checked before any is stored, so a refused block leaves the item
  // unchanged.
  if (b < 0 || b > 1 || kind < OWNER_NONE || kind > OWNER_ITEM || who < 0) return false;
  blocked = b;
  owner_kind = kind;
  owner = who;
  return true;
}

int PathItem::save(SaveWriter& w) const {
  return save_with_block(w, [this](std::vector<uint8_t>& block) { write_path_block(block); });
}

int PathItem::load(SaveReader& r) {
  return load_with_block(r, BLOCK_SIZE, "path",
                         [this](const uint8_t* block) { return read_path_block(block); });
}
