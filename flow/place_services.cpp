/*
 * Gives places their view of nations, units, items and scenes, and creates the places a map
 * describes. PlaceServicesOfNations answers from the nation array; GamePlaceServices adds the rest
 * and owns the list links that tie each place to a world scene. update_sector makes those links on
 * demand and moves them as the place moves, and leave_sector has to be called before the place
 * goes away. Units and items are named by record number and looked up at each call.
 */
#include "flow/place_services.h"

#include <memory>
#include <unordered_map>

#include "data/item_res.h"
#include "game/place.h"
#include "game/place_array.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "nations/nation_array.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_scene.h"
#include "world/world_scene_objects.h"

bool PlaceServicesOfNations::nation_exists(int32_t nation) {
  return nation_array[nation] != nullptr;
}

bool PlaceServicesOfNations::is_hostile(int32_t a, int32_t b) {
  return nation_array.is_hostile(a, b) != 0;
}

int PlaceServicesOfNations::relation_status(int32_t a, int32_t b) {
  return nation_array.relation_status(a, b);
}

int32_t PlaceServicesOfNations::find_nation_by_code(const char* code) {
  return nation_array.find_by_code(code);
}

// A number without a live nation is ignored, so a place can change hands or be removed after its
// nation has gone.
void PlaceServicesOfNations::nation_add_place(int32_t nation, int32_t place) {
  if (Nation* n = nation_array[nation]) n->add_place(place);
}

void PlaceServicesOfNations::nation_remove_place(int32_t nation, int32_t place) {
  if (Nation* n = nation_array[nation]) n->remove_place(place);
}

namespace {

// The place lists of the world's scenes and the units standing in them; the rest answers as the
// empty world it still is.
class GamePlaceServices final : public PlaceServicesOfNations {
 public:
  bool unit_exists(int32_t unit) override { return unit_array[unit] != nullptr; }
  bool unit_position(int32_t unit, D3DVECTOR& out) override {
    const Unit* u = unit_array[unit];
    if (!u) return false;
    out = u->position;
    return true;
  }
  int32_t unit_nation(int32_t unit) override {
    const Unit* u = unit_array[unit];
    return u ? u->nation_recno : 0;
  }
  void set_unit_parking(int32_t unit, int16_t place, int16_t slot) override {
    if (Unit* u = unit_array[unit]) {
      u->place_recno = place;
      u->place_slot = slot;
    }
  }
  int32_t controlled_unit() override { return units_imports.controlled_unit(); }
  // Collects the units of each scene that meets the box. No unit's own position is tested, so the
  // result can hold units outside the box and the caller must check distances itself.
  void units_in_box(World* world, const BBox& box, std::vector<PlaceUnit>& out) override {
    out.clear();
    if (!world) return;
    // Each scene's unit list, newest first, of the scenes that meet the box.
    std::unordered_map<const SceneListLinks*, const Unit*> owner;
    // A scene's list holds only links, which do not say whose they are. This map from link address
    // to unit is therefore built first, at the cost of one walk over all units per call.
    for (int32_t i = 1; i <= unit_array.size(); ++i)
      if (const Unit* u = unit_array[i]; u && u->scene_links.scene) owner[&u->scene_links] = u;
    int count = 0;
    WorldScene* const* scenes = world->get_scenes_in_box(box, count);
    for (int k = 0; k < count; ++k) {
      for (const SceneListLinks* l = scenes[k]->first_unit(); l; l = WorldScene::next(*l)) {
        const auto found = owner.find(l);
        if (found == owner.end()) continue;
        const Unit& u = *found->second;
        const UnitType* t = unit_res[u.unit_type];
        PlaceUnit p;
        p.recno = u.recno;
        p.position = u.position;
        // A unit with no hit points left still counts as alive while it has extra lives.
        p.alive = u.hit_point > 0 || u.extra_lives > 0;
        p.nation = u.nation_recno;
        p.trigger_mask = t ? t->trigger_mask : 0;
        p.type_class = t ? t->unit_class : 0;
        p.kind = t ? t->kind : 0;
        p.rank = u.rank;
        out.push_back(p);
      }
    }
  }
  void update_sector(Place& place) override {
    SceneListLinks* links = place.scene_links;
    // Nothing needs doing while the place is still inside the scene it is linked to and that scene
    // belongs to its world.
    if (links && links->scene && links->scene->owner == place.world &&
        links->scene->box.contains(place.position))
      return;
    if (!place.world) return;
    int count = 0;
    WorldScene* const* scenes = place.world->get_scenes_in_box(place.area, count);
    // With no scene under the area there is nowhere to move to, and the links stay as they were.
    if (count == 0) return;
    // The scene that holds the position, else the first that meets the area.
    WorldScene* target = scenes[0];
    for (int i = 0; i < count; ++i)
      if (scenes[i]->box.contains(place.position)) {
        target = scenes[i];
        break;
      }
    if (!links) {
      auto made = std::make_unique<SceneListLinks>();
      // The place gets only a raw pointer; the map on the next line owns the links. Both must be
      // set together, as leave_sector clears them together.
      place.scene_links = links = made.get();
      links_[&place] = std::move(made);
    }
    // Links to a scene that is in no world any more are blanked, so that move_place starts from
    // unlinked ones.
    if (links->scene && !scene_alive(links->scene)) *links = SceneListLinks();
    WorldScene::move_place(target, *links);
  }
  void leave_sector(Place& place) override {
    SceneListLinks* links = place.scene_links;
    if (!links) return;
    // The place forgets its links first, so on either path below it no longer points at them.
    place.scene_links = nullptr;
    auto it = links_.find(&place);
    if (!links->scene || scene_alive(links->scene)) {
      WorldScene::remove_place(*links);
      if (it != links_.end()) links_.erase(it);
      return;
    }
    // A scene whose world went first may still list the links: they are kept, never reused.
    if (it != links_.end()) {
      dropped_.push_back(std::move(it->second));
      links_.erase(it);
    }
  }
  // A barrack's leader still to come and its members still to spawn.
  int barrack_garrison(int32_t facility) override {
    Facility* f = facility_array[facility];
    const Barrack* b = f ? f->as_barrack() : nullptr;
    if (!b) return 0;
    // A barrack with a leader type whose leader has not come and 4 members to spawn gives 5; once
    // the leader has a record number it gives 4.
    return (b->leader_type && !b->leader_recno ? 1 : 0) + b->spawning_count();
  }
  int32_t item_count() override { return item_array.size(); }
  bool item(int32_t recno, PlaceItem& out) override {
    const Item* it = item_array[recno];
    if (!it) return false;
    out.type = it->item_type;
    out.position = it->position;
    out.heading = it->get_heading(), out.pitch = it->get_pitch(), out.roll = it->get_roll();
    return true;
  }
  void delete_item(int32_t recno) override {
    // A number whose item has already gone is ignored.
    if (item_array[recno]) item_array.del(recno);
  }
  int32_t create_item(int32_t type, World* world, const PlaceItem& at, int32_t owner) override {
    // The type is checked before anything is created, so an unknown one gives 0 and leaves no item
    // behind.
    if (!item_res[type]) return 0;
    const int32_t recno = item_array.create(int16_t(type));
    Item* it = item_array[recno];
    if (!it) return 0;
    it->nation = int16_t(owner);
    it->set_world(world);
    it->set_heading(at.heading);
    it->set_pitch(at.pitch);
    it->set_roll(at.roll);
    // The position comes last, after the world and the three angles, in the same order as for
    // items made from a map.
    it->set_position(at.position.x, at.position.y, at.position.z);
    return recno;
  }
  uint32_t sector_flags(const Place& place) override {
    const SceneListLinks* links = place.scene_links;
    if (!links || !links->scene) return 0;
    // Bit 1 means linked to a scene, 2 that there is an older neighbour and 4 a newer one. A place
    // alone in its list gives 1, one in the middle gives 7.
    return 1u | (links->older ? 2u : 0u) | (links->newer ? 4u : 0u);
  }

 private:
  // Worlds are emptied after the places; a scene of a world that is gone is not touched.
  static bool scene_alive(const WorldScene* scene) {
    // Only addresses are compared and the scene itself is not read, so the test also works for a
    // pointer whose scene has been freed. Worlds and scenes are both numbered from 1.
    for (int i = 1; i <= world_array.size(); ++i)
      if (const World* w = world_array[i])
        for (int k = 1; k <= w->scene_count(); ++k)
          if (w->scene(k) == scene) return true;
    return false;
  }

  // The links sit behind unique_ptr so that their addresses stay fixed when the map grows, since
  // places and neighbouring links point at them. The key is the place's address, so an entry must
  // not outlast its place.
  std::unordered_map<const Place*, std::unique_ptr<SceneListLinks>> links_;
  std::vector<std::unique_ptr<SceneListLinks>> dropped_;
};

}  // namespace

PlaceServices& game_place_services() {
  // Never destroyed: places left at exit still reach it.
  static auto* services = new GamePlaceServices();
  return *services;
}

// Answers the new place's record number. The world is set before the position and area.
int create_map_place(const MapPlaceDesc& desc) {
  const int n = place_array.add();
  Place& p = *place_array[n];
  p.set_name(0, static_cast<uint8_t>(desc.kind), desc.name);
  p.set_world(desc.world);
  p.set_position(desc.position, desc.area);
  p.set_heading(desc.heading);
  // Entrances beyond MAX_ENTRANCES are dropped without a message, and slots beyond MAX_SLOTS
  // likewise, which keeps the reads within the description's arrays.
  for (int i = 0; i < desc.entrance_count && i < MapPlaceDesc::MAX_ENTRANCES; ++i)
    p.add_point(desc.entrances[i]);
  for (int i = 0; i < desc.slot_count && i < MapPlaceDesc::MAX_SLOTS; ++i)
    p.add_slot(desc.slots[i], desc.slot_facings[i]);
  // The nation by record number, or by its NATION table name; a table id names no live nation
  // until the nations exist.
  if (desc.nation_record)
    p.set_nation(desc.nation_record);
  else if (desc.nation_name && desc.nation_name[0])
    p.set_nation_by_code(desc.nation_name);
  return n;
}
