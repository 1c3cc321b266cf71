/*
 * Moves structures down through the parts of their item type and times the effects that go with
 * it. step() is the one function here that changes the part: it reads the current part's line,
 * checks the hit points against it and lowers the part by one. The fade and animation helpers
 * compare start times kept in the actor with the game clock, so callers can wait for an effect to
 * finish.
 */
#include "items/structure_stages.h"

#include <cmath>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "items/item.h"
#include "models/actor.h"
#include "models/anim_def.h"

namespace structure_stages {

int line_kind(const Item& item, int32_t p) {
  const ItemInfo* type = item_res[item.item_type];
  // Part p is stored at index p - 1. The extra test against PARTS guards the fixed-size arrays
  // when a type's part count is larger.
  if (!type || p < 1 || p > type->part_count || p > ItemInfo::PARTS) return -1;
  return type->part_kinds[p - 1];
}

const char* line_animation(const Item& item, int32_t p) {
  const ItemInfo* type = item_res[item.item_type];
  if (!type || p < 1 || p > type->part_count || p > ItemInfo::PARTS) return nullptr;
  return type->part_animations[p - 1];
}

int32_t last_part(const Item& item) {
  const ItemInfo* type = item_res[item.item_type];
  if (!type) return 0;
  return type->part_count < ItemInfo::PARTS ? type->part_count : ItemInfo::PARTS;
}

int step(Item& item, int32_t hit_points) {
  const int32_t p = item.part;
  const int kind = line_kind(item, p);
  if (p <= 0 || kind < 0) return -1;
  const ItemInfo* type = item_res[item.item_type];
  // With a line value of 50, 60 hit points leave the item as it is and 50 let it step. Negative
  // hit points skip the test.
  if (hit_points >= 0 && hit_points > type->part_values[p - 1]) return -1;
  switch (kind) {
    case ItemInfo::PART_ANIMATION:
    case ItemInfo::PART_MODEL_ANIMATION: {
      const char* animation = line_animation(item, p);
      item.set_part(p - 1);
      // The actor is tested after set_part(), so the animation goes to the one the item has in its
      // new part.
      if (item.active && item.actor) item.play_once(animation);
      return kind;
    }
    case ItemInfo::PART_MODEL:
    case ItemInfo::PART_SECOND_MODEL:
      item.set_part(p - 1);
      return kind;
    default:
      return -1;
  }
}

void start_fade(Item& item, float rate) {
  if (!item.actor) return;
  item.actor->fade_start = frame_clock.game_ms;
  item.actor->fade_rate = rate;
}

bool fade_over(const Item& item) {
  const Actor* a = item.actor;
  if (!a || a->fade_rate >= 0.0f) return true;
  // A rate of -0.5 lasts 2000 ms and one of -0.2 lasts 5000 ms. A rate of 0 has returned above, so
  // there is no division by zero.
  return float(frame_clock.game_ms - a->fade_start) > 1000.0f / std::fabs(a->fade_rate);
}

float animation_time_left(const Item& item, const char* animation) {
  const Actor* a = item.actor;
  if (!a || !a->animation || !animation || !*animation) return 0.0f;
  const int32_t index = a->animation->find_action(animation);
  const AnimAction* action = index >= 0 ? a->animation->get_action(index, 0) : nullptr;
  if (!action) return 0.0f;
  // An action whose end is not after its start counts as length 0, which avoids an unsigned wrap
  // to a huge time.
  const uint32_t length = action->end > action->start ? uint32_t(action->end - action->start) : 0;
  const uint32_t elapsed = frame_clock.game_ms - a->action_start;
  return elapsed < length ? float(length - elapsed) : 0.0f;
}

bool blocked_walk_areas(uint8_t usage, int& selector) {
  switch (usage) {
    case 0:
      selector = -1;
      return true;
    case 1:
      selector = 1;
      return true;
    case 2:
      selector = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace structure_stages
