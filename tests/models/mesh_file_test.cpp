// The mesh files ".SMO" and ".AM1": the three versions read and written back, refused versions,
// strips, textures, translucency, extension blocks, skinned vertices and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine3d/render_device.h"
#include "engine3d/vertex_records.h"
#include "models/plane.h"
#include "models/skin.h"
#include "tests/models/mesh_file_fixtures.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"

using build_data::MeshFile;
using build_data::write_mesh_file;

namespace {

// Exercises reading mesh files into a Plane, and skinned ones into a Skin as well, in versions 0,
// 50 and 500. A test builds a MeshFile in memory, may damage it or its bytes, and passes the
// result of write_mesh_file to read or read_skinned, which put it on disk and load it back. The
// checks look at the plane, the skin and the warnings gathered in captured_boxes(). One plane and
// one skin serve all reads of a test, so a read must replace what the last one left. The device
// flags that some tests set are global, and TearDown clears them.
class MeshFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured_boxes().clear();
    wood = named_texture("WOOD");
    rock = named_texture("ROCK");
    // With both caches at 0 neither texture counts as translucent or as having one-bit alpha; a
    // test that needs either sets the cache itself.
    wood->alpha_kind_cache = rock->alpha_kind_cache = 0;
    wood->alpha_bits_cache = rock->alpha_bits_cache = 0;
  }
  void TearDown() override {
    // The plane goes first because it holds references of its own to these textures, which free
    // gives back.
    plane.free();
    texture_array.release(wood);
    texture_array.release(rock);
    render_device.hardware_skinning = 0;
    render_device.stage_combiner_ok = render_device.vertex_shaders_ok = render_device.add_signed_ok = 0;
  }
  // The file and its image last only for this call, so the tests see what the plane itself has
  // kept. The answer is 1 for a file that was read and 0 for a refused one.
  int read(const build_data::Bytes& bytes) {
    MeshFileOnDisk file(bytes);
    return plane.read(file.image, 0);
  }
  // Without allow_hw the vertices stay in format 1 even on a device with hardware skinning.
  int read_skinned(const build_data::Bytes& bytes, int allow_hw = 0) {
    MeshFileOnDisk file(bytes, "MESH.AM1");
    return plane.read_skinned(file.image, skin, allow_hw, 0);
  }

  Plane plane{1, 0};
  Skin skin;
  Texture* wood = nullptr;
  Texture* rock = nullptr;
};

TEST_F(MeshFileTest, EachVersionReadsAndWritesBackAsVersion50) {
  const MeshFile mesh = two_quads();
  // These bytes are the common yardstick: whichever version was read, writing the plane back must
  // reproduce them exactly, so the three readers have to agree on vertices, materials and order.
  const build_data::Bytes v50 = write_mesh_file(mesh, 50);
  for (uint32_t version : {0u, 50u, 500u}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(read(write_mesh_file(mesh, version)), 1);
    // Two materials with a quad each: 2 x 4 vertices and 2 x 2 triangles. The same counts in the
    // second and third round show that a read does not append to the one before.
    EXPECT_EQ(plane.vertex_count, 8);
    EXPECT_EQ(plane.triangle_count, 4);
    ASSERT_EQ(plane.material_count, 2);
    EXPECT_EQ(plane.material(0).textures[0], wood);
    EXPECT_EQ(plane.material(1).textures[0], rock);
    EXPECT_EQ(plane.material(0).diffuse, 0xFF804020u);
    EXPECT_EQ(plane.queue_class, 4);
    EXPECT_EQ(plane.use_strips, version == 500 ? 1 : 0);
    // The writer numbers vertices per material in order of first use, as the sample writer does.
    EXPECT_EQ(as_string(written_v50(plane)), as_string(v50));
    EXPECT_TRUE(captured_boxes().empty());
  }
}

TEST_F(MeshFileTest, TrailingBlocksAreSteppedOver) {
  MeshFile mesh = two_quads();
  mesh.trailing_blocks = 2;
  for (uint32_t version : {0u, 50u}) {
    ASSERT_EQ(read(write_mesh_file(mesh, version)), 1) << version;
    EXPECT_EQ(plane.triangle_count, 4);
  }
}

TEST_F(MeshFileTest, WriterAppliesTheFrameAndRefusesOtherFormats) {
  ASSERT_EQ(read(write_mesh_file(two_quads(), 50)), 1);
  matrix_identity(plane.frames[0].local);
  // Row 3 of the matrix holds the translation. The quads lie at z = 0, so a z of 5 after the
  // second read shows that the writer moved the vertices by the frame's matrix rather than storing
  // them as they are.
  plane.frames[0].local.m[3][2] = 5.0f;
  plane.frames[0].invalidate();
  Plane again(1, 0);
  MeshFileOnDisk file(written_v50(plane));
  ASSERT_EQ(again.read(file.image, 0), 1);
  EXPECT_FLOAT_EQ(get_position(again, 0).z, 5.0f);
  // Only the vertex format changes here, so the 0 answered below is due to it alone.
  again.convert_vertex_format(4);
  std::vector<uint8_t> out;
  bytes::Writer w(out);
  EXPECT_EQ(again.write_v50(w), 0);
}

TEST_F(MeshFileTest, Version100AndUnknownVersionsAreRefusedSilently) {
  for (uint32_t version : {100u, 1u, 501u}) {
    build_data::Bytes bytes = write_mesh_file(two_quads(), 50);
    // The version is the file's first word, low byte first. Two bytes are enough: 501 is 0x1F5 and
    // becomes F5 01, and the upper two bytes are already 0 from version 50.
    bytes[0] = uint8_t(version);
    bytes[1] = uint8_t(version >> 8);
    EXPECT_EQ(read(bytes), 0) << version;
    // A refused read leaves an empty plane with one frame and format 1, not the contents of the
    // last file.
    EXPECT_EQ(plane.frame_count, 1);
    EXPECT_EQ(plane.vertex_format, 1);
    EXPECT_EQ(plane.vertex_count, 0);
    EXPECT_EQ(plane.material_count, 0);
    bytes = write_mesh_file(skinned_quads(2), 50);
    bytes[0] = uint8_t(version);
    bytes[1] = uint8_t(version >> 8);
    EXPECT_EQ(read_skinned(bytes), 0) << version;
    EXPECT_EQ(plane.vertex_count, 0);
    EXPECT_EQ(skin.count, 0);
  }
  // Unlike a damaged file, an unsupported version raises no warning. The boxes are not cleared
  // inside the loop, so this covers all six reads.
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(MeshFileTest, DegenerateStripTrianglesAreSkippedAndOddOnesTurned) {
  MeshFile mesh = two_quads();
  mesh.materials.resize(1);
  build_data::MeshGeometry& g = mesh.materials[0].geometry;
  // Five more vertices, numbered 4 to 8, give the strip below valid targets beyond the quad's own
  // 0 to 3.
  for (int i = 0; i < 5; ++i) g.vertices.push_back(quad_vertex(float(i), 5, 0, 0));
  // The strip has two windows. (5, 5, 7) repeats a vertex and is dropped; (5, 7, 8) stands at odd
  // position 1, so its first two corners are swapped to keep the winding, giving (7, 5, 8). The
  // swap goes by the position in the strip, not by the number of triangles kept.
  g.strip = {5, 5, 7, 8};
  ASSERT_EQ(read(write_mesh_file(mesh, 500)), 1);
  ASSERT_EQ(plane.triangle_count, 1);
  EXPECT_EQ(plane.triangles[0], 7);
  EXPECT_EQ(plane.triangles[1], 5);
  EXPECT_EQ(plane.triangles[2], 8);
  // The strip's length counts windows, dropped ones included: 4 indices - 2 = 2. The strip itself
  // is stored unchanged, so its length can exceed the number of triangles in the list.
  EXPECT_EQ(plane.strip_lengths[0], 2);
  ASSERT_EQ(plane.strip_index_count, 4);
  EXPECT_EQ(plane.strip_indices[3], 8);
}

TEST_F(MeshFileTest, StripIndicesCountFromTheirMaterialsFirstVertex) {
  ASSERT_EQ(read(write_mesh_file(two_quads(), 500)), 1);
  // Material 1's strip names its own vertices 0..3, stored as 4..7.
  const int32_t at = plane.strip_lengths[0] + 2;
  // A strip of n triangles takes n + 2 indices, so `at` is where the second material's strip
  // begins. An index below 4 from there on would reach into the first material's vertices.
  for (int32_t i = at; i < plane.strip_index_count; ++i) EXPECT_GE(plane.strip_indices[i], 4);
  // Triangle 3 is the last of the four and belongs to the second quad.
  EXPECT_EQ(plane.triangle_materials[3], 1);
}

TEST_F(MeshFileTest, TexturesAreSharedByNameAndEmbeddedDataSkipped) {
  MeshFile mesh = two_quads();
  // Both entries name "WOOD" (with extensions); the second carries embedded data, never decoded.
  mesh.textures = {{"WOOD.TGA", {}}, {"WOOD.DDS", build_data::Bytes(40, 0xAB)}};
  mesh.trailing_blocks = 1;
  // Taken before the read, so that the plane's own references can be told from the one the fixture
  // holds.
  const int32_t refs = wood->ref_count;
  ASSERT_EQ(read(write_mesh_file(mesh, 50)), 1);
  EXPECT_EQ(plane.material(0).textures[0], wood);
  EXPECT_EQ(plane.material(1).textures[0], wood);
  // One reference for each material slot, although both slots share a single texture; free must
  // return both.
  EXPECT_EQ(wood->ref_count, refs + 2);
  plane.free();
  EXPECT_EQ(wood->ref_count, refs);
}

TEST_F(MeshFileTest, TranslucentTexturesAndTheOpaqueBit) {
  // Setting the cached answer makes WOOD count as translucent without any pixels to examine.
  wood->alpha_kind_cache = 1;
  MeshFile mesh = two_quads();
  // Both materials now use WOOD, so the opaque bit is the only thing that can set them apart.
  mesh.materials[1].texture = 0;
  mesh.materials[0].opaque = false;  // no bit 31: the texture's translucency decides
  mesh.materials[1].opaque = true;   // bit 31: stays opaque
  ASSERT_EQ(read(write_mesh_file(mesh, 50)), 1);
  EXPECT_EQ(plane.material(0).pass, 2);
  EXPECT_EQ(plane.material(0).render_mode, 1u);
  EXPECT_EQ(plane.material(0).stage_mode, 0x20000u);
  EXPECT_EQ(plane.material(1).pass, 1);
  EXPECT_EQ(plane.material(1).render_mode, 0u);
  // Version 0 has no bit: both translucent. Version 500 leaves it to its extension blocks.
  ASSERT_EQ(read(write_mesh_file(mesh, 0)), 1);
  EXPECT_EQ(plane.material(1).pass, 2);
  ASSERT_EQ(read(write_mesh_file(mesh, 500)), 1);
  EXPECT_EQ(plane.material(0).pass, 1);
  // The writer sets bit 31 for pass 1 only.
  ASSERT_EQ(read(write_mesh_file(mesh, 50)), 1);
  const build_data::Bytes out = written_v50(plane);
  bytes::Reader in(out.data(), out.size());
  // Steps over the 16-byte header, the material's two counts and 36 more bytes to offset 60, the
  // word that holds bit 31. Material 0 was read as pass 2, so the word is written as 0.
  in.skip(16 + 8 + 36);
  EXPECT_EQ(in.u32(), 0u);
}

TEST_F(MeshFileTest, AmbientColoursNeverSurviveTheRead) {
  MeshFile mesh = two_quads();
  mesh.materials[0].ambient = 0xFF102030;
  for (uint32_t version : {0u, 50u, 500u}) {
    ASSERT_EQ(read(write_mesh_file(mesh, version)), 1);
    // The file's ambient 0xFF102030 gives way to this fixed colour in each version; code that
    // relies on a file's ambient would not get it.
    EXPECT_EQ(plane.material(0).ambient, 0xFFF0F0F0u) << version;
  }
  MeshFile skinned = skinned_quads(2);
  skinned.materials[0].ambient = 0xFF102030;
  for (uint32_t version : {0u, 50u, 500u}) {
    ASSERT_EQ(read_skinned(write_mesh_file(skinned, version)), 1);
    EXPECT_EQ(plane.material(0).ambient, 0xFFF0F0F0u) << version;
  }
}

TEST_F(MeshFileTest, Version0CornersWriteTheirCoordinatesLastOneWins) {
  // A vertex shared by two triangles whose corners name different coordinates.
  MeshFile mesh = two_quads();
  // With a single material the offset worked out below depends on one block of data only.
  mesh.materials.resize(1);
  const build_data::Bytes bytes = write_mesh_file(mesh, 0);
  // Triangle 1's first corner (vertex 0) names coordinate 2 instead of 0.
  build_data::Bytes changed = bytes;
  // Adds up to 82. The first 80 bytes reach the end of triangle 0, whose three corners take 4
  // bytes each: a 16-bit vertex, then a 16-bit coordinate index. The last 2 step over the vertex
  // of triangle 1's first corner.
  const size_t corner = 24 + 4 + 36 + 4 + 12 + 2;
  changed[corner] = 2;
  ASSERT_EQ(read(changed), 1);
  const auto* v = reinterpret_cast<const Vertex36*>(plane.get_vertices(nullptr));
  // Triangle 0 gives vertex 0 the coordinate (0, 0) and triangle 1 then gives it coordinate 2,
  // which is (1, 1). A vertex has room for one pair, so the later corner replaces the earlier.
  EXPECT_FLOAT_EQ(v[0].tex.u, 1.0f);
  EXPECT_FLOAT_EQ(v[0].tex.v, 1.0f);
}

TEST_F(MeshFileTest, ExtensionBlocks) {
  // ROCK gets one-bit alpha, which keeps material 1 in pass 1 in the first case although its
  // opacity mark is the same 0 as material 0's.
  rock->alpha_bits_cache = 1;
  struct Case {
    const char* what;
    std::vector<build_data::MeshExtension> blocks;
    int combiner, add_signed;
    // The lambdas capture nothing, as a plain function pointer requires, so the plane and textures
    // are handed in as arguments.
    void (*check)(Plane&, Texture* wood, Texture* rock);
  };
  using Ext = build_data::MeshExtension;
  const Case cases[] = {
      {"opacity marks",
       {Ext{1, {0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {}, 0}},
       0,
       0,
       [](Plane& p, Texture*, Texture*) {
         EXPECT_EQ(p.material(0).pass, 2);
         EXPECT_EQ(p.material(0).render_mode, 1u);
         EXPECT_EQ(p.material(0).stage_mode, 0x20000u);
         EXPECT_EQ(p.material(1).pass, 1);  // its texture has one-bit alpha
       }},
      {"dot3 bump",
       {Ext{1, {0xFFFFFFFF, 0}, {1, 0xFFFFFFFF}, {}, 0}},
       1,
       0,
       [](Plane& p, Texture* wood, Texture* rock) {
         const Material& m = p.material(0);
         // The bump texture, entry 1, takes stage 0 and pushes the material's own texture up to
         // stages 1 and 2.
         EXPECT_EQ(m.textures[0], rock);
         EXPECT_EQ(m.textures[1], wood);
         EXPECT_EQ(m.textures[2], wood);
         EXPECT_EQ(m.render_mode, 8u);
         EXPECT_EQ(m.stage_mode, 9u);
         EXPECT_EQ(p.vertex_format, 5);
         EXPECT_EQ(p.get_dot3_bump(), 1);
       }},
      {"two-stage bump",
       {Ext{1, {0xFFFFFFFF, 0xFFFFFFFF}, {1, 0xFFFFFFFF}, {}, 0}},
       0,
       1,
       [](Plane& p, Texture* wood, Texture*) {
         // The same bump index with only the add-signed flag on takes another route: the
         // material's own texture moves to stage 1 and the vertices stay in format 1.
         EXPECT_EQ(p.material(0).textures[1], wood);
         EXPECT_EQ(p.material(0).render_mode, 10u);
         EXPECT_EQ(p.material(0).stage_mode, 11u);
         EXPECT_EQ(p.vertex_format, 1);
       }},
      {"specular",
       {Ext{2, {0xFFFFFFFF, 0}, {}, {0, 1}, 0}},
       0,
       0,
       [](Plane& p, Texture*, Texture*) {
         // Material 0, with mark 0, gets black specular and power 0; material 1, with mark 1, gets
         // power 50 and its own render mode.
         EXPECT_EQ(p.material(0).specular, 0xFF000000u);
         EXPECT_EQ(p.material(0).power, 0.0f);
         EXPECT_EQ(p.material(1).power, 50.0f);
         EXPECT_EQ(p.material(1).render_mode, 20u);
         EXPECT_EQ(p.material(1).state_d & 0xF, 2);
       }},
      {"flat normals",
       {Ext{3, {}, {}, {}, 1}},
       0,
       0,
       [](Plane& p, Texture*, Texture*) {
         const auto* v = reinterpret_cast<const Vertex36*>(p.get_vertices(nullptr));
         for (int32_t i = 0; i < p.vertex_count; ++i) EXPECT_EQ(v[i].normal.z, 1.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, since the flags decide which kind of bump mapping a block leads to.
    render_device.stage_combiner_ok = render_device.vertex_shaders_ok = c.combiner;
    render_device.add_signed_ok = c.add_signed;
    MeshFile mesh = two_quads();
    // The normals point along x while the quads lie in the xy plane. A normal with z = 1 can
    // therefore only come from the flat-normal block, not from the file's vertices.
    for (auto& m : mesh.materials)
      for (auto& v : m.geometry.vertices) v.normal = {1.0f, 0.0f, 0.0f};
    mesh.extensions = c.blocks;
    ASSERT_EQ(read(write_mesh_file(mesh, 500)), 1);
    c.check(plane, wood, rock);
  }
}

TEST_F(MeshFileTest, AFirstExtensionKindOfZeroEndsTheFile) {
  MeshFile mesh = two_quads();
  mesh.end_kind = 0;
  // As in the flat-normal case above, x = 1 marks a normal taken from the file and left alone.
  for (auto& m : mesh.materials)
    for (auto& v : m.geometry.vertices) v.normal = {1.0f, 0.0f, 0.0f};
  mesh.extensions = {build_data::MeshExtension{0, {}, {}, {}, 0},
                     build_data::MeshExtension{3, {}, {}, {}, 1}};
  ASSERT_EQ(read(write_mesh_file(mesh, 500)), 1);
  const auto* v = reinterpret_cast<const Vertex36*>(plane.get_vertices(nullptr));
  EXPECT_EQ(v[0].normal.x, 1.0f);  // the flat-normal block after the end was never read
}

TEST_F(MeshFileTest, EmbeddedLevelsOfDetailShareTheFramesAndMaterials) {
  MeshFile mesh = two_quads();
  mesh.diameter = 300.0f;
  mesh.lods = {{quad_geometry(0), quad_geometry(2)}, {quad_geometry(0), quad_geometry(2)}};
  // The second level loses one triangle of its second material, so its count of 3 tells it from
  // the first level and the plane itself, which have 4.
  mesh.lods[1][1].triangles.pop_back();
  ASSERT_EQ(read(write_mesh_file(mesh, 500)), 1);
  EXPECT_EQ(plane.lod_count, 2);
  // Twice the file's diameter of 300.
  EXPECT_FLOAT_EQ(plane.lod_distance, 600.0f);
  // Level numbers start at 1 for the embedded ones, so 2 is lods[1].
  Plane* second = plane.get_lod_plane(2, 0);
  ASSERT_NE(second, nullptr);
  // The same pointer, not an equal copy: moving the plane's frames moves its levels too, and a
  // level must not free them.
  EXPECT_EQ(second->frames, plane.frames);
  EXPECT_EQ(second->triangle_count, 3);
  EXPECT_EQ(second->material_count, 2);
  EXPECT_EQ(second->material(1).textures[0], rock);
}

TEST_F(MeshFileTest, SkinnedVerticesInEachVersion) {
  for (uint32_t version : {0u, 50u, 500u}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(read_skinned(write_mesh_file(skinned_quads(3), version)), 1);
    EXPECT_EQ(plane.frame_count, 3);
    EXPECT_EQ(plane.vertex_format, 1);
    ASSERT_EQ(skin.count, 6);
    EXPECT_EQ(plane.vertex_count, 6);
    // Vertex 2 is in the middle column and blends both bones, half each; bone 1 comes first, as in
    // the file.
    const SkinVertex& middle = skin.vertices[2];
    ASSERT_EQ(middle.influence_count, 2);
    EXPECT_EQ(middle.influences[0].bone, 1);
    EXPECT_FLOAT_EQ(middle.influences[0].weight, 0.5f);
    EXPECT_FLOAT_EQ(middle.influences[1].position.x, 1.0f);
    // Versions 0 and 50 store no normals: the offset's direction stands in.
    if (version == 500) {
      EXPECT_FLOAT_EQ(middle.influences[1].normal.y, 1.0f);
      EXPECT_EQ(skin.bounds_from_file, 1);
      // Half the file's diameter of 3; the centre comes from the file as well.
      EXPECT_FLOAT_EQ(skin.radius, 1.5f);
      EXPECT_FLOAT_EQ(skin.centre.x, 1.0f);
    } else {
      // The offset's direction, of unit length whatever the offset's length (lighting scales with
      // it): the same as the skinning shader's normalised one.
      for (int32_t i = 0; i < skin.count; ++i)
        for (int32_t k = 0; k < skin.vertices[i].influence_count; ++k) {
          const SkinVertex::Influence& inf = skin.vertices[i].influences[k];
          const float length = std::sqrt(length_sq(inf.position));
          SCOPED_TRACE(testing::Message() << "vertex " << i << " influence " << k);
          // Vertex 0 sits exactly on its bone. Its offset has no direction, so the normal stays
          // zero instead of being divided by a length of 0.
          if (length == 0.0f) {
            EXPECT_EQ(length_sq(inf.normal), 0.0f);
            continue;
          }
          EXPECT_NEAR(std::sqrt(length_sq(inf.normal)), 1.0f, 1e-6f);
          // Scaling the normal back by the length must return the offset. For vertex 5 the offset
          // (2, 1, 0) has length 2.236 and gives a normal of about (0.894, 0.447, 0).
          EXPECT_NEAR(inf.normal.x * length, inf.position.x, 1e-5f);
          EXPECT_NEAR(inf.normal.y * length, inf.position.y, 1e-5f);
          EXPECT_NEAR(inf.normal.z * length, inf.position.z, 1e-5f);
        }
      EXPECT_EQ(skin.bounds_from_file, 0);
      // Longest offset sqrt(5) on two bones.
      EXPECT_NEAR(skin.radius, std::sqrt(5.0f), 1e-5f);
    }
    const auto* v = reinterpret_cast<const Vertex36*>(plane.get_vertices(nullptr));
    EXPECT_EQ(v[5].diffuse, 0xFFF0F0F0u);
    EXPECT_FLOAT_EQ(v[5].tex.u, 1.0f);
  }
}

TEST_F(MeshFileTest, HardwareSkinningNeedsPermissionDeviceAndFiveTo24Bones) {
  struct Case {
    uint32_t frames;
    int allow, device;
    int8_t format;
  };
  // The first two rows are the limits at which format 7 is still chosen. The other four each break
  // one condition: one bone too many, one too few, no permission, no device support.
  const Case cases[] = {{24, 1, 1, 7}, {5, 1, 1, 7},  {25, 1, 1, 1},
                        {4, 1, 1, 1},  {24, 0, 1, 1}, {24, 1, 0, 1}};
  for (const Case& c : cases) {
    render_device.hardware_skinning = c.device;
    ASSERT_EQ(read_skinned(write_mesh_file(skinned_quads(c.frames), 500), c.allow), 1);
    EXPECT_EQ(plane.vertex_format, c.format) << c.frames << " " << c.allow << " " << c.device;
  }
  // The two bone slots of a format 7 vertex: offsets, normals, three registers per bone, weights.
  render_device.hardware_skinning = 1;
  ASSERT_EQ(read_skinned(write_mesh_file(skinned_quads(6), 500), 1), 1);
  int32_t stride = 0;
  // Vertex 2, the first one with two influences: bone 1 in slot 0 and bone 0 in slot 1.
  const uint8_t* v = plane.get_vertices(&stride) + size_t(stride) * 2;
  EXPECT_EQ(stride, 72);
  float f[12];
  // Twelve floats: the two slots' offsets at 0 and 3, then their normals at 6 and 9. The register
  // numbers follow at byte 48 and the weights at byte 52.
  std::memcpy(f, v, 48);
  uint16_t registers[2];
  std::memcpy(registers, v + 48, 4);
  float weights[2];
  std::memcpy(weights, v + 52, 8);
  EXPECT_FLOAT_EQ(f[0], 1.0f);   // slot 0 offset x
  EXPECT_FLOAT_EQ(f[3], 1.0f);   // slot 1 offset x
  EXPECT_FLOAT_EQ(f[10], 1.0f);  // slot 1 normal y
  // Bone 1 x 3 registers; bone 0 in the other slot starts at register 0.
  EXPECT_EQ(registers[0], 3);
  EXPECT_EQ(registers[1], 0);
  EXPECT_FLOAT_EQ(weights[0] + weights[1], 1.0f);
  // A vertex with one influence: slot 1 empty.
  std::memcpy(registers, v - stride * 2 + 48, 4);
  std::memcpy(weights, v - stride * 2 + 52, 8);
  EXPECT_EQ(registers[1], 0);
  // Register 0 is also a real bone's, so it is the weight of 0 that takes the empty slot out of
  // the blend.
  EXPECT_EQ(weights[1], 0.0f);
}

// Damaged files: each is refused with a warning naming the file, leaving nothing to draw.
TEST_F(MeshFileTest, DamagedFilesAreRefusedNamingTheFile) {
  struct Case {
    const char* what;
    bool skinned;
    uint32_t version;
    // Changes the mesh before it is written, so the writer must pass bad values through. A null
    // fault marks the case damaged by cutting the bytes instead, where no particular reason is
    // looked for.
    void (*damage)(MeshFile&);
    const char* fault;
  };
  const Case cases[] = {
      {"vertex beyond its material", false, 50,
       [](MeshFile& m) { m.materials[0].geometry.triangles[0][1] = 4; },
       "a triangle names a vertex beyond its material's vertex count"},
      {"vertex beyond the file's", false, 0, [](MeshFile& m) { m.materials[1].geometry.triangles[1][2] = 9; },
       "a triangle names a vertex beyond the vertex count"},
      {"vertex beyond the file's, skinned", true, 0,
       [](MeshFile& m) { m.materials[0].geometry.triangles[0][2] = 99; },
       "a triangle names a vertex beyond the vertex count"},
      {"strip vertex", false, 500,
       [](MeshFile& m) {
         // The quad has vertices 0 to 3, so 4 is the first index out of range.
         m.materials[0].geometry.strip = {0, 1, 2, 4};
       },
       "a strip names a vertex beyond its material's vertex count"},
      {"bone beyond the frames", true, 50,
       [](MeshFile& m) { m.materials[0].geometry.vertices[3].influences[0].bone = 2; },
       "an influence names a bone beyond the frame count"},
      {"bone beyond the frames v0", true, 0,
       [](MeshFile& m) { m.materials[0].geometry.vertices[0].influences[0].bone = 7; },
       "an influence names a bone beyond the frame count"},
      {"bone beyond the frames v500", true, 500,
       [](MeshFile& m) { m.materials[0].geometry.vertices[5].influences[0].bone = 0xFFFFFFFF; },
       "an influence names a bone beyond the frame count"},
      {"bump texture beyond the entries", false, 500,
       [](MeshFile& m) {
         // There are two texture entries, 0 and 1, so 2 is the first one beyond them; 0xFFFFFFFF
         // means no bump texture and is accepted.
         m.extensions = {build_data::MeshExtension{1, {0xFFFFFFFF, 0xFFFFFFFF}, {2, 0xFFFFFFFF}, {}, 0}};
       },
       "a bump texture index is beyond the texture count"},
      {"too many embedded levels", false, 500,
       [](MeshFile& m) {
         m.lods.resize(5, {m.materials[0].geometry, m.materials[1].geometry});
       },
       "more than four embedded levels of detail"},
      {"embedded texture past the end", false, 50, [](MeshFile& m) { m.textures[1].embedded.resize(4); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    captured_boxes().clear();
    MeshFile mesh = c.skinned ? skinned_quads(2) : two_quads();
    c.damage(mesh);
    build_data::Bytes bytes = write_mesh_file(mesh, c.version);
    if (!c.fault) {
      // The embedded size claims more than the file holds.
      bytes.resize(bytes.size() - 2);
    }
    const int answer = c.skinned ? read_skinned(bytes) : read(bytes);
    EXPECT_EQ(answer, 0);
    // A fault may turn up after part of the file has been taken in, so the arrays, levels and skin
    // must all be empty again.
    EXPECT_EQ(plane.vertex_count, 0);
    EXPECT_EQ(plane.triangle_count, 0);
    EXPECT_EQ(plane.material_count, 0);
    EXPECT_EQ(plane.get_lod_plane(1, 1), nullptr);
    EXPECT_EQ(skin.count, 0);
    // Exactly one warning: a refusal must be neither silent nor reported twice.
    ASSERT_EQ(captured_boxes().size(), 1u);
    const std::string& text = captured_boxes()[0].text;
    EXPECT_NE(text.find("Invalid mesh file "), std::string::npos) << text;
    EXPECT_NE(text.find(c.skinned ? "MESH.AM1" : "MESH.SMO"), std::string::npos) << text;
    if (c.fault) {
      EXPECT_NE(text.find(c.fault), std::string::npos) << text;
    }
  }
}

// Counts that claim more than the file holds: patched into the header and first material.
TEST_F(MeshFileTest, CountsBeyondTheFileAreRefused) {
  struct Case {
    uint32_t version;
    bool skinned;
    // Byte position of the 32-bit word to overwrite in the finished file; the value replaces the
    // whole word.
    size_t offset;
    uint32_t value;
  };
  const Case cases[] = {
      {0, false, 4, 0x7FFFFFFF},   {0, false, 8, 0x10000000},   {0, false, 12, 0xFFFFFFFF},
      {0, false, 16, 70000},       {0, false, 24, 0x40000000},  {50, false, 4, 0xFFFF},
      {50, false, 16, 0x20000000}, {50, false, 20, 60000},      {500, false, 4, 0x10000},
      {500, false, 32, 0x7FFFFFF}, {500, false, 36, 65535},     {0, true, 4, 0},
      {0, true, 4, 300},           {50, true, 8, 0x40000000},   {50, true, 24, 0x40000000},
      {500, true, 40, 0x7FFFFFFF}, {500, true, 44, 0x7FFFFFFF}, {500, true, 16, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " at " + std::to_string(c.offset));
    captured_boxes().clear();
    build_data::Bytes bytes = write_mesh_file(c.skinned ? skinned_quads(2) : two_quads(), c.version);
    bytes::put_u32(bytes.data() + c.offset, c.value);
    const int answer = c.skinned ? read_skinned(bytes) : read(bytes);
    if (answer) {
      // A count that still fits (an ignored value) reads; nothing may be beyond the arrays.
      EXPECT_LE(skin.count, plane.vertex_count);
      continue;
    }
    EXPECT_EQ(plane.vertex_count, 0);
    ASSERT_EQ(captured_boxes().size(), 1u);
  }
}

// Trailing block counts are checked against the bytes left before any block is stepped over: a
// 16-byte file without materials once stepped over four billion empty blocks.
TEST_F(MeshFileTest, TrailingBlockCountsAreCheckedBeforeStepping) {
  // Builds a file of nothing but 32-bit words, for headers without any materials behind them.
  auto header = [](std::initializer_list<uint32_t> words) {
    build_data::Bytes b(words.size() * 4);
    size_t at = 0;
    for (uint32_t w : words) bytes::put_u32(b.data() + (at++) * 4, w);
    return b;
  };
  // Overwrites one word of a valid file. The trailing block count is at offset 12 in version 50
  // and at 20 in version 0.
  auto patched = [](uint32_t version, size_t offset, uint32_t value) {
    build_data::Bytes b = write_mesh_file(two_quads(), version);
    bytes::put_u32(b.data() + offset, value);
    return b;
  };
  struct Case {
    const char* what;
    build_data::Bytes bytes;
    bool refused;
  };
  const Case cases[] = {
      {"v50, no materials, 0xFFFFFFFF blocks", header({50, 0, 0, 0xFFFFFFFF}), true},
      {"v50, no materials, blocks beyond the bytes left", header({50, 0, 0, 5, 0}), true},
      {"v50, no materials, no blocks", header({50, 0, 0, 0}), false},
      {"v50, two materials, 0xFFFFFFFF blocks", patched(50, 12, 0xFFFFFFFF), true},
      {"v50, two materials, 0x20000000 blocks", patched(50, 12, 0x20000000), true},
      {"v0, no materials, 0xFFFFFFFF blocks", header({0, 0, 0, 0, 0, 0xFFFFFFFF}), true},
      {"v0, two materials, 0xFFFFFFFF blocks", patched(0, 20, 0xFFFFFFFF), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    captured_boxes().clear();
    EXPECT_EQ(read(c.bytes), c.refused ? 0 : 1);
    // Holds for the accepted case too, because that file has no materials.
    EXPECT_EQ(plane.vertex_count, 0);
    if (!c.refused) {
      EXPECT_TRUE(captured_boxes().empty());
      continue;
    }
    ASSERT_EQ(captured_boxes().size(), 1u);
    const std::string& text = captured_boxes()[0].text;
    EXPECT_NE(text.find("Invalid mesh file "), std::string::npos) << text;
    EXPECT_NE(text.find("MESH.SMO"), std::string::npos) << text;
    EXPECT_NE(text.find("trailing block"), std::string::npos) << text;
  }
}

TEST_F(MeshFileTest, EveryCutOfAFileIsRefused) {
  const build_data::Bytes files[] = {write_mesh_file(two_quads(), 0), write_mesh_file(two_quads(), 50),
                                     write_mesh_file(two_quads(), 500)};
  for (const build_data::Bytes& full : files)
    for (size_t n = 0; n + 4 < full.size(); n += 3) {
      captured_boxes().clear();
      EXPECT_EQ(read(build_data::Bytes(full.begin(), full.begin() + long(n))), 0) << n;
      EXPECT_EQ(plane.vertex_count, 0);
      // A cut may pass without a warning here, but never with more than one.
      EXPECT_LE(captured_boxes().size(), 1u);
    }
  const build_data::Bytes skinned[] = {write_mesh_file(skinned_quads(2), 0),
                                       write_mesh_file(skinned_quads(2), 50),
                                       write_mesh_file(skinned_quads(2), 500)};
  for (const build_data::Bytes& full : skinned)
    for (size_t n = 0; n + 4 < full.size(); n += 5) {
      EXPECT_EQ(read_skinned(build_data::Bytes(full.begin(), full.begin() + long(n))), 0) << n;
      EXPECT_EQ(skin.count, 0);
    }
}

}  // namespace
