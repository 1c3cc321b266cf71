/*
 * Manages one map area: a numbered list of scenes, a tree for finding those that meet a box, and
 * the water sectors and regions. init settles the name, box and territories; activate then fills
 * the engine scene, and deactivate empties it while the scene list and water regions stay for the
 * next activation. In between, update_visible_scenes compares scenes with load and keep boxes and
 * moves them through the WorldScene states, at once or in slices under a time budget. loading_
 * holds the one sliced load under way, and scene numbers start at 1.
 */
#include "world/world.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "game/game_date.h"
#include "game/territory_array.h"
#include "media/ambient_music_player.h"
#include "media/music_player.h"
#include "models/box_plane.h"
#include "models/material.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "platform/os/os_path.h"
#include "world/camera_manager.h"
#include "world/cloud_layer.h"
#include "world/dynamic_grass.h"
#include "world/glowing_light_array.h"
#include "world/light_system.h"
#include "world/map_prop_types.h"
#include "world/map_text.h"
#include "world/water_array.h"
#include "world/water_wave_array.h"
#include "world/world_imports.h"
#include "world/world_record.h"
#include "world/world_scene.h"

namespace {

constexpr const char* MAIN_LIGHT_SETS = "MAP\\common.lgt";

// Cuts the text to size - 1 characters and always ends it with a zero: 40 characters into a buffer
// of 33 keep the first 32. A null text gives an empty name.
void copy_name(char* out, size_t size, const char* text) {
  size_t n = 0;
  if (text)
    while (n + 1 < size && text[n]) ++n;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

int line_int(FileTxt& text) {
  char line[128];
  text.get_line(line, 127);
  return map_int(line);
}

// Drops the last character that get_line gives, taken to be the line break, so that the rest can
// be compared with keywords or kept as a name.
void text_line(FileTxt& text, char* out, int max) {
  text.get_line(out, max);
  const size_t n = std::strlen(out);
  if (n) out[n - 1] = 0;
}

float pair_float(FileTxt& text) {
  text.get_word();
  return text.get_float();
}

// Reads a line made of a key and a number: the key is skipped unchecked, so the caller relies on
// the order of the lines in the file.
int word_line_int(FileTxt& text) {
  text.get_word();
  char line[128];
  text_line(text, line, 127);
  return map_int(line);
}

// Gives the position of the word in the list, without regard to case: "city" among camp, town,
// city is 2. A word not in the list gives 0, the same as the first one.
int index_of(const char* text, std::initializer_list<const char*> words) {
  int i = 0;
  for (const char* w : words) {
    if (Misc::equal_nocase(text, w)) return i;
    ++i;
  }
  return 0;
}

}  // namespace

int map_int(const char* text) {
  if (!text) return 0;
  // Parsed as 64 bits and then clamped, so 3000000000 becomes 2147483647 and does not wrap to a
  // negative number. Text without a leading number gives 0.
  const long long v = std::strtoll(text, nullptr, 10);
  return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void pump_music() {
  music_player.update();
  ambient_music_player.update();
}

void check_map_name(const std::string& path, const char* what) {
  const os::Path checked = os::Path::data(path);
  if (!checked.ok()) error_reporter.fatal("Bad map name %s: %s.", what, checked.last_error().c_str());
}

World::World() = default;

World::~World() {
  deinit();
}

std::string World::file_name(const char* ext) const {
  std::string path = std::string("MAP\\") + name + ext;
  // Checked at each use, so no caller gets a path that os::Path refuses; a bad name is fatal here.
  check_map_name(path, path.c_str());
  return path;
}

std::string World::directory_prefix() const {
  // The prefix keeps its backslash: a name of "A\B" gives "A\", and a name without one gives an
  // empty prefix.
  const char* slash = std::strrchr(name, '\\');
  return slash ? std::string(name, static_cast<size_t>(slash - name + 1)) : std::string();
}

void World::init(int16_t world_id, const char* world_name, const char* second, const BBox* world_box) {
  // The old area goes first, while its name and scenes are still in place.
  deinit();
  id = world_id;
  copy_name(name, sizeof(name), world_name);
  copy_name(second_name, sizeof(second_name), second);
  // Names come from scenario records and saved games: every path they make stays in the data folder.
  file_name(".WOR");
  if (world_box) {
    box = *world_box;
  } else {
    FileTxt text(file_name(".WOR").c_str());
    // Without a given box the area's size comes from the tile counts in the .WOR header, from the
    // origin to the counts times TILE, over the full height range.
    int tx, ty;
    read_header(text, tx, ty);
    box.min = D3DVECTOR{0.0f, 0.0f, MIN_Z};
    box.max = D3DVECTOR{float(tx) * TILE, float(ty) * TILE, MAX_Z};
  }
  read_territories();
  initialised = 1;
}

// Leaves the reader just behind the line of the second count. read_nodes goes on from there, so
// both users of the header have to read it through this method.
void World::read_header(FileTxt& text, int& tiles_x, int& tiles_y) {
  for (int i = 0; i < 3; ++i) text.get_word();
  tiles_x = line_int(text);
  text.get_word();
  tiles_y = line_int(text);
}

void World::read_territories() {
  const std::string ter = file_name(".TER");
  if (!Misc::file_exists(ter.c_str())) return;
  FileTxt text(ter.c_str());
  while (const char* w = text.next_word()) {
    // Words outside a territory block are passed over one by one, which also skips the lines of
    // shapes beyond MAX_SHAPES.
    if (!Misc::equal_nocase(w, "CreateTerritory")) continue;
    Territory t;
    text.get_word();
    text.get_word();
    char line[256];
    text_line(text, line, 255);
    copy_name(t.name, sizeof(t.name), line);
    for (int32_t& p : t.positions) p = word_line_int(text);
    text.get_word();
    text_line(text, line, 255);
    // Nations are looked up by name once the nation tables exist; "Neutral" is -1 already.
    t.nation = Misc::equal_nocase(line, "Neutral") ? -1 : 0;
    // Up to three optional lines may follow, in this fixed order. Each test looks at a word
    // already taken from the file, and a match reads its value and fetches the next word.
    const char* option = text.get_word();
    if (option && Misc::equal_nocase(option, "DisableBeingAttacked")) {
      text_line(text, line, 255);
      t.disable_being_attacked = static_cast<uint8_t>(map_int(line));
      option = text.get_word();
    }
    if (option && Misc::equal_nocase(option, "ScrName")) {
      text_line(text, line, 255);
      copy_name(t.script_name, sizeof(t.script_name), line);
      option = text.get_word();
    }
    if (option && Misc::equal_nocase(option, "Type")) {
      text_line(text, line, 255);
      t.type = index_of(line, {"camp", "town", "city", "castle", "church", "forest"});
      // Takes the key of the settlement line. Without a Type line that key is already in option,
      // so either way the reader stands before the settlement's value.
      text.get_word();
    }
    text_line(text, line, 255);
    t.settlement = index_of(line, {"settlement", "small_camp", "large_camp", "castle", "paris"});
    const int shapes = word_line_int(text);
    // The clamp keeps the loop inside the shapes array: a negative count reads none, and one that
    // is too large stops at MAX_SHAPES.
    t.shape_count = std::clamp(shapes, 0, Territory::MAX_SHAPES);
    for (int s = 0; s < t.shape_count; ++s) {
      text.get_word();
      text_line(text, line, 255);
      TerritoryShape& shape = t.shapes[s];
      if (Misc::equal_nocase(line, "rectangle")) {
        shape.kind = 0;
        for (int i = 0; i < 4; ++i) shape.values[i] = word_line_int(text);
      } else if (Misc::equal_nocase(line, "circle")) {
        shape.kind = 1;
        shape.values[0] = word_line_int(text);
        shape.values[1] = word_line_int(text);
        shape.radius = word_line_int(text);
      } else if (Misc::equal_nocase(line, "quadrilateral")) {
        shape.kind = 2;
        for (int i = 0; i < 8; ++i) shape.values[i] = word_line_int(text);
      } else {
        // An unknown shape word reads no values; its kind is marked unknown.
        shape.kind = -1;
      }
    }
    t.state = 0;
    const int n = territory_array.add();
    t.recno = n;
    *territory_array[n] = t;
  }
  territory_array.sort_by_name();
}

void World::deinit() {
  // Has to come first: it releases the scenes' contents while the engine scene is still set, and
  // the scene objects are deleted after that.
  deactivate();
  // Deleted from the last to the first, so that the numbers of those still to go do not shift.
  for (int i = scene_count(); i >= 1; --i) delete_scene(i);
  delete_tree();
  scenes_.clear();
  query_.clear();
  scene_capacity_ = 0;
  water_count_ = water_capacity_ = 0;
  water_regions_.clear();
  // The props' models were copied into the merged meshes; the next area loads its own.
  free_prop_types();
  initialised = 0;
  // Makes the next activation read the nodes again, since the scenes built from them are gone.
  nodes_read = 0;
}

void World::activate() {
  if (active) return;
  // Set before the nodes are read, because create_water builds its sectors in this scene and makes
  // nothing without it.
  scene_ = &main_scene;
  physis_sys.item_scene = scene_;
  scene_->reset();
  scene_->clear(&box);
  scene_->set_shadows(config.shadow_detail != 0);
  scene_->set_pass_major(1);
  load_path_space();
  // The scene list outlives deactivate, so a later activation must not read the nodes again or
  // each scene would be there twice. Water sectors went with the engine scene and are rebuilt
  // every time.
  if (!nodes_read)
    read_nodes();
  else
    load_water();
  pump_music();
  // The area picture table and the mini-map follow the area with the interface kit.
  light_ = scene_->add_light();
  light_->init(3);
  light_->colour = Colour{255, 255, 255, 255};
  light_->heading = 0.0f;
  // The angles are in radians: the pitch is a quarter turn, and theta and phi are 20 degrees. The
  // light starts switched off.
  light_->pitch = 1.5707964f;
  light_->range = 250.0f;
  light_->position = D3DVECTOR{100.0f, 100.0f, 200.0f};
  light_->theta = light_->phi = 0.3490658f;
  light_->attenuation[0] = 1.0f;
  light_->attenuation[1] = 0.001f;
  light_->on = 0;
  light_->invalidate();
  // A pointer into the light's own record, which deactivate has to clear before the scene is
  // reset.
  camera_manager.world_light = &light_->record();
  // The sky first: the light sets tint it.
  make_sky();
  // The light sets light the area's scene at the time of day. A data folder without the main light
  // sets (the small areas of the tests) leaves the scene without sky lights.
  if (Misc::file_exists(MAIN_LIGHT_SETS)) {
    light_system.init(name, scene_, game_info.day_clock());
    // The cloud layers, with the two cloud textures the light sets name.
    cloud_layer.build(light_system.cloud_texture_1, light_system.cloud_texture_2);
  } else {
    error_reporter.note("World %s: no %s; the area has no sky lights", name, MAIN_LIGHT_SETS);
  }
  pump_music();
  // Set last, after every step that builds the area; until then deactivate would do nothing.
  active = 1;
}

void World::make_sky() {
  auto* sky = new BoxPlane();
  if (render_device.device && render_device.cube_maps_ok) {
    sky->init(1);
    // With cube maps one material carries the whole sky. The other branch makes six in a row, one
    // for each face texture.
    const int m = sky->add_materials(1);
    Texture* cube = texture_array.get_texture("SKY1", Texture::CUBE, 0);
    sky->material(m).set_texture(0, cube);
    sky->material(m).render_mode = 2;
    // Gives back the reference from get_texture once the material has been handed the texture.
    if (cube) texture_array.release(cube);
    sky->build(500.0f, m, 63);
  } else {
    sky->init(0);
    const int first = sky->add_materials(6);
    char face[] = "SKY11";
    for (int i = 0; i < 6; ++i) {
      // Only the last character changes, so the names run from SKY11 to SKY16.
      face[4] = static_cast<char>('1' + i);
      sky->material(first + i).render_mode = 2;
      // Without a device the faces keep their materials and the box is still built, just without
      // textures.
      if (!render_device.device) continue;
      Texture* t = texture_array.get_texture(face, 1, 0);
      sky->material(first + i).set_texture(0, t);
      if (t) texture_array.release(t);
    }
    sky->build(500.0f, first, 63);
  }
  sky->mark_changed(0xFFFFFFFFu);
  sky->group_by_material(1);
  scene_->set_base_mesh(sky);
}

void World::deactivate() {
  if (!active) return;
  // From here the order matters: whatever uses the scene's sectors or lights is shut down before
  // scene_ is reset, and scene_ is nulled only after its last use.
  world_imports.drop_projectiles();
  // Cleared only if it still points to this area's scene, so that a scene set by someone else is
  // left alone.
  if (physis_sys.item_scene == scene_) physis_sys.item_scene = nullptr;
  light_system.deinit();
  // The grass and the waves stand in the sectors that go now.
  dynamic_grass.enable(0);
  water_wave_array.remove_all();
  // Forgotten before the scenes are released, so that no later call carries on a load that has
  // been dropped.
  loading_ = nullptr;
  for (int i = scene_count(); i >= 1; --i) scene(i)->release();
  // The water sectors go with the engine scene; their regions stay for lookups by position.
  for (int recno : water_regions_)
    if (WaterRegion* r = water_array[recno]) r->sector = nullptr;
  water_sectors_.clear();
  water_count_ = 0;
  // Back to the first entry, so that the next activation pairs its water with the kept regions
  // from the start.
  water_loaded_ = 0;
  glowing_light_array.deinit();
  camera_manager.world_light = nullptr;
  light_ = nullptr;
  path_space.reset();
  scene_->reset();
  scene_ = nullptr;
  active = 0;
}

void World::load_path_space() {
  path_space = std::make_unique<PathSpace>();
  // An area without a coarse walk area keeps an empty one: its units then plan only inside the
  // scene they stand in. A damaged file is fatal, naming it.
  path_space->load(file_name(".PFD").c_str());
  path_space->scene_flag = 0;
}

void World::read_nodes() {
  FileTxt text(file_name(".WOR").c_str());
  int tx, ty;
  read_header(text, tx, ty);
  text.get_word();
  while (const char* w = text.next_word()) {
    // Words that begin neither block are skipped. create_node and create_water each take their own
    // lines, and the loop goes on behind them.
    if (Misc::equal_nocase(w, "CreateNode"))
      create_node(text);
    else if (Misc::equal_nocase(w, "CreateWater"))
      create_water(text);
  }
  nodes_read = 1;
}

void World::create_node(FileTxt& text) {
  char line[65];
  // The lines of a node come in a fixed order, so those not needed still have to be read to keep
  // the reader in step.
  text.get_word();
  text.get_word();
  text.get_line(line, 64);
  text.get_word();
  char scene_name[65];
  text_line(text, scene_name, 64);
  // Cuts the scene's name to 32 characters, although the line read may be longer.
  scene_name[32] = 0;
  text.get_line(line, 64);
  text.get_line(line, 64);
  const float x = pair_float(text) * NODE_UNIT;
  const float y = pair_float(text) * NODE_UNIT;
  pair_float(text);  // z: scenes span the whole height of the area
  const char* unit = text.get_word();
  const bool degrees = unit && Misc::equal_nocase(unit, "HD");
  double angle = text.get_float();
  if (degrees) angle = angle * 3.14159265358979323846 / 180.0;
  const float s1 = pair_float(text) * NODE_UNIT;
  const float s2 = pair_float(text) * NODE_UNIT;
  pair_float(text);
  text.get_line(line, 64);
  const float c = static_cast<float>(std::fabs(std::cos(angle))),
              s = static_cast<float>(std::fabs(std::sin(angle)));
  // Half sizes of the upright box around the turned rectangle. With s1 = 40, s2 = 20 and a quarter
  // turn, c is 0 and s is 1, so hx is 10 and hy is 20. The absolute values make it hold for every
  // quadrant.
  const float hx = c * s1 / 2 + s * s2 / 2, hy = c * s2 / 2 + s * s1 / 2;
  BBox b;
  b.min = D3DVECTOR{x - hx, y - hy, MIN_Z};
  b.max = D3DVECTOR{x + hx, y + hy, MAX_Z};
  // Only for the messages of checked_int, so that a corner it refuses can be traced to its file
  // and node.
  const std::string where = file_name(".WOR") + ", node " + scene_name;
  const int32_t corner_x = map_text::checked_int(b.min.x, where.c_str(), "corner x");
  const int32_t corner_y = map_text::checked_int(b.min.y, where.c_str(), "corner y");
  const int n = add_scenes(1);
  scene(n)->init(scene_name, b, corner_x, corner_y);
}

void World::create_water(FileTxt& text) {
  WaterEntry entry;
  // Read even when there is no scene, so that the reader ends up behind the block.
  entry.read(text, 0.0f, 0.0f);
  if (!scene_) return;
  SceneSector* sector = water_sector(add_water_sector());
  sector->init(entry.box());
  sector->exact_box = entry.box();
  sector->set_mesh(build_water_mesh(entry));
  // An activation after the first finds its regions again, in entry order.
  WaterRegion* region = nullptr;
  // The number of entries handled so far picks the region: after a deactivation the first
  // CreateWater finds slot 0 again, the second slot 1. This works as long as the file keeps its
  // order.
  if (water_loaded_ < water_regions_.size()) region = water_array[water_regions_[water_loaded_]];
  if (!region) {
    const int recno = water_array.add(entry.ripple, entry.box(), sector);
    // A slot whose region has gone from water_array takes the new number in place, which keeps
    // later entries paired; otherwise the list grows.
    if (water_loaded_ < water_regions_.size())
      water_regions_[water_loaded_] = recno;
    else
      water_regions_.push_back(recno);
    region = water_array[recno];
  }
  ++water_loaded_;
  region->ripple = entry.ripple;
  region->box = entry.box();
  region->sector = sector;
  // Emptied before the scripts are added, or a region used again would collect them once more at
  // each activation.
  region->script_count = 0;
  for (const char* script : entry.scripts) region->add_particle_script(script);
}

void World::load_water() {
  if (!scene_) return;
  while (water_sector_count()) remove_water_sector(water_sector_count());
  // The count goes back to 0 because create_water uses it to find each entry's region.
  water_loaded_ = 0;
  // An area made without its .WOR (nodes given by the caller) has no water of its own.
  const std::string wor = file_name(".WOR");
  if (!Misc::file_exists(wor.c_str())) return;
  FileTxt text(wor.c_str());
  while (const char* w = text.next_word())
    if (Misc::equal_nocase(w, "CreateWater")) create_water(text);
}

int World::add_water_sector() {
  // The capacity is a number that write_record saves; the vector grows by itself. It rises in
  // steps of 10, so the eleventh sector takes it from 10 to 20.
  if (water_count_ >= water_capacity_) water_capacity_ += 10;
  water_sectors_.push_back(scene_->add_sector());
  water_count_ = water_sector_count();
  return water_count_;
}

SceneSector* World::water_sector(int index) const {
  return index >= 1 && index <= water_sector_count() ? water_sectors_[static_cast<size_t>(index - 1)]
                                                     : nullptr;
}

void World::remove_water_sector(int index) {
  SceneSector* s = water_sector(index);
  if (!s) return;
  // The region lets go of the sector before the scene removes it; the region itself stays and can
  // be given a new sector.
  for (int recno : water_regions_)
    if (WaterRegion* r = water_array[recno]; r && r->sector == s) r->sector = nullptr;
  if (scene_) scene_->remove_sector(s);
  water_sectors_.erase(water_sectors_.begin() + (index - 1));
  water_count_ = water_sector_count();
}

// Scene list.

int World::add_scenes(int n) {
  // The tree covers exactly the scenes there were when it was built, so any change to the list
  // drops it and the next box query builds it anew.
  delete_tree();
  // Grows with 16 to spare: the first scene of an empty list sets 17, and the eighteenth raises it
  // to 34.
  if (scene_count() + n > scene_capacity_) scene_capacity_ = scene_count() + n + 16;
  const int first = scene_count() + 1;
  for (int i = 0; i < n; ++i) {
    auto* s = new WorldScene();
    s->owner = this;
    scenes_.push_back(s);
  }
  query_.reserve(static_cast<size_t>(scene_capacity_));
  return first;
}

void World::delete_scene(int recno) {
  if (recno < 1 || recno > scene_count()) return;
  // Before the scene is deleted, because delete_tree writes to the scenes that its leaves point
  // to.
  delete_tree();
  if (loading_ == scenes_[static_cast<size_t>(recno - 1)]) loading_ = nullptr;
  delete scenes_[static_cast<size_t>(recno - 1)];
  // Later scenes move down by one, so numbers above recno that a caller still holds name other
  // scenes from now on.
  scenes_.erase(scenes_.begin() + (recno - 1));
}

WorldScene* World::scene(int recno) const {
  return recno >= 1 && recno <= scene_count() ? scenes_[static_cast<size_t>(recno - 1)] : nullptr;
}

WorldScene* World::find_scene(const char* text, int after) const {
  // The search begins behind number after; 0 or less starts it at the first scene.
  for (int i = std::max(after, 0) + 1; i <= scene_count(); ++i)
    if (text && Misc::equal_nocase(scene(i)->name, text)) return scene(i);
  return nullptr;
}

// Scene tree.

void World::delete_tree() {
  for (WorldTreeNode& node : tree_)
    if (node.scene) node.scene->tree_leaf = nullptr;
  tree_.clear();
}

void World::build_scene_tree() {
  const int n = scene_count();
  if (n < 1) return;
  // The build reorders this copy, so scenes_ keeps its order and with it the scene numbers.
  std::vector<WorldScene*> work(scenes_);
  // A tree with n leaves and two children at every other node has 2n - 1 nodes: 9 for 5 scenes.
  // They are all made in advance because the nodes point to each other, and growing the vector
  // would move them.
  tree_.assign(static_cast<size_t>(2 * n - 1), WorldTreeNode());
  int next_node = 0;
  build_tree_node(nullptr, work, 0, n, next_node);
}

namespace {

float centre_on(const WorldScene* s, int axis) {
  D3DVECTOR c;
  s->box.centre(c);
  return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
}

}  // namespace

WorldTreeNode* World::build_tree_node(WorldTreeNode* parent, std::vector<WorldScene*>& work, int start,
                                      int end, int& next_node) {
  if (start >= end) return nullptr;
  WorldTreeNode* node = &tree_[static_cast<size_t>(next_node++)];
  node->parent = parent;
  BBox centres;
  for (int i = start; i < end; ++i) {
    WorldScene* s = work[static_cast<size_t>(i)];
    node->box.add_box(s->box);
    D3DVECTOR c;
    s->box.centre(c);
    if (i == start)
      centres.set_point(c);
    else
      centres.add_point(c);
  }
  centres.centre(node->centre);
  const float ex = centres.max.x - centres.min.x, ey = centres.max.y - centres.min.y,
              ez = centres.max.z - centres.min.z;
  // The axis along which the centres spread widest; on a tie x goes before y and y before z.
  node->axis = ex >= ey && ex >= ez ? 0 : ey >= ez ? 1 : 2;
  if (end - start == 1) {
    node->scene = work[static_cast<size_t>(start)];
    node->scene->tree_leaf = node;
    return node;
  }
  int split;
  if (ex > 0 || ey > 0 || ez > 0) {
    const float mid = node->axis == 0 ? node->centre.x : node->axis == 1 ? node->centre.y : node->centre.z;
    int last = end;
    int i = start;
    // Moves centres below the middle to the front and the others to the back. For 10, 50 and 30
    // the middle is 30: 50 changes places with 30, which is not below the middle either, so the
    // split leaves 10 alone and 30 with 50.
    while (i < last) {
      if (centre_on(work[static_cast<size_t>(i)], node->axis) < mid) {
        ++i;
      } else {
        --last;
        std::swap(work[static_cast<size_t>(i)], work[static_cast<size_t>(last)]);
      }
    }
    split = i;
    // Rounding can leave every centre on one side: split in the middle then.
    if (split == start || split == end) split = (start + end) / 2;
  } else {
    // All centres coincide, so no axis can part them and the range is halved by count. Neither
    // half is ever empty, which ends the recursion and keeps to the number of nodes made.
    split = (start + end) / 2;
  }
  node->first = build_tree_node(node, work, start, split, next_node);
  node->second = build_tree_node(node, work, split, end, next_node);
  return node;
}

WorldScene* const* World::get_scenes_in_box(const BBox& query, int& count) {
  count = 0;
  if (scene_count() == 0) return nullptr;
  if (tree_.empty()) build_scene_tree();
  // The result lives in this one buffer, so a list returned earlier is no longer valid after the
  // next call.
  query_.clear();
  std::vector<const WorldTreeNode*> stack{&tree_[0]};
  while (!stack.empty()) {
    const WorldTreeNode* node = stack.back();
    stack.pop_back();
    // A node's box encloses all scenes below it, so a miss here rules out the whole branch.
    if (!node->box.overlaps(query)) continue;
    if (node->scene) query_.push_back(node->scene);
    if (node->second) stack.push_back(node->second);
    if (node->first) stack.push_back(node->first);
  }
  count = static_cast<int>(query_.size());
  return query_.data();
}

int World::locate(WorldScene*& found_scene, SceneSector*& found_sector, const D3DVECTOR& position) {
  // The common case of a point still in the same sector is answered with 1, without a search. 2
  // means a sector was found by searching.
  if (found_scene && found_sector && found_sector->exact_box.contains(position)) return 1;
  BBox point;
  point.set_point(position);
  int count = 0;
  WorldScene* const* list = get_scenes_in_box(point, count);
  // The given scene, when it holds the point, is searched first and is the fall-back answer.
  const bool given_first = found_scene && found_scene->box.contains(position);
  std::vector<WorldScene*> candidates;
  if (given_first) candidates.push_back(found_scene);
  for (int i = 0; i < count; ++i)
    if (!given_first || list[i] != found_scene) candidates.push_back(list[i]);
  WorldScene* const fallback = given_first ? found_scene : count ? list[0] : nullptr;
  for (WorldScene* s : candidates) {
    for (int i = 1; i <= s->sector_count(); ++i) {
      if (s->sector_exact_box(i)->contains(position)) {
        found_scene = s;
        found_sector = s->sector(i);
        return 2;
      }
    }
  }
  // No sector holds the point. found_scene becomes the fall-back, or null, while found_sector
  // stays as it came in, so the result has to be checked before the sector is used.
  found_scene = fallback;
  return 0;
}

// Streaming.

BBox World::box_around(const D3DVECTOR& point, float range) {
  BBox b;
  b.min = D3DVECTOR{point.x - range, point.y - range, point.z - range};
  b.max = D3DVECTOR{point.x + range, point.y + range, point.z + range};
  return b;
}

void World::update_visible_scenes_around(const D3DVECTOR& point) {
  // A loaded scene stays while the keep box reaches it, even where the load box no longer does.
  // The keep box should cover the load box, since a loaded scene outside it is released.
  const BBox load = box_around(point, LOAD_RANGE), keep = box_around(point, KEEP_RANGE);
  update_visible_scenes(&load, &keep, 1);
}

bool World::carry_on_load(int64_t budget_us) {
  if (!loading_) return true;
  // A load that has stopped by other means counts as done, so that it cannot block later ones.
  if (!loading_->is_loading() || loading_->continue_load(budget_us)) loading_ = nullptr;
  return loading_ == nullptr;
}

void World::update_visible_scenes(const BBox* load_boxes, const BBox* keep_boxes, int n, int max_loads,
                                  int64_t budget_us) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto left = [&] {
    // A negative budget means no limit and is passed on as -1; otherwise the rest is given, never
    // below 0.
    if (budget_us < 0) return int64_t(-1);
    const int64_t spent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    return std::max<int64_t>(0, budget_us - spent);
  };
  // Without a budget what earlier releases left goes first; with one it waits for the time that
  // loads leave.
  if (budget_us < 0) carry_on_releases(-1);
  // While the earlier load is unfinished, this call marks, loads and releases nothing.
  if (!carry_on_load(budget_us)) return;
  if (budget_us >= 0 && left() == 0) return;
  int to_load = 0;
  for (int i = 0; i < n; ++i) {
    int count = 0;
    WorldScene* const* list = get_scenes_in_box(load_boxes[i], count);
    for (int k = 0; k < count; ++k) {
      if (list[k]->state != WorldScene::UNLOADED) continue;
      // Marking it at once keeps a scene that two load boxes reach from being counted twice.
      list[k]->state = WorldScene::TO_LOAD;
      ++to_load;
    }
    list = get_scenes_in_box(keep_boxes[i], count);
    for (int k = 0; k < count; ++k)
      if (list[k]->state == WorldScene::LOADED) list[k]->state = WorldScene::KEPT;
  }
  // With five scenes marked and max_loads at 2, two are loaded and the other three go back to
  // UNLOADED below. A negative limit loads none.
  if (to_load > max_loads) to_load = max_loads < 0 ? 0 : max_loads;
  world_imports.set_load_scenes(to_load, 0);
  for (WorldScene* s : scenes_)
    if (s->state == WorldScene::LOADED) {
      // Scenes left at LOADED were reached by no keep box. They start to go before any load
      // begins; under a budget the rest of their release is left to carry_on_releases.
      s->begin_release();
      if (budget_us < 0) s->continue_release(-1);
    }
  int loading = 0;
  for (WorldScene* s : scenes_) {
    if (s->state == WorldScene::TO_LOAD) {
      // The mark is taken off in every case: the load begins from UNLOADED, and a scene that has
      // to wait is found again by the next call.
      s->state = WorldScene::UNLOADED;
      // Past the count, or behind a load still under way, a scene waits for a later call.
      if (loading >= to_load || loading_) continue;
      world_imports.set_load_scenes(to_load, ++loading);
      world_imports.set_load_stages(0, 0);
      if (show_progress) world_imports.show_load_progress();
      if (budget_us < 0) {
        s->load(load_boxes, n);
      } else {
        s->begin_load(load_boxes, n);
        loading_ = s;
        // If the load finishes in the time left, loading_ is null again and the loop may begin the
        // next one.
        carry_on_load(left());
      }
    } else if (s->state == WorldScene::KEPT) {
      s->state = WorldScene::LOADED;
    }
  }
  if (budget_us >= 0 && left() > 0) carry_on_releases(left());
}

bool World::releasing() const {
  for (const WorldScene* s : scenes_)
    if (s->is_releasing()) return true;
  return false;
}

bool World::carry_on_releases(int64_t budget_us) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (WorldScene* s : scenes_) {
    if (!s->is_releasing()) continue;
    int64_t left = -1;
    if (budget_us >= 0) {
      const int64_t spent =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      // Out of time with this scene still to do. With a budget of 2000 and 1500 spent on the first
      // scene, the second gets 500.
      if (spent >= budget_us) return false;
      left = budget_us - spent;
    }
    if (!s->continue_release(left)) return false;
  }
  return true;
}

bool World::scene_missing_at(const D3DVECTOR& point) {
  return scene_missing_in(box_around(point, 0.0f));
}

bool World::scene_missing_in(const BBox& query) {
  int count = 0;
  WorldScene* const* list = get_scenes_in_box(query, count);
  for (int k = 0; k < count; ++k)
    if (list[k]->state == WorldScene::UNLOADED || list[k] == loading_) return true;
  return false;
}

int World::needs_update(const BBox* load_boxes, const BBox* keep_boxes, int n) {
  for (int i = 0; i < n; ++i) {
    int count = 0;
    WorldScene* const* list = get_scenes_in_box(load_boxes[i], count);
    for (int k = 0; k < count; ++k)
      if (list[k]->state == WorldScene::UNLOADED) return 1;
    list = get_scenes_in_box(keep_boxes[i], count);
    const std::vector<WorldScene*> kept(list, list + count);
    for (WorldScene* s : scenes_)
      if (s->state == WorldScene::LOADED && std::find(kept.begin(), kept.end(), s) == kept.end()) return 1;
  }
  return 0;
}

void World::release_far_video_memory(const BBox* boxes, int n) {
  // A scene keeps its video memory when one of the boxes reaches it.
  for (WorldScene* s : scenes_) {
    if (s->state == WorldScene::UNLOADED) continue;
    bool kept = false;
    for (int i = 0; i < n && !kept; ++i) kept = boxes[i].overlaps(s->box);
    // The scene stays loaded; only video memory is given up, and the boxes go along to the
    // sectors.
    if (!kept) s->release_sector_video_memory(boxes, n);
  }
}

// The saved record.

using namespace world_record;

void World::write_record(uint8_t* out) const {
  // Zeroed first, so that the bytes no field writes have a fixed value. The caller's buffer must
  // hold RECORD_SIZE bytes.
  std::memset(out, 0, RECORD_SIZE);
  out[0] = initialised;
  out[1] = active;
  put_i16(out + 2, recno);
  put_i16(out + 4, id);
  std::memcpy(out + 6, name, NAME_SIZE);
  std::memcpy(out + 39, second_name, NAME_SIZE);
  // The offsets are fixed by the format: six floats take the 24 bytes from 72 to 95, and
  // nodes_read follows at 96.
  put_box(out + 72, box);
  out[96] = nodes_read;
  // 97: the area picture table (9 bytes) is opened again at activation.
  put_flag(out + 106, path_space.get());
  put_flag(out + 110, scene_);
  put_i32(out + 114, scene_count());
  put_i32(out + 118, scene_capacity_);
  put_i32(out + 122, scenes_.empty() ? 0 : 1);
  put_flag(out + 126, tree_.empty() ? nullptr : tree_.data());
  put_i32(out + 130, scene_capacity_ ? 1 : 0);
  put_i32(out + 134, water_count_);
  put_i32(out + 138, water_capacity_);
  put_i32(out + 142, water_capacity_ ? 1 : 0);
}

void World::read_record(const uint8_t* in) {
  deinit();
  initialised = in[0];
  // The engine scene is not part of the record, so the area comes back inactive even if it was
  // saved active, and activate has to be called.
  active = 0;
  recno = get_i16(in + 2);
  id = get_i16(in + 4);
  copy_name(name, sizeof(name), reinterpret_cast<const char*>(in + 6));
  copy_name(second_name, sizeof(second_name), reinterpret_cast<const char*>(in + 39));
  // A saved name is checked as a name from the map is.
  file_name(".WOR");
  box = get_box(in + 72);
  // When this is set, the next activation loads only the water, so the scenes have to be added by
  // the caller.
  nodes_read = in[96];
  path_space.reset();
  water_count_ = water_capacity_ = 0;
}
