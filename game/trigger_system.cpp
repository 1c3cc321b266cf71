/*
 * Applies timed area effects to units, items, sounds and scene sectors through a callback
 * interface. Each tick the list is sorted and walked from its highest number down, so removing the
 * current record shifts only records already handled, and a trigger appended by a callback waits
 * for the next tick. Hits on units and items are first filtered by what the source is doing. Unit
 * scans share a cache of positions that lasts across the triggers of one tick and is dropped when
 * the receivers' mark changes. Saving turns sector pointers into numbers, and loading turns them
 * back.
 */
#include "game/trigger_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/scene.h"
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/misc.h"
#include "game/save_stream.h"

TriggerSystem trigger_system;

namespace {

// How many units' positions a scan reads at once.
constexpr int SPOT_BLOCK = 64;

// These kinds test a unit's collision box or a cylinder instead of a sphere, so their scans read
// units in full and do not use the cached positions.
constexpr uint32_t BLAST_TYPES =
    TriggerSystem::STONE_ATTACK | TriggerSystem::EXPLOSIVE_ARROW_ATTACK | TriggerSystem::EXPLOSIVE_KEG_ATTACK;

float distance_sq(const D3DVECTOR& a, const float b[3]) {
  const float dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
  return dx * dx + dy * dy + dz * dz;
}

D3DVECTOR to_vector(const float p[3]) {
  return D3DVECTOR{p[0], p[1], p[2]};
}

// Compares the whole value, so a type with further bits set does not count as a sector trigger
// here.
bool sector_trigger(uint32_t type) {
  return type == TriggerSystem::FADEOUT || type == TriggerSystem::FADEIN || type == TriggerSystem::FOG;
}

}  // namespace

// Fields go out one by one, without the struct's padding: 19 bytes through `priority`, 28 more
// through `waiting`, 16 zeros and the 4-byte payload number make 67. A changed width must be
// matched in `read_record` and RECORD_SIZE.
void Trigger::write_record(uint8_t out[RECORD_SIZE], uint32_t payload_number) const {
  std::vector<uint8_t> bytes;
  bytes::Writer w(bytes);
  w.u32(type);
  w.u32(target_category);
  w.i16(victim);
  w.u32(source_kind);
  w.i16(source);
  w.i16(no_delay);
  w.i8(priority);
  for (float f : position) w.f32(f);
  w.f32(radius);
  w.u8(follow_source);
  w.i16(fog_distance);
  w.u32(start_time);
  w.u32(end_time);
  w.u8(waiting);
  w.zeros(16);
  w.u32(payload_number);
  std::memcpy(out, bytes.data(), RECORD_SIZE);
}

uint32_t Trigger::read_record(const uint8_t in[RECORD_SIZE]) {
  bytes::Reader r(in, RECORD_SIZE);
  type = r.u32();
  target_category = r.u32();
  victim = r.i16();
  source_kind = r.u32();
  source = r.i16();
  no_delay = r.i16();
  priority = r.i8();
  for (float& f : position) f = r.f32();
  radius = r.f32();
  follow_source = r.u8();
  fog_distance = r.i16();
  start_time = r.u32();
  end_time = r.u32();
  waiting = r.u8();
  // Without this skip the payload number would be taken from offset 47 instead of 63.
  r.skip(16);
  payload = nullptr;
  return r.u32();
}

// The returned number holds only until the next sort or the removal of a lower record.
// `fog_distance` is no parameter: it stays 0 until set on the record itself.
int TriggerSystem::add(uint32_t type, uint32_t target_category, int16_t victim, uint32_t source_kind,
                       int16_t source, int8_t priority, float x, float y, float z, float radius,
                       uint8_t follow_source, uint32_t start_time, uint32_t end_time, uint8_t waiting,
                       SceneSector* payload, int16_t no_delay) {
  auto t = std::make_unique<Trigger>();
  t->type = type;
  t->target_category = target_category;
  t->victim = victim;
  t->source_kind = source_kind;
  t->source = source;
  t->priority = priority;
  t->position[0] = x;
  t->position[1] = y;
  t->position[2] = z;
  t->radius = radius;
  t->follow_source = follow_source;
  t->start_time = start_time;
  t->end_time = end_time;
  t->waiting = waiting;
  if (sector_trigger(type)) t->payload = payload;
  t->no_delay = no_delay;
  triggers_.push_back(std::move(t));
  return count();
}

// Record 3 sits at index 2; numbers outside the list are ignored. The trigger is destroyed, so
// pointers to it end here.
void TriggerSystem::remove(int recno) {
  if (recno >= 1 && recno <= count()) triggers_.erase(triggers_.begin() + (recno - 1));
}

Trigger* TriggerSystem::operator[](int recno) {
  return recno >= 1 && recno <= count() ? triggers_[static_cast<size_t>(recno - 1)].get() : nullptr;
}

uint32_t TriggerSystem::flag_by_name(const char* name) {
  static const struct {
    const char* name;
    uint32_t bit;
  } names[] = {
      {"TRIGGER_ATTACK", ATTACK},
      {"TRIGGER_ARROW_ATTACK", ARROW_ATTACK},
      {"TRIGGER_FADEOUT", FADEOUT},
      {"TRIGGER_FADEIN", FADEIN},
      {"TRIGGER_THROW", THROW},
      {"TRIGGER_GATE", GATE},
      {"TRIGGER_STONE_ATTACK", STONE_ATTACK},
      {"TRIGGER_FOG", FOG},
      {"TRIGGER_PLAY_ANIMATION", PLAY_ANIMATION},
      {"TRIGGER_INTERACT", INTERACT},
      {"TRIGGER_DOWN_ATTACK", DOWN_ATTACK},
      {"TRIGGER_PLAY_SOUND", PLAY_SOUND},
      {"TRIGGER_PLAY_AMB_SOUND", PLAY_AMB_SOUND},
      {"TRIGGER_EXPLOSIVE_ARROW_ATTACK", EXPLOSIVE_ARROW_ATTACK},
      {"TRIGGER_EXPLOSIVE_KEG_ATTACK", EXPLOSIVE_KEG_ATTACK},
  };
  if (!name) return 0;
  for (const auto& n : names)
    if (Misc::equal_nocase(name, n.name)) return n.bit;
  return 0;
}

// When the source is gone the position is left alone, so the trigger goes on acting where it last
// stood.
void TriggerSystem::follow(Trigger& t, TriggerReceivers& to) {
  if (!t.follow_source) return;
  D3DVECTOR p{0.0f, 0.0f, 0.0f};
  if (t.source_kind == FROM_UNIT) {
    TriggerUnit u;
    if (!to.unit(t.source, u)) return;
    p = u.position;
  } else if (t.source_kind == FROM_ITEM) {
    if (!to.item_position(t.source, p)) return;
  } else {
    return;
  }
  t.position[0] = p.x;
  t.position[1] = p.y;
  t.position[2] = p.z;
}

// Triggers without a unit source pass unfiltered. A mounted attack begun at 1000 fails until 1079
// and passes from 1080, unless `no_delay` is set; a source that no longer exists fails the attack
// and throw filters.
TriggerSystem::SourceCheck TriggerSystem::check_source(const Trigger& t, TriggerReceivers& to) {
  SourceCheck c;
  if (t.source_kind != FROM_UNIT) return c;
  TriggerUnit source;
  const bool exists = to.unit(t.source, source);
  if (t.type & (ATTACK | DOWN_ATTACK)) {
    if (!exists || !source.attacking)
      c.passes = false;
    else if (source.action == ACTION_H_ATTACK && to.now() - source.action_start < MOUNTED_ATTACK_DELAY_MS &&
             !t.no_delay)
      c.passes = false;
  }
  if ((t.type & THROW) && !(exists && source.action == ACTION_THROW)) c.passes = false;
  c.runs = exists && source.action == ACTION_H_RUN;
  return c;
}

// `recno` must be a valid number, as it is not checked here. A callback that appends triggers may
// move the list's storage, but `t` stays good because each trigger is a separate heap object.
bool TriggerSystem::deliver(int recno, TriggerReceivers& to) {
  Trigger& t = *(*this)[recno];
  const D3DVECTOR at = to_vector(t.position);
  switch (t.target_category) {
    case TO_ITEMS:
      if (t.victim > 0) {
        if (to.item_exists(t.victim) && check_source(t, to).passes) to.hit_item(t.victim, recno);
      } else {
        // The fraction is cut off: a radius of 2.9 asks for footprints within 2.
        const int radius = static_cast<int>(t.radius);
        for (int i = to.next_item_in_footprint(to.item_count(), at, radius); i >= 1;
             i = to.next_item_in_footprint(i - 1, at, radius))
          if (check_source(t, to).passes) to.hit_item(i, recno);
      }
      return true;
    case TO_UNITS: {
      TriggerUnit u;
      if (t.victim > 0 && to.unit(t.victim, u)) {
        // A named victim needs no distance test; only its mask and the source filter decide.
        if ((u.trigger_mask & t.type) && check_source(t, to).passes) to.hit_unit(t.victim, recno);
        return true;
      }
      // Only a hit may change a unit, so what is read between two hits holds until the next one: the
      // source is asked again after every hit (once it fails no later candidate is hit). Positions
      // are read a block at a time and kept over the scans of the tick while no unit moves.
      const bool blast = (t.type & BLAST_TYPES) != 0;
      SourceCheck source = check_source(t, to);
      const int count = to.unit_count();
      check_spots(to, count);
      // Walks down from the highest record. For a sphere, `i` jumps to the next unit inside: from
      // 130 it may land on 97, and after the hit the search resumes at 96.
      for (int i = count; i >= 1 && source.passes; --i) {
        if (!blast) {
          i = next_in_sphere(to, i, count, t);
          if (i == 0) break;
        }
        // An area trigger does not hit the unit it came from.
        if (t.source_kind == FROM_UNIT && i == t.source) continue;
        if (!blast) {
          if (!to.unit(i, u) || !(u.trigger_mask & t.type)) continue;
        } else {
          if (!to.unit(i, u) || !(u.trigger_mask & t.type)) continue;
          bool inside;
          if (u.box_shape) {
            // The centre is brought into the unit's space, where the box is aligned with the axes,
            // so a plain box overlap is enough. The blast counts as a cube with sides of twice the
            // radius.
            const D3DVECTOR local = to.to_unit_space(i, at);
            BBox cube;
            cube.min = D3DVECTOR{local.x - t.radius, local.y - t.radius, local.z - t.radius};
            cube.max = D3DVECTOR{local.x + t.radius, local.y + t.radius, local.z + t.radius};
            inside = cube.overlaps(u.box);
          } else {
            // A cylinder, wider than a sphere at its rims: with radius 100, offsets of 60, 80 and
            // 100 give 10000 <= 10000 across and 100 <= 100 in z, so the unit is inside.
            const float dx = u.position.x - at.x, dy = u.position.y - at.y;
            inside = dx * dx + dy * dy <= t.radius * t.radius && std::fabs(u.position.z - at.z) <= t.radius;
          }
          if (!inside) continue;
        }
        if (u.knocked_down && (t.no_delay || source.runs)) continue;
        if (to.hit_unit(i, recno) == 2) break;
        source = check_source(t, to);
        check_spots(to, count);
      }
      return true;
    }
    // A sound whose unit or item is gone answers false before playing, which makes `process`
    // remove the trigger.
    case TO_SOUND: {
      bool source_lives = true;
      D3DVECTOR ignored;
      TriggerUnit u;
      if (t.source_kind == FROM_UNIT) source_lives = to.unit(t.source, u);
      if (t.source_kind == FROM_ITEM) source_lives = to.item_position(t.source, ignored);
      if (!source_lives) return false;
      to.play_trigger_sound(recno);
      return true;
    }
    default:
      return true;
  }
}

// Slots are indexed by record number and slot 0 stays unused, hence the extra block: 130 units
// need 130 / 64 + 1 = 3 blocks. Old positions may remain in `spots_`; the cleared flags keep them
// from being used.
void TriggerSystem::check_spots(TriggerReceivers& to, int count) {
  uint32_t mark = 0;
  const bool known = to.unit_moves(mark);
  const size_t blocks = size_t(count) / SPOT_BLOCK + 1;
  if (!known || !spots_known_ || mark != spots_mark_ || spot_blocks_read_.size() != blocks) {
    spot_blocks_read_.assign(blocks, 0);
    spots_.resize(blocks * SPOT_BLOCK);
  }
  spots_known_ = known;
  spots_mark_ = mark;
}

// Needs `check_spots` first with the same `count`, which sizes the cache. With 130 units, block 2
// starts at 128 and reads only 3 spots; when `recno` drops below 128 the outer loop moves on to
// block 1.
int TriggerSystem::next_in_sphere(TriggerReceivers& to, int recno, int count, const Trigger& t) {
  const float cx = t.position[0], cy = t.position[1], cz = t.position[2];
  const float r2 = t.radius * t.radius;
  while (recno >= 1) {
    const size_t block = size_t(recno) / SPOT_BLOCK;
    const int low = std::max(1, int(block) * SPOT_BLOCK);
    if (!spot_blocks_read_[block]) {
      const int last = std::min(count, int(block) * SPOT_BLOCK + SPOT_BLOCK - 1);
      to.unit_spots(low, last - low + 1, &spots_[size_t(low)]);
      spot_blocks_read_[block] = 1;
    }
    for (const TriggerUnitSpot* s = &spots_[size_t(recno)]; recno >= low; --recno, --s) {
      const float dx = s->position.x - cx, dy = s->position.y - cy, dz = s->position.z - cz;
      if (s->exists && dx * dx + dy * dy + dz * dz <= r2) return recno;
    }
  }
  return 0;
}

void TriggerSystem::process(TriggerReceivers& to) {
  if (triggers_.empty()) return;
  // Units moved since the last tick, whatever the mark says of them.
  forget_spots();
  // Ascending order with a downward walk puts the highest priority first. The sort is not stable,
  // so equal priorities have no fixed order.
  std::sort(triggers_.begin(), triggers_.end(),
            [](const std::unique_ptr<Trigger>& a, const std::unique_ptr<Trigger>& b) {
              return a->priority < b->priority;
            });
  const uint32_t now = to.now();
  for (int recno = count(); recno >= 1; --recno) {
    Trigger* t = (*this)[recno];
    if (!t) continue;
    // Handled before the expiry test, so `process` does not drop these by time; they act on each
    // tick the hero is inside.
    if (t->type & (FADEOUT | FADEIN | FOG)) {
      D3DVECTOR hero;
      const bool inside = to.hero_position(hero) && distance_sq(hero, t->position) <= t->radius * t->radius;
      if (inside) {
        if (t->type & FADEOUT) {
          if (t->payload) to.set_sector_active(t->payload, 0);
        } else if (t->type & FADEIN) {
          if (t->payload) to.set_sector_active(t->payload, 1);
        } else {
          to.set_fog_distance(static_cast<float>(t->fog_distance));
        }
      }
      continue;
    }
    // A waiting trigger with start and end both 1000 still acts at 1016; that clears `waiting`,
    // and the next tick removes it.
    if (t->is_expired(now)) {
      remove(recno);
      continue;
    }
    follow(*t, to);
    if (now < t->start_time) continue;
    t->waiting = 0;
    if (!deliver(recno, to)) remove(recno);
  }
}

int TriggerSystem::write(SaveWriter& w, const Scene& scene) const {
  w.record(&flag, 1);
  w.raw_u32(static_cast<uint32_t>(triggers_.size()));
  for (const auto& t : triggers_) {
    // Stays 0 when there is no payload or the scene does not list it.
    uint32_t number = 0;
    if (t->payload)
      for (int i = 1; i <= scene.sector_count(); ++i)
        if (scene.sector(i) == t->payload) number = static_cast<uint32_t>(i);
    uint8_t record[Trigger::RECORD_SIZE];
    t->write_record(record, number);
    w.record(record, sizeof record);
  }
  return 1;
}

// Answers 0 on a failed read; the old triggers are gone by then.
int TriggerSystem::read(SaveReader& r, const Scene& scene) {
  clear();
  if (!r.record(&flag, 1)) return 0;
  uint32_t n = 0;
  if (!r.raw_u32(&n) || !r.check_count(n, 1u << 20, Trigger::RECORD_SIZE, "triggers")) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t record[Trigger::RECORD_SIZE];
    if (!r.record(record, sizeof record)) return 0;
    auto t = std::make_unique<Trigger>();
    const uint32_t number = t->read_record(record);
    if (sector_trigger(t->type) && number != 0) {
      // Compared as unsigned before the cast, so a huge number cannot turn negative. In a scene of
      // 12 sectors, 13 is dropped and reading goes on with the next record.
      if (number > static_cast<uint32_t>(scene.sector_count()) || !scene.sector(static_cast<int>(number))) {
        error_reporter.note(
            "Saved trigger %u points at scene sector %u, which the scene no longer has; it is dropped", i + 1,
            number);
        continue;
      }
      t->payload = scene.sector(static_cast<int>(number));
    }
    triggers_.push_back(std::move(t));
  }
  return 1;
}
