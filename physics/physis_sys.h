// The collision and movement world (global `physis_sys`): the walk areas of the attached scenes as
// walkable blocks, a collision object per moving or blocking actor by handle, and the per-tick step
// that moves the active bodies over the walk areas and writes the result back to their actors.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"
#include "physics/collision_object.h"
#include "physics/contact_context.h"

class Actor;
class GamePlayRes;
class PathSpace;
class Scene;

// One attached scene walk area: its two path spaces, the scene origin (path-space coordinates are
// relative to it) and the scene's box in world units (minimum x, y, z, then maximum x, y, z).
struct WalkableBlock {
  PathSpace* path_space = nullptr;
  PathSpace* alt_path_space = nullptr;
  int32_t origin_x = 0, origin_y = 0;
  float origin_xf = 0, origin_yf = 0, origin_zf = 0;
  float box[6] = {};

  // A non-zero selector takes `path_space` (or the other when null); selector 0 the other way round.
  PathSpace* path_space_for(int selector) const {
    if (selector != 0) return path_space ? path_space : alt_path_space;
    return alt_path_space ? alt_path_space : path_space;
  }
  bool contains_xy(float x, float y) const {
    return x >= box[0] && x <= box[3] && y >= box[1] && y <= box[4];
  }
};

class PhysisSys {
 public:
  static constexpr int MAX_BLOCKS = 27;

  PhysisSys();
  ~PhysisSys();
  PhysisSys(const PhysisSys&) = delete;
  PhysisSys& operator=(const PhysisSys&) = delete;

  // ---- lifecycle ------------------------------------------------------------------------------
  // Stopped clock, friction on, gravity scale 1.0, no blocks, no bodies.
  void create();
  // Drops the blocks and deletes every body.
  void destroy();
  void recreate() {
    destroy();
    create();
  }
  // Starts (non-zero) or freezes the clock; starting it measures the next step from now.
  void reset_clock(int16_t flag);
  void set_gravity_scale(float value) { gravity_scale = value; }
  // The scene whose items projectiles are cast against: the active world's, set by the world while
  // it is active (null: none).
  Scene* item_scene = nullptr;
  // The projectiles' gravity factors from the "THROWI" section of the gameplay settings, when the
  // settings hold that section.
  void read_throw_gravity(const GamePlayRes& settings);
  // The gravity factor of a projectile kind (2, 3, 4, 5, 18); 1.0 for any other.
  float throw_gravity_of(int32_t kind) const;

  // ---- walkable blocks ------------------------------------------------------------------------
  // Appends a block unless one with exactly this pair is attached already. A world that would
  // attach more than MAX_BLOCKS walk areas gets a warning naming the walk area, and the block is
  // left out (answers false).
  bool attach_path_spaces(PathSpace* path_space, PathSpace* alt_path_space, int32_t origin_x,
                          int32_t origin_y, const float box[6], const char* name = nullptr);
  // Removes the last block with exactly this pair; bodies standing on either lose their floor.
  void detach_path_spaces(PathSpace* path_space, PathSpace* alt_path_space);
  // The first block that holds the path space (as either of its two), or none.
  const WalkableBlock* block_of(const PathSpace* space) const;
  int32_t block_count = 0;
  WalkableBlock blocks[MAX_BLOCKS];

  // A fresh stamp for the walk-area clearance and move checks. The counter is never reset (not even
  // between steps or worlds) and is 64 bits wide, so a polygon's stamp from an earlier check never
  // equals a new one, and no stamp is 0, the mark of a polygon that no check passed.
  uint64_t next_visit_stamp() { return ++visit_counter; }

  // ---- bodies ---------------------------------------------------------------------------------
  // A body for the actor's bounding shape; -2 when refuse is non-zero.
  int32_t add(Actor* actor, float mass, int32_t kind, int16_t refuse, int16_t material, int16_t active);
  void remove(int32_t handle);
  CollisionObject* get(int32_t handle) const { return objects.get(handle); }
  bool is_active(int32_t handle) const {
    const CollisionObject* o = get(handle);
    return o && o->active_slot != 0;
  }
  void set_active(int32_t handle, int on);
  void update_shape(int32_t handle, float mass, int32_t kind, int16_t refuse, int16_t material,
                    int16_t active);
  // Half sizes of an actor's bounding shape.
  static D3DVECTOR shape_extents(const Actor& actor);
  // Whether the actor's shape at its position stands on a walk area of the group and overlaps no
  // other body.
  bool actor_fits(const Actor& actor, int32_t group);
  int32_t active_count() const;

  // Moves every active body once (a logic tick).
  void step();

  // ---- requests of units and items ------------------------------------------------------------
  bool try_move(Actor& actor, const D3DVECTOR& position);
  bool try_turn(Actor& actor, float heading, float pitch, float roll);
  void snap_to_floor(int32_t handle);
  // Sets the state of the walk-area polygons under a box; 1 done, 0 refused (a polygon to block is
  // stood on).
  int block_box(float min_x, float min_y, float min_z, float max_x, float max_y, float max_z,
                const D3DMATRIX* matrix, int selector, int32_t state, int mode);
  // Sets the state of the polygon under a point; its number (path space out) or 0.
  int block_point(float x, float y, float z, int selector, int32_t state, PathSpace** out_space);

  // ---- ground queries (world units) -----------------------------------------------------------
  // Keeps a body's floor record on the walk area at (x, y, z): walks from the known polygon, then
  // searches all blocks, then takes the nearest polygon.
  bool track_floor(PathSpace*& space, int32_t& polygon, int selector, float x, float y, float z, float r,
                   float previous_height, int32_t kind);
  // Whether (x, y, z) stands on a walk area of the selector: the floor search finds a polygon there
  // that holds (x, y) and is not blocked (the nearest polygon of a point beside the walk area does
  // not count).
  bool is_on_walk_area(float x, float y, float z, int selector);
  // track_floor, then the floor height and ground normal there (height 0 and up without a floor).
  void ground_at(D3DVECTOR& normal, float& height, PathSpace*& space, int32_t& polygon, int selector, float x,
                 float y, float z, float r, int32_t kind);
  void ground_at_polygon(D3DVECTOR& normal, float& height, PathSpace* space, int32_t polygon, float x,
                         float y) const;
  void normal_at(D3DVECTOR& normal, PathSpace* space, int32_t polygon, float x, float y) const;

  // ---- movers (per tick) ----------------------------------------------------------------------
  void move_body(CollisionObject& object, uint32_t now, float dt);
  void move_projectile(CollisionObject& object, uint32_t now, float dt);
  static float friction_coefficient(const CollisionObject& object, bool moving);
  // The gravity factor of a body that is no projectile.
  float body_gravity(const CollisionObject& object) const;

  ContactContext contacts;
  uint32_t last_step_time = 0;
  uint64_t visit_counter = 0;
  int16_t clock_running = 0;
  float gravity_scale = 1.0f;
  int16_t friction_enabled = 1;
  CollisionObjectTable objects;
  // Active list: body pointers by record number; a freed record is reused by the next activation.
  std::vector<CollisionObject*> active_list;
  std::vector<int32_t> active_free;
  // Gravity factors of the projectile kinds 2, 3, 4, 5 and 18 ("ARW_GL", "PROJ_GL", "EXPL_GL",
  // "STC_GL", "CAN_GL").
  float throw_gravity[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

 private:
  // The neighbours the contact queries examine: every other body whose actor stands in the box
  // (x and y).
  void gather_neighbours(const CollisionObject& object, const BBox& box);
  int32_t first_contact(CollisionObject& object, const D3DVECTOR& move);
  int32_t first_contact(CollisionObject& object, const D3DVECTOR& move, float& t);
  // The hits of a projectile's move: the body it strikes first (not its shooter, nor a unit it
  // spares), weighed against the item cast. True when the projectile took a hit and stops where it
  // was.
  bool projectile_struck(CollisionObject& object, const D3DVECTOR& move);
  bool slide_along_wall(CollisionObject& object, PathSpace* space, int32_t polygon, D3DVECTOR& position,
                        const D3DVECTOR& new_position, D3DVECTOR& velocity_out, float sub);
  bool occupied(const PathSpace* space, int32_t polygon, int selector) const;
  std::vector<ContactNeighbour> neighbours_;
  // The bodies' places at the start of the running step, sorted by x.
  struct PlacedBody {
    float x, y;
    int32_t handle;
  };
  std::vector<PlacedBody> snapshot_;
  std::vector<int32_t> candidates_;
  bool in_step_ = false;
};

extern PhysisSys physis_sys;
