/*
 * Turns an arrow's or a keg's blast trigger into one part step down and, for some line kinds, into
 * new blast triggers that carry this keg's number. Those wait in the shared trigger system, so the
 * keg may go only once its last animation is over and no listed trigger names it.
 */
#include "items/explosive_keg.h"

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "game/save_stream.h"
#include "game/trigger_system.h"
#include "items/structure_stages.h"

void ExplosiveKeg::init(int16_t type) {
  Item::init(type);
  part = structure_stages::last_part(*this);
}

float ExplosiveKeg::part_time_left() const {
  return structure_stages::animation_time_left(*this, structure_stages::line_animation(*this, part + 1));
}

// Its blasts read the keg's damage when they land, on a later pass: the keg stays while one of
// them is still listed.
bool ExplosiveKeg::blast_pending() const {
  for (int i = 1; i <= trigger_system.count(); ++i) {
    const Trigger* t = trigger_system[i];
    if (t && t->type == TriggerSystem::EXPLOSIVE_KEG_ATTACK && t->source_kind == TriggerSystem::FROM_ITEM &&
        t->source == recno)
      return true;
  }
  return false;
}

bool ExplosiveKeg::is_removable() {
  // A type without parts starts at part 0 as well; the last_part test keeps such a keg from
  // counting as spent.
  if (part != 0 || structure_stages::last_part(*this) <= 0 || blast_pending()) return false;
  switch (structure_stages::line_kind(*this, 1)) {
    case ItemInfo::PART_MODEL:
      return true;
    case ItemInfo::PART_ANIMATION:
    case ItemInfo::PART_MODEL_ANIMATION:
      return part_time_left() == 0.0f;
    default:
      return false;
  }
}

void ExplosiveKeg::explode() {
  const uint32_t now = frame_clock.game_ms;
  for (uint32_t group : {TriggerSystem::TO_ITEMS, TriggerSystem::TO_UNITS})
    trigger_system.add(TriggerSystem::EXPLOSIVE_KEG_ATTACK, group, 0, TriggerSystem::FROM_ITEM, recno, 1,
                       position.x, position.y, position.z, BLAST_RADIUS, 0, now, now, 1, nullptr, 0);
}

int ExplosiveKeg::on_trigger(int trigger_recno) {
  const Trigger* t = trigger_system[trigger_recno];
  if (!t || part == 0) return 1;
  const bool arrow =
      t->type == TriggerSystem::EXPLOSIVE_ARROW_ATTACK && t->source_kind == TriggerSystem::FROM_UNIT;
  const bool blast =
      t->type == TriggerSystem::EXPLOSIVE_KEG_ATTACK && t->source_kind == TriggerSystem::FROM_ITEM;
  if (!arrow && !blast) return 1;
  // The kind and the animation come from the line being left, so the part is kept here before
  // set_part changes it.
  const int32_t p = part;
  const char* animation = structure_stages::line_animation(*this, p);
  switch (structure_stages::line_kind(*this, p)) {
    case ItemInfo::PART_ANIMATION:
      // The part steps down even without an actor, but this kind explodes only with one;
      // PART_MODEL explodes either way, and PART_MODEL_ANIMATION steps without a blast.
      set_part(p - 1);
      if (active && actor) {
        play_once(animation);
        explode();
      }
      break;
    case ItemInfo::PART_MODEL:
      set_part(p - 1);
      explode();
      break;
    case ItemInfo::PART_MODEL_ANIMATION:
      set_part(p - 1);
      if (active && actor) play_once(animation);
      break;
    default:
      break;
  }
  // The flashes are added effects: the keg's removal detaches them and they burn out on their own.
  const ItemInfo* type = item_res[item_type];
  if (blast && active && actor && type) {
    // Emitter slots 2 and 3, counted from 0, and only for a keg's blast, not for an arrow.
    for (int e = 2; e < 4; ++e) {
      const char* script = type->emitter_scripts[e];
      if (!script || !*script) continue;
      add_effect(emitter_file(script).c_str(), type->emitter_offsets[e], type->emitter_angles[e], 0,
                 EFFECT_MS, 1);
    }
  }
  return 1;
}

int ExplosiveKeg::save(SaveWriter& w) const {
  if (!Item::save(w)) return 0;
  // The empty record must still be written, because load reads one after the item.
  return w.record(nullptr, 0);
}

int ExplosiveKeg::load(SaveReader& r) {
  const int got = Item::load(r);
  if (got == 0) return 0;
  // Read even for a dropped keg, so that the file goes on after it.
  return r.record(nullptr, 0) ? got : 0;
}
