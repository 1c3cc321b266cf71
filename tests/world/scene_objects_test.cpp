// The objects of a scene's "_STG" entry through scene creation (pass 0) and every load (pass 1),
// and the units, places and facilities of "_UNI" and "_PLA", read from texts made by the map
// writers and handed to recording stand-ins of the layers that own the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/projector.h"
#include "engine3d/vertex_records.h"
#include "foundation/misc.h"
#include "game/trigger_system.h"
#include "models/plane.h"
#include "tests/world/world_fixture.h"
#include "world/modify_light_array.h"
#include "world/water_array.h"
#include "world/world_imports.h"
#include "world/world_scene_objects.h"

namespace {

using namespace build_data;

struct MadeItem {
  int recno;
  int16_t type;
  int pass;
  std::string name;
  D3DVECTOR position;
  float heading;
  std::string content;
  int content_level;
  int init_state = -1, final_state = -1;
  uint32_t trigger_flags = 0;
  std::string trigger_item_name;
};

// What the stand-ins were asked to make.
struct Record {
  // The full history of created items. Deleting one does not shorten it, so it shows how often
  // something was made, while the list of live numbers shows what exists now.
  std::vector<MadeItem> made;
  std::vector<int> live;
  int next = 0;
  int effects = 0, effect_removals = 0, troops = 0;
  // Only the numbers in these copies may be read after the call, because their text pointers are
  // no longer good by then.
  std::vector<MapUnitDesc> units;  // their texts copied into `texts`
  std::vector<std::string> unit_names;
  std::vector<std::vector<std::string>> texts;
  std::vector<MapPlaceDesc> places;
  std::vector<std::vector<std::string>> place_texts;
  std::vector<MapFacilityDesc> facilities;
  std::vector<std::vector<std::string>> facility_texts;
  // Handed out as the mesh of the "TREE" type and deleted by the fixture in TearDown.
  Plane* tree = nullptr;
};
Record* rec = nullptr;

// A single triangle whose second vertex lies 10 units along x. That one point is enough to see how
// a placed copy was turned and moved.
Plane* make_tree() {
  auto* p = new Plane(1, 0);
  p->init(0, 0, 1, 1);
  p->add_vertices(3);
  // Fetched after the vertices are added, so that the pointer refers to storage for all three.
  auto* v = reinterpret_cast<Vertex36*>(p->get_vertices(nullptr));
  v[0].position = D3DVECTOR{0, 0, 0};
  v[1].position = D3DVECTOR{10, 0, 0};
  v[2].position = D3DVECTOR{0, 0, 100};
  p->set_triangle(p->add_triangles(1), 0, 0, 1, 2);
  return p;
}

class SceneObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WorldImports& w = world_imports;
    saved_find_ = w.find_item_type.get();
    saved_create_ = w.create_map_item.get();
    saved_delete_ = w.delete_map_item.get();
    saved_by_name_ = w.find_item_by_name.get();
    saved_script_ = w.find_particle_script.get();
    saved_effect_ = w.add_particle_effect.get();
    saved_remove_ = w.remove_particle_effects.get();
    saved_unit_type_ = w.find_unit_type.get();
    saved_unit_ = w.create_map_unit.get();
    saved_troops_ = w.build_troops.get();
    saved_place_ = w.create_map_place.get();
    saved_facility_ = w.create_map_facility.get();
    record_.tree = make_tree();
    rec = &record_;
    // Knows three types, one for each way an object can go: "GATE" is a world object made at
    // creation, "CART" an item made at each load, and "TREE" no item but a mesh. Any other name
    // leaves the id at 0 and returns false, which the scene reports as not found.
    w.find_item_type = [](const char* name, MapItemType& out) {
      out = MapItemType();
      if (Misc::equal_nocase(name, "GATE"))
        out.id = 1, out.has_world_object = 1, out.item_class = MapItemType::CLASS_GATE;
      else if (Misc::equal_nocase(name, "CART"))
        out.id = 2, out.item_class = 3;
      else if (Misc::equal_nocase(name, "TREE"))
        out.id = 3, out.kind = MapItemType::KIND_STATIC_MESH, out.mesh = rec->tree;
      return out.id != 0;
    };
    w.create_map_item = [](const MapItemDesc& d) {
      // Numbers begin at 1, so 0 stays free to mean no item, as in the lookup by name below.
      const int recno = ++rec->next;
      rec->made.push_back({recno, d.type, d.pass, d.name, d.position, d.heading, d.content, d.content_level,
                           d.init_state, d.final_state, d.trigger_flags, d.trigger_item_name});
      rec->live.push_back(recno);
      return recno;
    };
    w.delete_map_item = [](int recno) {
      // Takes the number off the live list only; the history keeps its entry.
      rec->live.erase(std::remove(rec->live.begin(), rec->live.end(), recno), rec->live.end());
    };
    w.find_item_by_name = [](const char* name) { return Misc::equal_nocase(name, "lever") ? 9 : 0; };
    // Answers to the name with its extension, while the tests write plain "smoke". The scene code
    // must add ".TXT" itself to find script 5.
    w.find_particle_script = [](const char* name) {
      return int32_t(Misc::equal_nocase(name, "smoke.TXT") ? 5 : 0);
    };
    w.add_particle_effect = [](SceneSector*, int32_t script, const D3DVECTOR&, float) {
      // Effects of any other script are not counted, so a failed script lookup shows up as a
      // missing effect.
      if (script == 5) ++rec->effects;
    };
    w.remove_particle_effects = [](SceneSector*) { ++rec->effect_removals; };
    w.find_unit_type = [](const char* name) { return int16_t(Misc::equal_nocase(name, "KNIGHT") ? 4 : 0); };
    // The texts of a description live for the call only: the stand-ins keep copies.
    w.create_map_unit = [](const MapUnitDesc& d) {
      rec->units.push_back(d);
      rec->unit_names.push_back(d.name);
      // A missing short name arrives as null and is stored as "(none)", which keeps it apart from
      // an empty text.
      rec->texts.push_back({d.short_name ? d.short_name : "(none)", d.nation, d.task, d.treasure});
      return int(rec->units.size());
    };
    w.build_troops = [](WorldScene*) { ++rec->troops; };
    w.create_map_place = [](const MapPlaceDesc& d) {
      rec->places.push_back(d);
      rec->place_texts.push_back({d.name, d.nation_name});
      return 1;
    };
    w.create_map_facility = [](const MapFacilityDesc& d, FileTxt&) {
      rec->facilities.push_back(d);
      rec->facility_texts.push_back({d.type, d.place, d.name});
      return 1;
    };
    trigger_system.clear();
    water_array.deinit();
    captured_boxes().clear();
  }

  // Puts back each hook saved in SetUp. The scene of a test is a local and is already gone here,
  // so the tree can be deleted; the record pointer is cleared last.
  void TearDown() override {
    WorldImports& w = world_imports;
    w.find_item_type = saved_find_;
    w.create_map_item = saved_create_;
    w.delete_map_item = saved_delete_;
    w.find_item_by_name = saved_by_name_;
    w.find_particle_script = saved_script_;
    w.add_particle_effect = saved_effect_;
    w.remove_particle_effects = saved_remove_;
    w.find_unit_type = saved_unit_type_;
    w.create_map_unit = saved_unit_;
    w.build_troops = saved_troops_;
    w.create_map_place = saved_place_;
    w.create_map_facility = saved_facility_;
    trigger_system.clear();
    water_array.deinit();
    delete record_.tree;
    rec = nullptr;
  }

  // The scene "s" at (4096, 8192), 4096 units a side, two sectors side by side.
  WorldScene* make_scene(ActiveWorld& area, const SceneObjects& objects, const std::string& units = "",
                         const std::string& places = "") {
    // Sector bounds are relative to the scene's corner: "west" covers x from 0 to 2048 and "east"
    // from 2048 to 4096, both over the full depth.
    const std::string stg =
        write_scene_stg(64, 64, {{"west", 0, 2048, 0, 4096}, {"east", 2048, 4096, 0, 4096}}, objects);
    // The entries take the scene's name as prefix, so scene "s" finds "s_STG", "s_UNI" and
    // "s_PLA". The paths written in the world code are relative, which is why each test enters the
    // temporary directory before calling this.
    write_data_file(
        dir_.path(), "MAP\\AREA\\AREA.res",
        as_text(write_reslx(
            {{"s_STG", to_bytes(stg)}, {"s_UNI", to_bytes(units)}, {"s_PLA", to_bytes(places)}})));
    write_data_file(dir_.path(), "MAP\\AREA\\s.POR", "none\r\n");
    WorldScene* s = area.add_scene("s", make_box(4096, 8192, -5000, 8192, 12288, 5000));
    // Must come after the files are written: init() reads them and makes the objects of pass 0, so
    // the record is already filled when the scene is returned.
    s->init("s", s->box, 4096, 8192);
    return s;
  }

  TempDir dir_;
  Record record_;
  // The types are taken from the hooks themselves, so a changed hook signature needs no change
  // here.
  decltype(world_imports.find_item_type.get()) saved_find_;
  decltype(world_imports.create_map_item.get()) saved_create_;
  decltype(world_imports.delete_map_item.get()) saved_delete_;
  decltype(world_imports.find_item_by_name.get()) saved_by_name_;
  decltype(world_imports.find_particle_script.get()) saved_script_;
  decltype(world_imports.add_particle_effect.get()) saved_effect_;
  decltype(world_imports.remove_particle_effects.get()) saved_remove_;
  decltype(world_imports.find_unit_type.get()) saved_unit_type_;
  decltype(world_imports.create_map_unit.get()) saved_unit_;
  decltype(world_imports.build_troops.get()) saved_troops_;
  decltype(world_imports.create_map_place.get()) saved_place_;
  decltype(world_imports.create_map_facility.get()) saved_facility_;
};

// Gives an object at height 50 named after its type, so "GATE" becomes "GATE_1". Coordinates are
// relative to the scene and the heading is in degrees, as in the map text.
MapObject object(const std::string& type, float x, float y, float heading) {
  MapObject o;
  o.name = type + "_1";
  o.type = type;
  o.x = x, o.y = y, o.z = 50;
  o.heading_degrees = heading;
  return o;
}

TEST_F(SceneObjectsTest, WorldObjectsAreMadeOnceAndTheOthersAtEveryLoad) {
  ScopedCwd cwd(dir_.path());
  ActiveWorld area;
  SceneObjects objects;
  // One object for each path: made once, made per load, merged into a sector, and of unknown type.
  // The tree at x = 2500 lies in "east", which starts at 2048.
  objects.objects = {object("GATE", 100, 200, 90), object("CART", 300, 400, 0), object("TREE", 2500, 100, 90),
                     object("DRAGON", 10, 10, 0)};
  WorldScene* s = make_scene(area, objects);
  // Pass 0: only the gate, at its world position and with its heading in radians.
  ASSERT_EQ(rec->made.size(), 1u);
  EXPECT_EQ(rec->made[0].type, 1);
  EXPECT_EQ(rec->made[0].pass, 0);
  EXPECT_EQ(rec->made[0].name, "GATE_1");
  // The scene's corner is added to x and y: 4096 + 100 = 4196 and 8192 + 200 = 8392. The height is
  // taken as it is.
  EXPECT_EQ(rec->made[0].position.x, 4196.0f);
  EXPECT_EQ(rec->made[0].position.y, 8392.0f);
  EXPECT_EQ(rec->made[0].position.z, 50.0f);
  EXPECT_FLOAT_EQ(rec->made[0].heading, 1.5707964f);
  // The unknown type costs one message box and does not stop the other objects from being made.
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("object DRAGON not found!"), std::string::npos);

  // Several rounds show that a load neither repeats the gate nor leaves anything behind from the
  // round before.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(testing::Message() << "load " << i + 1);
    s->load(nullptr, 0);
    EXPECT_EQ(rec->live.size(), 2u);  // the gate and this load's cart
    // The tree is no item: its model went into the merged mesh of the sector it stands in.
    auto* merged = dynamic_cast<Plane*>(s->find_sector("east")->far_mesh);
    ASSERT_NE(merged, nullptr);
    // Still three vertices in the fifth round, so the merged mesh is built anew and not added to.
    EXPECT_EQ(merged->vertex_count, 3);
    const auto* v = reinterpret_cast<const Vertex36*>(merged->get_vertices(nullptr));
    // Turned by 90 degrees about z and placed at (6596, 8292, 50): (10, 0, 0) goes to (0, 10, 0).
    EXPECT_NEAR(v[1].position.x, 6596.0f, 1e-3f);
    EXPECT_NEAR(v[1].position.y, 8302.0f, 1e-3f);
    EXPECT_EQ(s->find_sector("west")->far_mesh, nullptr);
    s->release();
    // The release deletes the cart and leaves the gate, which belongs to the scene and not to one
    // load.
    ASSERT_EQ(rec->live.size(), 1u);
    EXPECT_EQ(rec->live[0], rec->made[0].recno);
  }
  // Over creation and five loads the history must hold one gate and five carts.
  EXPECT_EQ(std::count_if(rec->made.begin(), rec->made.end(), [](const MadeItem& m) { return m.type == 1; }),
            1);
  EXPECT_EQ(std::count_if(rec->made.begin(), rec->made.end(), [](const MadeItem& m) { return m.type == 2; }),
            5);
}

// A box's content (a drop list or an item type) written by the map builder reaches the item maker;
// without one it is "-", at the type's default level.
TEST_F(SceneObjectsTest, ABoxsContentReachesTheItemMaker) {
  ScopedCwd cwd(dir_.path());
  ActiveWorld area;
  SceneObjects objects;
  objects.objects = {object("GATE", 100, 200, 0), object("CART", 300, 400, 0)};
  objects.objects[1].content = "chest";
  WorldScene* s = make_scene(area, objects);
  s->load(nullptr, 0);
  // The gate comes first because it was made at creation; the cart follows with the load. The
  // other tests that read these two entries rely on the same order.
  ASSERT_EQ(rec->made.size(), 2u);
  EXPECT_EQ(rec->made[0].content, "-");
  EXPECT_EQ(rec->made[1].content, "chest");
  // A level of -1 marks that the map gave none.
  EXPECT_EQ(rec->made[1].content_level, -1);
  s->release();
}

// A gate's states, a trigger and a switch's link written by the map builder reach the item maker;
// an entry without them leaves them unset.
TEST_F(SceneObjectsTest, StatesTriggersAndLinksReachTheItemMaker) {
  ScopedCwd cwd(dir_.path());
  ActiveWorld area;
  SceneObjects objects;
  objects.objects = {object("GATE", 100, 200, 0), object("CART", 300, 400, 0)};
  objects.objects[1].init_state = 1;
  // A final state of 0 is a real value and must stay distinct from -1, which means not given, as
  // on the gate.
  objects.objects[1].final_state = 0;
  objects.objects[1].trigger_type = "TRIGGER_GATE";
  objects.objects[1].trigger_item_name = "KEEP_GATE";
  WorldScene* s = make_scene(area, objects);
  s->load(nullptr, 0);
  ASSERT_EQ(rec->made.size(), 2u);
  EXPECT_EQ(rec->made[0].init_state, -1);
  EXPECT_EQ(rec->made[0].final_state, -1);
  EXPECT_EQ(rec->made[0].trigger_flags, 0u);
  EXPECT_EQ(rec->made[0].trigger_item_name, "");
  EXPECT_EQ(rec->made[1].init_state, 1);
  EXPECT_EQ(rec->made[1].final_state, 0);
  // The trigger's name has become its flag bit, while the name of the linked item is passed on as
  // text.
  EXPECT_EQ(rec->made[1].trigger_flags, 0x20u);
  EXPECT_EQ(rec->made[1].trigger_item_name, "KEEP_GATE");
  s->release();
}

TEST_F(SceneObjectsTest, LightsOfSectorsAreMadeAndBadOnesRefused) {
  ScopedCwd cwd(dir_.path());
  ActiveWorld area;
  SceneObjects objects;
  MapLight lamp;
  lamp.owner = "east";
  lamp.type = 3;
  lamp.heading_degrees = 90;
  lamp.x = 2100, lamp.y = 50, lamp.z = 300;
  lamp.colour[0] = 200, lamp.colour[1] = 150, lamp.colour[2] = 100, lamp.colour[3] = 255;
  lamp.attenuation[1] = 0.5f;
  lamp.range = 800;
  lamp.group = 2;
  // Copied once the lamp is complete, so each differs from it only in its owner or type: one for
  // the main scene, one of a refused type and one for a sector that does not exist.
  MapLight main = lamp, bad = lamp, lost = lamp;
  main.owner = "Main scene";
  bad.owner = "west";
  bad.type = 7;
  lost.owner = "nowhere";
  objects.lights = {lamp, main, bad, lost};
  WorldScene* s = make_scene(area, objects);
  // Taken before the load, since the engine's scene may have lights of its own and only the
  // difference matters.
  const int engine_lights = area.world.engine_scene()->light_count();
  s->load(nullptr, 0);
  EXPECT_EQ(area.world.engine_scene()->light_count(), engine_lights);  // "Main scene" leaves none
  // "west" was given only the light of type 7, so it ends up with none.
  EXPECT_EQ(s->find_sector("west")->light_count(), 0);
  ASSERT_EQ(s->find_sector("east")->light_count(), 1);
  const Light* l = s->find_sector("east")->light(0);
  EXPECT_EQ(l->type, Light::POINT);
  EXPECT_EQ(l->heading, 1.5707964f);
  EXPECT_EQ(l->pitch, 1.5707964f);
  // 4096 + 2100 = 6196 and 8192 + 50 = 8242, with the height unchanged. Both light angles come out
  // in radians.
  EXPECT_EQ(l->position.x, 6196.0f);
  EXPECT_EQ(l->position.y, 8242.0f);
  EXPECT_EQ(l->position.z, 300.0f);
  EXPECT_EQ(l->colour.r, 200);
  EXPECT_EQ(l->colour.b, 100);
  EXPECT_EQ(l->attenuation[1], 0.5f);
  EXPECT_EQ(l->range, 800.0f);
  // The light of type 7 is refused with a warning naming its entry.
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("west"), std::string::npos);
  EXPECT_NE(captured_boxes()[0].text.find("type 7"), std::string::npos);
  s->release();
}

// Lights naming a modifier mode and a group join that group's one modifier; without "ModifyRange"
// its two limits are the light's own attenuation, which the flicker then keeps.
TEST_F(SceneObjectsTest, LightsOfOneModifierGroupShareItsModifier) {
  ScopedCwd cwd(dir_.path());
  ActiveWorld area;
  // SetUp does not prepare this global array, so the test does it here and undoes it at its end.
  modify_light_array.init();
  SceneObjects objects;
  MapLight lamp;
  lamp.owner = "east";
  lamp.x = 2100, lamp.y = 50, lamp.z = 300;
  lamp.attenuation[1] = 0.5f;
  lamp.mode = "Random_Attenuation";
  lamp.group = 2;
  // Copied before the changes below: the torch stays in group 2 but moves to "west", while the
  // plain light stays in "east" and has neither mode nor group.
  MapLight torch = lamp, plain = lamp;
  torch.owner = "west";
  plain.mode = "NONE";
  plain.group = -1;
  objects.lights = {lamp, torch, plain};
  WorldScene* s = make_scene(area, objects);
  s->load(nullptr, 0);
  LightModifier* m = modify_light_array.find_group(2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(modify_light_array.count(), 1);
  EXPECT_EQ(m->mode, LightModifier::RANDOM_ATTENUATION);
  // Two of the three lights have joined; the plain one has not, although it shares a sector with
  // the lamp. Lights of a modifier are numbered from 1, those of a sector from 0.
  ASSERT_EQ(m->light_count(), 2);
  EXPECT_EQ(m->light(1), s->find_sector("east")->light(0));
  EXPECT_EQ(m->light(2), s->find_sector("west")->light(0));
  EXPECT_FLOAT_EQ(m->lower_limit, 0.5f);
  EXPECT_FLOAT_EQ(m->upper_limit, 0.5f);
  // With both limits at 0.5 a random attenuation has only one value to take, so five updates must
  // leave the light unchanged.
  for (int tick = 0; tick < 5; ++tick) modify_light_array.update();
  EXPECT_FLOAT_EQ(m->light(1)->attenuation[1], 0.5f);
  // The sectors' lights go with the scene, and the empty modifier with the next update.
  s->release();
  // Releasing the scene removes the lights from the group but not the group itself. The update
  // after it finds the modifier empty and deletes it.
  modify_light_array.update();
  EXPECT_TRUE(modify_light_array.is_deleted(1));
  modify_light_array.deinit();
}

TEST_F(SceneObjectsTest, ProjectorsTriggersAndParticlesLiveWithTheLoad) {
  ScopedCwd cwd(dir_.path());
  ActiveWorld area;
  SceneObjects objects;
  MapProjector projector;
  projector.sectors = {"west", "east"};
  projector.texture = "banner";
  // World x, y and z, then heading, two more numbers, width and height. Unlike objects and lights,
  // a projector is not moved by the scene's corner: 5000 stays 5000, and the heading 0.5 is used
  // as it is.
  const float values[8] = {5000, 9000, 700, 0.5f, 1.5f, 0.25f, 300, 200};
  std::copy(std::begin(values), std::end(values), projector.values);
  projector.period = 4;
  projector.item = "lever";
  objects.projectors = {projector};
  // The last field means something else for each kind: a sector for the fade, a distance for the
  // fog, an item for the animation and a sound name for the last but one. Two of the six make no
  // trigger: the animation whose item is not found and the attack.
  objects.triggers = {{"TRIGGER_FADEOUT", 100, 100, 0, 300, "west"},
                      {"TRIGGER_FOG", 200, 200, 0, 400, "2500"},
                      {"TRIGGER_PLAY_ANIMATION", 300, 300, 0, 50, "lever"},
                      {"TRIGGER_PLAY_ANIMATION", 300, 300, 0, 50, "nothing"},
                      {"TRIGGER_PLAY_SOUND", 400, 400, 0, 60, "bell"},
                      {"TRIGGER_ATTACK", 1, 1, 0, 5, ""}};
  objects.particles = {{"smoke", 2200, 300, 40, 45}};
  WorldScene* s = make_scene(area, objects);
  // Added after creation and before the first load, so it takes slot 1 and the scene's triggers
  // follow from slot 2. It must still be there after every release.
  trigger_system.add(0x20, 1, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 0, nullptr, 0);  // a trigger of no scene
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(testing::Message() << "load " << load + 1);
    s->load(nullptr, 0);
    for (const char* sector : {"west", "east"}) {
      // The projector names two sectors, and each of them gets it.
      ASSERT_EQ(s->find_sector(sector)->projector_count(), 1);
      const Projector* p = s->find_sector(sector)->projectors[0];
      EXPECT_EQ(p->position.x, 5000.0f);
      EXPECT_EQ(p->heading, 0.5f);
      EXPECT_EQ(p->width, 300.0f);
      EXPECT_EQ(p->height, 200.0f);
      // A full turn in 4 s, in radians per millisecond: 2 pi / 1000 / 4, about 0.00157.
      EXPECT_FLOAT_EQ(p->rotation_speed, float(0.006283185307179587 / 4));
      EXPECT_EQ(p->item, 9);
    }
    // The fade, fog, found animation and sound triggers; the scene's own beside the other one.
    ASSERT_EQ(trigger_system.count(), 5);
    EXPECT_EQ(trigger_system[2]->payload, s->find_sector("west"));
    EXPECT_EQ(trigger_system[2]->position[0], 4196.0f);
    EXPECT_EQ(trigger_system[3]->fog_distance, 2500);
    EXPECT_EQ(trigger_system[4]->victim, 9);
    EXPECT_EQ(trigger_system[4]->target_category, 2u);
    EXPECT_EQ(trigger_system[5]->target_category, 4u);
    EXPECT_EQ(rec->effects, load + 1);
    s->release();
    EXPECT_EQ(trigger_system.count(), 1);
    // The removal is asked for once per sector, so the two sectors add 2 with each release.
    EXPECT_EQ(rec->effect_removals, 2 * (load + 1));
  }
}

TEST_F(SceneObjectsTest, SceneWaterIsMadeAtEveryLoadInARegionItKeeps) {
  ScopedCwd cwd(dir_.path());
  ActiveWorld area;
  SceneObjects objects;
  MapWater pond;
  pond.x = 1000, pond.y = 1000, pond.z = -20;
  pond.width = 1000, pond.length = 600;
  pond.ripple = 1;
  pond.scripts[0] = "smoke";
  objects.water = {pond};
  WorldScene* s = make_scene(area, objects);
  EXPECT_EQ(water_array.size(), 0);  // pass 0 makes no water
  for (int load = 0; load < 2; ++load) {
    s->load(nullptr, 0);
    ASSERT_EQ(water_array.size(), 1);
    // The middle of the pond in world units: 4096 + 1000 and 8192 + 1000.
    WaterRegion* r = water_array.find_region(D3DVECTOR{5096, 9192, 0}, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sector, s->find_sector("Water"));
    // The pond's x and y are its middle, so the box reaches half a size each way: 5096 - 500 =
    // 4596 for the lowest x and 9192 + 300 = 9492 for the highest y.
    EXPECT_EQ(r->box.min.x, 4596.0f);
    EXPECT_EQ(r->box.max.y, 9492.0f);
    EXPECT_EQ(r->box.min.z, -20.0f);
    EXPECT_EQ(r->ripple, 1);
    EXPECT_EQ(r->script_count, 1);
    EXPECT_EQ(r->scripts[0], 5);
    auto* mesh = dynamic_cast<Plane*>(r->sector->mesh);
    ASSERT_NE(mesh, nullptr);
    // The same number in the second round, so the water's mesh is not added to from load to load.
    EXPECT_EQ(mesh->vertex_count, 35);
    s->release();
    // The region outlives the release and only loses its sector. The next load takes it up again,
    // which is why the array still has size 1 in the second round.
    EXPECT_EQ(water_array.find_region(D3DVECTOR{5096, 9192, 0}, 0)->sector, nullptr);
  }
}

TEST_F(SceneObjectsTest, UnitsPlacesAndFacilitiesAreReadOnceAtCreation) {
  ScopedCwd cwd(dir_.path());
  ActiveWorld area;
  MapUnit captain;
  captain.name = "Aldo";
  captain.short_name = "Al";
  captain.type = "KNIGHT";
  captain.x = 100, captain.y = 200, captain.z = 10;
  captain.facing_degrees = 90;
  captain.nation = "Valley";
  captain.troop = 7;
  captain.task = "GUARD";
  captain.range = 300;
  captain.treasure = "gold";
  captain.treasure_level = 2;
  captain.level = 3;
  // Copied from the complete captain, so that only the cleared texts differ and any other
  // difference would come from the reading.
  MapUnit soldier = captain;
  soldier.name = "Bren";
  soldier.short_name.clear();
  soldier.task.clear();
  // Written between the two good units, so the soldier arriving intact shows that the reading goes
  // on at the right place after a refusal.
  MapUnit ghost = soldier;
  ghost.name = "Ghost";
  ghost.type = "PHANTOM";
  MapPlace village;
  village.name = "Village";
  village.kind = "TOWN";
  village.x = 1000, village.y = 2000, village.z = 10;
  village.size[0] = 200, village.size[1] = 100, village.size[2] = 50;
  // Two more than a place keeps. Their x values count up from 0, so the last one kept can be
  // recognised.
  for (int i = 0; i < 10; ++i) village.entrances.push_back({float(i), 1, 2});
  village.parking = {{1, 2, 3, 90}};
  village.kingdom = "Valley";
  MapFacility barracks;
  barracks.type = "BARRACKS";
  barracks.place = "Village";
  barracks.name = "Barracks";
  barracks.x = 500, barracks.y = 600, barracks.z = 0;
  barracks.heading_degrees = 90;
  barracks.size[0] = 200, barracks.size[1] = 100, barracks.size[2] = 80;
  // The scene is never loaded in this test, so everything checked below was made at creation.
  make_scene(area, SceneObjects(), write_uni({captain, ghost, soldier}), write_pla({village}, {barracks}));

  ASSERT_EQ(rec->unit_names, (std::vector<std::string>{"Aldo", "Bren"}));
  // Called once for the scene, not once for each unit.
  EXPECT_EQ(rec->troops, 1);
  // The unit of an unknown type is refused with a warning naming it.
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("Ghost"), std::string::npos);
  EXPECT_NE(captured_boxes()[0].text.find("PHANTOM"), std::string::npos);

  // Only numbers are read from this copy; its texts are compared through the strings saved during
  // the call.
  const MapUnitDesc& a = rec->units[0];
  EXPECT_EQ(a.type, 4);
  EXPECT_EQ(rec->texts[0], (std::vector<std::string>{"Al", "Valley", "GUARD", "gold"}));
  EXPECT_EQ(a.position.x, 4196.0f);
  EXPECT_EQ(a.position.y, 8392.0f);
  EXPECT_FLOAT_EQ(a.facing, 1.5707964f);
  // The move angle stays in degrees while the facing is turned into radians, though both come from
  // the same 90.
  EXPECT_EQ(a.move_angle, 90.0f);
  EXPECT_EQ(a.troop, 7);
  EXPECT_EQ(a.range, 300);
  EXPECT_EQ(a.treasure_level, 2);
  EXPECT_EQ(a.level, 3);
  // Without a short name the type is the line after the name.
  EXPECT_EQ(rec->units[1].type, 4);
  EXPECT_EQ(rec->texts[1], (std::vector<std::string>{"(none)", "Valley", "", "gold"}));

  ASSERT_EQ(rec->places.size(), 1u);
  const MapPlaceDesc& p = rec->places[0];
  EXPECT_EQ(p.kind, 2);
  EXPECT_EQ(p.entrance_count, 8);  // entrances beyond 8 are read and dropped
  // The eighth and last entrance kept, with x = 7 in the map and the scene's corner added.
  EXPECT_EQ(p.entrances[7].x, 4096.0f + 7);
  ASSERT_EQ(p.slot_count, 1);
  EXPECT_FLOAT_EQ(p.slot_facings[0], 1.5707964f);
  EXPECT_EQ(rec->place_texts[0], (std::vector<std::string>{"Village", "Valley"}));
  // The middle is (5096, 10192), so x reaches 100 and y 50 to each side. In height the box has 64
  // units to spare at both ends: 10 - 64 = -54 and 10 + 50 + 64 = 124.
  EXPECT_EQ(p.area.min.x, 4996.0f);
  EXPECT_EQ(p.area.min.y, 10142.0f);
  EXPECT_EQ(p.area.min.z, -54.0f);
  EXPECT_EQ(p.area.max.x, 5196.0f);
  EXPECT_EQ(p.area.max.y, 10242.0f);
  EXPECT_EQ(p.area.max.z, 124.0f);
  ASSERT_EQ(rec->facilities.size(), 1u);
  const MapFacilityDesc& f = rec->facilities[0];
  EXPECT_EQ(rec->facility_texts[0], (std::vector<std::string>{"BARRACKS", "Village", "Barracks"}));
  EXPECT_FLOAT_EQ(f.heading, 1.5707964f);
  // A facility's box keeps its sizes along x and y whatever its heading.
  EXPECT_EQ(f.area.max.x - f.area.min.x, 200.0f);
  EXPECT_EQ(f.area.max.y - f.area.min.y, 100.0f);
}

TEST(PlaceAreaTest, TheBoxTurnsWithTheHeading) {
  const BBox b = place_area(D3DVECTOR{1000, 2000, 10}, 0.0f, 200, 100, 50);
  // Width and length lie half to each side of the middle: 1000 - 100 = 900 and 2000 - 50 = 1950.
  // The height starts at the given z and has 64 units added below and above.
  EXPECT_EQ(b.min.x, 900.0f);
  EXPECT_EQ(b.min.y, 1950.0f);
  EXPECT_EQ(b.min.z, -54.0f);
  EXPECT_EQ(b.max.x, 1100.0f);
  EXPECT_EQ(b.max.y, 2050.0f);
  EXPECT_EQ(b.max.z, 124.0f);
  const BBox turned = place_area(D3DVECTOR{0, 0, 0}, 1.5707964f, 200, 100, 50);
  // A quarter turn swaps the half sizes, so x now reaches 50 and y 100. The comparison is a near
  // one because the cosine of the rounded angle is not exactly 0.
  EXPECT_NEAR(turned.max.x, 50.0f, 1e-3f);
  EXPECT_NEAR(turned.max.y, 100.0f, 1e-3f);
}

TEST(TriggerNamesTest, NamesGiveTheirBits) {
  EXPECT_EQ(trigger_flag_by_name("TRIGGER_FADEOUT"), 0x4u);
  // Lower case is accepted as well.
  EXPECT_EQ(trigger_flag_by_name("trigger_play_amb_sound"), 0x1000u);
  EXPECT_EQ(trigger_flag_by_name("TRIGGER_EXPLOSIVE_KEG_ATTACK"), 0x4000u);
  // The common beginning of all these names is not enough: a name must match as a whole. No match
  // and a null pointer both give 0, which is no trigger bit at all.
  EXPECT_EQ(trigger_flag_by_name("TRIGGER"), 0u);
  EXPECT_EQ(trigger_flag_by_name(nullptr), 0u);
}

}  // namespace
