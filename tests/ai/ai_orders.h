// What the AI tests share: soldier types every blow strikes, the unit's task set by hand, one think
// of an AI type's script, the current and queued actions read back as plain orders, and seeds whose
// first draws are known.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "ai/unit_script_res.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"
#include "units/unit_res.h"
#include "units/unit_task.h"

namespace ai_orders {

// A soldier type of the class with 1000 hit points, struck by every blow ("E" searches find its
// units).
inline int16_t add_type(const char* name, int16_t cls) {
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "%s", name);
  t.hit_points = 1000;
  t.unit_class = cls;
  t.trigger_mask = 0xFFFFFFFFu;
  return int16_t(unit_res.add(std::move(t)));
}

struct Order {
  int32_t type, priority, p1, p2, p3;
  uint32_t expiry;
};

inline int32_t think(int16_t ai_type, Unit& u) {
  UnitScript s;
  s.ai_type = ai_type;
  return s.think(u);
}

// The current action first, then the queued ones.
inline std::vector<Order> orders(const Unit& u) {
  std::vector<Order> out;
  if (!u.action_queue) return out;
  if (u.action_queue->current.type) {
    const UnitAction& a = u.action_queue->current;
    out.push_back({a.type, a.priority, a.p1, a.p2, a.p3, a.expiry});
  }
  for (const UnitAction& a : u.action_queue->queued)
    out.push_back({a.type, a.priority, a.p1, a.p2, a.p3, a.expiry});
  return out;
}

// The first order of that type.
inline std::optional<Order> find(const std::vector<Order>& o, int32_t type) {
  for (const Order& x : o)
    if (x.type == type) return x;
  return std::nullopt;
}

inline void give(Unit& u, int32_t code, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0) {
  u.task = UnitTask{};
  u.task.code = code, u.task.param1 = p1, u.task.param2 = p2, u.task.param3 = p3;
}

// A seed whose first draws of 0..n-1 are the values given (-1: any value).
inline uint32_t seed_drawing(const std::vector<std::pair<int, int>>& draws) {
  for (uint32_t seed = 1;; ++seed) {
    Misc probe;
    probe.set_seed(seed);
    bool all = true;
    for (const auto& [n, value] : draws) {
      const int v = probe.random(n);
      if (value >= 0 && v != value) all = false;
    }
    if (all) return seed;
  }
}

// A seed whose first draw of 0..n-1 is `value`.
inline uint32_t seed_drawing(int n, int value) {
  return seed_drawing({std::pair{n, value}});
}

inline uint32_t now() {
  return frame_clock.game_ms;
}

}  // namespace ai_orders
