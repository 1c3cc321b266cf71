// Morphs: a grid face through the writers and the readers, weights, timed blends, weight
// tracks, one application per tick, appended copies, and damaged ".MDA" and ".MA" files.
#include "models/morph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/math3d.h"
#include "engine3d/vertex_records.h"
#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "models/skin.h"
#include "platform/os/os_path.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"
#include "tools/build_data/morph_writer.h"

namespace {

using build_data::Bytes;
using build_data::MorphDesc;

// The frame clock's game time.
uint32_t& clock_now = frame_clock.game_ms;

MorphDesc grid_face() {
  const std::string text = read_file(source_dir() / "tests/models/fixtures/GRID_FACE.txt");
  return build_data::parse_morph_description(text, "FACE.txt");
}

void expect_vector(const D3DVECTOR& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

class MorphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_now = 1000;
    face = grid_face();
  }

  void read(Morph& m, const Bytes& mda, const char* name = "FACE.MDA") {
    bytes::Reader in(mda.data(), mda.size());
    m.read("face", in, name, nullptr);
  }
  void read_tracks(Morph& m, const Bytes& ma) {
    bytes::Reader in(ma.data(), ma.size());
    m.animation = new MorphAnimation();
    m.animation->read(in, m, "FACE.MA");
    m.animation_on = 1;
    m.animation_start = clock_now;
  }

  MorphDesc face;
};

TEST_F(MorphTest, SampleFaceRoundTripsAndShowsItsFirstTarget) {
  Morph m;
  read(m, build_data::write_mda(face));
  ASSERT_EQ(m.loaded, 1);
  EXPECT_STREQ(m.name, "face");
  EXPECT_EQ(m.vertex_count, 9);
  EXPECT_EQ(m.vertex_base, 9);
  ASSERT_EQ(m.target_count(), 2);
  EXPECT_STREQ(m.targets[0].name, "SMILE");
  EXPECT_STREQ(m.targets[1].name, "OPEN");
  EXPECT_EQ(m.find_target("smile"), 1);
  EXPECT_EQ(m.find_target("Open"), 2);
  EXPECT_EQ(m.find_target("BLINK"), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.vertex_indices[size_t(i)], i);
  // The base shape, the target shapes and the deltas as the description gives them.
  expect_vector(m.base_positions[6], -10, 0, -10);
  expect_vector(m.targets[0].positions[6], -12, 0, -6);
  expect_vector(m.targets[0].position_deltas[6], -2, 0, 4);
  expect_vector(m.targets[0].positions[7], 0, 0, -10);  // not moved by SMILE
  expect_vector(m.targets[0].position_deltas[7], 0, 0, 0);
  expect_vector(m.targets[1].position_deltas[7], 0, 0, -6);
  // A fresh morph shows its first target exactly.
  EXPECT_EQ(m.current_target, 1);
  expect_vector(m.current_positions[8], 12, 0, -6);
  expect_vector(m.current_positions[7], 0, 0, -10);
}

TEST_F(MorphTest, SampleDataFilesLoadByPath) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  Morph m;
  m.load("face", "MODEL\\", "FACE", nullptr);
  EXPECT_EQ(m.target_count(), 3);
  auto* a = new MorphAnimation();
  m.animation = a;
  a->load(m, "MODEL\\", "FACE");
  EXPECT_EQ(a->loaded, 1);
  EXPECT_FLOAT_EQ(a->length, 2000.0f);
  ASSERT_EQ(a->tracks.size(), 3u);
  EXPECT_EQ(a->tracks[0].size(), 0u);  // REST has no track
  EXPECT_EQ(a->tracks[1].size(), 4u);
  EXPECT_EQ(a->tracks[2].size(), 4u);
  // The units' knight reads the same shape from its own folder.
  Morph knight;
  knight.load("face", "UNIT\\", "FACE", nullptr);
  EXPECT_EQ(knight.vertex_count, m.vertex_count);
  Morph missing;
  EXPECT_FATAL(missing.load("x", "MODEL\\", "NOFACE", nullptr),
               "Error loading Morph Data : MODEL\\NOFACE.MDA");
  MorphAnimation none;
  EXPECT_FATAL(none.load(m, "MODEL\\", "NOFACE"), "Error loading Morph Animation : MODEL\\NOFACE.MA");
  os::Path::forget_listings();
}

TEST_F(MorphTest, WeightsMixTheTargetsDeltas) {
  Morph m;
  read(m, build_data::write_mda(face));
  struct Case {
    float smile, open;
    D3DVECTOR v6, v7;
  };
  const Case cases[] = {
      {0, 0, {-10, 0, -10}, {0, 0, -10}},    // all zero: the base shape
      {1, 0, {-12, 0, -6}, {0, 0, -10}},     // one target
      {0.5f, 1, {-11, 0, -8}, {0, 0, -16}},  // a mix
      {-1, 0, {-8, 0, -14}, {0, 0, -10}},    // weights are not clamped
  };
  for (const Case& c : cases) {
    const float w[2] = {c.smile, c.open};
    m.set_weights(w);
    EXPECT_EQ(m.current_target, 0);
    expect_vector(m.current_positions[6], c.v6.x, c.v6.y, c.v6.z);
    expect_vector(m.current_positions[7], c.v7.x, c.v7.y, c.v7.z);
  }
  // Selecting a target shows it exactly; an unknown name changes nothing.
  m.select_target("OPEN");
  EXPECT_EQ(m.current_target, 2);
  expect_vector(m.current_positions[7], 0, 0, -16);
  m.select_target("BLINK");
  EXPECT_EQ(m.current_target, 2);
}

// The shape at vertex 6 after each application of a blend, on a plane of the face's nine vertices.
TEST_F(MorphTest, TimedBlends) {
  Plane plane(1, 0);
  plane.init(9, 0, 1, 1);
  struct Step {
    uint32_t at;
    float z6;  // vertex 6's z written into the plane
  };
  struct Case {
    const char* what;
    bool to_target;
    uint32_t start_offset;  // from the clock at the request
    uint32_t duration;
    std::vector<Step> steps;
  };
  // From the base shape (weights 0) toward SMILE (z6 from -10 to -6) over 1000 ms.
  const Case cases[] = {
      {"to a mix", false, 0, 1000, {{1250, -9}, {1500, -8}, {2000, -8}, {2500, -8}}},
      {"to a target", true, 0, 1000, {{1250, -9}, {1500, -8}, {2000, -6}, {2500, -6}}},
      {"to a mix starting later", false, 500, 1000, {{1250, -10}, {1750, -9}, {2250, -7}}},
      {"already over", false, 0, 0, {{1000, -6}, {1500, -6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Morph m;
    clock_now = 1000;
    read(m, build_data::write_mda(face));
    const float zero[2] = {0, 0}, smile[2] = {1, 0};
    m.set_weights(zero);
    m.apply_to_plane(plane, nullptr);
    if (c.to_target) {
      m.blend_to_target("SMILE", c.duration);
    } else {
      m.blend_to_weights(smile, clock_now + c.start_offset, c.duration);
    }
    for (const Step& s : c.steps) {
      clock_now = s.at;
      m.apply_to_plane(plane, nullptr);
      EXPECT_NEAR(get_position(plane, 6).z, s.z6, 1e-3f) << "at " << s.at;
    }
  }
}

TEST_F(MorphTest, BlendThatIsAlreadyOverActsAsWeights) {
  Morph m;
  read(m, build_data::write_mda(face));
  const float open[2] = {0, 1};
  m.blend_to_weights(open, 100, 500);  // 100 + 500 is before now (1000)
  EXPECT_EQ(m.blend_duration, 0);
  EXPECT_EQ(m.current_target, 0);
  expect_vector(m.current_positions[7], 0, 0, -16);
}

TEST_F(MorphTest, WeightTracksLoopAndHoldTheirEnds) {
  face.tracks.insert(face.tracks.begin(), {"BLINK", {{0, 5}, {100, 5}}});  // no such target: skipped
  face.tracks.back().keys = {{400, 0.2f}, {800, 0.6f}};                    // OPEN: nothing before 400
  Morph m;
  read(m, build_data::write_mda(face));
  read_tracks(m, build_data::write_ma(face));
  ASSERT_EQ(m.animation->tracks.size(), 2u);
  struct Case {
    float t;
    float smile, open;
  };
  const Case cases[] = {
      {0, 0, 0},          {250, 0.5f, 0},  {399, 0.798f, 0}, {400, 0.8f, 0.2f}, {600, 1, 0.4f},
      {1250, 0.5f, 0.6f}, {1900, 0, 0.6f}, {2250, 0.5f, 0},  {4600, 1, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    ++clock_now;
    m.animation->evaluate(m, c.t, 1);
    // The weights show in the shape: vertex 6 moves with SMILE, vertex 7 with OPEN.
    EXPECT_NEAR(m.current_positions[6].z, -10 + 4 * c.smile, 1e-3f);
    EXPECT_NEAR(m.current_positions[7].z, -10 - 6 * c.open, 1e-3f);
  }
}

TEST_F(MorphTest, TracksDriveTheShapeOncePerTick) {
  Morph m;
  read(m, build_data::write_mda(face));
  read_tracks(m, build_data::write_ma(face));
  Plane plane(1, 0);
  plane.init(9, 0, 1, 1);
  clock_now += 500;
  m.apply_to_plane(plane, nullptr);
  EXPECT_NEAR(get_position(plane, 8).z, -6, 1e-3f);
  // A second draw in the same tick writes nothing.
  put_position(plane, 8, {0, 0, 0});
  m.apply_to_plane(plane, nullptr);
  EXPECT_NEAR(get_position(plane, 8).z, 0, 1e-3f);
  clock_now += 1000;  // 1500: SMILE 0, OPEN 1
  m.apply_to_plane(plane, nullptr);
  EXPECT_NEAR(get_position(plane, 8).z, -10, 1e-3f);
  EXPECT_NEAR(get_position(plane, 7).z, -16, 1e-3f);
  // Normals of a lit format take the morph's normal, normalised.
  const auto* v = reinterpret_cast<const Vertex36*>(plane.get_vertices(nullptr));
  const float len = std::sqrt(1.0f + 0.04f);
  expect_vector(v[7].normal, 0, -1 / len, -0.2f / len);
}

// A skinned plane is posed anew every tick, over the morph's vertices: a resting shape is written
// again each tick, placed by the bone and with the morph's normal turned by it. A plane without a
// skin keeps what was written and is not written again.
TEST_F(MorphTest, ASkinnedPlaneGetsTheRestingShapeEveryTick) {
  struct Case {
    bool skinned;
    D3DVECTOR rewritten;  // vertex 7 after the pose overwrote it
  };
  const Case cases[] = {{true, {0, 0, 84}}, {false, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skinned);
    Morph m;
    clock_now = 1000;
    read(m, build_data::write_mda(face));
    Plane plane(1, 0);
    plane.init(9, 0, 1, 1);
    Skin skin;
    skin.init(9);
    for (int32_t v = 0; v < 9; ++v) skin.add_bone(v, 0, D3DVECTOR{0, 0, 0}, D3DVECTOR{0, 0, 1}, 1.0f);
    // The bone a quarter turn about z, 100 up.
    Frame& bone = *plane.get_frame(0);
    matrix_rotation_z(bone.local, 1.5707964f);
    bone.local.m[3][2] = 100;
    bone.invalidate();
    const Skin* s = c.skinned ? &skin : nullptr;
    const float open[2] = {0, 1};
    m.set_weights(open);
    ++clock_now;
    m.apply_to_plane(plane, s);
    const D3DVECTOR first = get_position(plane, 7);
    expect_vector(first, 0, 0, c.skinned ? 84 : -16);
    // OPEN's normal at vertex 7 is (0, -1, -0.2): turned a quarter about z when skinned.
    const auto* v = reinterpret_cast<const Vertex36*>(plane.get_vertices(nullptr));
    const float len = std::sqrt(1.0f + 0.04f);
    EXPECT_NEAR(std::fabs(v[7].normal.x), c.skinned ? 1 / len : 0, 1e-3f);
    EXPECT_NEAR(std::fabs(v[7].normal.y), c.skinned ? 0 : 1 / len, 1e-3f);
    EXPECT_NEAR(v[7].normal.z, -0.2f / len, 1e-3f);
    // The next tick the pose overwrote it.
    put_position(plane, 7, {0, 0, 0});
    ++clock_now;
    m.apply_to_plane(plane, s);
    expect_vector(get_position(plane, 7), c.rewritten.x, c.rewritten.y, c.rewritten.z);
  }
}

TEST_F(MorphTest, VerticesBeyondTheMeshAreSkipped) {
  Morph m;
  read(m, build_data::write_mda(face));
  Plane small(1, 0);
  small.init(4, 0, 1, 1);  // the face has nine vertices
  ++clock_now;
  m.apply_to_plane(small, nullptr);
  expect_vector(get_position(small, 3), -10, 0, 0);
  EXPECT_EQ(small.vertex_count, 4);
}

TEST_F(MorphTest, AppendedCopyContinuesTheVertexBase) {
  Morph m;
  read(m, build_data::write_mda(face));
  D3DMATRIX shift;
  matrix_identity(shift);
  shift.m[3][0] = 100.0f;
  const Bytes mda = build_data::write_mda(face);
  bytes::Reader in(mda.data(), mda.size());
  m.append(in, "FACE2.MDA", &shift);
  EXPECT_EQ(m.vertex_count, 18);
  EXPECT_EQ(m.vertex_base, 18);
  EXPECT_EQ(m.vertex_indices[9], 9);
  EXPECT_EQ(m.vertex_indices[17], 17);
  ASSERT_EQ(m.target_count(), 2);
  expect_vector(m.targets[0].positions[15], 88, 0, -6);
  expect_vector(m.targets[1].positions[16], 100, 0, -16);
  expect_vector(m.current_positions[17], 112, 0, -6);  // the first target again, copies included
  // A copy through another matrix keeps the targets and deltas.
  Morph c;
  c.copy_from(m, &shift);
  EXPECT_EQ(c.vertex_count, 18);
  expect_vector(c.targets[0].positions[15], 188, 0, -6);
  expect_vector(c.targets[0].position_deltas[15], -2, 0, 4);
}

TEST_F(MorphTest, DamagedMorphFilesNameTheFileAndTheFault) {
  struct Case {
    const char* what;
    void (*damage)(MorphDesc&, Bytes&);
    const char* fault;
  };
  const Case cases[] = {
      {"part count beyond the file", [](MorphDesc&, Bytes& b) { bytes::put_u32(b.data(), 0x10000); },
       "the part count 65536 does not fit the file"},
      {"vertex index outside its part",
       [](MorphDesc& d, Bytes& b) {
         d.parts[0].vertices[3].index = 9;
         b = build_data::write_mda(d);
       },
       "part 1 lists vertex 9 outside its 9 vertices"},
      {"target vertex its part does not list",
       [](MorphDesc& d, Bytes& b) {
         d.parts[0].vertices.pop_back();  // vertex 8 is gone; SMILE still lists it
         b = build_data::write_mda(d);
       },
       "target \"SMILE\" lists vertex 8 that part 1 does not list"},
      {"target vertices out of order",
       [](MorphDesc& d, Bytes& b) {
         std::swap(d.targets[0].parts[0][0], d.targets[0].parts[0][1]);
         b = build_data::write_mda(d);
       },
       "target \"SMILE\" lists vertex 6 that part 1 does not list"},
      {"no targets",
       [](MorphDesc& d, Bytes& b) {
         d.targets.clear();
         b = build_data::write_mda(d);
       },
       "it has no targets"},
      {"vertex count beyond the file", [](MorphDesc&, Bytes& b) { bytes::put_u32(b.data() + 8, 1000000); },
       "part 1 holds more vertices than the file"},
      {"cut short", [](MorphDesc&, Bytes& b) { b.resize(b.size() - 10); }, "target \"OPEN\" ends early"},
      {"more target vertices than the part",
       [](MorphDesc& d, Bytes& b) {
         d.targets[1].parts[0].assign(10, d.targets[1].parts[0][0]);
         b = build_data::write_mda(d);
       },
       "target \"OPEN\" lists more vertices than part 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MorphDesc d = grid_face();
    Bytes b = build_data::write_mda(d);
    c.damage(d, b);
    Morph m;
    EXPECT_FATAL_CONTAINS(read(m, b, "MODEL\\BAD.MDA"),
                          std::string("Invalid morph file MODEL\\BAD.MDA: ") + c.fault);
  }
}

TEST_F(MorphTest, DamagedWeightTracksNameTheFileAndTheFault) {
  struct Case {
    const char* what;
    void (*damage)(MorphDesc&, Bytes&);
    const char* fault;
  };
  const Case cases[] = {
      {"track count beyond the file", [](MorphDesc&, Bytes& b) { bytes::put_u32(b.data(), 500); },
       "the track count 500 does not fit the file"},
      {"key count beyond the file", [](MorphDesc&, Bytes& b) { bytes::put_u32(b.data() + 8 + 50, 100000); },
       "track \"SMILE\" holds more keys than the file"},
      {"keys going back in time",
       [](MorphDesc& d, Bytes& b) {
         d.tracks[1].keys[2].first = 100;
         b = build_data::write_ma(d);
       },
       "track \"OPEN\" key 3 goes back in time"},
      {"zero length",
       [](MorphDesc& d, Bytes& b) {
         d.length = 0;
         b = build_data::write_ma(d);
       },
       "its length is not a positive time"},
      {"a key that is not a number",
       [](MorphDesc& d, Bytes& b) {
         d.tracks[0].keys[1].second = std::nanf("");
         b = build_data::write_ma(d);
       },
       "track \"SMILE\" key 2 is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MorphDesc d = grid_face();
    Morph m;
    read(m, build_data::write_mda(d));
    Bytes b = build_data::write_ma(d);
    c.damage(d, b);
    MorphAnimation a;
    bytes::Reader in(b.data(), b.size());
    EXPECT_FATAL_CONTAINS(a.read(in, m, "MODEL\\BAD.MA"),
                          std::string("Invalid morph animation file MODEL\\BAD.MA: ") + c.fault);
    EXPECT_EQ(a.loaded, 0);
  }
}

// A morph of one part of `vertices` vertices and `targets` targets, each moving its first `moved`.
MorphDesc wide_morph(uint32_t vertices, uint32_t targets, uint32_t moved) {
  MorphDesc d;
  d.parts.resize(1);
  d.parts[0].vertex_step = vertices;
  for (uint32_t i = 0; i < vertices; ++i) {
    build_data::MorphVertexDesc v;
    v.index = i;
    v.position[0] = float(i);
    v.normal[1] = -1;
    d.parts[0].vertices.push_back(v);
  }
  for (uint32_t t = 0; t < targets; ++t) {
    build_data::MorphTargetDesc target;
    target.name = "T" + std::to_string(t);
    target.parts.resize(1);
    for (uint32_t i = 0; i < moved && i < vertices; ++i) {
      build_data::MorphVertexDesc v = d.parts[0].vertices[i];
      v.position[2] = 1;
      target.parts[0].push_back(v);
    }
    d.targets.push_back(target);
  }
  return d;
}

// Every target keeps four vectors per morphed vertex: a small file of many empty targets over many
// vertices once made the loader allocate with the square of its size.
TEST_F(MorphTest, TargetSlotsAreBoundedByTheFileSize) {
  struct Case {
    const char* what;
    uint32_t vertices, targets, moved;
    const char* fault;  // null: read
  };
  const Case cases[] = {
      {"1024 empty targets over 2000 vertices", 2000, 1024, 0,
       "1024 targets of 2000 vertices do not fit the file"},
      {"300 empty targets over 3000 vertices", 3000, 300, 0,
       "300 targets of 3000 vertices do not fit the file"},
      {"64 sparse targets over 2000 vertices", 2000, 64, 1, nullptr},
      {"16 dense targets over 500 vertices", 500, 16, 500, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = build_data::write_mda(wide_morph(c.vertices, c.targets, c.moved));
    Morph m;
    if (c.fault) {
      EXPECT_FATAL_CONTAINS(read(m, b, "MODEL\\WIDE.MDA"),
                            std::string("Invalid morph file MODEL\\WIDE.MDA: ") + c.fault);
      continue;
    }
    read(m, b);
    EXPECT_EQ(m.target_count(), int32_t(c.targets));
    EXPECT_EQ(m.vertex_count, int32_t(c.vertices));
  }
  // An appended file's vertices grow every target the morph already has.
  Morph m;
  read(m, build_data::write_mda(wide_morph(10, 1024, 0)));
  ASSERT_EQ(m.target_count(), 1024);
  const Bytes more = build_data::write_mda(wide_morph(2000, 1, 0));
  bytes::Reader in(more.data(), more.size());
  EXPECT_FATAL_CONTAINS(
      m.append(in, "MODEL\\MORE.MDA", nullptr),
      "Invalid morph file MODEL\\MORE.MDA: 1024 targets of 2000 vertices do not fit the file");
  // A copy of the same shape appends.
  Morph copy;
  read(copy, build_data::write_mda(wide_morph(10, 1024, 0)));
  const Bytes same = build_data::write_mda(wide_morph(10, 1024, 0));
  bytes::Reader again(same.data(), same.size());
  copy.append(again, "MODEL\\WIDE.MDA", nullptr);
  EXPECT_EQ(copy.vertex_count, 20);
}

// Names come from the file: the messages show their bytes escaped, as the text tables do.
TEST_F(MorphTest, NamesInMessagesAreEscaped) {
  struct Case {
    const char* what;
    Bytes (*make)();
    bool animation;
    const char* message;
  };
  const Case cases[] = {
      {"target twice",
       [] {
         MorphDesc d = grid_face();
         d.targets[0].name = d.targets[1].name = "\x1B[2J\x07";
         return build_data::write_mda(d);
       },
       false, "Invalid morph file MODEL\\BAD.MDA: target \"\\x1B[2J\\x07\" appears twice"},
      {"target cut short",
       [] {
         MorphDesc d = grid_face();
         d.targets[1].name = "OPEN\\\xFF";
         Bytes b = build_data::write_mda(d);
         b.resize(b.size() - 10);
         return b;
       },
       false, "Invalid morph file MODEL\\BAD.MDA: target \"OPEN\\x5C\\xFF\" ends early"},
      {"track with too many keys",
       [] {
         MorphDesc d = grid_face();
         d.tracks[0].target = "\x1B[31mSMILE";
         Bytes b = build_data::write_ma(d);
         bytes::put_u32(b.data() + 8 + 50, 100000);
         return b;
       },
       true,
       "Invalid morph animation file MODEL\\BAD.MA: track \"\\x1B[31mSMILE\" holds more keys than the file"},
      {"track key back in time",
       [] {
         MorphDesc d = grid_face();
         d.tracks[1].target = "\r\nOPEN";
         d.tracks[1].keys[2].first = 100;
         return build_data::write_ma(d);
       },
       true, "Invalid morph animation file MODEL\\BAD.MA: track \"\\x0D\\x0AOPEN\" key 3 goes back in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = c.make();
    Morph m;
    if (!c.animation) {
      EXPECT_FATAL(read(m, b, "MODEL\\BAD.MDA"), c.message);
      continue;
    }
    read(m, build_data::write_mda(grid_face()));
    MorphAnimation a;
    bytes::Reader in(b.data(), b.size());
    EXPECT_FATAL(a.read(in, m, "MODEL\\BAD.MA"), c.message);
  }
}

}  // namespace
