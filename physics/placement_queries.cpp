/*
 * Answers whether an actor has floor and free room where it stands, and whether a point lies on or
 * just under walkable ground.
 */
#include <cmath>

#include "models/actor.h"
#include "physics/contact_context.h"
#include "physics/ground_query.h"
#include "physics/overlap_tests.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"

namespace {

// A surface above the point counts as walkable when nearer than this.
constexpr float STEP_UP = 4.0f;

}  // namespace

bool ContactContext::actor_fits(const Actor& actor, int selector) const {
  if (!world) return false;
  D3DVECTOR p;
  actor.get_position(p);
  const WalkableBlock* block = nullptr;
  int32_t polygon = 0;
  if (!floor_search(world->blocks, world->block_count, std::trunc(p.x), std::trunc(p.y), std::trunc(p.z),
                    0.0f, selector, &block, &polygon, true))
    return false;
  // Scans the whole object table, so inactive bodies block a placement too.
  for (auto [h, o] : world->objects) {
    if (o.handle == 0 || !o.actor || o.actor == &actor) continue;
    if (actor_shapes_overlap(actor, *o.actor)) return false;
  }
  return true;
}

bool ContactContext::point_on_walk_area(float x, float y, float z, int selector) const {
  if (!world) return false;
  // The first block whose box holds the point, height included, decides alone; later overlapping
  // blocks are not asked.
  for (int i = 0; i < world->block_count; ++i) {
    const WalkableBlock& b = world->blocks[i];
    if (!(x >= b.box[0] && x <= b.box[3] && y >= b.box[1] && y <= b.box[4] && z >= b.box[2] && z <= b.box[5]))
      continue;
    PathSpace* space = b.path_space_for(selector);
    if (!space) return false;
    int above = 0, below = 0;
    float above_h = 0.0f, below_h = 0.0f;
    space->floor_at(std::trunc(x) - float(b.origin_x), std::trunc(y) - float(b.origin_y), z, 0.0f, &above,
                    &above_h, &below, &below_h, false);
    // A floor below counts at any depth, one above only within STEP_UP: for z 100, a surface at
    // 103 passes and one at 104 does not.
    return below != 0 || (above != 0 && above_h - z < STEP_UP);
  }
  return false;
}
