// The objects a scene's "_STG" entry places: lights, map items and static meshes, water, triggers,
// texture projectors and particle effects. Pass 0 (scene creation) makes the map items that live
// while the scene is unloaded; pass 1 (every load) makes the rest. Both read every entry whole.
#include "world/world_scene_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/projector.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture_array.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "game/trigger_system.h"
#include "media/sound_res.h"
#include "models/plane.h"
#include "world/map_text.h"
#include "world/modify_light_array.h"
#include "world/water_array.h"
#include "world/water_wave_array.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

using map_text::line;
using map_text::pair_float;
using map_text::pair_int;
using map_text::word;
using map_text::word_line;

// Reads the object entries of a scene's text and builds lights, items, merged meshes, water,
// triggers, projectors and particle effects from them. read_objects calls begin_objects, then
// read_next_object until the text ends, then end_objects; the one list of model numbers runs
// through these steps. Entries have no stored length, so a create method must consume its own
// fields even when the pass makes nothing of them. Lights, shadows and some triggers find their
// sector by name, so those sectors must exist first. Items and triggers made on a load are
// remembered for release_loaded_objects to take away.
uint32_t trigger_flag_by_name(const char* name) {
  static const struct {
    const char* name;
    uint32_t bit;
  } table[] = {{"TRIGGER_ATTACK", 0x1},
               {"TRIGGER_ARROW_ATTACK", 0x2},
               {"TRIGGER_FADEOUT", 0x4},
               {"TRIGGER_FADEIN", 0x8},
               {"TRIGGER_THROW", 0x10},
               {"TRIGGER_GATE", 0x20},
               {"TRIGGER_STONE_ATTACK", 0x40},
               {"TRIGGER_FOG", 0x80},
               {"TRIGGER_PLAY_ANIMATION", 0x100},
               {"TRIGGER_INTERACT", 0x200},
               {"TRIGGER_DOWN_ATTACK", 0x400},
               {"TRIGGER_PLAY_SOUND", 0x800},
               {"TRIGGER_PLAY_AMB_SOUND", 0x1000},
               {"TRIGGER_EXPLOSIVE_ARROW_ATTACK", 0x2000},
               {"TRIGGER_EXPLOSIVE_KEG_ATTACK", 0x4000}};
  if (!name) return 0;
  // An unknown name gives 0, which matches none of the cases in create_trigger, so such an entry
  // makes no trigger.
  for (const auto& t : table)
    if (Misc::equal_nocase(name, t.name)) return t.bit;
  return 0;
}

namespace {

// These repeat bits of the table above and must be changed together with it.
constexpr uint32_t FADEOUT = 0x4, FADEIN = 0x8, GATE = 0x20, FOG = 0x80, PLAY_ANIMATION = 0x100,
                   PLAY_SOUND = 0x800, PLAY_AMB_SOUND = 0x1000;

bool is(const char* w, const char* text) {
  return Misc::equal_nocase(w, text);
}

}  // namespace

// The same list must go through all the steps, since end_objects releases what create_object has
// added to it.
int WorldScene::read_objects(FileTxt& text, int pass) {
  begin_objects(text, pass);
  std::vector<int16_t> models;
  models.reserve(128);
  while (read_next_object(text, pass, models)) {
  }
  end_objects(models);
  return 1;
}

void WorldScene::begin_objects(FileTxt& text, int pass) {
  // Pass 0 goes on from wherever the caller left the text; pass 1 starts over and reads the header
  // again to reach the entries.
  if (pass != 1) return;
  text.rewind();
  for (int i = 0; i < 3; ++i) text.get_word();
  char value[128];
  text.get_line(value, 127);
  columns = static_cast<int16_t>(map_int(value));
  text.get_word();
  text.get_line(value, 127);
  rows = static_cast<int16_t>(map_int(value));
  text.get_word();
}

bool WorldScene::read_next_object(FileTxt& text, int pass, std::vector<int16_t>& models) {
  const char* w = text.next_word();
  // The end of the text is the only thing that gives false. An unknown word is consumed and
  // answered with true, which is how the reader moves past entries it does not handle.
  if (!w) return false;
  if (is(w, "CreateLight"))
    create_light(text, pass);
  else if (is(w, "CreateObject"))
    create_object(text, pass, models);
  else if (is(w, "CreateWater"))
    create_water(text, pass);
  else if (is(w, "CreateTrigger"))
    create_trigger(text, pass);
  else if (is(w, "CreateProjectiveShadow"))
    create_projective_shadow(text, pass);
  else if (is(w, "CreateParticle"))
    create_particle(text, pass);
  pump_music();
  return true;
}

void WorldScene::end_objects(std::vector<int16_t>& models) {
  // Released only now because the merge methods read the types' meshes while the entries are
  // handled. They copy the vertices into the sectors' own meshes, so those no longer need the
  // types. The order is the reverse of adding.
  for (auto it = models.rbegin(); it != models.rend(); ++it) world_imports.release_item_type(*it);
  models.clear();
}

void WorldScene::create_light(FileTxt& text, int pass) {
  text.get_word();
  text.get_word();
  char owner_name[65];
  line(text, owner_name, 64);
  map_text::skip_line(text);
  const int type = pair_int(text);
  int colour[4];
  for (int& c : colour) c = pair_int(text);
  const float heading = map_text::light_angle(text, "HD");
  const float pitch = map_text::light_angle(text, "VD");
  const float x = pair_float(text) + float(origin_x);
  const float y = pair_float(text) + float(origin_y);
  const float z = pair_float(text);
  float attenuation[3];
  for (float& a : attenuation) a = pair_float(text);
  const float range = pair_float(text);
  char mode_name[65];
  word_line(text, mode_name, 64);
  int group = -1;
  float rate = 0.0f, modify_range = 0.0f;
  // The optional fields may come in any order; the loop ends at the closing brace or at the end of
  // the text.
  for (const char* w = text.next_word(); w && !is(w, "}"); w = text.next_word()) {
    if (is(w, "Group"))
      group = map_int(text.get_word());
    else if (is(w, "ModifyRate"))
      rate = text.get_float();
    else if (is(w, "ModifyRange"))
      modify_range = text.get_float();
  }
  // Stands after the last field, so pass 0 leaves the text at the next entry.
  if (pass != 1) return;
  // A light of the main scene would be taken out again at once: it is not made.
  if (is(owner_name, "Main scene")) return;
  if (type < 0 || type > 3) {
    error_reporter.warn("Light of %s in scene %s: the light type %d is not 0 to 3; the light is not made.",
                        owner_name, name, type);
    return;
  }
  SceneSector* s = find_sector(owner_name);
  // A light whose sector does not exist is left out without a warning.
  if (!s) return;
  Light* light = s->add_light();
  light->init(type);
  light->colour = Colour(colour[0], colour[1], colour[2], colour[3]);
  light->heading = heading;
  light->pitch = pitch;
  light->position = D3DVECTOR{x, y, z};
  std::copy(std::begin(attenuation), std::end(attenuation), light->attenuation);
  light->range = range;
  // Comes last, once the fields have their new values.
  light->invalidate();
  // A modifier needs both a mode name and a group. Without a Group field the group stays -1 and
  // the light remains plain.
  if (mode_name[0] && group >= 0) attach_light_modifier(light, mode_name, group, modify_range, rate);
}

// Reads an entry and then takes one of four ways: a map item, a water wave, a mesh merged into a
// sector, or a wider sector box for an item that belongs to pass 0.
void WorldScene::create_object(FileTxt& text, int pass, std::vector<int16_t>& models) {
  char object_name[65], suffix[65], base[261];
  text.get_word();
  text.get_word();
  map_text::skip_line(text);
  word_line(text, object_name, 64);
  word_line(text, suffix, 64);
  word_line(text, base, 260);
  // The text gives the suffix before the base, but the type's name is the base followed by the
  // suffix.
  const std::string type_name = std::string(base) + suffix;
  MapItemType type;
  const bool found = world_imports.find_item_type(type_name.c_str(), type) && type.id;
  // The entry is still read to its end after this warning; leaving early would have its remaining
  // words taken for new entries.
  if (!found) error_reporter.warn("object %s not found!", type_name.c_str());

  // A type with a world object gives 1, which differs from pass 0 and so is made there; a type
  // without one gives 0 and is made in pass 1. Static meshes and water waves are never map items
  // and are handled further down.
  const bool makes = found && int(type.has_world_object != 0) != pass &&
                     type.kind != MapItemType::KIND_STATIC_MESH &&
                     type.item_class != MapItemType::CLASS_WATER_WAVE;
  MapItemDesc item;
  item.type = type.id;
  // The description is given local buffers, so they must live until create_map_item is called.
  // That is why they are declared for the whole method and not inside the branches.
  item.name = object_name;
  item.world = owner;
  item.scene = this;
  item.pass = pass;

  const float x = pair_float(text) + float(origin_x);
  const float y = pair_float(text) + float(origin_y);
  const float z = pair_float(text);
  const double heading = map_text::angle(text, "HD", map_text::DEGREE);
  double roll = 0.0;
  const char* w = word(text);
  // The roll is optional, V as it stands or VD in degrees. When it is absent, the word just read
  // is already the label of the first size, so it must not be read again.
  if (is(w, "V") || is(w, "VD")) {
    const bool degrees = is(w, "VD");
    roll = text.get_float();
    if (degrees) roll *= map_text::DEGREE;
    w = word(text);
  }
  item.position = D3DVECTOR{x, y, z};
  item.heading = float(heading);
  item.roll = float(roll);

  // Sizes: the value of the label just read, then two pairs; only their largest counts.
  int size = std::max(0, map_int(text.get_word()));
  size = std::max(size, pair_int(text));
  size = std::max(size, pair_int(text));

  char nation[65], content[65];
  word_line(text, nation, 64);
  word_line(text, content, 64);
  item.nation = nation;
  item.content = content;
  w = word(text);
  if (is(w, "TreasureLevel")) {
    item.content_level = map_int(text.get_word());
    w = word(text);
  }
  char trigger_type[65] = {}, trigger_item[65] = {};
  // An empty word ends the loop as well as the brace, so a text that breaks off cannot keep it
  // running.
  while (w[0] && !is(w, "}")) {
    if (is(w, "Scale"))
      item.scale = text.get_float();
    else if (is(w, "InitState"))
      item.init_state = map_int(text.get_word());
    else if (is(w, "FinalState"))
      item.final_state = map_int(text.get_word());
    else if (is(w, "TriggerType")) {
      line(text, trigger_type, 64);
      item.trigger_flags = trigger_flag_by_name(trigger_type);
    } else if (is(w, "TriggerItemName")) {
      line(text, trigger_item, 64);
      item.trigger_item_name = trigger_item;
    }
    w = word(text);
  }

  if (makes) {
    const int recno = world_imports.create_map_item(item);
    // Only items of pass 1 are remembered, so those of pass 0 outlive release_loaded_objects. A
    // record number of 0 means nothing was made.
    if (recno && pass == 1) loaded_items_.push_back(recno);
    return;
  }
  if (!found || pass != 1) return;
  if (type.item_class == MapItemType::CLASS_WATER_WAVE) {
    water_wave_array.add(x, y, z, float(heading), float(roll), 0.0f);
    return;
  }
  if (type.kind == MapItemType::KIND_STATIC_MESH) {
    // Noted before the mesh is tested, so that end_objects also releases a type without a mesh.
    models.push_back(type.id);
    if (!type.mesh) return;
    D3DMATRIX m;
    // A turn about z with the position in the fourth row, the layout the merge code reads. The
    // null sector passed below makes it choose the sector whose box contains that position.
    matrix_rotation_z(m, float(heading));
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    if (type.morph_count > 0)
      merge_morph_mesh(type, nullptr, m);
    else
      merge_static_mesh(*type.mesh, nullptr, m);
    return;
  }
  // What remains in pass 1 are types with a world object, whose items were made in pass 0. Here
  // only the box of the sector they stand in is widened to cover them.
  if (type.enlarge_scene_sector && owner && owner->engine_scene()) {
    Scene* engine = owner->engine_scene();
    BBox point;
    point.min = point.max = item.position;
    int count = 0;
    SceneSector* const* list = engine->sectors_in_box(point, count);
    for (int i = 0; i < count; ++i) {
      SceneSector* s = list[i];
      // Boxes of neighbouring sectors overlap because of their margin, so the exact box decides
      // which one holds the item.
      if (!s->exact_box.contains(item.position)) continue;
      // The halving is done in whole numbers: a size of 101 gives 50, and 1.2 times that is 60
      // units to each side.
      const float h = 1.2f * float(size / 2);
      s->box.min.x = std::min(s->box.min.x, x - h);
      s->box.min.y = std::min(s->box.min.y, y - h);
      s->box.max.x = std::max(s->box.max.x, x + h);
      s->box.max.y = std::max(s->box.max.y, y + h);
      // The box has changed, so the engine's tree is dropped. The break then limits the widening
      // to the first sector that contains the item.
      engine->free_tree();
      break;
    }
  }
}

void WorldScene::create_water(FileTxt& text, int pass) {
  WaterEntry entry;
  entry.read(text, float(origin_x), float(origin_y));
  if (pass != 1) return;
  // Each water entry gets a sector of its own, all under the same name. Both boxes are the water's
  // own, without the margin that create_sector adds.
  const int index = add_sector();
  set_sector_name(index, "Water");
  SceneSector* s = sector(index);
  s->init(entry.box());
  s->exact_box = entry.box();
  s->set_mesh(build_water_mesh(entry));
  const int recno = register_water_region(entry.ripple, entry.box(), s);
  if (WaterRegion* r = water_array[recno]) {
    // Set to zero first, so the region ends up with the scripts of this entry alone.
    r->script_count = 0;
    for (const char* script : entry.scripts) r->add_particle_script(script);
  }
}

void WorldScene::create_trigger(FileTxt& text, int pass) {
  char type_name[65];
  text.get_word();
  text.get_word();
  line(text, type_name, 64);
  // Needed before the rest is read, because the type decides whether a text, a number or nothing
  // follows the radius.
  const uint32_t type = trigger_flag_by_name(type_name);
  const float x = float(pair_int(text)) + float(origin_x);
  const float y = float(pair_int(text)) + float(origin_y);
  const float z = float(pair_int(text));
  const float radius = float(pair_int(text));
  char extra[256] = {};
  int value = 0;
  if (type == FADEOUT || type == FADEIN || type == PLAY_ANIMATION || type == PLAY_SOUND ||
      type == PLAY_AMB_SOUND)
    word_line(text, extra, 255);
  else if (type == GATE || type == FOG)
    value = pair_int(text);
  if (pass != 1) return;
  int recno = 0;
  if (type == FADEOUT || type == FADEIN) {
    recno = trigger_system.add(type, 1, 0, 0, 0, 1, x, y, z, radius, 0, 1, 0, 0, find_sector(extra), 0);
  } else if (type == FOG || type == GATE) {
    recno = trigger_system.add(type, 1, 0, 0, 0, 1, x, y, z, radius, 0, 1, 0, 0,
                               type == FOG ? find_sector(type_name) : nullptr, 0);
    trigger_system[recno]->fog_distance = static_cast<int16_t>(value);
  } else if (type == PLAY_ANIMATION) {
    const int item = world_imports.find_item_by_name(extra);
    const auto object = static_cast<int16_t>(item);
    // The trigger keeps the object in 16 bits, so the shortened number is tested too: 65536 would
    // become 0 and makes no trigger.
    if (item && object)
      recno = trigger_system.add(type, 2, object, 0, 0, 1, x, y, z, radius, 0, 1, 0, 0, nullptr, 0);
  } else if (type == PLAY_SOUND || type == PLAY_AMB_SOUND) {
    recno = trigger_system.add(type, 4, sound_res.find_index(extra), 0, 0, 3, x, y, z, radius, 0, 0, 0, 0,
                               nullptr, 0);
  }
  // Keeps the trigger itself rather than its number, and release_loaded_objects looks up the
  // number it has by then.
  if (recno) loaded_triggers_.push_back(trigger_system[recno]);
}

void WorldScene::create_projective_shadow(FileTxt& text, int pass) {
  std::string list(577, '\0');
  text.get_word();
  line(text, list.data(), 576);
  // Cuts off the zero padding, so that size() is the length of the text and the splitting below
  // stops at its real end.
  list.resize(std::strlen(list.c_str()));
  char texture_name[256], item_name[256];
  word_line(text, texture_name, 255);
  float p[9];
  for (float& v : p) v = pair_float(text);
  word_line(text, item_name, 255);
  map_text::skip_line(text);
  if (pass != 1) return;
  Texture* texture = tex_dir.find(texture_name) ? texture_array.get_texture(texture_name, 1, 0) : nullptr;
  const int item = item_name[0] ? world_imports.find_item_by_name(item_name) : 0;
  size_t start = 0;
  // The test allows start to equal the size, so a piece after a last comma is looked at too. For
  // "A,B" the pieces start at 0 and 2; then start is 4, past the size of 3, and the loop ends.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string sector_text = list.substr(start, comma - start);
    start = comma + 1;
    SceneSector* s = find_sector(sector_text.c_str());
    // A name that matches no sector is passed over, and the others in the list still get their own
    // projector.
    if (!s) continue;
    auto* projector = new Projector();
    projector->disabled = 0;
    projector->position = D3DVECTOR{p[0], p[1], p[2]};
    projector->heading = p[3];
    projector->pitch = p[4];
    projector->roll = p[5];
    projector->width = p[6];
    projector->height = p[7];
    projector->set_texture(texture);
    // The text gives a period, which is turned into a speed. A period of 0 means no rotation and
    // must not reach the division.
    projector->rotation_speed = p[8] != 0.0f ? float(Projector::SPEED_PER_PERIOD / double(p[8])) : 0.0f;
    projector->item = item;
    s->add_projector(projector);
  }
  // Gives back the reference taken by get_texture, after all the projectors have been given the
  // texture.
  if (texture) texture_array.release(texture);
}

void WorldScene::create_particle(FileTxt& text, int pass) {
  char script[256];
  text.get_word();
  text.get_word();
  line(text, script, 255);
  const float x = pair_float(text) + float(origin_x);
  const float y = pair_float(text) + float(origin_y);
  const float z = pair_float(text);
  const double angle = map_text::angle(text, "HD", map_text::DEGREE);
  if (pass == 1 && owner && owner->engine_scene()) {
    const std::string file = std::string(script) + ".TXT";
    const int32_t number = world_imports.find_particle_script(file.c_str());
    const D3DVECTOR at{x, y, z};
    BBox point;
    point.min = point.max = at;
    int count = 0;
    SceneSector* const* list = owner->engine_scene()->sectors_in_box(point, count);
    // The effect goes to the first sector found at the point; where there is none, no effect is
    // made.
    if (count > 0) world_imports.add_particle_effect(list[0], number, at, float(angle));
  }
  // Stands outside the condition because the entry's last line has to be consumed in both passes.
  map_text::skip_line(text);
}

void WorldScene::release_loaded_objects() {
  for (auto it = loaded_items_.rbegin(); it != loaded_items_.rend(); ++it) world_imports.delete_map_item(*it);
  loaded_items_.clear();
  // The scene's triggers go with the load that made them; the next load makes them again.
  for (int i = trigger_system.count(); i >= 1 && !loaded_triggers_.empty(); --i) {
    auto at = std::find(loaded_triggers_.begin(), loaded_triggers_.end(), trigger_system[i]);
    if (at == loaded_triggers_.end()) continue;
    loaded_triggers_.erase(at);
    trigger_system.remove(i);
  }
  // Drops entries whose triggers were no longer in the system, so no old pointer is carried into
  // the next load.
  loaded_triggers_.clear();
  for (int i = 1; i <= sector_count(); ++i) world_imports.remove_particle_effects(sector(i));
}
