// A Plane as the scene sees it (SceneMesh): material words and flags, the passes it draws in, the
// projector pass's material swap, the kept reflection, baked vertex colours, the owner's sphere,
// the shadow volume, and the sky box deleted whole by the scene through the interface.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/scene.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/vertex_format.h"
#include "models/actor.h"
#include "models/box_plane.h"
#include "models/plane.h"
#include "models/shadow_volume.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

// The tests below reach a plane through a SceneMesh reference or pointer. These checks fix at
// compile time what that rests on: both plane types convert to the interface, and the interface
// has a virtual destructor, without which deleting a box through a SceneMesh pointer would be
// undefined behaviour.
static_assert(std::is_base_of_v<SceneMesh, Plane>);
static_assert(std::is_base_of_v<SceneMesh, BoxPlane>);
static_assert(std::has_virtual_destructor_v<SceneMesh>);

// The interface reference and the plane are the same object, so what is set on one side is read
// back on the other.
TEST(PlaneAsSceneMesh, MaterialWordsAndFlags) {
  Texture* t = named_texture("SCENEMAT");
  Plane p(1, 0);
  p.init(0, 0, 3, 1);
  p.material(1).stage_mode = 16;
  p.material(1).set_texture(2, t);
  SceneMesh& m = p;
  EXPECT_EQ(m.mesh_material_count(), 3);
  EXPECT_EQ(m.get_frame(), p.get_frames());

  struct Case {
    int material, stage;
    uint32_t stage_mode;
    Texture* texture;
  };
  // Questions outside the materials or stages answer nothing.
  for (const Case c : {Case{0, 0, 1, nullptr}, Case{1, 2, 16, t}, Case{1, 4, 16, nullptr},
                       Case{1, -1, 16, nullptr}, Case{3, 0, 0, nullptr}, Case{-1, 0, 0, nullptr}}) {
    // Material 0 was given no stage mode, so the 1 expected of it is what init leaves. The word
    // depends on the material alone: material 1 still answers 16 in the rows whose stage, 4 or -1,
    // is out of range. Material 3 is one past the last and answers 0.
    EXPECT_EQ(m.material_stage_mode(c.material), c.stage_mode) << c.material;
    EXPECT_EQ(m.material_texture(c.material, c.stage), c.texture) << c.material << " " << c.stage;
  }

  // Reflection: the value of a material, and what makes the plane a mirror candidate.
  EXPECT_FALSE(m.has_transparent_material());
  // One reflecting material out of three is enough to turn the answer for the whole plane.
  // Material 7 does not exist and reads as 0, like a material without reflection.
  p.material(2).set_reflection(0xFFFFFFFF, 0.5f);
  EXPECT_TRUE(m.has_transparent_material());
  EXPECT_EQ(m.material_reflection(2), 0.5f);
  EXPECT_EQ(m.material_reflection(0), 0.0f);
  EXPECT_EQ(m.material_reflection(7), 0.0f);

  // The flag word is each material's fourth state word.
  m.set_material_flags(16);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(p.material(i).state_d, 16);
  // Clearing takes away only the bits of the mask: 0x0F33 without 0x0F00 leaves 0x33, and material
  // 1 keeps its 16 because that bit lies outside the mask.
  p.material(0).state_d = 0x0F33;
  m.clear_material_flags(0x0F00);
  EXPECT_EQ(p.material(0).state_d, 0x33);
  EXPECT_EQ(p.material(1).state_d, 16);

  m.set_tint(0x80FFFFFF);
  m.set_tint_enabled(1);
  EXPECT_EQ(p.get_tint(), 0x80FFFFFFu);
  EXPECT_EQ(p.get_tint_enabled(), 1);
  m.mark_changed(2);
  EXPECT_EQ(p.change_flags & 2u, 2u);
  p.free();
  texture_array.release(t);
}

TEST(PlaneAsSceneMesh, DrawsInThePassesOfItsMaterials) {
  struct Case {
    const char* name;
    std::vector<int32_t> passes;  // one material each
    bool triangles;
    int pass;
    bool expected;
  };
  // With no materials a plane that has triangles still draws, but in pass 1 alone. Once it has
  // materials their pass numbers decide, so a plane whose one material is in pass 2 no longer
  // answers for pass 1.
  const Case cases[] = {
      {"no materials, pass 1", {}, true, 1, true},
      {"no materials, pass 2", {}, true, 2, false},
      {"nothing at all", {}, false, 1, false},
      {"second pass material", {1, 2}, true, 2, true},
      {"no third pass material", {1, 2}, true, 3, false},
      {"only second pass", {2}, true, 1, false},
  };
  for (const Case& c : cases) {
    Plane p(1, 0);
    p.init(0, 0, int32_t(c.passes.size()), 1);
    for (size_t i = 0; i < c.passes.size(); ++i) p.material(int32_t(i)).pass = c.passes[i];
    if (c.triangles) add_quad(p, 0, 0, 1, 1, 0);
    const SceneMesh& m = p;
    EXPECT_EQ(m.draws_in_pass(c.pass), c.expected) << c.name;
    p.free();
  }
}

TEST(PlaneAsSceneMesh, KeepsTheReflectionOfAMaterial) {
  Plane p(1, 0);
  p.init(0, 0, 2, 1);
  D3DMATRIX transform;
  matrix_identity(transform);
  transform.m[3][0] = 0.25f;
  SceneMesh& m = p;
  // The arguments are the material, the texture stage and the transform. Both values are stored
  // under the material's index, so material 1 gets stage 2 and the matrix while material 0 stays
  // at -1, the value for no stage.
  m.keep_reflection(1, 2, transform);
  EXPECT_EQ(p.projected_stages[1], 2);
  EXPECT_EQ(p.texture_matrices[1].m[3][0], 0.25f);
  EXPECT_EQ(p.projected_stages[0], -1);
  // Materials the plane does not have are left alone.
  m.keep_reflection(2, 1, transform);
  // Index 2 is one past the last material and -1 is before the first. Either would write outside
  // the per-material arrays if it were not turned away.
  m.keep_reflection(-1, 1, transform);
  EXPECT_EQ(p.projected_stages[0], -1);
  p.free();
}

// Sees the materials as they are while the plane draws.
class SeenWhileDrawn : public Plane {
 public:
  SeenWhileDrawn() : Plane(1, 0) {}
  // Stands in for the real drawing and inspects the materials during the call, the only time the
  // swap can be seen, since the plane's own values are back when render_with_material returns.
  void render(Camera&, int32_t pass, int32_t) override {
    ++draws;
    drawn_pass = pass;
    for (int32_t i = 0; i < material_count; ++i) {
      const Material& m = material(i);
      // These are the values the test puts in its replacement. The pass has to be 1 for every
      // material, even for material 1, whose own pass is 2.
      if (m.render_mode != 19 || m.state_d != 0x110 || m.stage_mode != 0x2000002u || m.pass != 1) ++wrong;
      if (m.textures[0] != projected || m.textures[1] != nullptr) ++wrong;
    }
  }
  // Has to be set before the draw, as the texture expected in slot 0 of every material.
  Texture* projected = nullptr;
  int draws = 0, drawn_pass = 0, wrong = 0;
};

TEST(PlaneAsSceneMesh, ProjectorPassSwapsEveryMaterialForOneDraw) {
  Texture* own = named_texture("OWNTEX");
  Texture* cast = named_texture("CASTTEX");
  SeenWhileDrawn p;
  p.init(0, 0, 2, 1);
  p.projected = cast;
  p.material(0).set_texture(0, own);
  p.material(0).render_mode = 5;
  p.material(1).pass = 2;
  p.material(1).state_d = 7;
  // Counted after material 0 took its texture, so the plane's own reference is included. Equal
  // counts after the draw show that the swap neither leaks a reference nor drops one too many.
  const int32_t own_refs = own->ref_count, cast_refs = cast->ref_count;
  MaterialOverride replacement;
  replacement.render_mode = 19;
  replacement.flags = 0x110;
  replacement.stage_mode = 0x2000002u;
  replacement.textures[0] = cast;
  EyeCamera camera;
  static_cast<SceneMesh&>(p).render_with_material(camera, 1, replacement);
  EXPECT_EQ(p.draws, 1);
  EXPECT_EQ(p.drawn_pass, 1);
  EXPECT_EQ(p.wrong, 0);
  // Everything is back, references included.
  EXPECT_EQ(p.material(0).textures[0], own);
  EXPECT_EQ(p.material(0).render_mode, 5u);
  EXPECT_EQ(p.material(1).pass, 2);
  EXPECT_EQ(p.material(1).state_d, 7);
  EXPECT_EQ(p.material(1).textures[0], nullptr);
  EXPECT_EQ(own->ref_count, own_refs);
  EXPECT_EQ(cast->ref_count, cast_refs);
  // A plane without materials has nothing to project onto.
  SeenWhileDrawn bare;
  bare.init(0, 0, 0, 1);
  static_cast<SceneMesh&>(bare).render_with_material(camera, 1, replacement);
  EXPECT_EQ(bare.draws, 0);
  p.free();
  camera.deinit();
  texture_array.release(own);
  texture_array.release(cast);
}

// Records what the plane hands over and paints every vertex.
class Recorder : public SceneMesh::VertexVisitor {
 public:
  // The normal is null for formats without one. The colour goes back to the plane through the
  // diffuse reference. Only vertices with a normal add to normals, so its indices match those of
  // positions only when every vertex has one.
  void vertex(const D3DVECTOR& position, const D3DVECTOR* normal, uint32_t& diffuse) override {
    positions.push_back(position);
    with_normal.push_back(normal != nullptr);
    if (normal) normals.push_back(*normal);
    diffuse = 0xFF112233;
  }
  std::vector<D3DVECTOR> positions, normals;
  std::vector<bool> with_normal;
};

// Reads the colour from the raw vertex bytes, independent of the visitor. It follows the normal if
// there is one, otherwise the position: a normal at offset 12 puts it at 24, and a normal offset
// of 0 means no normal and puts it at 12. The bytes are copied out, so alignment does not matter.
uint32_t diffuse_of(const Plane& p, int32_t i) {
  int32_t stride = 0;
  const uint8_t* v = p.get_vertices(&stride) + size_t(i) * size_t(stride);
  const uint32_t normal_at = get_vertex_format(uint32_t(p.vertex_format)).normal_offset;
  uint32_t d = 0;
  std::memcpy(&d, v + (normal_at ? normal_at + 12 : 12), sizeof d);
  return d;
}

TEST(PlaneAsSceneMesh, VisitsVerticesInTheWorldAndTakesTheirColours) {
  struct Case {
    const char* name;
    int8_t format;
    int32_t in_world_space;
    bool visited, normal;
  };
  const Case cases[] = {
      {"lit", 1, 0, true, true},
      {"lit in world space", 1, 1, true, true},
      {"unlit", 4, 0, true, false},
      {"blended", 8, 0, true, true},
      {"four texture sets", 2, 0, true, true},
      {"box", 3, 0, false, false},
      {"point sprites", 6, 0, false, false},
  };
  for (const Case& c : cases) {
    Plane p(1, 0);
    p.init(0, 0, 1, 1);
    add_quad(p, 1, 0, 2, 1, 0);
    // The cast holds only while the plane is still in format 1, so the normal is written before
    // the conversion below. Just vertex 0 gets it, and just vertex 0 is checked.
    reinterpret_cast<Vertex36*>(p.get_vertices(nullptr))[0].normal = D3DVECTOR{1, 0, 0};
    if (c.format != 1) p.convert_vertex_format(c.format);
    p.in_world_space = c.in_world_space;
    // A quarter turn about z, then a move to (10, 20, 0).
    D3DMATRIX& local = p.get_frame(0)->local;
    matrix_identity(local);
    // Vectors are rows here, so row 0 is where the x axis goes. Vertex 0 at (1, 0, 0) turns to (0,
    // 1, 0) and moves to (10, 21, 0), while its normal only turns, to (0, 1, 0). A plane already
    // in world space skips the matrix and keeps both.
    local.m[0][0] = 0;
    local.m[0][1] = 1;
    local.m[1][0] = -1;
    local.m[1][1] = 0;
    local.m[3][0] = 10;
    local.m[3][1] = 20;
    p.get_frame(0)->invalidate();
    Recorder r;
    EXPECT_EQ(static_cast<SceneMesh&>(p).visit_vertices(r), c.visited) << c.name;
    if (!c.visited) {
      EXPECT_TRUE(r.positions.empty()) << c.name;
      p.free();
      continue;
    }
    // Stops the test on a wrong count, because the checks below index the recorded lists.
    ASSERT_EQ(r.positions.size(), 4u) << c.name;
    const D3DVECTOR want = c.in_world_space ? D3DVECTOR{1, 0, 0} : D3DVECTOR{10, 21, 0};
    EXPECT_NEAR(r.positions[0].x, want.x, 1e-5) << c.name;
    EXPECT_NEAR(r.positions[0].y, want.y, 1e-5) << c.name;
    EXPECT_EQ(r.with_normal[0], c.normal) << c.name;
    if (c.normal) {
      const D3DVECTOR n = c.in_world_space ? D3DVECTOR{1, 0, 0} : D3DVECTOR{0, 1, 0};
      EXPECT_NEAR(r.normals[0].x, n.x, 1e-5) << c.name;
      EXPECT_NEAR(r.normals[0].y, n.y, 1e-5) << c.name;
    }
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(diffuse_of(p, i), 0xFF112233u) << c.name << " " << i;
    p.free();
  }
}

TEST(PlaneAsSceneMesh, BakingAnInstanceCopiesItsGeometryFirst) {
  Plane source(1, 0);
  source.init(0, 0, 1, 1);
  add_quad(source, 0, 0, 1, 1, 0);
  Plane instance(1, 0);
  // An instance draws on the geometry of its source, so painting it in place would recolour the
  // source too. The visit therefore has to end the sharing first: afterwards is_instance is 0, the
  // instance has the painted colour and the source is still white.
  instance.copy_instance(source, 1);
  ASSERT_EQ(instance.is_instance, 1);
  Recorder r;
  EXPECT_TRUE(static_cast<SceneMesh&>(instance).visit_vertices(r));
  EXPECT_EQ(instance.is_instance, 0);
  EXPECT_EQ(diffuse_of(instance, 0), 0xFF112233u);
  EXPECT_EQ(diffuse_of(source, 0), 0xFFFFFFFFu);
  instance.free();
  source.free();
}

TEST(PlaneAsSceneMesh, OwnerSphereIsTheOwnerActors) {
  Plane p(1, 0);
  p.init(0, 0, 1, 1);
  Sphere s;
  EXPECT_FALSE(static_cast<const SceneMesh&>(p).owner_sphere(s));
  Actor actor;
  Frame frame;
  frame.local.m[3][0] = 50;
  frame.invalidate();
  actor.frame = &frame;
  p.set_owner(&actor);
  ASSERT_TRUE(static_cast<const SceneMesh&>(p).owner_sphere(s));
  Sphere want;
  // The expected sphere is asked of the actor itself, so the test fixes no numbers and only
  // requires that the plane passes on the same centre and radius.
  actor.get_sphere(want, true);
  EXPECT_EQ(s.centre.x, want.centre.x);
  EXPECT_EQ(s.radius, want.radius);
  p.free();
}

TEST(PlaneAsSceneMesh, ShadowVolumePlacedByTheGivenMatrix) {
  Plane p(1, 0);
  p.init(0, 0, 1, 1);
  add_quad(p, -10, -10, 10, 10, 0);
  D3DMATRIX world;
  matrix_identity(world);
  world.m[3][2] = 5;
  EyeCamera camera;
  int built = 0;
  // A quarter turn up and a quarter turn down light the flat quad from opposite sides. The
  // interface has to agree with the direct builder each time, whether or not there is a volume to
  // draw.
  for (float pitch : {1.5707964f, -1.5707964f}) {
    Light light;
    light.init(Light::DIRECTIONAL);
    light.pitch = pitch;
    ShadowVolumeResult want;
    shadow_volume::build(p, light, &world, 0.0f, want);
    ShadowVolume got;
    const bool ok = static_cast<SceneMesh&>(p).build_shadow_volume(camera, light, world, 0.0f, got);
    EXPECT_EQ(ok, want.drawable());
    if (!ok) continue;
    ++built;
    EXPECT_EQ(got.vertex_count, uint32_t(want.vertex_count));
    EXPECT_EQ(got.index_count, uint32_t(want.triangle_count) * 3);
    EXPECT_NE(got.vertices, nullptr);
    EXPECT_NE(got.indices, nullptr);
  }
  // Exactly one of the two directions gives a volume. Without this check the loop could pass with
  // both refused and nothing compared.
  EXPECT_EQ(built, 1);
  camera.deinit();
  p.free();
  shadow_volume::free_buffers();
}

// A sky box that counts its deletions.
int boxes_deleted = 0;
class CountedBox : public BoxPlane {
 public:
  CountedBox() {
    init(0);
    add_materials(6);
    build(500.0f, 0, 63);
  }
  // Runs only if the deletion goes through the virtual destructor, so the count also shows that
  // the whole box was destroyed.
  ~CountedBox() override { ++boxes_deleted; }
};

TEST(PlaneAsSceneMesh, SceneDeletesItsSkyBoxWholeThroughTheInterface) {
  boxes_deleted = 0;
  BBox bounds;
  bounds.min = D3DVECTOR{-100, -100, -100};
  bounds.max = D3DVECTOR{100, 100, 100};
  Scene scene;
  scene.clear(&bounds);
  auto* first = new CountedBox();
  scene.set_base_mesh(first);
  scene.set_base_mesh(first);  // the same box stays
  // Deleting the old box without comparing pointers would leave the scene holding a dead one here.
  EXPECT_EQ(boxes_deleted, 0);
  EXPECT_EQ(scene.get_base_mesh(), first);
  scene.set_base_mesh(new CountedBox());
  EXPECT_EQ(boxes_deleted, 1);
  scene.clear(&bounds);
  EXPECT_EQ(boxes_deleted, 2);
  EXPECT_EQ(scene.get_base_mesh(), nullptr);

  // A sector's plane goes the same way; the sanitizer reports a partial deletion.
  SceneSector* s = scene.add_sector();
  s->init(bounds);
  auto* plane = new Plane(1, 0);
  plane->init(0, 0, 1, 1);
  add_quad(*plane, 0, 0, 1, 1, 0);
  s->set_mesh(plane);
  // The far mesh belongs to the sector as well, which makes it the third deletion counted below.
  // The near plane is an ordinary Plane and is not counted.
  s->set_far_mesh(new CountedBox());
  scene.free_all();
  EXPECT_EQ(boxes_deleted, 3);

  SceneMesh* sky = new BoxPlane();
  static_cast<BoxPlane*>(sky)->init(1);
  static_cast<BoxPlane*>(sky)->build(500.0f, 0, 63);
  delete sky;
}

}  // namespace
