// The mesh data model: materials and their texture references, the lifecycle, instances that copy
// on their first edit, levels of detail and attachments.
#include "models/plane.h"

#include <gtest/gtest.h>

#include "engine3d/render_device.h"
#include "models/actor.h"
#include "models/box_plane.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

// Checks, by reference counts, pointer comparisons and element counts, who owns what in a mesh.
// Materials come first: default values, equality, texture references and conversion to device
// colours. A fixture then builds one textured source plane with two LOD children, and the instance
// tests copy it to see what is borrowed, what is duplicated and what the first edit separates. The
// remaining tests use standalone planes. Textures and the render device are shared between tests,
// so each test gives back the references it took and resets the device flag it set.
TEST(Material, DefaultsAndEquality) {
  Material a, b;
  EXPECT_EQ(a.diffuse, 0xFFF0F0F0u);
  EXPECT_EQ(a.ambient, 0xFFF0F0F0u);
  EXPECT_EQ(a.colour, 0xFFFFFFFFu);
  EXPECT_EQ(a.stage_mode, 1u);
  EXPECT_EQ(a.pass, 1);
  EXPECT_TRUE(a == b);
  // Every field takes part, the frame times too.
  b.frame_times[3] = 1;
  EXPECT_FALSE(a == b);
  // Restored first, so the next inequality can come only from state_c.
  b.frame_times[3] = 0;
  b.state_c = 2;
  EXPECT_FALSE(a == b);
}

TEST(Material, TextureReferences) {
  Texture* t = named_texture("MATTEX");
  Texture* u = named_texture("MATTEX2");
  {
    Material m;
    m.set_texture(0, t);
    // One reference is held by this test from named_texture, the other by the material's stage.
    EXPECT_EQ(t->ref_count, 2);
    // The same texture again keeps one reference.
    m.set_texture(0, t);
    EXPECT_EQ(t->ref_count, 2);
    Material copy;
    copy = m;
    // Assignment takes a reference of its own: test, m and copy make 3. Sharing m's reference
    // would let the two releases below drop the count too far.
    EXPECT_EQ(t->ref_count, 3);
    EXPECT_TRUE(copy == m);
    copy.set_texture(0, u);
    // Replacing a stage's texture releases the old one (3 to 2) and takes a reference on the new
    // one (1 to 2).
    EXPECT_EQ(t->ref_count, 2);
    EXPECT_EQ(u->ref_count, 2);
    m.set_texture(7, u);  // no such stage
    EXPECT_EQ(u->ref_count, 2);
    copy.release_textures();
    m.release_textures();
  }
  EXPECT_EQ(t->ref_count, 1);
  EXPECT_EQ(u->ref_count, 1);
  texture_array.release(t);
  texture_array.release(u);
}

TEST(Material, ColoursAsDeviceMaterial) {
  Material m;
  // Colours are packed as alpha, red, green, blue from the top byte down: 0x80FF0000 gives alpha
  // 128/255 and red 1.0.
  m.set_diffuse(0x80FF0000);
  m.set_specular(0xFF00FF00, 12.0f);
  GpuMaterial g;
  m.to_d3dmaterial(g);
  EXPECT_FLOAT_EQ(g.diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(g.diffuse.g, 0.0f);
  EXPECT_NEAR(g.diffuse.a, 128 / 255.0, 1e-6);
  EXPECT_FLOAT_EQ(g.specular.g, 1.0f);
  EXPECT_FLOAT_EQ(g.power, 12.0f);
}

// A plane of four vertices, two triangles, three materials with textures and two LOD children.
class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    textures[0] = named_texture("INSTA");
    textures[1] = named_texture("INSTB");
    source.init(0, 0, 3, 2);
    add_quad(source, 0, 0, 1, 1, 0);
    // Moves the second triangle to material 2, so material 1 has no triangles and grouping has to
    // cope with an empty material.
    source.set_triangle(1, 2, 1, 2, 3);
    source.material(0).set_texture(0, textures[0]);
    source.material(2).set_texture(1, textures[1]);
    source.get_frame(1)->set_parent(source.get_frame(0));
    matrix_translation(source.get_frame(0)->local, D3DVECTOR{5, 0, 0});
    // The local matrix was written directly, so the frame has to be told that its derived state is
    // stale.
    source.get_frame(0)->invalidate();
    for (int i = 1; i <= 2; ++i) {
      Plane* child = source.set_lod_plane(i, nullptr);
      // The last argument asks for no frames, which leaves the child using those of its parent
      // plane.
      child->init(0, 0, 1, 0);
      add_quad(*child, 0, 0, 1, 1, 0);
    }
    source.set_lod_levels(2, 100.0f);
    source.group_by_material(1);
  }
  void TearDown() override {
    // Freeing the plane gives back the materials' references; the loop then releases the fixture's
    // own.
    source.free();
    for (Texture* t : textures) texture_array.release(t);
  }

  Plane source{1, 0};
  Texture* textures[2] = {};
};

TEST_F(InstanceTest, BorrowsGeometryAndOwnsMaterialsAndFrames) {
  Plane copy(1, 0);
  copy.copy_instance(source, 1);
  EXPECT_EQ(copy.is_instance, 1);
  EXPECT_EQ(copy.source, &source);
  // An instance's own counts stay 0 while get_vertices reaches through to the source, so a count
  // of 0 here does not mean an empty mesh.
  EXPECT_EQ(copy.vertex_count, 0);
  EXPECT_EQ(copy.triangle_count, 0);
  EXPECT_EQ(copy.get_vertices(nullptr), source.get_vertices(nullptr));
  EXPECT_TRUE(copy.has_geometry());
  ASSERT_EQ(copy.material_count, 3);
  EXPECT_EQ(copy.material(0).textures[0], textures[0]);
  EXPECT_EQ(textures[0]->ref_count, 3);  // the caller's, the source's, the copy's
  EXPECT_EQ(textures[1]->ref_count, 3);
  // Own frames, parented like the source's.
  ASSERT_EQ(copy.frame_count, 2);
  EXPECT_NE(copy.get_frames(), source.get_frames());
  EXPECT_EQ(copy.get_frame(1)->parent, copy.get_frame(0));
  EXPECT_FLOAT_EQ(copy.get_frame(0)->local.m[3][0], 5.0f);
  // LOD instances share the copy's frames.
  for (int i = 1; i <= 2; ++i) {
    Plane* child = copy.get_lod_plane(i, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->is_instance, 1);
    EXPECT_EQ(child->get_frames(), copy.get_frames());
    EXPECT_EQ(child->lod_parent, &copy);
  }
  EXPECT_EQ(copy.lod_count, 2);
  copy.free();
  EXPECT_EQ(textures[0]->ref_count, 2);
}

TEST_F(InstanceTest, FirstEditCopiesTheSource) {
  Plane copy(1, 0);
  copy.copy_instance(source, 1);
  const int32_t first = copy.add_vertices(1);
  // The returned index is that of the first new vertex. It is 4 because the source's four vertices
  // were copied in before the new one was appended.
  EXPECT_EQ(first, 4);
  EXPECT_EQ(copy.is_instance, 0);
  EXPECT_EQ(copy.vertex_count, 5);
  EXPECT_EQ(copy.triangle_count, 2);
  EXPECT_NE(copy.get_vertices(nullptr), source.get_vertices(nullptr));
  EXPECT_EQ(get_position(copy, 3).x, 1.0f);
  EXPECT_EQ(copy.triangle_materials[1], 2);
  put_position(copy, 0, D3DVECTOR{9, 9, 9});
  // The source is unchanged.
  EXPECT_EQ(source.vertex_count, 4);
  EXPECT_EQ(get_position(source, 0).x, 0.0f);
  ASSERT_NE(copy.material_ends, nullptr);
  // Material 2 is the last one, so its end equals the full count of two triangles; the grouping
  // came across with the copy.
  EXPECT_EQ(copy.material_ends[2], 2);
}

TEST_F(InstanceTest, AddingNoVerticesToAnInstanceCopiesNothingButMakesItUnique) {
  Plane copy(1, 0);
  copy.copy_instance(source, 1);
  // The result is the index the next vertex would take, even though none was requested.
  EXPECT_EQ(copy.add_vertices(0), 4);
  EXPECT_EQ(copy.is_instance, 0);
}

TEST_F(InstanceTest, FullCopyOwnsEverything) {
  Plane copy(1, 0);
  // A second argument of 0 asks for a full copy instead of an instance, and the LOD children are
  // copied with their vertices too.
  copy.copy_instance(source, 0);
  EXPECT_EQ(copy.is_instance, 0);
  EXPECT_EQ(copy.vertex_count, 4);
  EXPECT_EQ(copy.triangle_count, 2);
  EXPECT_NE(copy.get_vertices(nullptr), source.get_vertices(nullptr));
  EXPECT_EQ(copy.get_lod_plane(2, 0)->vertex_count, 4);
}

TEST_F(InstanceTest, DeletingOneLodChildClearsOnlyItsSlot) {
  source.delete_lod_plane(2);
  EXPECT_EQ(source.get_lod_plane(2, 0), nullptr);
  EXPECT_NE(source.get_lod_plane(1, 0), nullptr);
  // The fallback finds the next lower child.
  EXPECT_EQ(source.get_lod_plane(2, 1), source.get_lod_plane(1, 0));
  // Level 4 was never set; the search steps down past the empty 3 and 2 to 1. With a second
  // argument of 0 an empty slot gives null.
  EXPECT_EQ(source.get_lod_plane(4, 1), source.get_lod_plane(1, 0));
  source.delete_lod_plane(1);
  EXPECT_EQ(source.get_lod_plane(4, 1), nullptr);
}

TEST(Plane, LodParentLinks) {
  Plane parent(1, 0), other(1, 0);
  parent.init(0, 0, 0, 1);
  other.init(0, 0, 0, 1);
  Plane* child = parent.set_lod_plane(3, nullptr);
  EXPECT_EQ(child->vertex_format, 1);
  EXPECT_EQ(child->lod_index, 3);
  // Moving the child to another parent clears the old slot.
  child->set_lod_parent(&other, 1);
  EXPECT_EQ(parent.get_lod_plane(3, 0), nullptr);
  EXPECT_EQ(other.get_lod_plane(1, 0), child);
  // A child initialised without frames uses its parent's.
  child->init(0, 0, 0, 0);
  EXPECT_EQ(child->get_frames(), other.get_frames());
}

TEST(Plane, AttachmentsAreOwnedAndReplaced) {
  Plane p(1, 0);
  p.init(0, 0, 0, 1);
  auto* a = new Plane(1, 1);
  p.set_shadow_mesh(a);
  EXPECT_EQ(a->owner_plane, &p);
  auto* v = new Plane(1, 0);
  p.set_shadow_plane(v);
  EXPECT_EQ(p.get_shadow_plane(), v);
  p.set_shadow_mesh(new Plane(1, 1));  // the first is deleted
  // The replacement was allocated before the call, while the first mesh still existed, so the
  // addresses must differ. The old pointer is only compared, not dereferenced.
  EXPECT_NE(p.get_shadow_mesh(), a);
}

TEST(Plane, Dot3OnlyOnFormatFiveWithTheDevice) {
  Plane p(1, 0);
  render_device.stage_combiner_ok = 1;
  p.set_dot3_bump(1);
  // The request is dropped because the format is 1, even with the device flag set.
  EXPECT_EQ(p.get_dot3_bump(), 0);
  Plane q(5, 0);
  q.set_dot3_bump(1);
  EXPECT_EQ(q.get_dot3_bump(), 1);
  q.set_tint_enabled(1);
  q.set_scattering(1);
  // With bump, tint and scattering all on, three bits are set: 0x80 + 0x40 + 0x01.
  EXPECT_EQ(q.shader_flags(), 0xC1u);
  // The device is global, so the flag must not leak into later tests. EXPECT failures do not
  // return early, so this line is still reached.
  render_device.stage_combiner_ok = 0;
}

TEST(Plane, StencilMarkComesFromTheOwnerActor) {
  Plane p(1, 0);
  Actor actor;
  actor.set_stencil_mark(1);
  p.set_stencil_mark(0);
  p.set_owner(&actor);
  EXPECT_EQ(p.get_stencil_mark(), 0);  // not an actor plane
  p.queue_class = 4;
  // The plane's own mark is still 0; queue class 4 makes the getter answer from the owning actor
  // instead.
  EXPECT_EQ(p.get_stencil_mark(), 1);
}

TEST(Plane, ClearKeepsCapacityAndFrames) {
  Texture* t = named_texture("CLEARTEX");
  Plane p(1, 1);
  p.init(0, 0, 1, 1);
  add_quad(p, 0, 0, 1, 1, 0);
  p.material(0).set_texture(0, t);
  // Taken before clear, to prove that the same frame array survives rather than an equal new one.
  Frame* frames = p.get_frames();
  const int32_t capacity = p.vertex_capacity;
  p.clear();
  EXPECT_EQ(p.vertex_count, 0);
  EXPECT_EQ(p.triangle_count, 0);
  EXPECT_EQ(p.material_count, 0);
  EXPECT_EQ(p.vertex_capacity, capacity);
  EXPECT_EQ(p.get_frames(), frames);
  // Only the test's reference is left, so clear released the material's texture as well as zeroing
  // the count.
  EXPECT_EQ(t->ref_count, 1);
  EXPECT_EQ(p.change_flags, Plane::CHANGE_ALL);
  texture_array.release(t);
}

TEST(BoxPlane, DeletedWholeThroughThePlaneBase) {
  Plane* sky = new BoxPlane();
  // The casts reach BoxPlane's own init and build; the pointer stays a Plane* so that the delete
  // goes through the base class.
  static_cast<BoxPlane*>(sky)->init(0);
  static_cast<BoxPlane*>(sky)->build(500.0f, 0, 63);
  delete sky;  // the sanitizer reports a mismatched delete
}

}  // namespace
