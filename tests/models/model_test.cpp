// Models: companion names, loading at once and in steps (compared part by part on the sample
// models), levels of detail, shadow meshes and volumes, bounds and the skeleton.
#include "models/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "foundation/async_reader.h"
#include "models/bone_tree.h"
#include "models/plane.h"
#include "models/skin.h"
#include "platform/os/os_completion.h"
#include "tests/models/mesh_file_fixtures.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tools/build_data/builder.h"

namespace {

// Checks that a model loaded in one call and one loaded by request and repeated steps end up
// alike, and pins down what happens to companion files, bounds and bone trees. The file tests run
// on a started async reader and a cleared list of captured message boxes, so a test can count the
// warnings it caused. Sample models are compared plane by plane and skin by skin through recursive
// helpers; odd cases are written as small meshes into a temporary folder. The last tests build
// their planes in memory and need neither reader nor folder.
TEST(ModelNames, CompanionsComeFromTheFileNameOnly) {
  struct Case {
    const char* path;
    int kind;
    const char* expected;
  };
  // Kinds 1, 2 and 4 give #2, #3 and #5, the kind plus one; 5 gives #S; 6 gives #V and also turns
  // .AM1 into .SMO. The mark goes before the first dot of the file name, so FIGURE.OLD.AM1 becomes
  // FIGURE#2.OLD.AM1, while the dot in the folder DATA.V2 is passed over.
  const Case cases[] = {
      {"MODEL\\PROP\\BARREL.SMO", 1, "MODEL\\PROP\\BARREL#2.SMO"},
      {"MODEL\\PROP\\BARREL.SMO", 4, "MODEL\\PROP\\BARREL#5.SMO"},
      {"MODEL\\PROP\\BARREL.SMO", 5, "MODEL\\PROP\\BARREL#S.SMO"},
      {"MODEL\\UNIT\\FIGURE.AM1", 5, "MODEL\\UNIT\\FIGURE#S.AM1"},
      {"MODEL\\UNIT\\FIGURE.AM1", 6, "MODEL\\UNIT\\FIGURE#V.SMO"},
      {"./MODEL/FIGURE.AM1", 2, "./MODEL/FIGURE#3.AM1"},
      {"..\\DATA.V2\\FIGURE.AM1", 5, "..\\DATA.V2\\FIGURE#S.AM1"},
      {"..\\DATA.V2\\FIGURE.OLD.AM1", 1, "..\\DATA.V2\\FIGURE#2.OLD.AM1"},
      {"MODEL.D/NOEXT", 1, ""},
      {"MODEL\\X.SMO", 7, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Model::companion_name(c.path, c.kind), c.expected) << c.path;
  EXPECT_EQ(Model::model_name("..\\DATA.V2\\FIGURE.AM1"), "FIGURE");
  // The 37 characters before the extension are cut to 32.
  EXPECT_EQ(Model::model_name("./A234567890123456789012345678901234567.SMO"),
            "A2345678901234567890123456789012");
}

// Byte images of a plane's parts, for comparing two loads.
void expect_same_plane(const Plane* a, const Plane* b, const std::string& what) {
  SCOPED_TRACE(what);
  // One null and one loaded plane fail here and leave the helper before either is dereferenced. An
  // ASSERT returns from this function alone; the calling test goes on.
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  ASSERT_EQ(a->vertex_format, b->vertex_format);
  ASSERT_EQ(a->vertex_count, b->vertex_count);
  int32_t stride = 0;
  const uint8_t* va = a->get_vertices(&stride);
  // The stride read from a serves b too, because the formats were asserted equal above.
  const uint8_t* vb = b->get_vertices(nullptr);
  for (int32_t i = 0; i < a->vertex_count; ++i)
    EXPECT_EQ(std::memcmp(va + size_t(i) * size_t(stride), vb + size_t(i) * size_t(stride), size_t(stride)),
              0)
        << "vertex " << i;
  ASSERT_EQ(a->triangle_count, b->triangle_count);
  for (int32_t i = 0; i < a->triangle_count; ++i) {
    // Six bytes are the three 16-bit vertex indices of one triangle.
    EXPECT_EQ(std::memcmp(a->triangles + i * 3, b->triangles + i * 3, 6), 0) << "triangle " << i;
    EXPECT_EQ(a->triangle_materials[i], b->triangle_materials[i]) << "triangle " << i;
  }
  ASSERT_EQ(a->material_count, b->material_count);
  for (int32_t i = 0; i < a->material_count; ++i) {
    const Material &ma = a->material(i), &mb = b->material(i);
    EXPECT_EQ(ma.diffuse, mb.diffuse);
    EXPECT_EQ(ma.ambient, mb.ambient);
    EXPECT_EQ(ma.specular, mb.specular);
    EXPECT_EQ(ma.pass, mb.pass);
    EXPECT_EQ(ma.render_mode, mb.render_mode);
    EXPECT_EQ(ma.stage_mode, mb.stage_mode);
    // Textures are matched by name, so the two loads may hold different texture objects.
    for (int s = 0; s < Material::STAGES; ++s)
      EXPECT_EQ(ma.textures[s] ? std::string(ma.textures[s]->name) : "",
                mb.textures[s] ? std::string(mb.textures[s]->name) : "");
  }
  EXPECT_EQ(a->frame_count, b->frame_count);
  EXPECT_EQ(a->buffer_mode, b->buffer_mode);
  EXPECT_EQ(a->use_strips, b->use_strips);
  EXPECT_EQ(a->strip_index_count, b->strip_index_count);
}

// Recurses through the level skins and the shadow skin; a branch ends where both sides are null.
// The vertex bytes and the radius must match exactly, with no tolerance.
void expect_same_skin(const Skin* a, const Skin* b) {
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  ASSERT_EQ(a->count, b->count);
  EXPECT_EQ(std::memcmp(a->vertices, b->vertices, sizeof(SkinVertex) * size_t(a->count)), 0);
  EXPECT_EQ(a->radius, b->radius);
  EXPECT_EQ(a->lod_count, b->lod_count);
  for (int i = 1; i <= Skin::LODS; ++i) expect_same_skin(a->get_child(i), b->get_child(i));
  expect_same_skin(a->get_shadow_skin(), b->get_shadow_skin());
}

// Plays the part of a game loop: request, then step until loaded. The sleep is alertable so that
// finished reads can be delivered to this thread between steps. The cap of 10000 turns makes a
// stuck load fail instead of hanging. A failure here does not stop the caller, which therefore
// checks loaded itself.
void load_in_steps(Model& m, const char* path, int skinned) {
  m.request_load(path, skinned, 0);
  EXPECT_EQ(m.load_state, 1);
  for (int i = 0; i < 10000 && !m.is_loaded(); ++i) {
    os::sleep_alertable(1);
    m.load_step();
  }
  ASSERT_TRUE(m.is_loaded());
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The captured boxes are shared by all tests in the process, so leftovers would spoil the
    // counts below.
    captured_boxes().clear();
    async_reader.init();
  }
  void TearDown() override { async_reader.shutdown(); }
};

TEST_F(ModelTest, AtOnceAndInStepsGiveTheSameSampleModels) {
  ScopedCwd cwd(sample_data_dir());
  // Model paths are relative, so directory listings cached under another working folder must go
  // before the first load.
  os::Path::forget_listings();
  const struct {
    const char* path;
    int skinned, lods;
    bool shadow, volume;
  } models[] = {
      {"MODEL\\PROP\\BOX.SMO", 0, 1, false, false},   {"MODEL\\PROP\\BARREL.SMO", 0, 2, true, true},
      {"MODEL\\PROP\\TREE.SMO", 0, 1, true, true},    {"MODEL\\PROP\\WALL.SMO", 0, 0, false, true},
      {"MODEL\\UNIT\\FIGURE.AM1", 1, 1, true, false},
  };
  for (const auto& c : models) {
    SCOPED_TRACE(c.path);
    Model at_once, stepwise;
    at_once.load(c.path, c.skinned, 0);
    load_in_steps(stepwise, c.path, c.skinned);
    ASSERT_EQ(at_once.loaded, 1);
    ASSERT_EQ(stepwise.loaded, 1);
    EXPECT_STREQ(at_once.name, stepwise.name);
    EXPECT_EQ(at_once.skinned, c.skinned);
    // is_static is the opposite of skinned.
    EXPECT_EQ(at_once.is_static, c.skinned ? 0 : 1);
    EXPECT_EQ(at_once.sphere.radius, stepwise.sphere.radius);
    EXPECT_GT(at_once.sphere.radius, 0.0f);
    expect_same_plane(at_once.plane, stepwise.plane, "main");
    EXPECT_EQ(at_once.plane->lod_count, c.lods);
    EXPECT_EQ(stepwise.plane->lod_count, c.lods);
    EXPECT_EQ(at_once.plane->lod_distance, stepwise.plane->lod_distance);
    for (int i = 1; i <= Plane::LODS; ++i) {
      expect_same_plane(at_once.plane->get_lod_plane(i, 0), stepwise.plane->get_lod_plane(i, 0),
                        "lod " + std::to_string(i));
      if (Plane* lod = at_once.plane->get_lod_plane(i, 0)) {
        // The same array, not an equal copy: moving a frame of the main plane moves its levels
        // too.
        EXPECT_EQ(lod->frames, at_once.plane->frames);
      }
    }
    expect_same_plane(at_once.plane->get_shadow_mesh(), stepwise.plane->get_shadow_mesh(), "shadow mesh");
    expect_same_plane(at_once.plane->get_shadow_plane(), stepwise.plane->get_shadow_plane(), "shadow volume");
    // The comparisons above also pass when both loads miss a companion, so its presence is checked
    // against the table.
    EXPECT_EQ(at_once.plane->get_shadow_mesh() != nullptr, c.shadow);
    EXPECT_EQ(at_once.plane->get_shadow_plane() != nullptr, c.volume);
    if (Plane* volume = at_once.plane->get_shadow_plane()) {
      EXPECT_EQ(volume->material(0).render_mode, 13u);
      EXPECT_EQ(volume->material(0).textures[0], nullptr);
    }
    expect_same_skin(at_once.skin, stepwise.skin);
    // A finished stepwise load leaves no request slot occupied.
    for (int i = 0; i < Model::REQUESTS; ++i) EXPECT_EQ(stepwise.requests[i], nullptr);
  }
  EXPECT_TRUE(captured_boxes().empty());
  os::Path::forget_listings();
}

TEST_F(ModelTest, FreeingAndLoadingAgain) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  Model m;
  m.request_load("MODEL\\PROP\\BARREL.SMO", 0, 0);
  // Loading at once finishes the pending steps and reads nothing again.
  m.load("MODEL\\PROP\\BARREL.SMO", 0, 0);
  EXPECT_TRUE(m.is_loaded());
  EXPECT_EQ(m.loaded, 1);
  Plane* first = m.plane;
  m.load("MODEL\\PROP\\BARREL.SMO", 0, 0);
  // Loading a loaded model keeps its plane, so pointers to it stay valid until free.
  EXPECT_EQ(m.plane, first);
  m.free();
  EXPECT_EQ(m.loaded, 0);
  EXPECT_EQ(m.plane, nullptr);
  // A freed model can be used again, here for a skinned file. No load_step is called, so free
  // meets a load still under way.
  m.request_load("MODEL\\UNIT\\FIGURE.AM1", 1, 0);
  m.free();  // waits for the steps, then frees
  EXPECT_EQ(m.loaded, 0);
  os::Path::forget_listings();
}

// Models written into a temporary folder: levels, distances, the shadow volume's warning and a
// companion with more bones than its main mesh.
class ModelFilesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
  }
  void TearDown() override {
    // Leaves the temporary folder before dir_ is destroyed, as some systems refuse to remove the
    // current folder.
    cwd_.reset();
    os::Path::forget_listings();
    ModelTest::TearDown();
  }
  // Drops the cached listings after each write; otherwise the loader could miss a companion added
  // after the folder was listed.
  void put(const std::string& name, const build_data::MeshFile& mesh, uint32_t version = 50) {
    write_file(dir_ / name, as_string(build_data::write_mesh_file(mesh, version)));
    os::Path::forget_listings();
  }
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(ModelFilesTest, ALevelFileWithoutTheOneBefore) {
  put("M.SMO", two_quads());
  put("M#3.SMO", two_quads());
  Model m;
  m.load("M.SMO", 0, 0);
  EXPECT_EQ(m.plane->get_lod_plane(1, 0), nullptr);
  EXPECT_NE(m.plane->get_lod_plane(2, 0), nullptr);
  // lod_count is the number of levels present, not the highest one: M#3 fills level 2, level 1
  // stays null and the count is 1. Code walking the levels has to run to Plane::LODS and test for
  // null.
  EXPECT_EQ(m.plane->lod_count, 1);
}

TEST_F(ModelFilesTest, LevelDistanceIsTheRadiusAboveAThousand) {
  for (float size : {600.0f, 2500.0f}) {
    build_data::MeshFile mesh = two_quads();
    for (auto& mat : mesh.materials)
      for (auto& v : mat.geometry.vertices) v.position = {v.position[0] * size, v.position[1], 0.0f};
    put("D.SMO", mesh);
    Model m;
    m.load("D.SMO", 0, 0);
    const float expected = m.sphere.radius > 1000.0f ? m.sphere.radius : 1000.0f;
    EXPECT_EQ(m.plane->lod_distance, expected);
    // Makes sure both sides of the limit are reached: size 600 must give exactly 1000, size 2500
    // the larger radius.
    EXPECT_EQ(m.plane->lod_distance > 1000.0f, size > 1000.0f);
  }
}

TEST_F(ModelFilesTest, ShadowVolumeWithTwoMaterialsIsWarnedAbout) {
  put("V.AM1", skinned_quads(2));
  put("V#V.SMO", two_quads());
  Model m;
  m.load("V.AM1", 1, 0);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "Shadow volume model V does not have exactly 1 material");
  Plane* volume = m.plane->get_shadow_plane();
  ASSERT_NE(volume, nullptr);
  // The warning does not reject the volume: each of its materials still gets the shadow modes.
  for (int32_t i = 0; i < volume->material_count; ++i) {
    EXPECT_EQ(volume->material(i).render_mode, 13u);
    EXPECT_EQ(volume->material(i).stage_mode, 1u);
  }
}

// Levels stored inside the mesh file are where the two ways of loading differ: with two of them,
// load leaves lod_count at 0 and the stepped load reports 2.
TEST_F(ModelFilesTest, EmbeddedLevelsCountOnlyInSteps) {
  build_data::MeshFile mesh = two_quads();
  mesh.lods = {{quad_geometry(0), quad_geometry(2)}, {quad_geometry(0), quad_geometry(2)}};
  put("E.SMO", mesh, 500);
  Model at_once, stepwise;
  at_once.load("E.SMO", 0, 0);
  load_in_steps(stepwise, "E.SMO", 0);
  EXPECT_EQ(at_once.plane->lod_count, 0);
  EXPECT_EQ(stepwise.plane->lod_count, 2);
}

// Levels use the main plane's frames, so a companion with six bones would index past a main mesh
// with two. Plane and skin of the level are dropped together, and each of the two companions
// raises one box.
TEST_F(ModelFilesTest, CompanionsWithMoreBonesThanTheMainMeshAreDropped) {
  put("B.AM1", skinned_quads(2));
  put("B#2.AM1", skinned_quads(6));
  put("B#S.AM1", skinned_quads(6));
  Model m;
  m.load("B.AM1", 1, 0);
  EXPECT_EQ(m.plane->get_lod_plane(1, 0), nullptr);
  EXPECT_EQ(m.skin->get_child(1), nullptr);
  EXPECT_EQ(m.plane->get_shadow_mesh(), nullptr);
  EXPECT_EQ(captured_boxes().size(), 2u);
}

TEST_F(ModelFilesTest, ABadMainFileLeavesAnEmptyModel) {
  build_data::Bytes bytes = build_data::write_mesh_file(two_quads(), 50);
  bytes.resize(bytes.size() / 2);
  write_file(dir_ / "BAD.SMO", as_string(bytes));
  os::Path::forget_listings();
  Model m;
  m.load("BAD.SMO", 0, 0);
  // loaded is 1 even after a failed read. The plane exists but is empty, so callers must look at
  // vertex_count to tell the difference.
  EXPECT_EQ(m.loaded, 1);
  EXPECT_EQ(m.plane->vertex_count, 0);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("BAD.SMO"), std::string::npos);
}

TEST(Model, InitFromPlaneAndBounds) {
  Model m;
  auto* empty = new Plane(1, 0);
  empty->init(0, 0, 0, 1);
  m.init_from_plane(empty, nullptr);
  EXPECT_EQ(m.loaded, 1);
  EXPECT_EQ(m.is_static, 1);
  // A plane without vertices gets a zero sphere at the origin.
  EXPECT_EQ(m.sphere.radius, 0.0f);
  EXPECT_EQ(m.sphere.centre.x, 0.0f);
  auto* other = new Plane(1, 0);
  m.init_from_plane(other, nullptr);  // already loaded: untouched
  EXPECT_EQ(m.plane, empty);
  // The model did not take this plane, so the test still owns it. The accepted ones belong to the
  // model.
  delete other;
  // Without this the next init_from_plane would be ignored, as the one above was.
  m.free();
  auto* quad = new Plane(1, 0);
  quad->init(0, 0, 1, 1);
  add_quad(*quad, 0, 0, 6, 8, 0);
  m.init_from_plane(quad, nullptr);
  // The quad runs from (0, 0) to (6, 8): its centre is (3, 4) and its half diagonal is the root of
  // 9 + 16, which is 5.
  EXPECT_FLOAT_EQ(m.sphere.centre.x, 3.0f);
  EXPECT_FLOAT_EQ(m.sphere.radius, 5.0f);
}

TEST(Model, BoneTreeCopyAndFrameLinks) {
  Model m;
  auto* p = new Plane(1, 0);
  p->init(0, 0, 0, 3);
  m.init_from_plane(p, nullptr);
  BoneTree wrong;
  wrong.resize(2);
  // Two bones against the plane's three frames: the tree is refused and the model keeps none.
  EXPECT_EQ(m.copy_bone_tree(wrong), 0);
  EXPECT_EQ(m.bone_tree, nullptr);
  BoneTree tree;
  tree.resize(3);
  tree.set_parent(0, BoneTree::ROOT);
  tree.set_parent(1, 0);
  tree.set_parent(2, 1);
  ASSERT_EQ(m.copy_bone_tree(tree), 1);
  EXPECT_EQ(m.bone_tree->parent(2), 1);
  // Turns the tree's parent numbers into frame pointers, so the tree has to be in place first.
  // Bone 2 points at frame 1, and the ROOT mark of bone 0 becomes a null parent.
  EXPECT_EQ(m.link_skeleton_frames(), 1);
  EXPECT_EQ(p->frames[2].parent, &p->frames[1]);
  EXPECT_EQ(p->frames[0].parent, nullptr);
  EXPECT_EQ(m.skeleton_linked, 1u);
}

}  // namespace
