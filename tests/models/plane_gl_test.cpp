// Meshes drawn headless through OpenGL and read back: a textured lit quad, the ground and a prop
// lit alike by the scene's sun, the sky box in both layouts seen from its centre, a level-of-detail
// child past its distance, a mirror showing what is behind the viewer, and a reflection texture
// against the mirrored view. Each frame is also written as a PNG beside the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine3d/colour.h"
#include "engine3d/light.h"
#include "engine3d/render_queue.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/texture_target.h"
#include "flow/sys.h"
#include "game/config.h"
#include "models/actor.h"
#include "models/box_plane.h"
#include "models/models_imports.h"
#include "platform/os/os_path.h"
#include "tests/models/gl_scene.h"
#include "tests/models/mesh_gl_fixture.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF303840;

// Pictures side by side, three to a row, each scaled down by `shrink`.
void save(const std::string& name, const std::vector<std::vector<uint32_t>>& frames, int w = SCREEN_W,
          int h = SCREEN_H, int shrink = 2) {
  std::vector<const uint32_t*> pixels;
  for (const auto& f : frames) pixels.push_back(f.data());
  save_test_frame(name, contact_sheet(pixels, w, h, shrink, 3));
}

class PlaneGlTest : public MeshGlTest {
 protected:
  void TearDown() override {
    for (auto& p : owned_) p->free();
    owned_.clear();
    MeshGlTest::TearDown();
  }
  // A plane kept until the test ends.
  Plane* make(int8_t format, uint8_t mode, int32_t materials) {
    owned_.push_back(std::make_unique<Plane>(format, mode));
    owned_.back()->init(0, 0, materials, 1);
    return owned_.back().get();
  }
  // A material drawn unlit in its vertex colours.
  static void flat(Material& m) {
    m.render_mode = 5;
    m.stage_mode = 0;
  }
  GpuDevice* dev() { return render_device.device; }

  std::vector<std::unique_ptr<Plane>> owned_;
};

TEST_F(PlaneGlTest, TexturedLitQuad) {
  Plane* quad = make(1, 0, 1);
  Texture* test = texture_array.get_texture("TEST", Texture::TWO_D, 0);
  ASSERT_NE(test, nullptr);
  quad->material(0).set_texture(0, test);
  texture_array.release(test);
  quad->material(0).set_diffuse(0xFFFFFFFF);
  quad->material(0).set_ambient(0xFFFFFFFF);
  add_facing_quad(*quad, D3DVECTOR{10, 0, 0}, D3DVECTOR{0, -4, 0}, D3DVECTOR{0, 0, 3}, 0xFFFFFFFF, 0);
  GlCamera camera;
  camera.look(D3DVECTOR{0, 0, 0}, 0.0f, 0.0f);

  GpuLight light;
  light.type = D3DLIGHT_DIRECTIONAL;
  light.diffuse = {1, 1, 1, 1};
  light.direction = {1, 0, 0};  // into the quad's face
  dev()->set_light(0, &light);
  dev()->light_enable(0, 1);
  dev()->set_render_state(D3DRS_AMBIENT, 0);
  const std::vector<uint32_t> lit = draw_frame(camera, {quad}, BACKGROUND);
  dev()->light_enable(0, 0);
  const std::vector<uint32_t> dark = draw_frame(camera, {quad}, BACKGROUND);
  save("mesh_textured_lit_quad", {lit, dark});

  // The quad spans 4 / (10 tan 22.5) of the half width: find its corners from the projection.
  auto screen = [&](D3DVECTOR p, int& x, int& y) {
    D3DMATRIX vp;
    matrix_multiply(vp, camera.get_d3d_view_matrix(), camera.get_d3d_projection_matrix());
    D3DVECTOR s;
    d3dx_vec3_transform_coord(&s, &p, &vp);
    x = int((s.x + 1) * 0.5f * SCREEN_W);
    y = int((1 - s.y) * 0.5f * SCREEN_H);
  };
  int left, top, right, bottom;
  screen(D3DVECTOR{10, 4, 3}, left, top);
  screen(D3DVECTOR{10, -4, -3}, right, bottom);
  ASSERT_LT(left, right);
  ASSERT_LT(top, bottom);
  // The checker's top-left square and the one right of it, lit fully by the head-on light.
  const int square_w = (right - left) / 4, square_h = (bottom - top) / 4;
  EXPECT_LE(colour_distance(pixel(lit, left + square_w / 2, top + square_h / 2), 0xC03020), 12);
  EXPECT_LE(colour_distance(pixel(lit, left + square_w * 3 / 2, top + square_h / 2), 0xF0D890), 12);
  // Without the light the quad is black; around it the background stays.
  EXPECT_LE(colour_distance(pixel(dark, left + square_w / 2, top + square_h / 2), 0x000000), 8);
  EXPECT_EQ(pixel(lit, left - 10, top - 10), BACKGROUND & 0xFFFFFF);
}

TEST_F(PlaneGlTest, QueuedThroughTheSceneDrawsWhatTheDirectDrawDraws) {
  // A static plane with a textured and a plain material, a static plane placed by its frame and a
  // plane drawn from the shared buffers, each the mesh of a scene sector.
  Plane* board = make(1, 0, 2);
  Texture* test = texture_array.get_texture("TEST", Texture::TWO_D, 0);
  ASSERT_NE(test, nullptr);
  board->material(0).set_texture(0, test);
  board->material(0).render_mode = 5;
  texture_array.release(test);
  flat(board->material(1));
  add_facing_quad(*board, D3DVECTOR{40, 8, 4}, D3DVECTOR{0, -6, 0}, D3DVECTOR{0, 0, 6}, 0xFFFFFFFF, 0);
  add_facing_quad(*board, D3DVECTOR{40, -8, 4}, D3DVECTOR{0, -6, 0}, D3DVECTOR{0, 0, 6}, 0xFFD02020, 1);
  Plane* placed = make(1, 0, 1);
  flat(placed->material(0));
  add_facing_quad(*placed, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, -5, 0}, D3DVECTOR{0, 0, 4}, 0xFF20D020, 0);
  matrix_translation(placed->get_frame(0)->local, D3DVECTOR{35, 10, -9});
  placed->get_frame(0)->invalidate();
  Plane* shared = make(4, 1, 1);
  flat(shared->material(0));
  const int32_t v = shared->add_vertices(4);
  auto* q = reinterpret_cast<Vertex24*>(shared->get_vertices(nullptr)) + v;
  q[0] = Vertex24{{30, -4, -4}, 0xFF2020D0, {0, 0}};
  q[1] = Vertex24{{30, -4, -12}, 0xFF2020D0, {0, 1}};
  q[2] = Vertex24{{30, -14, -4}, 0xFF2020D0, {1, 0}};
  q[3] = Vertex24{{30, -14, -12}, 0xFF2020D0, {1, 1}};
  shared->add_triangles(2);
  shared->set_triangle(0, 0, 0, 1, 2);
  shared->set_triangle(1, 0, 2, 1, 3);
  for (Plane* p : {board, placed, shared}) p->mark_changed(Plane::CHANGE_ALL);

  PlaneScene world;
  for (Plane* p : {board, placed, shared}) world.add(p);
  GlCamera camera(&world.scene);
  camera.set_clear(1, 1, BACKGROUND);
  camera.look(D3DVECTOR{0, 0, 0}, 0.0f, 0.0f);
  auto draw = [&]() {
    camera.render();
    render_device.present();
    return read_front(dev());
  };
  const std::vector<uint32_t> direct = draw();
  camera.enable_render_queue(1);
  const std::vector<uint32_t> queued = draw();
  save("mesh_queued_and_direct", {direct, queued});

  // The queue took the draws: one batch per vertex format and material content (the two plain
  // materials of format 1 are equal and share theirs).
  const RenderQueue* queue = camera.get_render_queue();
  ASSERT_NE(queue, nullptr);
  ASSERT_GE(queue->pass_count(), 1);
  EXPECT_EQ(queue->pass(0).batches.size(), 3u);
  int differing = 0;
  for (size_t i = 0; i < direct.size(); ++i) differing += colour_distance(direct[i], queued[i]) > 2;
  EXPECT_EQ(differing, 0);
  // Every plane shows: the texture's red square, the plain red, green and blue quads.
  for (uint32_t colour : {0xC03020u, 0xD02020u, 0x20D020u, 0x2020D0u}) {
    int n = 0;
    for (uint32_t p : queued) n += colour_distance(p, colour) <= 12;
    EXPECT_GT(n, 500) << std::hex << colour;
  }
}

// The colour each face of "TESTSKY" was tinted with by the sample-data writer, by cube face.
uint32_t cube_face_colour(int face) {
  static const uint32_t tints[6] = {0xFFA0A0, 0xA0FFA0, 0xA0A0FF, 0xFFFFA0, 0xFFA0FF, 0xA0FFFF};
  return tints[face];
}

struct Look {
  const char* name;
  float heading, pitch;
};
const Look looks[6] = {{"east", 0.0f, 0.0f},         {"north", 1.5707964f, 0.0f}, {"west", 3.1415927f, 0.0f},
                       {"south", -1.5707964f, 0.0f}, {"up", 0.0f, 1.45f},         {"down", 0.0f, -1.45f}};

// The world axis the camera looks along most: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
int main_axis(GlCamera& camera) {
  D3DVECTOR d;
  matrix_get_z_axis(d, camera.get_world_matrix());
  const float a[3] = {d.x, d.y, d.z};
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(a[i]) > std::fabs(a[k])) k = i;
  return k * 2 + (a[k] < 0 ? 1 : 0);
}

TEST_F(PlaneGlTest, SkyBoxFromItsCentreShowsEachFaceInItsDirection) {
  ASSERT_TRUE(render_device.cube_maps_ok);
  auto* cube = new BoxPlane();
  owned_.emplace_back(cube);
  cube->init(1);
  cube->add_materials(1);
  Texture* sky = texture_array.get_texture("TESTSKY", Texture::CUBE, 0);
  ASSERT_NE(sky, nullptr);
  cube->material(0).set_texture(0, sky);
  texture_array.release(sky);
  cube->material(0).render_mode = 2;
  cube->build(500.0f, 0, 63);
  cube->mark_changed(Plane::CHANGE_ALL);

  auto* faces = new BoxPlane();
  owned_.emplace_back(faces);
  faces->init(0);
  faces->add_materials(6);
  for (int k = 0; k < 6; ++k) {
    const std::string name = "TESTSKY" + std::to_string(k + 1);
    Texture* t = texture_array.get_texture(name.c_str(), Texture::TWO_D, 0);
    ASSERT_NE(t, nullptr) << name;
    faces->material(k).set_texture(0, t);
    faces->material(k).render_mode = 2;
    texture_array.release(t);
  }
  faces->build(500.0f, 0, 63);
  faces->mark_changed(Plane::CHANGE_ALL);

  // Face layout colours by world axis (+x, -x, +y, -y, +z, -z): faces 1, 3, 2, 0, 4, 5.
  const uint32_t face_colours[6] = {0x20E020, 0xE0E020, 0x2020E0, 0xE02020, 0xE020E0, 0x20E0E0};
  // Cube layout: the texture coordinate (-y, z, x) picks the cube face: world +x -> +Z (4),
  // -x -> -Z (5), +y -> -X (1), -y -> +X (0), +z -> +Y (2), -z -> -Y (3).
  const int cube_faces[6] = {4, 5, 1, 0, 2, 3};
  std::vector<std::vector<uint32_t>> cube_frames, face_frames;
  GlCamera camera;
  for (const Look& look : looks) {
    camera.look(D3DVECTOR{0, 0, 0}, look.heading, look.pitch);
    const int axis = main_axis(camera);
    cube_frames.push_back(draw_frame(camera, {cube}, BACKGROUND));
    EXPECT_LE(colour_distance(pixel(cube_frames.back(), SCREEN_W / 2, SCREEN_H / 2),
                              cube_face_colour(cube_faces[axis])),
              10)
        << look.name;
    face_frames.push_back(draw_frame(camera, {faces}, BACKGROUND));
    EXPECT_LE(colour_distance(pixel(face_frames.back(), SCREEN_W / 2, SCREEN_H / 2), face_colours[axis]), 10)
        << look.name;
    // No gaps: the corners of the view show sky too.
    EXPECT_NE(pixel(face_frames.back(), 2, 2), BACKGROUND & 0xFFFFFF) << look.name;
  }
  save("mesh_sky_box_cube", cube_frames, SCREEN_W, SCREEN_H, 4);
  save("mesh_sky_box_faces", face_frames, SCREEN_W, SCREEN_H, 4);
}

TEST_F(PlaneGlTest, LodChildReplacesItsParentPastItsDistance) {
  Plane* parent = make(1, 0, 1);
  flat(parent->material(0));
  add_facing_quad(*parent, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, -20, 0}, D3DVECTOR{0, 0, 20}, 0xFFD02020, 0);
  Plane* child = parent->set_lod_plane(1, nullptr);
  child->init(0, 0, 1, 0);
  flat(child->material(0));
  add_facing_quad(*child, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, -20, 0}, D3DVECTOR{0, 0, 20}, 0xFF20D020, 0);
  parent->set_lod_levels(1, 100.0f);
  parent->queue_class = 4;
  Actor actor;
  Frame frame;
  actor.frame = &frame;
  parent->set_owner(&actor);
  GlCamera camera;
  std::vector<std::vector<uint32_t>> frames;
  struct Case {
    float distance;
    uint32_t colour;
  };
  for (const Case c : {Case{50, 0xD02020}, Case{99, 0xD02020}, Case{101, 0x20D020}, Case{150, 0x20D020}}) {
    camera.look(D3DVECTOR{-c.distance, 0, 0}, 0.0f, 0.0f);
    frames.push_back(draw_frame(camera, {parent}, BACKGROUND));
    EXPECT_LE(colour_distance(pixel(frames.back(), SCREEN_W / 2, SCREEN_H / 2), c.colour), 4) << c.distance;
  }
  save("mesh_lod_child", frames, SCREEN_W, SCREEN_H, 4);
}

Plane* mirror_plane = nullptr;

TEST_F(PlaneGlTest, MirrorShowsTheBoxBehindTheViewer) {
  ASSERT_GE(render_device.stencil_bits, 1);
  Plane* mirror = make(1, 0, 1);
  mirror->material(0).render_mode = 15;
  mirror->material(0).stage_mode = 0;
  add_facing_quad(*mirror, D3DVECTOR{20, 0, 0}, D3DVECTOR{0, -8, 0}, D3DVECTOR{0, 0, 6}, 0xFFFFFFFF, 0);
  // Behind the viewer, facing the mirror: a red wall and a small blue square on it.
  Plane* wall = make(1, 0, 1);
  flat(wall->material(0));
  add_facing_quad(*wall, D3DVECTOR{-15, 0, 0}, D3DVECTOR{0, 40, 0}, D3DVECTOR{0, 0, 40}, 0xFFD02020, 0);
  add_facing_quad(*wall, D3DVECTOR{-14, 6, 0}, D3DVECTOR{0, 3, 0}, D3DVECTOR{0, 0, 3}, 0xFF2020D0, 0);
  // The mirror pass draws the camera's scene through a reflected camera of its own.
  PlaneScene world;
  world.add(mirror);
  world.add(wall);
  const std::vector<Plane*> scene = {mirror, wall};
  GlCamera camera(&world.scene);
  camera.look(D3DVECTOR{0, 0, 0}, 0.0f, 0.0f);

  const std::vector<uint32_t> plain = draw_frame(camera, scene, BACKGROUND);
  mirror_plane = mirror;
  const std::vector<uint32_t> mirrored =
      draw_frame(camera, scene, BACKGROUND, [](GlCamera& c) { mirror_plane->render_mirror(c); });
  save("mesh_mirror", {plain, mirrored});

  const int cx = SCREEN_W / 2, cy = SCREEN_H / 2;
  // Without the pass the mirror shows nothing of the wall; with it the red wall behind the viewer.
  EXPECT_GT(colour_distance(pixel(plain, cx, cy), 0xD02020), 100);
  EXPECT_LE(colour_distance(pixel(mirrored, cx, cy), 0xD02020), 4);
  // The blue square lies at world y = 6 behind the viewer; in the mirror it is seen on the same
  // side as it lies (screen left, since screen right is world -y).
  int blue_left = 0, blue_right = 0;
  for (int x = 0; x < SCREEN_W; ++x)
    if (colour_distance(pixel(mirrored, x, cy), 0x2020D0) <= 4) (x < cx ? blue_left : blue_right)++;
  EXPECT_GT(blue_left, 10);
  EXPECT_EQ(blue_right, 0);
  // Outside the mirror's pixels nothing of the reflection shows.
  EXPECT_EQ(pixel(mirrored, 5, 5), BACKGROUND & 0xFFFFFF);
  EXPECT_EQ(pixel(mirrored, cx, 5), BACKGROUND & 0xFFFFFF);
  // The device is left as it was found.
  uint32_t stencil = 1;
  dev()->get_render_state(D3DRS_STENCILENABLE, &stencil);
  EXPECT_EQ(stencil, 0u);
}

TEST_F(PlaneGlTest, ReflectionTextureMatchesTheMirroredView) {
  Plane* water = make(1, 0, 1);
  water->material(0).set_reflection(0xFFFFFFFF, 0.5f);
  flat(water->material(0));
  add_facing_quad(*water, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, -200, 0}, D3DVECTOR{200, 0, 0}, 0xFF206080, 0);
  Plane* post = make(1, 0, 1);
  flat(post->material(0));
  add_facing_quad(*post, D3DVECTOR{30, 0, 12}, D3DVECTOR{0, -10, 0}, D3DVECTOR{0, 0, 12}, 0xFFE0D020, 0);
  add_facing_quad(*post, D3DVECTOR{29, 5, 18}, D3DVECTOR{0, -3, 0}, D3DVECTOR{0, 0, 3}, 0xFFD02080, 0);
  // Under the water: never part of the reflection.
  Plane* sunken = make(1, 0, 1);
  flat(sunken->material(0));
  add_facing_quad(*sunken, D3DVECTOR{30, 0, -15}, D3DVECTOR{0, -20, 0}, D3DVECTOR{0, 0, 10}, 0xFFE020E0, 0);
  PlaneScene world;
  for (Plane* p : {water, post, sunken}) world.add(p);
  world.scene.set_shadows(1);
  GlCamera camera(&world.scene);
  camera.set_fog_colour(0x40, 0x50, 0x60, 0xFF);
  camera.look(D3DVECTOR{-60, 0, 30}, 0.0f, 0.3f);  // looking down

  constexpr int SIZE = 512;
  auto* target = static_cast<TextureTarget*>(texture_array.new_texture_target());
  ASSERT_EQ(target->create(SIZE, SIZE, 1), 1);
  auto* reference = static_cast<TextureTarget*>(texture_array.new_texture_target());
  ASSERT_EQ(reference->create(SIZE, SIZE, 1), 1);

  D3DMATRIX texture_matrix;
  ASSERT_EQ(water->render_reflection(0, camera, target, texture_matrix), 1);
  EXPECT_NE(render_device.depth_target.surface, nullptr);
  EXPECT_GE(render_device.depth_target.width, SIZE);
  // The scene's shadows are off only while the reflection draws.
  EXPECT_NE(world.scene.flags & Scene::FLAG_SHADOWS, 0u);

  // The reference: the real scene without the sunken quad, seen from the eye mirrored under the
  // water (looking up as much as the camera looks down), with the same shrunken projection; the
  // reflection is that picture upside down.
  GlCamera below(&world.scene);
  below.look(D3DVECTOR{-60, 0, -30}, 0.0f, -0.3f);
  GpuSurface *saved = nullptr, *saved_depth = nullptr, *level = nullptr;
  dev()->get_render_target(&saved);
  dev()->get_depth_stencil_surface(&saved_depth);
  reference->texture->get_surface_level(0, &level);
  dev()->set_render_target(level, render_device.depth_target.surface);
  GpuViewport vp;
  vp.width = SIZE;
  vp.height = SIZE;
  dev()->set_viewport(&vp);
  dev()->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, camera.get_fog_colour(), 1.0f, 0);
  D3DMATRIX shrunk = camera.get_d3d_projection_matrix();
  for (int r = 0; r < 4; ++r) {
    shrunk.m[r][0] *= 0.95f;
    shrunk.m[r][1] *= 0.95f;
  }
  const GpuMatrix view = gpu_matrix(below.get_d3d_view_matrix()), proj = gpu_matrix(shrunk);
  dev()->set_transform(D3DTS_VIEW, &view);
  dev()->set_transform(D3DTS_PROJECTION, &proj);
  for (Plane* p : {water, post}) p->render(below, 1, 0);
  dev()->set_render_target(saved, saved_depth);
  saved->release();
  saved_depth->release();
  level->release();

  auto read = [&](TextureTarget* t) {
    GpuSurface* s = nullptr;
    t->texture->get_surface_level(0, &s);
    GpuLockedRect r;
    EXPECT_EQ(s->lock_rect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> px(size_t(SIZE) * SIZE);
    for (int y = 0; y < SIZE; ++y)
      std::memcpy(&px[size_t(y) * SIZE], static_cast<uint8_t*>(r.bits) + y * r.pitch, SIZE * 4);
    s->unlock_rect();
    s->release();
    return px;
  };
  const std::vector<uint32_t> got = read(target), want_upside_down = read(reference);
  std::vector<uint32_t> want(want_upside_down.size());
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x)
      want[size_t(y) * SIZE + x] = want_upside_down[size_t(SIZE - 1 - y) * SIZE + x];
  save("mesh_reflection", {got, want}, SIZE, SIZE, 1);

  int yellow = 0, magenta = 0, off = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (colour_distance(got[i], 0xE0D020) <= 8) ++yellow;
    if (colour_distance(got[i], 0xE020E0) <= 8) ++magenta;
    if (colour_distance(got[i], want[i]) > 24) ++off;
  }
  EXPECT_GT(yellow, 2000);
  EXPECT_EQ(magenta, 0);
  EXPECT_LT(off, int(got.size() / 100)) << "pixels differing from the mirrored view";
  // The texture matrix maps clip space to texture space: the shrunken projection, then x and y
  // halved (y flipped) around the centre.
  EXPECT_NEAR(texture_matrix.m[0][0], camera.get_d3d_projection_matrix().m[0][0] * 0.95f * 0.5f, 1e-5);

  // A camera below the water draws nothing.
  GlCamera under(&world.scene);
  under.look(D3DVECTOR{-60, 0, -5}, 0.0f, 0.0f);
  EXPECT_EQ(water->render_reflection(0, under, target, texture_matrix), 0);
  texture_array.release(target);
  texture_array.release(reference);
}

}  // namespace

// The ground's lit material (the terrain's, when it has no lightmap) and a prop's, on the same
// texture, side by side and facing up, drawn by the scene under its sun and ambient light: under
// each sun they come out the same colour.
TEST_F(PlaneGlTest, GroundAndPropAreLitAlikeUnderTheSameSun) {
  struct Sun {
    const char* name;
    Colour sun, ambient;
    float heading, pitch;
  };
  const Sun suns[] = {{"noon", Colour(255, 248, 230, 255), Colour(110, 110, 120, 255), 2.6f, 1.05f},
                      {"night", Colour(40, 50, 90, 255), Colour(24, 28, 48, 255), 3.7f, 0.7f}};
  Plane* ground = make(1, 0, 1);
  Plane* prop = make(1, 0, 1);
  Texture* grass = texture_array.get_texture("grass", Texture::TWO_D, 0);
  ASSERT_NE(grass, nullptr);
  for (Plane* p : {ground, prop}) p->material(0).set_texture(0, grass);
  texture_array.release(grass);
  // Both take the material a mesh file gives a textured face.
  for (Plane* p : {ground, prop}) {
    p->material(0).stage_mode = 0x20000u;
    p->material(0).render_mode = 0;
  }
  // The ground lies in world space; the prop stands upright in its own and is laid flat by its
  // frame (local -x, its face, turns to +z), as a placed model is.
  const D3DVECTOR ground_at{60, 12, 0}, prop_at{60, -12, 0};
  add_facing_quad(*ground, ground_at, D3DVECTOR{0, -10, 0}, D3DVECTOR{10, 0, 0}, 0xFFFFFFFF, 0);
  add_facing_quad(*prop, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, -10, 0}, D3DVECTOR{0, 0, 10}, 0xFFFFFFFF, 0);
  D3DMATRIX& laid = prop->get_frame(0)->local;
  matrix_identity(laid);
  laid.m[0][0] = 0.0f;
  laid.m[0][2] = -1.0f;
  laid.m[2][0] = 1.0f;
  laid.m[2][2] = 0.0f;
  laid.m[3][0] = prop_at.x;
  laid.m[3][1] = prop_at.y;
  laid.m[3][2] = prop_at.z;
  prop->get_frame(0)->invalidate();
  for (Plane* p : {ground, prop}) p->mark_changed(Plane::CHANGE_ALL);

  PlaneScene world;
  for (Plane* p : {ground, prop}) world.add(p);
  Light* sun = world.scene.add_light();
  sun->init(Light::DIRECTIONAL);
  world.scene.set_sun_light(sun);
  Light* ambient = world.scene.add_light();
  ambient->init(Light::AMBIENT);
  GlCamera camera(&world.scene);
  camera.set_clear(1, 1, BACKGROUND);
  camera.look(D3DVECTOR{0, 0, 40}, 0.0f, 0.55f);

  std::vector<std::vector<uint32_t>> frames;
  for (const Sun& s : suns) {
    SCOPED_TRACE(s.name);
    sun->colour = s.sun;
    sun->heading = s.heading;
    sun->pitch = s.pitch;
    sun->on = 1;
    sun->invalidate();
    ambient->colour = s.ambient;
    ambient->on = 1;
    ambient->invalidate();
    camera.render();
    render_device.present();
    frames.push_back(read_front(dev()));
    save("mesh_ground_and_prop_under_one_sun", frames);
    const std::vector<uint32_t>& f = frames.back();
    // The mean colour of a window around a quad's centre.
    auto mean = [&](D3DVECTOR at, double out[3]) {
      D3DMATRIX vp;
      matrix_multiply(vp, camera.get_d3d_view_matrix(), camera.get_d3d_projection_matrix());
      D3DVECTOR sp;
      d3dx_vec3_transform_coord(&sp, &at, &vp);
      const int cx = int((sp.x + 1) * 0.5f * SCREEN_W), cy = int((1 - sp.y) * 0.5f * SCREEN_H);
      ASSERT_TRUE(cx >= 40 && cx < SCREEN_W - 40 && cy >= 20 && cy < SCREEN_H - 20) << cx << ", " << cy;
      int n = 0;
      out[0] = out[1] = out[2] = 0.0;
      for (int y = cy - 20; y <= cy + 20; ++y)
        for (int x = cx - 40; x <= cx + 40; ++x) {
          const uint32_t c = pixel(f, x, y);
          ASSERT_NE(c, BACKGROUND & 0xFFFFFF) << x << ", " << y;
          out[0] += double(c >> 16 & 255);
          out[1] += double(c >> 8 & 255);
          out[2] += double(c & 255);
          ++n;
        }
      for (int i = 0; i < 3; ++i) out[i] /= n;
    };
    double g[3], p[3];
    ASSERT_NO_FATAL_FAILURE(mean(ground_at, g));
    ASSERT_NO_FATAL_FAILURE(mean(prop_at, p));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], g[i], 0.15 * g[i] + 1.0) << "channel " << i;
  }
}
