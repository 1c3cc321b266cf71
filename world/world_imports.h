// What the world layer imports from the layers above it (global `world_imports`): making what a
// scene's entries place (map items, units, places, facilities, particle effects) in the records of
// the layers that own them, the item types' stand-ins, and what the camera and the light system
// read of the sky sprites and the units. The top layer connects every slot at
// start-up; an unset slot is a fatal error naming it.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "foundation/import.h"

class Actor;
class Camera;
class FileTxt;
class Plane;
class SceneActor;
class SceneSector;
class SceneSprite;
class WorldScene;
struct MapFacilityDesc;
struct MapItemDesc;
struct MapItemType;
struct MapPlaceDesc;
struct MapUnitDesc;
struct GrassPlacement;
struct GrassType;

// A camera-facing sprite of the effects (glow halos, lightning bolts): its texture, centre and size
// in world units, orientation mode, material render mode and the two material state codes.
struct SpriteDesc {
  const char* texture = "";
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float width = 0.0f, height = 0.0f;
  int16_t orientation = 0;
  uint32_t preset = 0;
  uint32_t stage_mode = 0;
  int32_t pass = 0;
};

// The player's unit as the weather sees it: where it stands, the floor under its collision body
// (when it has one) and the actor of its body, whose sector the rain and snow join.
struct WeatherHero {
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float floor_z = 0.0f;
  bool has_floor = false;
  SceneActor* body = nullptr;
};

// An item's actor as the camera sees it: the item's record number and its type's camera settings.
struct CameraItem {
  int32_t record = 0;
  uint8_t modifies_camera = 0;
  uint8_t can_be_transparent = 0;
  uint8_t has_path = 0;
};

struct WorldImports {
  // Item types (ItemRes::find and the ItemInfo fields): false for an unknown name. A found type
  // holds a reference on its model until release_item_type.
  Import<bool(const char*, MapItemType&)> find_item_type{"world.find_item_type"};
  Import<void(int16_t)> release_item_type{"world.release_item_type"};
  // Makes a map item (ItemArray::create and what the entry sets); answers its record number.
  Import<int(const MapItemDesc&)> create_map_item{"world.create_map_item"};
  Import<void(int)> delete_map_item{"world.delete_map_item"};
  // ItemArray::find_by_name: the record number of the item of that name, 0 none.
  Import<int(const char*)> find_item_by_name{"world.find_item_by_name"};
  // The map items of a scene's list enter the world when its load shows them (stage 2), and those
  // that live while it is unloaded leave the world before it is released.
  Import<void(WorldScene*)> show_scene_items{"world.show_scene_items"};
  Import<void(WorldScene*)> hide_scene_items{"world.hide_scene_items"};
  // Every projectile goes when the active world is deactivated.
  Import<void()> drop_projectiles{"world.drop_projectiles"};

  // Particle scripts (ParticleEmitterRes::find, 0 none) and the effects placed in a sector
  // (AnimationParticleEffectArray::add); a sector's effects go when the sector goes.
  Import<int32_t(const char*)> find_particle_script{"world.find_particle_script"};
  Import<void(SceneSector*, int32_t, const D3DVECTOR&, float)> add_particle_effect{
      "world.add_particle_effect"};
  Import<void(SceneSector*)> remove_particle_effects{"world.remove_particle_effects"};

  // Map units, places and facilities. UnitRes::find: the unit type of a name, 0 none (the entry is
  // then refused).
  Import<int16_t(const char*)> find_unit_type{"world.find_unit_type"};
  Import<int(const MapUnitDesc&)> create_map_unit{"world.create_map_unit"};
  // The units standing in a scene appear when it has loaded (each finds its sector) and are hidden
  // before it is released, so that none keeps a sector of it.
  Import<void(WorldScene*)> show_scene_units{"world.show_scene_units"};
  Import<void(WorldScene*)> hide_scene_units{"world.hide_scene_units"};
  // Makes leaders of the scene's units with troops and joins their soldiers to them.
  Import<void(WorldScene*)> build_troops{"world.build_troops"};
  Import<int(const MapPlaceDesc&)> create_map_place{"world.create_map_place"};
  // Makes the facility and reads its own options from the text.
  Import<int(const MapFacilityDesc&, FileTxt&)> create_map_facility{"world.create_map_facility"};

  // A camera-facing sprite of `size` world units showing `texture` at `point` (the moon); the scene
  // it is added to draws it. Null when it cannot be made.
  Import<SceneSprite*(const char*, const D3DVECTOR&, float)> create_sprite{"world.create_sprite"};
  Import<void(SceneSprite*, const D3DVECTOR&)> move_sprite{"world.move_sprite"};
  // A sprite of the effects, drawn by its owner; null when it cannot be made.
  Import<SceneSprite*(const SpriteDesc&)> create_effect_sprite{"world.create_effect_sprite"};
  // The unit of a record number for the weather; false for none or a deleted one.
  Import<bool(int32_t, WeatherHero&)> weather_hero{"world.weather_hero"};
  // The point lies inside a place of type 4 (a building: no rain or snow there).
  Import<bool(const D3DVECTOR&)> hero_indoors{"world.hero_indoors"};
  // Draws the lens flare toward the sun at screen point (x, y).
  Import<void(int32_t, int32_t, float)> draw_lens_flare{"world.draw_lens_flare"};
  // Where a unit stands and whether it rides; false for no unit or a deleted one.
  Import<bool(int32_t, D3DVECTOR&, bool&)> unit_place{"world.unit_place"};
  // The record number of the unit the player controls, 0 when none.
  Import<int32_t()> controlled_unit{"world.controlled_unit"};
  // The load screen's counters while scenes load: the outer pair counts the scenes of a streaming
  // pass, the inner pair the stages of one scene's load; show_load_progress works the bar out
  // from them and shows the screen.
  Import<void(int32_t, int32_t)> set_load_scenes{"world.set_load_scenes"};
  Import<void(int32_t, int32_t)> set_load_stages{"world.set_load_stages"};
  Import<void()> show_load_progress{"world.show_load_progress"};

  // The player controller's logic step and its in-play hot keys.
  Import<void()> player_update{"world.player_update"};
  Import<void()> player_hotkeys{"world.player_hotkeys"};

  // The grass: the grass type for a ground material in a scenario (GrassRes::find_variant, null
  // none); the model of a placement's item type, a reference held on the type from its first call
  // until release_item_type (null when it has none).
  Import<const GrassType*(const char*, int32_t)> find_grass_type{"world.find_grass_type"};
  Import<const Plane*(const GrassPlacement&)> grass_model{"world.grass_model"};
  // The actor of a map item, null when the item does not exist (any more).
  Import<Actor*(int32_t)> item_actor{"world.item_actor"};
  // The units' life bars and name labels take their place and size for the camera about to render.
  Import<void(Camera&)> update_status_bars{"world.update_status_bars"};
  // The item that owns an actor, for the camera's obstacle pass and ground height; false for an
  // actor that is no item's.
  Import<bool(const Actor&, CameraItem&)> camera_item{"world.camera_item"};

  template <class F>
  void each(F&& f) {
    f(find_item_type), f(release_item_type), f(create_map_item), f(delete_map_item), f(find_item_by_name),
        f(show_scene_items), f(hide_scene_items), f(drop_projectiles), f(find_particle_script),
        f(add_particle_effect), f(remove_particle_effects), f(find_unit_type), f(create_map_unit),
        f(show_scene_units), f(hide_scene_units), f(build_troops), f(create_map_place),
        f(create_map_facility), f(create_sprite), f(move_sprite), f(create_effect_sprite), f(weather_hero),
        f(hero_indoors), f(draw_lens_flare), f(unit_place), f(controlled_unit), f(set_load_scenes),
        f(set_load_stages), f(show_load_progress), f(player_update), f(player_hotkeys), f(find_grass_type),
        f(grass_model), f(item_actor);
    f(update_status_bars);
    f(camera_item);
  }
};

extern WorldImports world_imports;
