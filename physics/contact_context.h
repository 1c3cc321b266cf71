// The contact queries of the collision world: which body, item or item stack a moving object touches
// first, and whether turning a box-shaped object would sweep it through a neighbour (units in the
// way are pushed aside). The candidates are the neighbours that the scene lists near the object give,
// in the scenes' order (units, then items, then stacks of each scene); the caller gathers them from
// the world scenes that meet the query's search box.
#pragma once

#include <cstdint>
#include <span>

#include "engine3d/math3d.h"

class Actor;
class CollisionObject;
class PhysisSys;
class Scene;

// One neighbour of a contact query as the scene lists give it.
struct ContactNeighbour {
  enum Source : int32_t { UNIT, ITEM, STACK };
  Source source = UNIT;
  Actor* actor = nullptr;           // a unit's body actor, an item's actor, the actor of a stack's item
  CollisionObject* body = nullptr;  // the collision object of that actor, null when none
  float x = 0.0f;                   // the unit's or item's position
  float y = 0.0f;
  int16_t type_code = 0;      // items and stacks: the ITEMTYPE entry number of the item's type
  bool crews_engine = false;  // units: crews a siege engine (crew state or engine record set)
  bool prisoner = false;      // units
  bool world_object = true;   // items: the type has a world object or sets "NeedCollision"
  bool item_deleted = false;  // stacks: the item it names is deleted
};

class ContactContext {
 public:
  // The handle of the first body that the object touches when it moves by `move` (world units), 0
  // when none; t is the fraction of the move at the contact (0: touching at the start). Sets the
  // object's contact flags; a unit body found touching at the start shrinks a little (never below
  // nine tenths of its size when added). `attached_body` is the body of the unit attached to the
  // object's unit, or null.
  int32_t first_contact(CollisionObject& object, const D3DVECTOR& move, float& t,
                        std::span<const ContactNeighbour> neighbours,
                        CollisionObject* attached_body = nullptr);
  // The box in which first_contact looks for neighbours (scenes meeting it).
  static BBox first_contact_search_box(const CollisionObject& object, const D3DVECTOR& move);

  // 1 when turning the box-shaped object to the angles would sweep it through a neighbour, 0 when the
  // turn is free (and for any other shape). Units in the way are pushed aside (not prisoners, nor
  // bodies already pushed or of kinds that are never pushed).
  int32_t turn_blocked(CollisionObject& object, float heading, float pitch, float roll,
                       std::span<const ContactNeighbour> neighbours);
  // The box in which turn_blocked looks for neighbours.
  static BBox turn_search_box(const CollisionObject& object);

  // The item a flying projectile hits: its record number, 0 when none. `start` and `move` are the
  // projectile's movement over this tick in world units. A direct hit writes t along the move
  // extended by twice the model's radius; a hit that the look-ahead predicted writes where it falls
  // within this tick (1: at its end). Reads and updates the look-ahead record of the projectile that
  // owns the object's actor (none: no hit); never changes the object. `scene` is the scene whose
  // items are searched (null: none).
  int32_t projectile_item_cast(Scene* scene, CollisionObject& object, const D3DVECTOR& start,
                               const D3DVECTOR& move, float& t);

  // The look-ahead of a projectile type: how far ahead (ms) its straight flight is tested, and the
  // vertical launch speed taken off its velocity for that test. Types without a row start none.
  struct LookAheadRow {
    uint32_t time = 0;
    float vertical_speed = 0.0f;
    bool present = false;
  };
  static constexpr int PROJECTILE_TYPES = 6;
  void set_look_ahead(int32_t type, uint32_t time_ms, float vertical_speed);
  const LookAheadRow* look_ahead_of(int32_t type) const {
    return type >= 0 && type < PROJECTILE_TYPES && look_ahead[type].present ? &look_ahead[type] : nullptr;
  }
  LookAheadRow look_ahead[PROJECTILE_TYPES];

  // Placement queries on the world's blocks and bodies.
  // True when the actor's place (truncated to whole units) has a floor and its shape overlaps no
  // other body's actor: the actor may stand there.
  bool actor_fits(const Actor& actor, int selector) const;
  // True when the first block whose box holds the point has a floor below it there, or a surface
  // less than 4.0 above it.
  bool point_on_walk_area(float x, float y, float z, int selector) const;

  PhysisSys* world = nullptr;
};
