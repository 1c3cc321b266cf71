// Ladders: the item class units climb, the rung spacing and the placement values that make each
// hero's model meet the rungs (by the unit type's name, compared exactly; others take the default).
#pragma once

#include <cstdint>

namespace ladder {

inline constexpr int16_t ITEM_CLASS = 11;
inline constexpr int32_t RUNG = 22;

struct HeroPlacement {
  const char* type_name;
  float distance_on;       // from the ladder along its forward axis when getting on
  float drop_on_top;       // below the top when getting on there
  float extra_drop[2];     // more below the top by the rung count: even, odd
  float rise_off_top;      // up when getting off at the top
  float step_off_top;      // forward when getting off at the top
  float last_climb_rungs;  // rungs below the top where the last climb up starts
};

const HeroPlacement& placement_for(const char* type_name);

}  // namespace ladder
