// The first part's village square: the items that stop a walking unit (those with a body) stand clear
// of the way its captain plans north to the keep. A path search does not see them: one on that way
// stops the troop, which then finds its way round only by the luck of its wander steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "flow/battle.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "physics/waypoint_list.h"
#include "tests/flow/battle_folder_test.h"
#include "units/unit.h"
#include "units/unit_array.h"

namespace {

using VillageSquareTest = BattleFolderTest;

// The horizontal distance from p to the segment a-b.
float distance_to_segment(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay, length_sq = dx * dx + dy * dy;
  const float t =
      length_sq > 0.0f ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length_sq, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

TEST_F(VillageSquareTest, ItemsWithABodyStandOffTheTroopsWayNorth) {
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  Unit* captain = unit_array[unit_array.find_by_name("Captain Aldo")];
  ASSERT_NE(captain, nullptr);
  ASSERT_NE(captain->world_scene, nullptr);
  const D3DVECTOR from = captain->position;
  // 2400 toward the keep's gate, as the troop marches out.
  const float gate_x = 9000.0f, gate_y = 20000.0f;
  const float toward = std::hypot(gate_x - from.x, gate_y - from.y);
  ASSERT_GT(toward, 3000.0f);
  const float to_x = from.x + (gate_x - from.x) * 2400.0f / toward,
              to_y = from.y + (gate_y - from.y) * 2400.0f / toward;
  ASSERT_EQ(captain->move_to(to_x, to_y, from.z, 20000), 1);
  const WaypointList& way = captain->path;
  ASSERT_GT(way.size(), 0);

  // Clear by the item's half diagonal and the captain's half size.
  const CollisionObject* own =
      captain->actor && captain->actor->collision ? physis_sys.get(captain->actor->collision) : nullptr;
  ASSERT_NE(own, nullptr);
  const float own_half = std::max(own->extents.x, own->extents.y);
  ASSERT_GT(own_half, 0.0f);

  int bodies = 0;
  for (int32_t n = 1; n <= item_array.size(); ++n) {
    if (item_array.is_deleted(n)) continue;
    const Item& item = *item_array[n];
    const CollisionObject* body =
        item.actor && item.actor->collision ? physis_sys.get(item.actor->collision) : nullptr;
    if (!body || std::hypot(item.position.x - from.x, item.position.y - from.y) > 1500.0f) continue;
    ++bodies;
    SCOPED_TRACE(item.name);
    const float clear = std::hypot(body->extents.x, body->extents.y) + own_half;
    float nearest_way = 1e9f;
    for (int i = 0; i < way.size(); ++i) {
      const Waypoint& a = *way.point(i);
      const Waypoint& b = *way.point(i + 1);
      nearest_way =
          std::min(nearest_way, distance_to_segment(item.position.x, item.position.y, a.x, a.y, b.x, b.y));
    }
    EXPECT_GT(nearest_way, clear) << "on the captain's way north";
  }
  EXPECT_GT(bodies, 0) << "the square's chest has a body";
}

}  // namespace
