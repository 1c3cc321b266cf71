// The geometric questions about an item: its footprint, a unit's attack reach, use by a unit and
// the angle of a point from its facing. They work in the item's own frame: its position is the
// origin and its heading turns the axes.
#include <cmath>

#include "data/item_res.h"
#include "foundation/turn_angle.h"
#include "items/item.h"
#include "items/items_imports.h"
#include "nations/nation_array.h"
#include "physics/path_geometry.h"

namespace {

constexpr float RADIANS_PER_DEGREE = 0.017453292f;
constexpr float HALF_PI = 1.5707964f;

struct Local {
  float x, y;
};

// A world point in the item's frame (the heading as a turn angle).
Local to_local(const Item& item, float x, float y) {
  TurnAngle h;
  // Turning by minus the heading lays the item's facing along local +x: at a heading of 90
  // degrees, a point 10 away along world +y comes out near (10, 0).
  h.set_radians(-double(item.heading));
  const float a = h.radians();
  const float dx = x - item.position.x, dy = y - item.position.y;
  return Local{std::cos(a) * dx - std::sin(a) * dy, std::sin(a) * dx + std::cos(a) * dy};
}

// An unknown type gives zero halves, so its footprint is only the margin around its position.
void half_sizes(const Item& item, int& w, int& l) {
  const ItemInfo* type = item_res[item.item_type];
  // Integer halves, toward zero.
  w = type ? type->width / 2 : 0;
  l = type ? type->height / 2 : 0;
}

}  // namespace

// Takes a world point and ignores its height, which in_attack_reach tests separately. Points on
// the edge count as inside.
bool Item::footprint_contains(float x, float y, float, int margin) const {
  int w = 0, l = 0;
  half_sizes(*this, w, l);
  const Local p = to_local(*this, x, y);
  const float wx = float(w + margin), ly = float(l + margin);
  return -wx <= p.x && p.x <= wx && -ly <= p.y && p.y <= ly;
}

// Unlike footprint_contains, this expects both ends already in the item's frame. A segment wholly
// inside the rectangle meets no edge and gives false.
bool Item::segment_crosses_footprint(float sx, float sy, float ex, float ey) const {
  int w = 0, l = 0;
  half_sizes(*this, w, l);
  const float fw = float(w), fl = float(l);
  const FloatPoint edges[4][2] = {
      {{-fw, -fl}, {-fw, fl}}, {{-fw, -fl}, {fw, -fl}}, {{fw, fl}, {fw, -fl}}, {{fw, fl}, {-fw, fl}}};
  const FloatPoint s{sx, sy}, e{ex, ey};
  for (const auto& edge : edges) {
    float d = 0, t = 0, u = 0;
    if (!segments_intersect(s, e, edge[0], edge[1], &d, &t, &u)) continue;
    // t and u are measured against d, not 1, so both must lie in 0..d for the crossing to fall
    // within both segments.
    if (0 <= u && u <= d && 0 <= t && t <= d) return true;
  }
  return false;
}

bool Item::in_attack_reach(int32_t unit, bool sweep) const {
  ItemUnitView u;
  if (!items_imports.unit_view(unit, recno, u) || !u.in_world) return false;
  // The second hand's item decides the bonus; the first hand counts only when the second is empty.
  // An attack range of 60 with a reach of 25 gives 85.
  const ItemInfo* hand = item_res[u.hand_item_types[1] ? u.hand_item_types[1] : u.hand_item_types[0]];
  const int32_t bonus = hand && hand->reach > 0 ? hand->reach : 0;
  if (!nation_array.is_hostile(nation, u.nation)) return false;
  const int32_t range = u.attack_range + bonus;
  if (!footprint_contains(u.position.x, u.position.y, u.position.z, range)) return false;
  if (std::fabs(u.position.z - position.z) > float(range)) return false;
  if (!sweep) {
    // The swings may come in either order: 40 and -30 accept bearings from -30 to 40.
    const int lo = u.swing_1 < u.swing_2 ? u.swing_1 : u.swing_2;
    const int hi = u.swing_1 < u.swing_2 ? u.swing_2 : u.swing_1;
    return float(lo) <= u.bearing_to_item && u.bearing_to_item <= float(hi);
  }
  const Local from = to_local(*this, u.position.x, u.position.y);
  float directions[5];
  int n = 0;
  directions[n++] = u.heading;
  directions[n++] = u.heading + float(u.swing_1) * RADIANS_PER_DEGREE;
  directions[n++] = u.heading + float(u.swing_2) * RADIANS_PER_DEGREE;
  // A swing past 90 degrees also gets a line at 90 on its own side. Swings of -120 and 45 test 0,
  // -120, 45 and -90; two wide swings fill all five places.
  for (int32_t swing : {u.swing_1, u.swing_2})
    if (swing > 90 || swing < -90) directions[n++] = u.heading + (swing > 0 ? HALF_PI : -HALF_PI);
  for (int i = 0; i < n; ++i) {
    const float tx = u.position.x + float(range) * std::cos(directions[i]);
    const float ty = u.position.y + float(range) * std::sin(directions[i]);
    const Local tip = to_local(*this, tx, ty);
    if (segment_crosses_footprint(from.x, from.y, tip.x, tip.y)) return true;
  }
  return false;
}

bool Item::can_be_used_by(int32_t unit) const {
  ItemUnitView u;
  if (!items_imports.unit_view(unit, recno, u) || !u.in_world) return false;
  const ItemInfo* type = item_res[item_type];
  const bool gate = class_code == CLASS_GATE;
  const int32_t max_hp = gate && type ? type->hit_points : 0;
  // Items of nation 0 or of the unit's own nation skip these checks. Another nation's item must be
  // a gate with hit points, not of kind 5, and approached from outside its front half; exactly 90
  // degrees to the side still passes.
  if (nation && nation != u.nation) {
    if (!gate) return false;
    const float a = angle_to(u.position);
    if (-90.0f < a && a < 90.0f) return false;
    if (max_hp < 1) return false;
    if (type && type->structure_kind == 5) return false;  // a wooden door
  }
  const float dx = u.position.x - position.x, dy = u.position.y - position.y;
  // 40000 is 200 squared, which saves the square root; height plays no part.
  return dx * dx + dy * dy <= 40000.0f;
}

// Facing minus direction, folded into -180 (excluded) to 180 (included). With heading 0, a point
// along +y lies at -90, also when the difference arrives as 270. A point exactly at the item has
// no direction and answers 0, which can_be_used_by takes as the front.
float Item::angle_to(const D3DVECTOR& point) const {
  if (point.x == position.x && point.y == position.y) return 0.0f;
  TurnAngle d;
  d.set_radians(std::atan2(double(point.y) - position.y, double(point.x) - position.x));
  TurnAngle f;
  f.set_degrees(double(heading) * 180.0 / 3.141592653589793);
  float a = TurnAngle(f.value() - d.value()).degrees();
  if (a > 180.0f) a -= 360.0f;
  if (a <= -180.0f) a += 360.0f;
  return a;
}
