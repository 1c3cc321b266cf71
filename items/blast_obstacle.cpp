/*
 * Reacts only to keg blasts sent by items: each takes the keg's damage off, and the part steps
 * down at most once per blast, when the hit points have fallen to the current part's value.
 */
#include "items/blast_obstacle.h"

#include "data/item_res.h"
#include "game/save_stream.h"
#include "game/trigger_system.h"
#include "items/structure_stages.h"

void BlastObstacle::init(int16_t type) {
  Item::init(type);
  stats.init(*this);
  part = structure_stages::last_part(*this);
}

int BlastObstacle::on_trigger(int trigger_recno) {
  const Trigger* t = trigger_system[trigger_recno];
  if (!t || t->type != TriggerSystem::EXPLOSIVE_KEG_ATTACK || t->source_kind != TriggerSystem::FROM_ITEM)
    return 1;
  const float d = ObstacleHitPoints::keg(t->source);
  stats.take(d);
  const ItemInfo* type = item_res[item_type];
  // Parts count from 1 and part_values from 0, so part 3 compares with part_values[2]. The damage
  // stays taken when no step follows.
  if (part == 0 || d == 0.0f || !type || structure_stages::line_kind(*this, part) < 0 ||
      stats.hit_points > type->part_values[part - 1])
    return 1;
  if (stats.step(*this) && active && actor) ObstacleHitPoints::hit_effects(*this);
  return 1;
}

int BlastObstacle::save(SaveWriter& w) const {
  return save_with_block(w, [this](std::vector<uint8_t>& block) { stats.write(block); });
}

int BlastObstacle::load(SaveReader& r) {
  const int got = Item::load(r);
  return got == 0 ? 0 : stats.read(r, *this, got);
}
