/*
 * Carries projectiles through states held in the records themselves: a launch time of 0 means
 * waiting, any other means flying, and `dead` marks one that has ended but still holds its slot.
 * `add` makes a waiting record, `launch_pending` sends it off, and `process` then steps it or
 * deletes it. Single deletions go through `del`, so a record gives up what it owns before its slot
 * is freed. `write` and `read` keep empty slots in place, so record numbers survive a save.
 */
#include "items/throw_item_array.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/frame_clock.h"
#include "game/save_stream.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "items/throw_parameters.h"
#include "nations/nation_array.h"
#include "physics/physis_sys.h"
#include "world/world_scene.h"

ThrowItemArray throw_item_array;

namespace {

// More slots than any saved game holds; a larger count is a damaged file.
constexpr uint64_t MAX_SLOTS = 100000;

}  // namespace

void ThrowItemArray::deinit() {
  for (int32_t i = records_.size(); i >= 1; --i)
    if (ThrowItem* t = records_[i]) t->deinit();
  records_.clear();
}

void ThrowItemArray::del(int32_t recno) {
  if (ThrowItem* t = records_[recno]) t->deinit();
  records_.del(recno);
}

int32_t ThrowItemArray::add(int32_t shooter, int32_t ammo_code) {
  // A kind that could not fly (no lifetime, no average speed) launches nothing, never a body of
  // mass 0 that never ends.
  const ProjectileParams& p = projectile_params[ThrowItem::kind_of_ammo(ammo_code)];
  // The negated comparison also turns away a speed that is not a number, which `<= 0` would let
  // through.
  if (p.lifetime <= 0 || !(p.average_speed > 0.0f)) return 0;
  auto record = std::make_unique<ThrowItem>();
  // Taken before ownership moves into the array; the object itself stays where it is, so the
  // pointer remains good. The number is set first so that `init` runs on a record that knows it.
  ThrowItem* t = record.get();
  const int32_t recno = records_.add(std::move(record));
  t->recno = uint32_t(recno);
  t->init(shooter, ammo_code);
  return recno;
}

void ThrowItemArray::launch_pending(int32_t shooter, int32_t hand_item, const D3DVECTOR& target,
                                    const D3DVECTOR& offset) {
  for (int32_t i = 1; i <= records_.size(); ++i) {
    ThrowItem* t = records_[i];
    if (t && !t->dead && t->shooter == shooter && t->launch_time == 0) t->launch(hand_item, target, offset);
  }
}

// The size is read once, so a record appended during a step waits for the next pass.
void ThrowItemArray::process() {
  const uint32_t now = frame_clock.game_ms;
  for (int32_t i = records_.size(); i >= 1; --i) {
    ThrowItem* t = records_[i];
    if (!t || t->launch_time == 0) continue;
    const Item* item = item_array[t->item];
    const CollisionObject* body = physis_sys.get(t->collision);
    if (t->dead || !item || !body) {
      del(i);
      continue;
    }
    const float travel =
        std::hypot(item->position.x - t->launch_point.x, item->position.y - t->launch_point.y);
    if (travel > float(t->range)) {
      del(i);
      continue;
    }
    // After a strike, neither rest nor lifetime ends the flight here; `dead`, the range, or a lost
    // item or body still does. Unsigned subtraction handles the wrap: launched at 4294967000 and
    // now 200 gives 496 ms.
    if (!t->struck && body->current.resting) {
      del(i);
      continue;
    }
    // The elapsed time, so that the clock's wrap does not end or keep a flight.
    if (!t->struck && now - t->launch_time > uint32_t(std::max(t->lifetime, 0))) {
      del(i);
      continue;
    }
    t->step();
  }
}

// Waiting projectiles go too, since the launch time is not consulted; a record whose item is gone
// is left alone.
void ThrowItemArray::purge_in_sector(const WorldScene& scene) {
  for (int32_t i = records_.size(); i >= 1; --i) {
    const ThrowItem* t = records_[i];
    const Item* item = t ? item_array[t->item] : nullptr;
    if (!item) continue;
    if (item->scene_links.scene == &scene || scene.box.contains(item->position)) del(i);
  }
}

// With a live nation, a projectile whose shooter can no longer be found is kept.
void ThrowItemArray::purge_foreign(int16_t nation) {
  const bool live = !nation_array.is_nation_deleted(nation);
  for (int32_t i = 1; i <= records_.size(); ++i) {
    ThrowItem* t = records_[i];
    if (!t) continue;
    ShotUnit u;
    if (!live || (items_imports.shot_unit(t->shooter, u) && u.nation != nation)) t->kill();
  }
}

int ThrowItemArray::write(SaveWriter& w) const {
  w.raw_u32(uint32_t(records_.size()));
  std::vector<uint8_t> rec;
  for (int32_t i = 1; i <= records_.size(); ++i) {
    const ThrowItem* t = records_[i];
    w.raw_u16(t ? 1 : 0);
    if (!t) continue;
    rec.clear();
    t->write_record(rec);
    w.record(rec);
  }
  std::vector<int32_t> free_slots(records_.free_list().begin(), records_.free_list().end());
  return w.free_list(free_slots);
}

// Old records are dropped before anything is read, so a failure part way leaves only the slots
// read so far. Each record takes its number from its slot.
int ThrowItemArray::read(SaveReader& r) {
  deinit();
  uint32_t slots = 0;
  if (!r.raw_u32(&slots) || !r.check_count(slots, MAX_SLOTS, 2, "thrown projectile slots")) return 0;
  uint8_t rec[ThrowItem::RECORD_SIZE];
  for (uint32_t i = 1; i <= slots; ++i) {
    uint16_t live = 0;
    if (!r.raw_u16(&live)) return 0;
    if (!live) {
      records_.append_slot(nullptr);
      continue;
    }
    if (!r.record(rec, sizeof rec)) return 0;
    auto t = std::make_unique<ThrowItem>();
    if (!t->read_record(rec))
      return r.fail("thrown projectile " + std::to_string(i) + " has an unknown kind");
    t->recno = i;
    records_.append_slot(std::move(t));
  }
  std::vector<int32_t> free_slots;
  if (!r.free_list(&free_slots, slots)) return 0;
  std::string why;
  if (!records_.load_free_list(free_slots, &why)) return r.fail(why);
  return 1;
}
