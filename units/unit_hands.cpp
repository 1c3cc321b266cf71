// What a unit holds in its hands, and the short random walks of an idle computer unit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "data/item_res.h"
#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "foundation/misc.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/bone_tree.h"
#include "models/model.h"
#include "models/plane.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "physics/track_res.h"
#include "units/unit.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "world/weapon_trail.h"
#include "world/world_scene.h"

namespace {

// Hangs item objects on a unit's hand bones and sends an idle unit on short walks.
// take_hand_weapon creates an item and passes it to set_hand_item, which keeps the item number and
// weapon trail of each hand, while attach_item_model hangs a model and changes neither. Both find
// the bone through bone_frame and finish with place_item. For the walks, set_wander_heading turns
// the body's velocity into wander_heading, idle_wander picks a target to one side of it and calls
// move_to, and add_wander_leg can append a second leg along the heading itself.
constexpr float DEGREE = float(std::numbers::pi / 180.0);

// The weapon trail's points of an item type.
TrailPoints trail_points(const ItemInfo& type) {
  TrailPoints p;
  p.count = type.blur_vertex_count;
  std::snprintf(p.texture, sizeof p.texture, "%s", type.blur_texture);
  // Copies the full BLUR_VERTICES array, including slots beyond count.
  for (int i = 0; i < ItemInfo::BLUR_VERTICES; ++i)
    p.points[i] = D3DVECTOR{type.blur_vertices[i][0], type.blur_vertices[i][1], type.blur_vertices[i][2]};
  return p;
}

}  // namespace

// Falls back to frame 0 when the model has no bone tree or the tree does not know the bone, so an
// unknown bone still gives a place to hang things. Without an actor or its plane the result is
// null.
Frame* Unit::bone_frame(int32_t bone) const {
  if (!actor || !actor->plane) return nullptr;
  int32_t index = 0;
  const Model* model = actor->definition ? actor->definition->model : nullptr;
  if (model && model->bone_tree) {
    index = model->bone_tree->find_bone(uint32_t(bone));
    if (index < 0) index = 0;
  }
  return actor->plane->get_frame(index);
}

void Unit::place_item(Item& item) {
  item.set_world(world);
  if (world_scene) WorldScene::move_item(world_scene, item.scene_links);
  if (item.actor && scene_sector) scene_sector->add_actor(item.actor);
}

void Unit::take_hand_weapon(int32_t hand, int16_t type) {
  // A crew member holds its engine's tool and a unit on a ladder its rungs.
  if (manned_engine || get_attached_item()) return;
  const bool left = hand == 1;
  const int32_t bone = left ? 3 : 2;
  // Type 0 creates nothing and passes 0 on, which empties the hand. Since no `old` pointer is
  // given, set_hand_item deletes the item held before.
  const int16_t made = type ? static_cast<int16_t>(item_array.create(type)) : 0;
  if (Item* item = made ? item_array[made] : nullptr) {
    item->prepare();
    item->set_visible(true);
  }
  set_hand_item(made, bone, left, nullptr);
}

// The hand owns its item: a replaced one is deleted unless the caller passes `old`, which then
// receives its number and with it the duty to dispose of it. `*old` is left untouched when the
// hand was empty or already held this same item, so the caller should set it beforehand.
Item* Unit::set_hand_item(int16_t item_recno, int32_t bone, bool left, int16_t* old) {
  int16_t& hand = left ? left_hand_item : right_hand_item;
  std::unique_ptr<WeaponTrail>& trail = left ? left_trail : right_trail;
  if (hand && hand != item_recno) {
    Item* current = item_array[hand];
    if (current) {
      // The old model has to leave the bone before its item is deleted or handed over, and the
      // trail belongs to the old item, so it goes too.
      if (current->actor && current->actor->get_frame()) current->actor->get_frame()->detach();
      trail.reset();
      if (old)
        *old = hand;
      else
        item_array.del(hand);
    }
  }
  hand = item_recno;
  Item* item = item_recno ? item_array[item_recno] : nullptr;
  // The number is already recorded here, so a unit without an actor still holds the item; it is
  // just not hung or placed.
  if (!item || !actor) return item;
  item->set_visible(true);
  if (bone) {
    item->hand_bone = bone;
    Frame* frame = bone_frame(bone);
    if (item->actor && frame) {
      if (Frame* own = item->actor->get_frame()) {
        // Hung on the bone: the item's own placement is the hand's.
        matrix_identity(own->local);
        own->set_parent(frame);
        own->invalidate();
      }
      // A trail needs at least two points to span a strip. An existing trail object is prepared
      // again rather than replaced.
      if (const ItemInfo* type = item_res[item->item_type]; type && type->blur_vertex_count >= 2) {
        if (!trail) trail = std::make_unique<WeaponTrail>();
        trail->prepare(item_recno, trail_points(*type));
      }
    }
  }
  place_item(*item);
  return item;
}

// Unlike set_hand_item, this neither records the item in a hand nor deletes what the hand holds,
// and it makes no trail. A hand other than 0 or 1 gives bone 0: the item is detached, shown and
// placed in the scene without a bone.
void Unit::attach_item_model(int16_t item_recno, int8_t hand) {
  Item* item = item_recno ? item_array[item_recno] : nullptr;
  if (!item) return;
  if (item->actor && item->actor->get_frame()) item->actor->get_frame()->detach();
  const int32_t bone = hand == 0 ? 2 : hand == 1 ? 3 : 0;
  item->set_visible(true);
  if (bone && actor) {
    if (Frame* frame = bone_frame(bone); frame && item->actor && item->actor->get_frame()) {
      matrix_identity(item->actor->get_frame()->local);
      item->actor->get_frame()->set_parent(frame);
      item->actor->get_frame()->invalidate();
    }
    item->hand_bone = bone;
  }
  place_item(*item);
}

// ---- wandering -----------------------------------------------------------------------------------

bool Unit::can_wander(float, float, float) const {
  return world_scene && static_cast<int16_t>(world_scene->path_space_flags()) != 0;
}

// Clears the wander flag along with both paths; idle_wander sets that flag again once it has asked
// for its move.
void Unit::reset_path() {
  path.clear();
  path_b.clear();
  waypoint_index = 0;
  path_value = 0;
  wander = 0;
}

void Unit::idle_wander() {
  const auto step_target = [&](float direction) {
    D3DVECTOR target = position;
    // Each axis draws its own length, so the target can lie well off the given direction: at 45
    // degrees, lengths of 20 in x and 100 in y lead to about 79 degrees.
    target.x += std::cos(direction) * float(misc.random(100) + 20);
    target.y += std::sin(direction) * float(misc.random(100) + 20);
    return target;
  };
  // A direction held as a byte angle: 256 steps to the turn.
  const auto byte_angle = [](float radians) {
    const float turn = 2.0f * float(std::numbers::pi);
    // The mask wraps negative angles into one turn: -90 degrees is step -64, which becomes 192, or
    // 270 degrees.
    const int step = int(std::lround(radians / turn * 256.0f)) & 255;
    return float(step) * turn / 256.0f;
  };
  // Modes 2 and 3 make a single sidestep, to a fixed side of the heading. The update at the end
  // leaves only 0 or 1, so each of them lasts for one call.
  if (wander_mode == 2 || wander_mode == 3) {
    const float spread = float(misc.random(45)) * DEGREE;
    const float half = float(std::numbers::pi / 2);
    const float direction =
        byte_angle(wander_mode == 2 ? wander_heading - half - spread : wander_heading + half + spread);
    const D3DVECTOR target = step_target(direction);
    if (can_wander(target.x, target.y, target.z)) move_to(target.x, target.y, target.z, 100);
  } else {
    float offset = float(misc.random(25)) * DEGREE + float(std::numbers::pi / 2);
    // fmod keeps the sign of its first argument, hence the correction below. The sidestep goes to
    // the side the unit already faces: with heading 90, facing 0 and a draw of 10, turn is 90,
    // offset becomes -100 and the direction is about -10 degrees, close to the facing.
    float turn = std::fmod((wander_heading - facing) / DEGREE, 360.0f);
    if (turn < 0) turn += 360.0f;
    if (turn < 180.0f) offset = -offset;
    const float direction = byte_angle(wander_heading + offset);
    const D3DVECTOR target = step_target(direction);
    if (can_wander(target.x, target.y, target.z) && move_to(target.x, target.y, target.z, 100) == 1 &&
        path.size() > 0)
      add_wander_leg();
  }
  wander = 1;
  wander_mode = (wander_mode + 1) % 2;
}

// Writes `tolerance` on each path, so the pointer must be valid. Siege weapons other than the
// battering ram get 0.5 and a clearance of three times their shape's size; other units get -1 and
// the plain body radius.
float Unit::wander_clearance(float* tolerance) const {
  const UnitType* t = unit_res[unit_type];
  *tolerance = -1.0f;
  const float body = float(unit_constants::body_r);
  if (!t || t->unit_class != UNIT_SIEGE_WEAPON || t->kind == UNIT_KIND_BATTERING_RAM) return body;
  *tolerance = 0.5f;
  switch (t->shape) {
    case SHAPE_SPHERE:
      return 3.0f * t->sphere[3];
    case SHAPE_BOX3D:
      // The largest absolute extent counts, and box[2] and box[5] are left out: -40, -25, 60 and
      // 25 give 180.
      return 3.0f * std::max({std::fabs(t->box[0]), std::fabs(t->box[1]), std::fabs(t->box[3]),
                              std::fabs(t->box[4])});
    case SHAPE_CYLINDER:
      return 3.0f * t->cylinder[3];
    default:
      return 3.0f * 2.0f * body;
  }
}

void Unit::add_wander_leg() {
  Waypoint* end = path.destination();
  PathSpace* space = world_scene ? world_scene->path_space(ai_controlled) : nullptr;
  if (!end || !space) return;
  // The end point is copied because the insertions below change the list it comes from.
  const D3DVECTOR from{end->x, end->y, end->z};
  D3DVECTOR to = from;
  to.x += std::cos(wander_heading) * float(misc.random(100) + 20);
  to.y += std::sin(wander_heading) * float(misc.random(100) + 20);
  const float ox = float(world_scene->origin_x), oy = float(world_scene->origin_y);
  float tolerance = 0.0f;
  const float clearance = wander_clearance(&tolerance);
  // The walk area's search runs in the scene's coordinates, with the walk's own search limit and
  // group band.
  WaypointList leg;
  space->find_path(from.x - ox, from.y - oy, from.z, to.x - ox, to.y - oy, to.z, leg, clearance, 0, 100,
                   formation_c, formation_a, tolerance);
  // Back to world coordinates, undoing the origin subtracted for the search; this must happen
  // before the points join the path.
  leg.offset(ox, oy, 0.0f);
  // The leg is walked after the first one: its points, taken from its start side, each become the
  // path's new destination (the list keeps the destination first).
  for (int i = 1; i <= leg.size(); ++i) path.insert_point(*leg.point(i));
}

void Unit::set_wander_heading(int32_t handle) {
  const CollisionObject* body = physis_sys.get(handle);
  if (!body) {
    wander_heading = facing;
    return;
  }
  // Projects a point along the body's horizontal velocity and takes its direction as the heading.
  // bearing_to_point is in degrees and facing in radians: facing 90 degrees with a bearing of 30
  // gives a heading of 60.
  const D3DVECTOR point{position.x + body->current.velocity.x * 46.1f,
                        position.y + body->current.velocity.y * 46.1f, position.z};
  wander_heading = facing - bearing_to_point(point) * DEGREE;
}

void Unit::set_track(const char* track_name) {
  // With no name or no track table the current track stays as it is.
  if (!track_name || !world_scene || !world_scene->track_res) return;
  track_recno = world_scene->track_res->find_track(track_name);
}
