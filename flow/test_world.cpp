#include "flow/test_world.h"

#include <iterator>
#include <memory>
#include <utility>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "flow/game.h"
#include "foundation/frame_clock.h"
#include "game/config.h"
#include "game/game_date.h"
#include "gui/quad_sprite.h"
#include "gui/renderer_2d.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "models/material.h"
#include "models/plane.h"
#include "nations/nation_array.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/camera_manager.h"
#include "world/cloud_layer.h"
#include "world/dynamic_grass.h"
#include "world/glowing_light_array.h"
#include "world/world.h"
#include "world/world_effects.h"

namespace {

std::unique_ptr<World> shown_world;
// The sample walk area, in the collision world while the test world is shown.
std::unique_ptr<PathSpace> walk_area;
constexpr float TEST_BOX[6] = {-1000.0f, -1000.0f, -1000.0f, 1000.0f, 1000.0f, 1000.0f};

constexpr float NOON = 720.0f;

// The test quad's sector and the empty one after it, in the main scene while the test world is shown.
SceneSector* quad_sector = nullptr;
SceneSector* second_sector = nullptr;

BBox test_box() {
  BBox b;
  b.min = D3DVECTOR{TEST_BOX[0], TEST_BOX[1], TEST_BOX[2]};
  b.max = D3DVECTOR{TEST_BOX[3], TEST_BOX[4], TEST_BOX[5]};
  return b;
}

// A green square of 100 units at z -20, its corners in four colours, with the textures "TEST" and
// "TRANS1".
Plane* make_test_quad() {
  auto* quad = new Plane(1, 0);
  quad->init(0, 0, 0, 1);
  const int32_t mi = quad->add_materials(1);
  Material& m = quad->material(mi);
  m.set_diffuse(D3DCOLOR{0xFF00F000u});
  m.render_mode = 2;
  m.pass = 1;
  if (render_device.device) {
    const char* names[2] = {"TEST", "TRANS1"};
    for (int slot = 0; slot < 2; ++slot)
      if (Texture* t = texture_array.get_texture(names[slot], Texture::TWO_D, 0)) {
        m.set_texture(slot, t);
        texture_array.release(t);
      }
  }
  struct Corner {
    float x, y;
    uint32_t colour;
    float u, v;
  };
  constexpr Corner corners[4] = {{0.0f, 0.0f, 0xF0F0F0u, 0.0f, 0.0f},
                                 {100.0f, 0.0f, 0x8080F0u, 0.0f, 1.0f},
                                 {0.0f, 100.0f, 0xF08080u, 1.0f, 0.0f},
                                 {100.0f, 100.0f, 0x80F080u, 1.0f, 1.0f}};
  quad->add_vertices(4);
  auto* v = reinterpret_cast<Vertex36*>(quad->get_vertices(nullptr));
  for (int i = 0; i < 4; ++i) {
    v[i].position = D3DVECTOR{corners[i].x, corners[i].y, TEST_QUAD_Z};
    v[i].normal = D3DVECTOR{0.0f, 0.0f, 1.0f};
    v[i].diffuse = 0xFF000000u | corners[i].colour;
    v[i].tex = TexCoord{corners[i].u, corners[i].v};
  }
  quad->convert_vertex_format(2);
  const int32_t t = quad->add_triangles(2);
  quad->set_triangle(t, uint16_t(mi), 0, 1, 2);
  quad->set_triangle(t + 1, uint16_t(mi), 2, 1, 3);
  quad->mark_changed(0xFFFFFFFFu);
  quad->group_by_material(1);
  return quad;
}

void add_test_sectors() {
  const BBox b = test_box();
  quad_sector = main_scene.add_sector();
  quad_sector->init(b);
  quad_sector->set_mesh(make_test_quad());
  main_scene.build_tree();
  second_sector = main_scene.add_sector();
  second_sector->init(b);
  main_scene.build_tree();
}

void remove_test_sectors() {
  for (SceneSector** s : {&second_sector, &quad_sector})
    if (*s) main_scene.remove_sector(*s), *s = nullptr;
}

// The test soldier stands before the free camera's start view.
constexpr D3DVECTOR SOLDIER_AT{TEST_SOLDIER_X, TEST_SOLDIER_Y, TEST_SOLDIER_Z};
constexpr int16_t SOLDIER_TYPE = 1;
constexpr int16_t SOLDIER_ITEM_TYPE = 1;

// An item of the soldier's type in a hand; with cube textures its first material reflects the sky.
void give_test_item(Unit& soldier, int32_t bone, bool left) {
  const int32_t recno = item_array.create(SOLDIER_ITEM_TYPE);
  Item* item = item_array[recno];
  item->prepare();
  if (render_device.cube_maps_ok && item->actor && item->actor->plane &&
      item->actor->plane->material_count > 0) {
    if (Texture* sky = texture_array.get_texture("SKY1", Texture::CUBE, 0)) {
      item->actor->plane->materials[0].set_texture(1, sky);
      texture_array.release(sky);
    }
  }
  soldier.set_hand_item(static_cast<int16_t>(recno), bone, left, nullptr);
}

void add_test_soldier(World* world) {
  const int32_t recno = unit_array.add(SOLDIER_TYPE);
  Unit* soldier = unit_array[recno];
  if (!soldier) return;
  // Posed once at the game clock's start: it stands in the rest pose of its model.
  soldier->start_animation(1, frame_clock.game_ms, -1);
  soldier->set_facing(TEST_SOLDIER_FACING);
  soldier->set_world(world);
  soldier->set_position(SOLDIER_AT.x, SOLDIER_AT.y, SOLDIER_AT.z);
  soldier->set_nation(1);
  soldier->set_sphere_shape(D3DVECTOR{0.0f, 0.0f, 63.0f}, 20.0f);
  unit_array.main_character = static_cast<int16_t>(recno);
  give_test_item(*soldier, 2, false);
  give_test_item(*soldier, 3, true);
}

struct FlareElement {
  int size;
  float position;  // 1 at the sun, 0 at the screen's centre
  const char* texture;
};
constexpr FlareElement FLARE[] = {{220, 1.0f, "sun01a"},
                                  {198, 0.62f, "len03a"},
                                  {352, 0.37f, "len02a"},
                                  {462, 0.11f, "len03a"},
                                  {330, -0.2f, "len01a"}};
constexpr int FLARE_LAYER = 1;
// The flare's textures stay loaded while the 2D layers may still draw them.
Texture* flare_textures[std::size(FLARE)] = {};

void free_flare_textures() {
  for (Texture*& t : flare_textures)
    if (t) texture_array.release(t), t = nullptr;
}

}  // namespace

World* test_world() {
  return shown_world.get();
}

CameraView test_world_start_view() {
  // Above the western part of the valley, looking east along the road and a little down.
  CameraView v;
  v.target = D3DVECTOR{9000.0f, 15800.0f, 250.0f};
  v.heading = 0.0f;
  v.pitch = 0.22f;
  v.distance = 1500.0f;
  return v;
}

void Game::enter_test_world() {
  // The test world's clock starts at 0.
  frame_clock.game_ms = 0;
  // The area's activation lights it at the time of day: noon.
  game_info.time_of_day = NOON;
  if (!walk_area) {
    walk_area = std::make_unique<PathSpace>();
    walk_area->load(TEST_WALK_AREA);
  }
  physis_sys.attach_path_spaces(walk_area.get(), nullptr, 0, 0, TEST_BOX);
  shown_world = std::make_unique<World>();
  shown_world->init(1, TEST_WORLD_MAP, TEST_WORLD_MAP, nullptr);
  shown_world->activate();
  // Nation 1 against 2 and 3, both ways, where the world arrays hold those nations.
  for (const auto& [a, b] : {std::pair{1, 3}, std::pair{3, 1}, std::pair{1, 2}, std::pair{2, 1}})
    if (Nation* n = nation_array[a]) n->set_relation_value(b, TEST_RELATION_VALUE);
  camera_manager.world = shown_world.get();
  camera_manager.init();
  const CameraView start = test_world_start_view();
  CameraMotion& free_camera = camera_manager.camera(CameraManager::FREE_MODE);
  free_camera.start(start, start, 0);
  main_camera.set_view(start);
  // The test world's own fog and planes, which the camera manager keeps while it is shown.
  main_camera.set_scene(&main_scene);
  main_camera.set_fog_colour(0, 40, 10, 255);
  main_camera.set_fog_mode(2);
  main_camera.set_fog_range(TEST_FOG_START, TEST_FOG_END);
  main_camera.set_planes(TEST_NEAR_PLANE, TEST_FAR_PLANE, TEST_FAR_ORTHOGRAPHIC);
  camera_manager.fixed_fog = 1;
  add_test_sectors();
  // The grass around the free camera's target, as the options set it.
  dynamic_grass.init(config.grass_range, config.dynamic_grass);
  add_test_soldier(shown_world.get());
  // The soldier is the controlled unit; the test world still looks from its free camera.
  player_controller.set_controlled_unit(unit_array.main_character);
  physis_sys.reset_clock(1);
  // The soldier leads the units of group 1 that exist.
  if (Unit* soldier = unit_array[unit_array.main_character]) {
    soldier->make_leader();
    for (int32_t recno = 1; recno <= unit_array.size(); ++recno)
      if (Unit* u = unit_array[recno]; u && u != soldier && u->team_id == 1) u->join_leader(soldier->recno);
  }
  camera_manager.set_mode(CameraManager::FREE_MODE);
}

void Game::leave_test_world() {
  if (!shown_world) return;
  // The soldier belongs to the unit array and stays, out of the world that goes; the map's units
  // that the world made go with it.
  for (int32_t recno = unit_array.size(); recno >= 1; --recno) {
    Unit* u = unit_array[recno];
    if (!u || u->world != shown_world.get()) continue;
    if (recno != unit_array.main_character) {
      unit_array.del(recno);
      continue;
    }
    u->hide_from_scene();
    u->set_world(nullptr);
  }
  remove_test_sectors();
  glowing_light_array.deinit();
  cloud_layer.free();
  dynamic_grass.deinit();
  camera_manager.fixed_fog = 0;
  camera_manager.deinit();
  camera_manager.world = nullptr;
  // The map items leave the world that goes, so that none reaches it when it is released later (a
  // gate leaving its final state in the walk area asks its world's scene for riders).
  for (int32_t n = item_array.size(); n >= 1; --n)
    if (Item* item = item_array[n]; item && item->world == shown_world.get()) item->set_world(nullptr);
  shown_world->deinit();
  shown_world.reset();
  free_flare_textures();
  if (walk_area) {
    physis_sys.detach_path_spaces(walk_area.get(), nullptr);
    walk_area.reset();
  }
}

void Game::draw_test_world() {
  camera_manager.draw();
}

int Game::input_test_world() {
  camera_manager.input();
  return 0;
}

void Game::animate_test_world() {
  run_calendar();
  camera_manager.update();
  process_world_effects(main_camera);
  dynamic_grass.update();
}

DayClock game_day_clock() {
  return game_info.day_clock();
}

SceneSprite* create_sky_sprite(const char* texture, const D3DVECTOR& point, float size) {
  auto* sprite = new QuadSprite();
  // Facing the camera, white, drawn blended over the sky.
  sprite->create(point.x, point.y, point.z, size, size, texture, 0, Colour{255, 255, 255, 255}, 0.0f, 0.0f,
                 0.0f, 0.0f, 4, 0x20002, 1);
  return sprite;
}

void move_sky_sprite(SceneSprite* sprite, const D3DVECTOR& point) {
  static_cast<QuadSprite*>(sprite)->set_position(point.x, point.y, point.z);
}

void draw_lens_flare(int32_t x, int32_t y, float intensity) {
  LensFlare flare;
  flare.init(100, 0.0f, 1.0f, static_cast<int16_t>(main_camera.x1 + main_camera.width / 2),
             static_cast<int16_t>(main_camera.y1 + main_camera.height / 2));
  for (const FlareElement& e : FLARE)
    flare.add_element(Colour{170, 170, 170, 85}, static_cast<int16_t>(e.size), e.position, e.texture);
  const int32_t right = main_camera.x1 + main_camera.width, bottom = main_camera.y1 + main_camera.height;
  for (const LensFlareQuad& q : flare.layout(x, y, intensity, right, bottom)) {
    const auto i = static_cast<size_t>(q.element - flare.elements.data());
    if (!flare_textures[i])
      flare_textures[i] = texture_array.get_texture(FLARE[i].texture, Texture::TWO_D, 0);
    screen_2d.draw_quad(static_cast<int16_t>(q.left), static_cast<int16_t>(q.top),
                        static_cast<int16_t>(q.right), static_cast<int16_t>(q.bottom), FLARE_LAYER, q.colour,
                        flare_textures[i], Renderer2D::BLEND_ADDITIVE, 0, 0, 0);
  }
}
