// What the trigger system reaches in the running game: the sectors, the camera manager's fog
// distance, the game clock, the units as they stand and the items of the per-frame update list,
// which a trigger reaches by their footprints, and the sound manager, which plays a sound trigger's
// sound at its position; a unit it reaches takes the hit itself.
#include "engine3d/scene_sector.h"
#include "flow/game.h"
#include "foundation/frame_clock.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "media/sound_man.h"
#include "models/actor.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"

namespace {

// An adapter with no fields of its own: its calls read the global arrays and managers afresh, so
// one instance need last no longer than one pass of the trigger system. A record number that holds
// nothing is answered with false, 0, the unchanged point or no action.
class GameTriggerReceivers final : public TriggerReceivers {
 public:
  uint32_t now() override { return frame_clock.game_ms; }
  bool hero_position(D3DVECTOR& out) override {
    const Unit* hero = unit_array[units_imports.controlled_unit()];
    if (!hero) return false;
    out = hero->position;
    return true;
  }
  void set_sector_active(SceneSector* sector, int on) override {
    sector->set_active(static_cast<uint8_t>(on));
  }
  void set_fog_distance(float distance) override { camera_manager.fog_distance = distance; }
  int unit_count() override { return unit_array.size(); }
  bool unit(int recno, TriggerUnit& out) override {
    const Unit* u = unit_array[recno];
    if (!u) return false;
    const UnitType* t = unit_res[u->unit_type];
    // Clears what the caller's previous unit left in the record. The box is written below just
    // when the type is known, and would otherwise carry over from one unit to the next.
    out = TriggerUnit();
    out.position = u->position;
    out.trigger_mask = t ? t->trigger_mask : 0;
    out.action = u->action;
    // The actor's own start time counts when there is an actor; a unit without one falls back on
    // its animation start.
    out.action_start = u->actor ? u->actor->action_start : u->anim_start_time;
    out.attacking = u->is_attack_action();
    out.knocked_down = u->fallen_time != 0;
    out.box_shape = t && t->shape == SHAPE_BOX3D;
    if (t) {
      out.box.min = D3DVECTOR{t->box[0], t->box[1], t->box[2]};
      out.box.max = D3DVECTOR{t->box[3], t->box[4], t->box[5]};
    }
    return true;
  }
  void unit_spots(int first, int n, TriggerUnitSpot* out) override { unit_array.spots(first, n, out); }
  bool unit_moves(uint32_t& mark) override {
    mark = unit_array.moves;
    return true;
  }
  // Brings a world point into the unit's own axes, using the actor's matrix or, without an actor,
  // one built from facing and position. A missing unit gives the point back unchanged.
  D3DVECTOR to_unit_space(int recno, const D3DVECTOR& point) override {
    const Unit* u = unit_array[recno];
    if (!u) return point;
    D3DMATRIX m;
    if (u->actor) {
      u->actor->get_world_matrix(m);
    } else {
      matrix_rotation_angles(m, u->facing, 0.0f, 0.0f);
      matrix_set_position(m, u->position);
    }
    // A rigid placement: its inverse is the transposed rotation after taking off the position.
    const D3DVECTOR d{point.x - m.m[3][0], point.y - m.m[3][1], point.z - m.m[3][2]};
    // Each component is the offset's dot product with one rotation row. With rows (0,1,0),
    // (-1,0,0) and (0,0,1), an offset of (0,3,0) becomes (3,0,0). This holds for matrices without
    // scaling.
    return D3DVECTOR{d.x * m.m[0][0] + d.y * m.m[0][1] + d.z * m.m[0][2],
                     d.x * m.m[1][0] + d.y * m.m[1][1] + d.z * m.m[1][2],
                     d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2]};
  }
  int hit_unit(int recno, int trigger_recno) override {
    Unit* u = unit_array[recno];
    return u ? u->hit_by_trigger(static_cast<int16_t>(trigger_recno)) : 0;
  }
  int item_count() override { return modify_item_array.size(); }
  bool item_exists(int recno) override { return modify_item_array[recno] != nullptr; }
  bool item_in_footprint(int recno, const D3DVECTOR& point, int radius) override {
    const Item* item = modify_item_array[recno];
    return item && item->footprint_contains(point.x, point.y, point.z, radius);
  }
  // Searches downward and returns the first match, or 0 for none, so a caller can go on from the
  // result less one. If items 4 and 2 match, starting at 5 gives 4, starting at 3 gives 2, and
  // starting at 1 gives 0.
  int next_item_in_footprint(int from, const D3DVECTOR& point, int radius) override {
    for (int i = from; i >= 1; --i) {
      const Item* item = modify_item_array[i];
      if (item && item->footprint_contains(point.x, point.y, point.z, radius)) return i;
    }
    return 0;
  }
  void hit_item(int recno, int trigger_recno) override {
    if (Item* item = modify_item_array[recno]) item->on_trigger(trigger_recno);
  }
  // Looks in item_array, not in the modify_item_array the other item calls use, so the number must
  // be one of item_array's.
  bool item_position(int recno, D3DVECTOR& out) override {
    const Item* item = item_array[recno];
    if (!item) return false;
    out = item->position;
    return true;
  }
  void play_trigger_sound(int trigger_recno) override {
    const Trigger* t = trigger_system[trigger_recno];
    if (!t) return;
    const SoundTriggerInfo info{t->victim, D3DVECTOR{t->position[0], t->position[1], t->position[2]},
                                t->radius, t->end_time};
    sound_man.play_trigger_sound(static_cast<int16_t>(trigger_recno), info);
  }
};

}  // namespace

// The receivers live on the stack for this one call, so no reference to them may be kept after
// process returns.
void Game::process_triggers() {
  GameTriggerReceivers receivers;
  trigger_system.process(receivers);
}
