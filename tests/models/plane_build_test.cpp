// Building and editing meshes: growth, format conversion, grouping by material, strips, tangent
// spaces, appending and the segment hit test.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "engine3d/render_device.h"
#include "models/plane.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

// Exercises a Plane mesh by running one editing operation at a time and reading its counts, arrays
// and flags back, with no drawing involved. The usual path is to construct a plane with a vertex
// format, size it with init, fill it by hand or with add_quad, call the operation and compare.
// Conversion results are read at raw byte offsets through fields_of, so a change of vertex layout
// has to be carried over there. The conversion and tangent tests depend on the global
// render_device.vertex_shaders_ok, which they set first and leave at 0 for whatever runs next.
TEST(PlaneGrowth, ArraysGrowWithSlack) {
  // The steps of a table run on one plane, so each row starts from the counts the row before left.
  // The value first is what the add call returns: the index of the first new element, equal to the
  // old count.
  struct Step {
    int32_t add;
    int32_t first, count, capacity;
  };
  // Vertices grow to count + n + 31, triangles to count + n + 7, materials to count + n + 7.
  const Step vertices[] = {
      {0, 0, 0, 0}, {1, 0, 1, 32}, {31, 1, 32, 32}, {1, 32, 33, 64}, {100, 33, 133, 164}};
  // Capacity changes only when the new count no longer fits: 0 + 1 + 7 = 8, then 1 + 7 = 8 still
  // fits, then 8 + 1 + 7 = 16.
  const Step triangles[] = {{1, 0, 1, 8}, {7, 1, 8, 8}, {1, 8, 9, 16}};
  const Step materials[] = {{2, 0, 2, 9}, {7, 2, 9, 9}, {1, 9, 10, 17}};
  Plane p(1, 0);
  p.init(0, 0, 0, 1);
  for (const Step& s : vertices) {
    EXPECT_EQ(p.add_vertices(s.add), s.first);
    EXPECT_EQ(p.vertex_count, s.count);
    EXPECT_EQ(p.vertex_capacity, s.capacity);
  }
  for (const Step& s : triangles) {
    EXPECT_EQ(p.add_triangles(s.add), s.first);
    EXPECT_EQ(p.triangle_count, s.count);
    EXPECT_EQ(p.triangle_capacity, s.capacity);
  }
  for (const Step& s : materials) {
    EXPECT_EQ(p.add_materials(s.add), s.first);
    EXPECT_EQ(p.material_count, s.count);
    EXPECT_EQ(p.material_capacity, s.capacity);
  }
  // New materials take the defaults, an identity texture matrix and no projected stage.
  EXPECT_EQ(p.material(9).pass, 1);
  // Index 9 is the last of the ten materials, added by the step that reallocated, so this also
  // shows that the per-material side arrays grew and were initialised with the materials.
  EXPECT_EQ(p.projected_stages[9], -1);
  EXPECT_EQ(p.texture_matrices[9].m[2][2], 1.0f);
  EXPECT_EQ(p.texture_matrices[9].m[3][0], 0.0f);
}

TEST(PlaneGrowth, UnknownFormatOnlyCounts) {
  Plane p(0, 0);
  p.init(5, 0, 0, 1);
  EXPECT_EQ(p.vertex_count, 5);
  // Starts at -1 so that the 0 checked below must have been written by get_vertices.
  int32_t stride = -1;
  EXPECT_EQ(p.get_vertices(&stride), nullptr);
  EXPECT_EQ(stride, 0);
}

TEST(PlaneGrowth, LinesAndPointsMarkMixedPrimitives) {
  Plane p(4, 1);
  p.init(3, 2, 1, 1);
  p.set_triangle(0, 0, 0, 1, 2);
  EXPECT_EQ(p.mixed_primitives, 0);
  p.set_line(1, 0, 0, 1);
  EXPECT_EQ(p.mixed_primitives, 1);
  // Slot 5 is the third corner of triangle 1 (1 * 3 + 2). A line leaves that corner at NONE, and a
  // point leaves the second corner, slot 4, at NONE too.
  EXPECT_EQ(p.triangles[5], Plane::NONE);
  p.set_point(1, 0, 2);
  EXPECT_EQ(p.triangles[4], Plane::NONE);
}

TEST(PlaneGrowth, MarkingTriangleChangesDropsTheGrouping) {
  Plane p(1, 0);
  p.init(0, 0, 2, 1);
  add_quad(p, 0, 0, 1, 1, 0);
  // Moves the quad's second triangle to material 1. With a single material group_by_material would
  // build no tables, and there would be nothing to drop.
  p.set_triangle(1, 1, 1, 2, 3);
  p.group_by_material(1);
  ASSERT_NE(p.material_ends, nullptr);
  // Building the mesh may already have set this, so it is cleared to make the check below depend
  // on mark_changed alone.
  p.changed = 0;
  p.mark_changed(Plane::CHANGE_VERTICES);
  EXPECT_NE(p.material_ends, nullptr);
  EXPECT_EQ(p.changed, 1);
  // The tables hold triangle positions and the vertices those triangles use, so they go stale when
  // triangles change but survive a change of vertex values.
  p.mark_changed(Plane::CHANGE_TRIANGLES);
  EXPECT_EQ(p.material_ends, nullptr);
  EXPECT_EQ(p.material_vertex_ranges, nullptr);
}

// ---- format conversion ----

// Fills vertex i of a plane in any format with values derived from i, as raw floats.
void fill_pattern(Plane& p) {
  int32_t stride = 0;
  uint8_t* v = p.get_vertices(&stride);
  for (int32_t i = 0; i < p.vertex_count; ++i)
    for (int32_t w = 0; w < stride / 4; ++w) {
      // Vertex 2, word 5 gets 205, so a field copied from the wrong vertex or offset shows up as a
      // different number. Whole numbers this small are exact in a float, which lets the tests
      // compare with EXPECT_EQ.
      float f = float(i * 100 + w);
      std::memcpy(v + i * stride + w * 4, &f, 4);
    }
}

struct Fields {
  D3DVECTOR position, normal;
  float u, v;
};

// The position, normal and first uv of vertex i, wherever the format keeps them.
Fields fields_of(const Plane& p, int32_t i) {
  int32_t stride = 0;
  const uint8_t* base = p.get_vertices(&stride) + i * stride;
  // Zeroed first, because a format without a case below fills only the position and format 4 has
  // no normal to read.
  Fields f{};
  std::memcpy(&f.position, base, 12);
  // Formats 1, 2 and 5 keep the normal at byte 12 and the first uv at 28. Format 4 has the uv at
  // 16. Format 8 has a blend weight at 12, which pushes the normal and uv 4 bytes further on.
  switch (p.vertex_format) {
    case 1:
    case 2:
    case 5:
      std::memcpy(&f.normal, base + 12, 12);
      std::memcpy(&f.u, base + 28, 4);
      std::memcpy(&f.v, base + 32, 4);
      break;
    case 4:
      std::memcpy(&f.u, base + 16, 4);
      std::memcpy(&f.v, base + 20, 4);
      break;
    case 8:
      std::memcpy(&f.normal, base + 16, 12);
      std::memcpy(&f.u, base + 32, 4);
      std::memcpy(&f.v, base + 36, 4);
      break;
  }
  return f;
}

class ConversionTest : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  // Conversion to format 5 ends in format 2 while this flag is 0, so the pairs that target 5 need
  // it set.
  void SetUp() override { render_device.vertex_shaders_ok = 1; }
  void TearDown() override { render_device.vertex_shaders_ok = 0; }
};

TEST_P(ConversionTest, CarriesTheSharedFields) {
  const int from = std::get<0>(GetParam()), to = std::get<1>(GetParam());
  Plane p(int8_t(from), 0);
  p.init(3, 0, 0, 1);
  fill_pattern(p);
  // Taken before the conversion, since afterwards the source format's array is gone.
  Fields before[3];
  for (int i = 0; i < 3; ++i) before[i] = fields_of(p, i);
  p.convert_vertex_format(int8_t(to));
  EXPECT_EQ(p.vertex_format, to);
  EXPECT_EQ(p.vertex_count, 3);
  // Array k - 1 belongs to format k. Exactly one may remain, the target's; a leftover source array
  // would fail here.
  for (int k = 1; k <= Plane::FORMATS; ++k)
    EXPECT_EQ(p.vertex_arrays[k - 1] != nullptr, k == to) << "array of format " << k;
  for (int i = 0; i < 3; ++i) {
    const Fields after = fields_of(p, i);
    EXPECT_EQ(after.position, before[i].position) << "vertex " << i;
    EXPECT_EQ(after.u, before[i].u);
    EXPECT_EQ(after.v, before[i].v);
    // Format 4 has no normal for fields_of to read, and for format 5 the test makes no demand on
    // the normal.
    if (to != 4 && to != 5) {
      EXPECT_EQ(after.normal, before[i].normal);
    }
  }
  int32_t stride = 0;
  const uint8_t* v = p.get_vertices(&stride);
  // The four sets are 8 bytes apart from byte 28, so sets 1 to 3 have their u at 36, 44 and 52.
  if (to == 2) {
    // The one uv goes into all four sets.
    for (int set = 1; set < 4; ++set) {
      float u;
      std::memcpy(&u, v + 28 + set * 8, 4);
      EXPECT_EQ(u, before[0].u);
    }
  }
  // Format 1 has the normal's x at byte 12, which the pattern sets to 3 in vertex 0. Reading 1
  // therefore means the conversion wrote a full weight rather than leaving source bytes behind.
  if (to == 8) {
    float weight;
    std::memcpy(&weight, v + 12, 4);
    EXPECT_EQ(weight, 1.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConversionTest,
                         ::testing::Values(std::make_tuple(2, 1), std::make_tuple(5, 1),
                                           std::make_tuple(8, 1), std::make_tuple(1, 2),
                                           std::make_tuple(5, 2), std::make_tuple(1, 4),
                                           std::make_tuple(1, 5), std::make_tuple(2, 5),
                                           std::make_tuple(1, 8)));

TEST(Conversion, WithoutVertexShadersFormatFiveBecomesFormatTwo) {
  render_device.vertex_shaders_ok = 0;
  Plane p(1, 0);
  p.init(2, 0, 0, 1);
  fill_pattern(p);
  const Fields before = fields_of(p, 1);
  p.convert_vertex_format(5);
  EXPECT_EQ(p.vertex_format, 2);
  EXPECT_EQ(fields_of(p, 1).u, before.u);
  // A plane already in format 2 takes the same fallback, so here source and target are the same
  // format and the request must leave it as it is.
  Plane q(2, 0);
  q.init(2, 0, 0, 1);
  q.convert_vertex_format(5);
  EXPECT_EQ(q.vertex_format, 2);
}

TEST(Conversion, ToTheSkinnedFormatEmptiesTheVerticesAndKeepsTheCapacity) {
  Plane p(1, 0);
  p.init(10, 0, 0, 1);
  // Compared with itself after the conversion, so the test does not depend on how much slack init
  // allows.
  const int32_t capacity = p.vertex_capacity;
  p.convert_vertex_format(7);
  EXPECT_EQ(p.vertex_format, 7);
  EXPECT_EQ(p.vertex_count, 0);
  EXPECT_EQ(p.vertex_capacity, capacity);
  EXPECT_NE(p.vertex_arrays[6], nullptr);
}

TEST(Conversion, PairsWithoutConverterStartEmptyAndLodChildrenFollow) {
  for (int to : {3, 6}) {
    Plane p(1, 0);
    p.init(2, 0, 0, 1);
    fill_pattern(p);
    // The child starts in its own right with one vertex; converting the parent alone has to change
    // its format as well.
    Plane* child = p.set_lod_plane(1, nullptr);
    child->init(1, 0, 0, 0);
    p.convert_vertex_format(int8_t(to));
    EXPECT_EQ(child->vertex_format, to);
    int32_t stride = 0;
    const uint8_t* v = p.get_vertices(&stride);
    // The pattern put nonzero floats in the source, so zero bytes across both vertices show that
    // nothing was carried over.
    for (int32_t b = 0; b < stride * 2; ++b) EXPECT_EQ(v[b], 0) << "byte " << b;
  }
}

// ---- grouping ----

TEST(Grouping, StableSortByMaterialWithEndsAndRanges) {
  Plane p(1, 0);
  p.init(10, 5, 3, 1);
  // Triangle i uses vertices i, i+1, i+2 (material in brackets): 0 [2], 1 [0], 2 [2], 3 [0], 4 [0].
  const uint16_t ids[5] = {2, 0, 2, 0, 0};
  // The first vertex index equals the original triangle number, so after sorting it tells which
  // triangle landed in each place.
  for (int i = 0; i < 5; ++i) p.set_triangle(i, ids[i], uint16_t(i), uint16_t(i + 1), uint16_t(i + 2));
  p.group_by_material(1);
  const uint16_t sorted_ids[5] = {0, 0, 0, 2, 2};
  // Material 0 had triangles 1, 3 and 4, and material 2 had 0 and 2. Both groups keep their
  // original order, which is what makes the sort stable.
  const uint16_t first_vertex[5] = {1, 3, 4, 0, 2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(p.triangle_materials[i], sorted_ids[i]) << i;
    EXPECT_EQ(p.triangles[i * 3], first_vertex[i]) << i;
  }
  EXPECT_EQ(p.triangle_capacity, 5);
  ASSERT_NE(p.material_ends, nullptr);
  // An end is one past the material's last triangle, and a material's run starts at the end of the
  // one before: material 0 covers 0 to 2, material 1 is empty and material 2 covers 3 to 4.
  EXPECT_EQ(p.material_ends[0], 3);
  EXPECT_EQ(p.material_ends[1], 3);  // no triangle: its start
  EXPECT_EQ(p.material_ends[2], 5);
  ASSERT_NE(p.material_vertex_ranges, nullptr);
  // Material 0's triangles start at vertices 1, 3 and 4 and reach two further, so they span 1 to
  // 6. Both bounds are inclusive.
  EXPECT_EQ(p.material_vertex_ranges[0].lowest, 1);
  EXPECT_EQ(p.material_vertex_ranges[0].highest, 6);
  EXPECT_EQ(p.material_vertex_ranges[2].lowest, 0);
  EXPECT_EQ(p.material_vertex_ranges[2].highest, 4);
  // The lowest starts at the top and the highest at 0, so an unused material keeps lowest above
  // highest, which marks the range as empty.
  EXPECT_EQ(p.material_vertex_ranges[1].lowest, 9);  // untouched: vertex count - 1
  EXPECT_EQ(p.material_vertex_ranges[1].highest, 0);
}

TEST(Grouping, WithoutReorderTheEndsFollowTheLastUse) {
  Plane p(1, 0);
  p.init(6, 4, 3, 1);
  const uint16_t ids[4] = {0, 0, 2, 2};
  for (int i = 0; i < 4; ++i) p.set_triangle(i, ids[i], 0, 1, uint16_t(2 + i));
  p.group_by_material(0);
  EXPECT_EQ(p.material_ends[0], 2);
  // Without reordering, an unused material's end stays 0 instead of becoming its start as in the
  // sorted case. Code that takes the previous end as a start cannot rely on it here.
  EXPECT_EQ(p.material_ends[1], 0);
  EXPECT_EQ(p.material_ends[2], 4);
  EXPECT_EQ(p.triangle_materials[2], 2);
}

TEST(Grouping, OneMaterialOrOneTriangleDropsTheTables) {
  Plane p(1, 0);
  p.init(4, 2, 2, 1);
  p.set_triangle(0, 1, 0, 1, 2);
  p.set_triangle(1, 0, 1, 2, 3);
  // This plane uses two materials and serves as the contrast: its tables exist, while the
  // single-material plane below gets none.
  p.group_by_material(1);
  ASSERT_NE(p.material_ends, nullptr);
  Plane one(1, 0);
  one.init(4, 2, 1, 1);
  one.group_by_material(1);
  EXPECT_EQ(one.material_ends, nullptr);
  EXPECT_EQ(one.material_vertex_ranges, nullptr);
}

TEST(Grouping, TrianglesWithoutAMaterialGoLast) {
  Plane p(1, 0);
  p.init(3, 3, 2, 1);
  p.set_triangle(0, Plane::NONE, 0, 1, 2);
  p.set_triangle(1, 1, 0, 1, 2);
  p.set_triangle(2, 0, 0, 1, 2);
  p.group_by_material(1);
  EXPECT_EQ(p.triangle_materials[0], 0);
  EXPECT_EQ(p.triangle_materials[1], 1);
  EXPECT_EQ(p.triangle_materials[2], Plane::NONE);
  // The NONE triangle sits at position 2, beyond the last material's end, so walking the material
  // runs never reaches it.
  EXPECT_EQ(p.material_ends[1], 2);
}

// ---- strips ----

TEST(Strips, ReservationsKeepEachMaterialsStripInPlace) {
  Plane p(1, 0);
  p.init(0, 0, 3, 1);
  struct Step {
    int32_t material, n;
    int32_t answer, index_count, total;
  };
  // A strip of n triangles takes n + 2 indices. Growing an existing strip adds only n, because the
  // new triangles share its last two indices: material 1 goes from 4 indices to 7, and the answer
  // 5 points at the first of those shared two.
  const Step steps[] = {
      {1, 2, 0, 4, 2},   // material 1's first strip starts at 0
      {0, 1, 0, 7, 3},   // material 0 goes before it: 3 indices, material 1 moves to 3
      {2, 0, 7, 7, 3},   // a zero-length strip takes no indices
      {1, 3, 5, 10, 6},  // growing material 1: from c (3) + old length (2)
      {2, 1, 10, 13, 7},
  };
  for (const Step& s : steps) {
    const int32_t at = p.add_strip_indices(s.material, s.n);
    EXPECT_EQ(at, s.answer) << "material " << s.material;
    EXPECT_EQ(p.strip_index_count, s.index_count);
    EXPECT_EQ(p.strip_primitive_total, s.total);
    // Write the material's whole strip so the next move can be checked.
    if (s.n > 0) {
      int32_t start = 0;
      // Finds the strip's start from the lengths of the materials before it. Empty strips must be
      // skipped, as they do not even take the two extra indices.
      for (int32_t j = 0; j < s.material; ++j)
        if (p.strip_lengths[j]) start += p.strip_lengths[j] + 2;
      for (int32_t k = 0; k < p.strip_lengths[s.material] + 2; ++k)
        p.strip_indices[start + k] = uint16_t(s.material * 100 + k);
    }
  }
  EXPECT_EQ(p.has_strips, 1);
  // Values are material * 100 + position, so strips lie in material order without gaps: 3 indices
  // for material 0, 7 for material 1 and 3 for material 2.
  const uint16_t want[13] = {0, 1, 2, 100, 101, 102, 103, 104, 105, 106, 200, 201, 202};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(p.strip_indices[i], want[i]) << i;
  EXPECT_GE(p.strip_index_capacity, 13);
}

TEST(Strips, UseNeedsStripDataAndClearing) {
  Plane p(1, 0);
  p.init(0, 0, 1, 1);
  // Ignored, as no strip has been reserved yet.
  p.set_use_strips(1);
  EXPECT_EQ(p.use_strips, 0);
  p.add_strip_indices(0, 1);
  p.change_flags = 0;
  p.set_use_strips(1);
  EXPECT_EQ(p.use_strips, 1);
  EXPECT_EQ(p.change_flags, Plane::CHANGE_TRIANGLES);
  // With 0 the strips are only forgotten and the index memory stays for reuse; with 1, below, the
  // arrays are released and the capacity returns to 0.
  p.clear_strips(0);
  EXPECT_EQ(p.has_strips, 0);
  EXPECT_EQ(p.use_strips, 0);
  EXPECT_NE(p.strip_indices, nullptr);
  p.clear_strips(1);
  EXPECT_EQ(p.strip_indices, nullptr);
  EXPECT_EQ(p.strip_lengths, nullptr);
  EXPECT_EQ(p.strip_index_capacity, 0);
  // A material out of range reserves nothing.
  EXPECT_EQ(p.add_strip_indices(5, 1), -1);
}

TEST(Strips, NewMaterialsGetEmptyStrips) {
  Plane p(1, 0);
  p.init(0, 0, 1, 1);
  p.add_strip_indices(0, 2);
  p.add_materials(20);
  // Index 20 is the last of 21 materials. The length table has to follow the material count, since
  // add_strip_indices looks lengths up by material.
  EXPECT_EQ(p.strip_lengths[20], 0);
  EXPECT_EQ(p.strip_lengths[0], 2);
}

// ---- tangent space ----

struct TangentCase {
  const char* name;
  float u1, v1, u2, v2;  // uv of corners 1 and 2 (corner 0 at uv 0, 0)
  float normal_z;
  D3DVECTOR tangent, binormal, third;
};

// GoogleTest finds this by argument type and prints the name in failure messages instead of the
// raw bytes.
void PrintTo(const TangentCase& c, std::ostream* os) {
  *os << c.name;
}

class TangentTest : public ::testing::TestWithParam<TangentCase> {
 protected:
  void SetUp() override { render_device.vertex_shaders_ok = 1; }
  void TearDown() override { render_device.vertex_shaders_ok = 0; }
};

TEST_P(TangentTest, FollowsTheTextureAxes) {
  const TangentCase& c = GetParam();
  Plane p(5, 0);
  p.init(3, 1, 1, 1);
  auto* v = reinterpret_cast<Vertex72*>(p.get_vertices(nullptr));
  const float uv[3][2] = {{0, 0}, {c.u1, c.v1}, {c.u2, c.v2}};
  // The edges from corner 0 run along x and y, so the expected axes can be read off the uvs. In
  // "axes swapped", corner 1 has v = 1 and corner 2 has u = 1, so the binormal is x and the
  // tangent is y.
  const D3DVECTOR pos[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) v[i] = Vertex72{pos[i], {0, 0, c.normal_z}, 0, {uv[i][0], uv[i][1]}, {}};
  p.set_triangle(0, 0, 0, 1, 2);
  p.compute_tangent_space();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(v[i].tex3[0].x, c.tangent.x, 1e-5) << c.name;
    EXPECT_NEAR(v[i].tex3[0].y, c.tangent.y, 1e-5) << c.name;
    EXPECT_NEAR(v[i].tex3[1].x, c.binormal.x, 1e-5) << c.name;
    EXPECT_NEAR(v[i].tex3[1].y, c.binormal.y, 1e-5) << c.name;
    EXPECT_NEAR(v[i].tex3[2].z, c.third.z, 1e-5) << c.name;
    EXPECT_NEAR(v[i].normal.z, c.normal_z > 0 ? 1.0f : -1.0f, 1e-6);  // normalised
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TangentTest,
    ::testing::Values(TangentCase{"aligned", 1, 0, 0, 1, 2.0f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      TangentCase{"normal below", 1, 0, 0, 1, -1.0f, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                      TangentCase{"u mirrored", -1, 0, 0, 1, 1.0f, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                      TangentCase{"axes swapped", 0, 1, 1, 0, 1.0f, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, so the spaces
      // have to go.
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(Tangents, DegenerateTextureMappingLeavesZeroAxes) {
  render_device.vertex_shaders_ok = 1;
  Plane p(5, 0);
  p.init(3, 1, 1, 1);
  auto* v = reinterpret_cast<Vertex72*>(p.get_vertices(nullptr));
  // The corners (0,0), (1,1) and (2,4) form a real triangle, but the equal uvs span no texture
  // area. Solving for the axes would divide by zero, hence the zero tangent and the NaN checks.
  for (int i = 0; i < 3; ++i) v[i] = Vertex72{{float(i), float(i * i), 0}, {0, 0, 1}, 0, {0.5f, 0.5f}, {}};
  p.set_triangle(0, 0, 0, 1, 2);
  p.compute_tangent_space();
  EXPECT_EQ(v[0].tex3[0], (D3DVECTOR{0, 0, 0}));
  for (float f : {v[0].tex3[2].x, v[0].tex3[2].y, v[0].tex3[2].z}) EXPECT_FALSE(std::isnan(f));
  render_device.vertex_shaders_ok = 0;
}

// ---- appending ----

TEST(Append, MaterialModesShareEqualMaterials) {
  // Materials 0 and 2 are equal; material 2 is not used by a triangle.
  Plane s(1, 0);
  s.init(0, 0, 3, 1);
  add_quad(s, 0, 0, 1, 1, 0);
  s.set_triangle(1, 1, 1, 2, 3);
  s.material(1).set_diffuse(0xFF112233);
  struct Case {
    int mode;
    int32_t after_one, after_two;
  };
  // Mode 0 adds all three materials on every append. Mode 1 adds three the first time and then
  // reuses the equal ones already there. Mode 2 ends with just two from the first append on.
  for (const Case c : {Case{0, 3, 6}, Case{1, 3, 3}, Case{2, 2, 2}}) {
    Plane batch(1, 0);
    batch.init(0, 0, 0, 1);
    batch.append_copy(s, 1, c.mode);
    EXPECT_EQ(batch.material_count, c.after_one) << "mode " << c.mode;
    batch.append_copy(s, 1, c.mode);
    EXPECT_EQ(batch.material_count, c.after_two) << "mode " << c.mode;
    EXPECT_EQ(batch.vertex_count, 8);
    EXPECT_EQ(batch.triangle_count, 4);
    // The second copy's indices are shifted by the first copy's vertices.
    EXPECT_EQ(batch.triangles[6], 4);
    // The source's second triangle uses material 1. In mode 0 the second copy's materials start at
    // 3, giving 1 + 3 = 4; in the sharing modes it maps back to 1.
    EXPECT_EQ(batch.triangle_materials[3], c.mode == 0 ? 4 : 1);
    EXPECT_EQ(batch.change_flags, Plane::CHANGE_ALL);
  }
}

TEST(Append, PlacesTheSourceInThisPlanesSpace) {
  Plane s(1, 0), batch(1, 0);
  s.init(0, 0, 1, 1);
  add_quad(s, 0, 0, 1, 1, 0);
  matrix_translation(s.get_frame(0)->local, D3DVECTOR{10, 0, 0});
  s.get_frame(0)->invalidate();
  batch.init(0, 0, 0, 1);
  matrix_translation(batch.get_frame(0)->local, D3DVECTOR{0, 5, 0});
  batch.get_frame(0)->invalidate();
  batch.append_copy(s, 0, 0);
  // Corner (1,1,0) goes to (11,1,0) through the source frame and then to (11,-4,0) in the batch's
  // own space. With 1 as the second argument, below, the positions are copied unchanged.
  EXPECT_EQ(get_position(batch, 3), (D3DVECTOR{11, -4, 0}));
  Plane kept(1, 0);
  kept.init(0, 0, 0, 1);
  kept.append_copy(s, 1, 0);
  EXPECT_EQ(get_position(kept, 3), (D3DVECTOR{1, 1, 0}));
}

// ---- hit test ----

class HitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.init(0, 0, 1, 1);
    // Two unit quads facing -z (seen from below), at z = 1 and z = 2, and a line.
    add_quad(p, 0, 0, 1, 1, 0, 1.0f);
    add_quad(p, 0, 0, 1, 1, 0, 2.0f);
    const int32_t t = p.add_triangles(1);
    // Takes the last place, so an answer of 5 would mean the line had been hit.
    p.set_line(t, 0, 0, 5);
  }
  Plane p{1, 0};
};

// The answer is the triangle's index plus one, with 0 for no hit. It and t may come from different
// triangles: through both quads the answer is 3, at z = 2, while t is 0.25, where the segment
// meets z = 1.
TEST_F(HitTest, AnswersTheLastTriangleAndTheNearestParameter) {
  struct Case {
    Segment s;
    int32_t answer;
    float t;
  };
  const Case cases[] = {
      {{{0.25f, 0.25f, 0}, {0.25f, 0.25f, 4}}, 3, 0.25f},  // both quads: the later one, the nearer t
      {{{0.25f, 0.25f, 0}, {0.25f, 0.25f, 1.5f}}, 1, 2 / 3.0f},
      {{{0.25f, 0.25f, 0}, {0.25f, 0.25f, 0.5f}}, 0, 0},  // ends before the first quad
      {{{5, 5, 0}, {5, 5, 4}}, 0, 0},                     // beside
      {{{0.25f, 0.25f, 4}, {0.25f, 0.25f, 0}}, 0, 0},     // from behind: back faces are not hit
      {{{0.75f, 0.75f, 0}, {0.75f, 0.75f, 4}}, 4, 0.25f},
  };
  for (const Case& c : cases) {
    float t = -1.0f;
    EXPECT_EQ(p.hit_test(t, c.s), c.answer);
    // On a miss only the answer counts; t is not checked.
    if (c.answer) {
      EXPECT_NEAR(t, c.t, 1e-5);
    }
  }
}

TEST_F(HitTest, SegmentGoesIntoModelSpaceAndInstancesBorrow) {
  matrix_translation(p.get_frame(0)->local, D3DVECTOR{100, 0, 0});
  p.get_frame(0)->invalidate();
  float t = 0;
  // The frame's offset of 100 is taken off the segment, so x = 100.25 becomes 0.25 and meets the
  // same triangles as in the test above.
  EXPECT_EQ(p.hit_test(t, Segment{{100.25f, 0.25f, 0}, {100.25f, 0.25f, 4}}), 3);
  Plane copy(1, 0);
  copy.copy_instance(p, 1);
  EXPECT_EQ(copy.hit_test(t, Segment{{100.25f, 0.25f, 0}, {100.25f, 0.25f, 4}}), 3);
  // The vertices now count as world coordinates, so the segment is no longer moved and passes far
  // beside the quads.
  p.in_world_space = 1;
  EXPECT_EQ(p.hit_test(t, Segment{{100.25f, 0.25f, 0}, {100.25f, 0.25f, 4}}), 0);
}

TEST(HitTestFormats, SkinnedBlendAndPointFormatsAreNeverHit) {
  for (int8_t format : {6, 7, 8}) {
    Plane p(format, 0);
    p.init(3, 1, 1, 1);
    p.set_triangle(0, 0, 0, 1, 2);
    float t = 0;
    // This 0 is the same answer as a miss, so a caller cannot tell an unsupported format from a
    // segment that hit nothing.
    EXPECT_EQ(p.hit_test(t, Segment{{0, 0, -1}, {0, 0, 1}}), 0);
  }
}

}  // namespace
