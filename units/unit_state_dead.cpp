// A unit taken out of the fight at once by a script or its AI: no death animation, no kill credit.
#include <cstdint>

#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "models/plane.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_state.h"

namespace {

constexpr float FADE_RATE = -0.1f;
constexpr int32_t RETREATED = -1;

void start_fade(Actor& actor, int32_t alpha) {
  actor.fade_rate = FADE_RATE;
  actor.fade_start = frame_clock.game_ms;
  actor.fade_alpha = alpha;
}

Item* live_item(int16_t recno) {
  return recno > 0 && recno <= item_array.size() && !item_array.is_deleted(recno) ? item_array[recno]
                                                                                  : nullptr;
}

}  // namespace

int32_t set_unit_dead(int32_t recno) {
  Unit* u = unit_array[recno];
  if (!u) return 0;
  if (Actor* a = u->actor) {
    a->shape_kind = 0;
    if (u->ai_controlled) {
      // A unit that has retreated is already fading: it goes on from where it stands.
      const int32_t alpha = u->retreat == RETREATED && a->plane ? int32_t(a->plane->get_tint() >> 24) : 255;
      start_fade(*a, alpha);
    }
  }
  if (u->ai_controlled) {
    for (const int16_t hand : {u->right_hand_item, u->left_hand_item})
      if (Item* item = live_item(hand); item && item->actor) start_fade(*item->actor, 255);
  }
  u->status_bar.reset();
  if (Actor* second = u->effect_actor) {
    if (second->sector) second->sector->remove_actor(second);
    delete second;
    u->effect_actor = nullptr;
  }
  if (u->actor) u->actor->set_shadow(0);
  // With an extra life left this refills the unit instead.
  u->set_hit_point(0);
  return 1;
}
