// The variants of the vector-math library give the same results on the same inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "platform/os/cpu_features.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

// Largest difference allowed between two variants, relative to the size of the values (at least 1).
constexpr float kVariantTolerance = 1e-5f;

const char* const kVariants[] = {"V3D_SSE.DLL", "V3D_K3D.DLL", "V3D_X87.DLL", "V3D_87.DLL"};

// The tolerance is relative for values above 1 and absolute below. Against 2000 a difference of
// 0.01 passes, since about 0.02 is allowed, while near zero the limit stays at 0.00001. A NaN on
// either side makes the comparison false and so counts as a mismatch.
bool close(float a, float b) {
  float scale = std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
  return std::fabs(a - b) <= kVariantTolerance * scale;
}

// Every result of one variant on the fixed inputs, as plain floats.
std::vector<float> run_all(const V3dTable& t) {
  // The fixed seed gives every call the same inputs, which is what makes the lists comparable
  // position by position. No draw may depend on a result from the table, or the inputs of two
  // variants would drift apart.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
  std::vector<float> out;
  auto add = [&](const D3DVECTOR& v) { out.insert(out.end(), {v.x, v.y, v.z}); };
  auto add_m = [&](const D3DMATRIX& m) { out.insert(out.end(), &m.m[0][0], &m.m[0][0] + 16); };
  auto vec = [&] { return D3DVECTOR{dist(rng), dist(rng), dist(rng)}; };
  auto mat = [&] {
    D3DMATRIX m;
    matrix_rotation_angles(m, dist(rng), dist(rng) * 0.1f, dist(rng));
    matrix_set_position(m, vec());
    // Stretching one element makes the matrix more than a rotation with a position, so an inverse
    // that merely transposed the rotation part would give a wrong result.
    m.m[0][0] *= 1.5f;
    return m;
  };
  for (int i = 0; i < 50; ++i) {
    D3DVECTOR a = vec(), b = vec(), r;
    D3DMATRIX m = mat(), n = mat(), rm;
    out.push_back(t.dot_product(&a, &b));
    // The value is read through the returned pointer and not from r, so the return value is
    // covered too.
    add(*t.cross_product(&r, &a, &b));
    out.push_back(t.length(&a));
    out.push_back(t.length_sq(&a));
    add(*t.vector_normalize(&r, &a));
    add(*t.point_transform(&r, &a, &m));
    add(*t.vector_transform(&r, &a, &m));
    add_m(*t.matrix_multiply(&rm, &m, &n));
    // The translation is applied to the matrix in place, so it works on a copy and leaves m as it
    // was for the calls below.
    rm = m;
    add_m(*t.matrix_multiply_translation(&rm, &b));
    add_m(*t.matrix_inverse(&rm, &m));
    add_m(*t.matrix_transpose(&rm, &m));
    // In-place forms.
    r = a;
    // Source and result are the same object here. A variant that stored a component before reading
    // all of its input would differ from the reference.
    add(*t.point_transform(&r, &r, &m));
    rm = m;
    add_m(*t.matrix_multiply(&rm, &rm, &n));
  }
  // Skinning: 64 vertices with 1 to 4 influences over 6 bones laid 80 bytes apart, positions and normals
  // interleaved in 24-byte vertices.
  struct BoneSlot {
    D3DMATRIX m;
    float pad[4];
  };
  std::vector<BoneSlot> bones(6);
  for (BoneSlot& b : bones) b.m = mat();
  std::vector<SkinVertex> skin(64);
  for (int i = 0; i < 64; ++i) {
    t.skin_vertex_init(&skin[i]);
    // Vertex i gets i % 4 + 1 influences on consecutive bones, wrapping after the sixth. Vertex 3
    // uses bones 3, 4, 5 and 0 with weights 0.5, 1.5, 2.5 and 3.5; these add up to 8, so
    // normalizing turns the last into 0.4375.
    for (int k = 0; k <= i % 4; ++k) {
      D3DVECTOR p = vec(), nrm = vec();
      t.skin_vertex_add_bone(&skin[i], (i + k) % 6, &p, &nrm, 0.5f + k);
    }
    t.skin_vertex_normalize(&skin[i]);
  }
  // Each vertex takes six floats, the position in the first three and the normal in the rest,
  // which is why the normals start at index 3 with the same stride.
  std::vector<float> verts(64 * 6, 0.0f);
  t.skin_deform(64, reinterpret_cast<D3DVECTOR*>(&verts[0]), 24, reinterpret_cast<D3DVECTOR*>(&verts[3]), 24,
                skin.data(), sizeof(SkinVertex), &bones[0].m, sizeof(BoneSlot));
  out.insert(out.end(), verts.begin(), verts.end());
  // Normals into one scratch vector (stride 0): the last vertex's normal remains.
  std::vector<D3DVECTOR> positions(64);
  D3DVECTOR scratch{};
  t.skin_deform(64, positions.data(), sizeof(D3DVECTOR), &scratch, 0, skin.data(), sizeof(SkinVertex),
                &bones[0].m, sizeof(BoneSlot));
  for (const D3DVECTOR& p : positions) add(p);
  add(scratch);
  return out;
}

class VariantsTest : public ::testing::Test {
 protected:
  void load(V3dModule& module, const char* name) {
    ASSERT_TRUE(module.open(v3d_bin_folder() + name)) << module.error();
  }
};

TEST_F(VariantsTest, EveryFileLoadsWithAllExports) {
  for (const char* name : kVariants) {
    SCOPED_TRACE(name);
    V3dModule module;
    load(module, name);
    EXPECT_EQ(module.path(), v3d_bin_folder() + name);
  }
}

TEST_F(VariantsTest, ProcessorChecks) {
  V3dModule sse, k3d, x87;
  load(sse, "V3D_SSE.DLL");
  load(k3d, "V3D_K3D.DLL");
  load(x87, "V3D_X87.DLL");
  // The check answers with any non-zero value for yes, so it is turned into a bool before it is
  // compared with the program's own detection.
  EXPECT_EQ(sse.table().vertexf_check_cpu() != 0, cpu_has_sse2());
  EXPECT_EQ(k3d.table().vertexf_check_cpu() != 0, cpu_has_3dnow());
  EXPECT_NE(x87.table().vertexf_check_cpu(), 0);
}

TEST_F(VariantsTest, SameResultsWithinTolerance) {
  V3dModule reference;
  load(reference, "V3D_X87.DLL");
  // The x87 variant is the yardstick. It is also in the list below, where it is compared with a
  // second run of itself.
  const std::vector<float> expected = run_all(reference.table());
  for (const char* name : kVariants) {
    SCOPED_TRACE(name);
    V3dModule module;
    load(module, name);
    const std::vector<float> got = run_all(module.table());
    // Stops before the loop if the lengths differ, because the loop indexes both lists by the
    // length of one.
    ASSERT_EQ(got.size(), expected.size());
    int mismatches = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      // Only the first five mismatches are reported for each variant, to keep the output readable;
      // one is enough to fail the test.
      if (!close(got[i], expected[i]) && ++mismatches <= 5) {
        ADD_FAILURE() << "value " << i << ": " << got[i] << " against " << expected[i];
      }
    }
  }
}

TEST_F(VariantsTest, SkinBlendMatchesTheStatedFormula) {
  for (const char* name : kVariants) {
    SCOPED_TRACE(name);
    V3dModule module;
    load(module, name);
    const V3dTable& t = module.table();
    D3DMATRIX bones[2];
    // Bone 0 moves by 10 along x, and bone 1 makes a quarter turn that takes (1, 0, 0) to (0, 1,
    // 0), so the share of each bone can be told apart in the result.
    matrix_translation(bones[0], {10, 0, 0});
    matrix_rotation_z(bones[1], 3.14159265f / 2);
    SkinVertex v;
    t.skin_vertex_init(&v);
    D3DVECTOR p{1, 0, 0}, n{1, 0, 0};
    EXPECT_EQ(t.skin_vertex_add_bone(&v, 0, &p, &n, 1.0f), 1);
    // Weights 1 and 3 add up to 4, so normalizing makes them 0.25 and 0.75.
    EXPECT_EQ(t.skin_vertex_add_bone(&v, 1, &p, &n, 3.0f), 1);
    t.skin_vertex_normalize(&v);
    EXPECT_FLOAT_EQ(v.influences[0].weight, 0.25f);
    EXPECT_FLOAT_EQ(v.influences[1].weight, 0.75f);
    D3DVECTOR pos, nrm;
    t.skin_deform(1, &pos, 12, &nrm, 12, &v, sizeof v, bones, sizeof(D3DMATRIX));
    // 0.25 x (11, 0, 0) + 0.75 x (0, 1, 0); the normal takes no translation.
    EXPECT_NEAR(pos.x, 2.75f, 1e-5f);
    EXPECT_NEAR(pos.y, 0.75f, 1e-5f);
    EXPECT_NEAR(nrm.x, 0.25f, 1e-5f);
    EXPECT_NEAR(nrm.y, 0.75f, 1e-5f);
    EXPECT_NEAR(nrm.z, 0.0f, 1e-5f);
    // A vertex without influences ends at the origin.
    t.skin_vertex_deinit(&v);
    EXPECT_EQ(v.influence_count, 0);
    // pos still holds (2.75, 0.75, 0) from the call above, so the zero checked below must really
    // have been written and not merely left there.
    t.skin_deform(1, &pos, 12, &nrm, 12, &v, sizeof v, bones, sizeof(D3DMATRIX));
    EXPECT_EQ(pos, (D3DVECTOR{0, 0, 0}));
  }
}

TEST_F(VariantsTest, SkinVertexKeepsTheFourHeaviestInfluences) {
  V3dModule module;
  load(module, "V3D_87.DLL");
  const V3dTable& t = module.table();
  SkinVertex v;
  t.skin_vertex_init(&v);
  D3DVECTOR p{0, 0, 0};
  struct Step {
    int bone;
    float weight;
    int result;
  };
  const Step steps[] = {{0, 0.4f, 1},  {1, 0.1f, 1},  {2, 0.3f, 1},
                        {3, 0.2f, 1},  {4, 0.05f, 0},  // lighter than all kept: refused
                        {5, 0.15f, 1},                 // replaces bone 1 (0.1)
                        {-1, 0.9f, 0}};                // a negative bone is refused
  for (const Step& s : steps) {
    SCOPED_TRACE(s.bone);
    EXPECT_EQ(t.skin_vertex_add_bone(&v, s.bone, &p, &p, s.weight), s.result);
  }
  EXPECT_EQ(v.influence_count, 4);
  // The newcomer takes the slot of the influence it drove out, and the others stay put, so the
  // slots are not sorted by weight. They now hold 0.4, 0.15, 0.3 and 0.2, which add up to 1.05 and
  // leave the normalizing below something to do.
  EXPECT_EQ(v.influences[1].bone, 5);
  t.skin_vertex_normalize(&v);
  float sum = 0;
  // Going over the whole array is right only because all four slots are filled at this point.
  for (const auto& inf : v.influences) sum += inf.weight;
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
  // All-zero weights stay as they are.
  SkinVertex z;
  t.skin_vertex_init(&z);
  t.skin_vertex_add_bone(&z, 0, &p, &p, 0.0f);
  // The sum is zero, and dividing by it would give a NaN, which would fail the comparison below.
  t.skin_vertex_normalize(&z);
  EXPECT_EQ(z.influences[0].weight, 0.0f);
}

}  // namespace
