/*
 * Keeps a ground item's place in the world in step with its position, and saves and reads its
 * record. set_position stores the point and calls relink, which looks for a new sector only when
 * the present one no longer holds it.
 */
#include "items/world_item_stack.h"

#include "engine3d/scene_sector.h"
#include "foundation/byte_io.h"
#include "world/world.h"

void SectorEntry::set_world(World* to) {
  if (to == world) return;
  // The links belong to the old world, so they go before the pointer changes. unlink also clears
  // sector, which makes the next relink search afresh.
  unlink();
  world = to;
}

void SectorEntry::set_position(float x, float y, float z) {
  position = D3DVECTOR{x, y, z};
  relink();
}

void SectorEntry::relink() {
  if (sector && sector->exact_box.contains(position)) return;
  if (!world) return;
  WorldScene* scene = scene_links.scene;
  SceneSector* found = nullptr;
  if (world->locate(scene, found, position) != 2 || !found) return;
  sector = found;
  // Sectors of one scene share a list, so only a change of scene moves the stack.
  if (scene != scene_links.scene) WorldScene::move_stack(scene, scene_links);
}

void SectorEntry::unlink() {
  WorldScene::remove_stack(scene_links);
  sector = nullptr;
}

void SectorEntry::write_record(std::vector<uint8_t>& out) const {
  bytes::Writer w(out);
  w.i16(entry.type);
  w.i16(entry.count);
  w.i16(entry.level);
  for (int32_t v : entry.values) w.i32(v);
  w.f32(position.x);
  w.f32(position.y);
  w.f32(position.z);
  w.f32(heading);
  w.i16(owner_nation);
  w.i16(item);
  // World, sector and its two links, the second list and its two links: presence words.
  w.u32(world ? 1 : 0);
  w.u32(sector ? 1 : 0);
  for (int i = 0; i < 5; ++i) w.u32(0);
}

void SectorEntry::read_record(const uint8_t in[RECORD_SIZE]) {
  // Stops before the seven presence words at the end, and sets the position without linking.
  bytes::Reader r(in, RECORD_SIZE);
  entry.type = r.i16();
  entry.count = r.i16();
  entry.level = r.i16();
  for (int32_t& v : entry.values) v = r.i32();
  position.x = r.f32();
  position.y = r.f32();
  position.z = r.f32();
  heading = r.f32();
  owner_nation = r.i16();
  item = r.i16();
}
