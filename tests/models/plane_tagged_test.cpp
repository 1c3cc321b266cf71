// The tagged mesh block: its layout, the round trip of every vertex format byte for byte, and
// damaged blocks refused with a warning that names the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/file_mem.h"
#include "models/plane.h"
#include "models/plane_block_read.h"
#include "platform/os/os_path.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"
#include "tools/build_data/mesh_block_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two planes count as equal in these tests when their blocks are, which also covers the fields no
// single check names.
Bytes block_of(const Plane& p) {
  Bytes out;
  bytes::Writer w(out);
  p.write_tagged(w);
  return out;
}

// Reads a block into a fresh plane; answers the reader's result.
int read_block(Plane& p, const Bytes& b, const char* name = "TEST.PLN") {
  // The reader works on the caller's bytes, which have to stay alive during the read. The name is
  // used for the text of a warning.
  bytes::Reader in(b.data(), b.size());
  return p.read_tagged(in, name, 0);
}

class TaggedTest : public ::testing::Test {
 protected:
  // The list of message boxes is shared between tests, so it is emptied before and after each one
  // to let them count from zero. The textures exist under their names before any block is read,
  // because a block stores names and the reader has to find these same objects.
  void SetUp() override {
    captured_boxes().clear();
    tex_a = named_texture("TAGGED_A");
    tex_b = named_texture("TAGGED_B");
  }
  void TearDown() override {
    texture_array.release(tex_a);
    texture_array.release(tex_b);
    captured_boxes().clear();
  }

  // A plane of the format with 2 frames, 2 materials (textures on stages 0 and 2 of material 1),
  // 5 vertices of patterned bytes, 3 triangles and strips.
  void build(Plane& p, int8_t format, bool mixed = false) {
    p.init(0, 0, 2, 2);
    p.vertex_format = format;  // no vertices yet: whatever the device offers
    p.add_vertices(5);
    int32_t stride = 0;
    uint8_t* v = p.get_vertices(&stride);
    // A running pattern instead of real vertices, so that a lost, swapped or shifted byte shows up
    // in the comparison. The format is added to make the pattern differ from one format to the
    // next.
    for (int32_t i = 0; i < 5 * stride; ++i) v[i] = uint8_t(i * 7 + format);
    // Every element of the two matrices gets its own value. Frame 1, row 1, column 1 holds 16 + 4
    // + 1 + 0.5 = 21.5, which the layout test looks up.
    for (int f = 0; f < 2; ++f)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) p.get_frame(f)->local.m[r][c] = float(f * 16 + r * 4 + c) + 0.5f;
    p.material(0).set_diffuse(0x11223344);
    p.material(0).render_mode = 15;
    p.material(1).set_reflection(0xFF00FF00, 0.5f);
    p.material(1).set_texture(0, tex_a);
    p.material(1).set_texture(2, tex_b);
    p.material(1).pass = 2;
    p.add_triangles(3);
    p.set_triangle(0, 0, 0, 1, 2);
    p.set_triangle(1, 1, 2, 3, 4);
    // The third primitive is either a line, which makes the plane a mixed one, or a triangle
    // without a material.
    if (mixed)
      p.set_line(2, 1, 3, 4);
    else
      p.set_triangle(2, Plane::NONE, 4, 3, 2);
    p.in_world_space = 1;
    // Asks for a strip of 2 triangles for material 1. A strip needs two indices more than it has
    // triangles, hence the 4 written below.
    const int32_t at = p.add_strip_indices(1, 2);
    for (int k = 0; k < 4; ++k) p.strip_indices[at + k] = uint16_t(k);
    p.set_use_strips(1);
  }

  Texture* tex_a = nullptr;
  Texture* tex_b = nullptr;
};

TEST_F(TaggedTest, LayoutOfTheBlock) {
  Plane p(1, 0);
  build(p, 1);
  const Bytes b = block_of(p);
  // Header, two frame matrices, the material records with their texture names, vertices,
  // triangles, strips and the tail.
  const size_t materials = 2 * 84 + 4 * 4 + (4 + 33) * 2 + 4 * 2;
  // A texture stage takes 4 bytes for its kind and 33 more for a name if it has one, so the
  // materials come to 168 + 16 + 74 + 8 = 266 bytes. With the header, the frames and the material
  // head, the vertices start at 410, the triangles at 602 and the strips at 638, and the block is
  // 690 bytes long.
  const size_t expected =
      8 + 2 * 64 + 8 + materials + 12 + 5 * 36 + 12 + 3 * 8 + 8 + 4 + 2 * 2 + 4 + 4 * 2 + 4 + 20;
  ASSERT_EQ(b.size(), expected);
  EXPECT_EQ(bytes::get_u32(&b[0]), 1u);
  EXPECT_EQ(bytes::get_u32(&b[4]), 2u);
  // Past the 8 byte header and the 64 bytes of frame 0, then one row of 16 bytes and one column of
  // 4.
  EXPECT_EQ(bytes::get_f32(&b[8 + 64 + 20]), 21.5f);  // frame 1, row 1, column 1
  size_t at = 8 + 128;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at]), 4), "PMAT");
  // The same four letters read as a number, which fixes the byte order: P is the lowest byte.
  EXPECT_EQ(bytes::get_u32(&b[at]), 0x54414D50u);
  EXPECT_EQ(bytes::get_u32(&b[at + 4]), 2u);
  at += 8;
  EXPECT_EQ(bytes::get_u32(&b[at]), 0x11223344u);                                  // diffuse
  EXPECT_EQ(bytes::get_u32(&b[at + 56]), 15u);                                     // render mode
  EXPECT_EQ(bytes::get_u32(&b[at + 52]), 1u);                                      // stage mode
  EXPECT_EQ(bytes::get_i32(&b[at + 64]), 1);                                       // pass
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes::get_u32(&b[at + 84 + 4 * k]), 0u);  // no textures
  at += 84 + 16;
  EXPECT_EQ(bytes::get_f32(&b[at + 24]), 0.5f);                                    // reflection amount
  // The slots are zero although this material has two textures. A handle means nothing outside the
  // running program, so only the kinds and names after the record are stored.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bytes::get_u32(&b[at + 36 + 4 * k]), 0u);  // texture slots
  at += 84;
  EXPECT_EQ(bytes::get_u32(&b[at]), 1u);  // stage 0: a 2D texture
  // The string ends at the first zero byte, so this also shows that a short name is terminated
  // within its 33 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 4])), "TAGGED_A");
  at += 4 + 33;
  EXPECT_EQ(bytes::get_u32(&b[at]), 0u);
  at += 4;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 4])), "TAGGED_B");
  // Steps over the kind and name of stage 2 and the lone kind of the empty stage 3.
  at += 4 + 33 + 4;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at]), 4), "PVTX");
  EXPECT_EQ(bytes::get_u32(&b[at + 4]), 1u);  // in world space
  EXPECT_EQ(bytes::get_u32(&b[at + 8]), 5u);
  at += 12 + 5 * 36;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at]), 4), "PTRI");
  EXPECT_EQ(bytes::get_u32(&b[at + 8]), 3u);
  // The section stores all the vertex indices first, 6 bytes a triangle, and then all the material
  // ids, 2 bytes each. The ids therefore start at 12 + 18.
  EXPECT_EQ(bytes::get_u16(&b[at + 12 + 6]), 2u);            // triangle 1, first vertex
  EXPECT_EQ(bytes::get_u16(&b[at + 12 + 18 + 4]), 0xFFFFu);  // triangle 2 has no material
  at += 12 + 24;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at]), 4), "PSTP");
  EXPECT_EQ(bytes::get_u32(&b[at + 4]), 1u);
  EXPECT_EQ(bytes::get_u32(&b[at + 8]), 2u);   // total
  // One 16-bit length per material follows the total, so material 0's is at 12 and material 1's at
  // 14.
  EXPECT_EQ(bytes::get_u16(&b[at + 14]), 2u);  // material 1's length
  EXPECT_EQ(bytes::get_u32(&b[at + 16]), 4u);  // indices
  at += 20 + 8;
  EXPECT_EQ(bytes::get_u32(&b[at]), 1u);  // use strips
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 4]), 4), "PEX1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[b.size() - 4]), 4), "PEND");
}

class TaggedRoundTrip : public TaggedTest, public ::testing::WithParamInterface<int> {};

TEST_P(TaggedRoundTrip, EveryFormatByteForByte) {
  const int8_t format = int8_t(GetParam());
  for (bool mixed : {false, true}) {
    Plane p(1, 0);
    build(p, format, mixed);
    const Bytes first = block_of(p);
    // The reading plane starts in another format: the stored one wins.
    Plane q(format == 1 ? 2 : 1, 1);
    ASSERT_EQ(read_block(q, first), 1);
    EXPECT_TRUE(captured_boxes().empty());
    EXPECT_EQ(q.vertex_format, format);
    EXPECT_EQ(q.vertex_count, 5);
    EXPECT_EQ(q.triangle_count, 3);
    EXPECT_EQ(q.material_count, 2);
    EXPECT_EQ(q.frame_count, 2);
    EXPECT_EQ(q.mixed_primitives, mixed ? 1 : 0);
    EXPECT_EQ(q.in_world_space, 1);
    // Compared by pointer: the reader has to find the texture that is already loaded under the
    // name, not make another. Stage 1 was stored without a texture and comes back null.
    EXPECT_EQ(q.material(1).textures[0], tex_a);
    EXPECT_EQ(q.material(1).textures[2], tex_b);
    EXPECT_EQ(q.material(1).textures[1], nullptr);
    EXPECT_EQ(q.has_strips, 1);
    EXPECT_EQ(q.use_strips, 1);
    // Everything is marked as changed after a read, since nothing made from the plane's earlier
    // contents fits the new ones.
    EXPECT_EQ(q.change_flags, Plane::CHANGE_ALL);
    EXPECT_EQ(block_of(q), first) << "format " << int(format);
  }
}

// A block written in pieces of any size, after other bytes in the same buffer, joins into the
// block written whole.
TEST_P(TaggedRoundTrip, PiecesOfEverySizeJoinIntoTheWholeBlock) {
  const int8_t format = int8_t(GetParam());
  Plane p(1, 0);
  build(p, format, true);
  const Bytes whole = block_of(p);
  for (int32_t items : {0, 1, 2, 3, 4, 5, 1000}) {
    Bytes out = {9, 9, 9};
    bytes::Writer w(out);
    // Holds how far the write has come. The same object has to go into each call until the block
    // is finished.
    Plane::TaggedWrite at;
    // Starts at 1 for the call just below, and the loop adds one for each further call, including
    // the last one, which writes the tail and answers false.
    int pieces = 1;
    ASSERT_TRUE(p.write_tagged_piece(w, at, items));
    for (bool more = true; more; ++pieces) {
      more = p.write_tagged_piece(w, at, items);
      ASSERT_LT(pieces, 100) << "never ends";
    }
    // Asking again after the end has to answer false and add nothing, which the size check below
    // confirms.
    EXPECT_FALSE(p.write_tagged_piece(w, at, items)) << "a finished write goes on";
    ASSERT_EQ(out.size(), whole.size() + 3);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), out.begin() + 3)) << items << " a piece";
    // The head, the vertices, the triangles' indices and materials a piece each at most `items`,
    // and the tail.
    const int32_t n = std::max(items, 1);
    // With 2 items a piece: head and tail, 3 pieces for 5 vertices, and 2 each for the indices and
    // materials of 3 triangles, 9 in all. An item count of 0 is treated as 1, so the write still
    // moves on, in 13 pieces.
    EXPECT_EQ(pieces, 2 + (5 + n - 1) / n + 2 * ((3 + n - 1) / n)) << items << " a piece";
  }
}

// The end of the range is excluded, so the formats are 1 to 8. The damage test below has 0 and 9
// refused.
INSTANTIATE_TEST_SUITE_P(Formats, TaggedRoundTrip, ::testing::Range(1, 9));

TEST_F(TaggedTest, HandlesAndFrameTimesNeverReachTheMaterial) {
  Plane p(1, 0);
  build(p, 1);
  p.material(0).frame_times[2] = 1234;
  Bytes b = block_of(p);
  // Texture slots of material 0 hold garbage on disk.
  bytes::put_u32(&b[8 + 128 + 8 + 36], 0xDEADBEEF);
  Plane q(1, 0);
  ASSERT_EQ(read_block(q, b), 1);
  // Frame times belong to a running plane and start again from zero. The bad slot value is dropped
  // too, because material 0 names no texture in the part after its record.
  EXPECT_EQ(q.material(0).frame_times[2], 0u);
  EXPECT_EQ(q.material(0).textures[0], nullptr);
}

TEST_F(TaggedTest, PlainPlaneWithoutStripsAndAStageWithoutName) {
  Plane p(1, 0);
  p.init(0, 0, 1, 1);
  add_quad(p, 0, 0, 1, 1, 0);
  // Without a name the texture cannot be found again, so the stage is read back as empty and the
  // read still succeeds.
  Texture* unnamed = texture_array.new_texture_2d();
  p.material(0).set_texture(1, unnamed);
  const Bytes b = block_of(p);
  Plane q(1, 0);
  ASSERT_EQ(read_block(q, b), 1);
  EXPECT_EQ(q.has_strips, 0);
  EXPECT_EQ(q.strip_lengths, nullptr);
  EXPECT_EQ(q.material(0).textures[1], nullptr);
  // "PSTP", 0, then "PEX1".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[b.size() - 28]), 4), "PSTP");
  // A plane without strips writes 8 bytes here, the tag and a 0, and the 20 byte tail follows at
  // once. The strip lengths, the indices and the word for using strips are all left out.
  EXPECT_EQ(bytes::get_u32(&b[b.size() - 24]), 0u);
  p.free();
  texture_array.release(unnamed);
}

TEST_F(TaggedTest, ExtensionValuesAreIgnored) {
  Plane p(1, 0);
  build(p, 1);
  Bytes b = block_of(p);
  bytes::put_u32(&b[b.size() - 16], 77);  // the value after "PEX1"
  Plane q(1, 0);
  EXPECT_EQ(read_block(q, b), 1);
  EXPECT_TRUE(captured_boxes().empty());
}

// Offsets inside the block built by build(p, 1): the start of the vertex section and of the
// triangle section.
size_t vertex_section(const Bytes&) {
  // The header, the frames and the material head take 144 bytes, material 0 takes 100 and material
  // 1 with its two names 166, which makes 410. This holds only for the plane made by build, so a
  // change there has to be repeated here.
  return 8 + 128 + 8 + (84 + 16) + (84 + 4 + 33 + 4 + 4 + 33 + 4);
}
size_t triangle_section(const Bytes& b) {
  return vertex_section(b) + 12 + 5 * 36;
}
size_t strip_section(const Bytes& b) {
  // Each triangle takes 8 bytes, 6 for its indices and 2 for its material.
  return triangle_section(b) + 12 + 3 * 8;
}

TEST_F(TaggedTest, DamagedBlocksAreRefusedNamingTheFile) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* fault;  // null: refused silently (a wrong tag)
  };
  // Each row spoils one field of a valid block, so the fault named has to come from that field.
  // Several values are the first ones out of range: vertex 5 of 5, material 2 of 2. The huge
  // material count would overflow 32 bits if multiplied by the record size, and the strip count of
  // 3 contradicts a strip of 2 triangles, which has 4 indices.
  const Case cases[] = {
      {"unknown format", [](Bytes& b) { bytes::put_u32(&b[0], 9); }, "unknown vertex format"},
      {"format zero", [](Bytes& b) { bytes::put_u32(&b[0], 0); }, "unknown vertex format"},
      {"frames beyond the block", [](Bytes& b) { bytes::put_u32(&b[4], 200); },
       "the frame count does not fit the block"},
      {"huge material count", [](Bytes& b) { bytes::put_u32(&b[8 + 128 + 4], 0x7FFFFFFF); },
       "the material count does not fit the block"},
      {"unknown texture kind", [](Bytes& b) { bytes::put_u32(&b[8 + 128 + 8 + 100 + 84], 9); },
       "a material names an unknown texture kind"},
      {"vertices beyond the block", [](Bytes& b) { bytes::put_u32(&b[vertex_section(b) + 8], 100); },
       "the vertex count does not fit the block"},
      {"more vertices than indices reach", [](Bytes& b) { bytes::put_u32(&b[vertex_section(b) + 8], 70000); },
       "the vertex count does not fit the block"},
      {"triangle index out of range", [](Bytes& b) { bytes::put_u16(&b[triangle_section(b) + 12 + 2], 5); },
       "a triangle names a vertex beyond the vertex count"},
      {"material id out of range", [](Bytes& b) { bytes::put_u16(&b[triangle_section(b) + 12 + 18 + 2], 2); },
       "a triangle names a material beyond the material count"},
      {"line without the mixed flag",
       [](Bytes& b) { bytes::put_u16(&b[triangle_section(b) + 12 + 4], 0xFFFF); },
       "a line or point without the mixed-primitives flag"},
      {"triangles beyond the block", [](Bytes& b) { bytes::put_u32(&b[triangle_section(b) + 8], 1000); },
       "the triangle count does not fit the block"},
      {"strip index out of range", [](Bytes& b) { bytes::put_u16(&b[strip_section(b) + 20 + 2], 5); },
       "a strip names a vertex beyond the vertex count"},
      {"strip count disagrees", [](Bytes& b) { bytes::put_u32(&b[strip_section(b) + 16], 3); },
       "the strip index count does not match the strip lengths"},
      {"strip lengths beyond the block", [](Bytes& b) { bytes::put_u16(&b[strip_section(b) + 14], 60000); },
       "the strip lengths do not fit the block"},
      {"wrong tag", [](Bytes& b) { b[triangle_section(b)] = 'X'; }, nullptr},
      {"wrong end tag", [](Bytes& b) { b[b.size() - 1] = 'X'; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plane p(1, 0);
    build(p, 1);
    Bytes b = block_of(p);
    c.damage(b);
    // Emptied after the block is made, so that only boxes from the read are counted.
    captured_boxes().clear();
    Plane q(1, 0);
    EXPECT_EQ(read_block(q, b, "MAP\\VALLEY.PLN"), 0);
    if (c.fault) {
      ASSERT_EQ(captured_boxes().size(), 1u);
      EXPECT_EQ(captured_boxes()[0].text, std::string("Invalid mesh block in MAP\\VALLEY.PLN: ") + c.fault);
      // Nothing out of range is kept.
      EXPECT_EQ(q.vertex_count, 0);
      EXPECT_EQ(q.triangle_count, 0);
    } else {
      EXPECT_TRUE(captured_boxes().empty());
    }
  }
}

TEST_F(TaggedTest, EveryCutOfABlockIsRefused) {
  Plane p(1, 0);
  build(p, 5, true);
  const Bytes b = block_of(p);
  // Covers every length from nothing to one byte short. Unlike a wrong tag, which is refused
  // silently, a block that ends too early gives exactly one warning wherever the cut falls.
  for (size_t n = 0; n < b.size(); ++n) {
    captured_boxes().clear();
    Plane q(1, 0);
    EXPECT_EQ(read_block(q, Bytes(b.begin(), b.begin() + long(n))), 0) << "cut at " << n;
    ASSERT_EQ(captured_boxes().size(), 1u) << "cut at " << n;
    EXPECT_NE(captured_boxes()[0].text.find("TEST.PLN"), std::string::npos);
  }
}

TEST_F(TaggedTest, ThroughFilesOneAfterAnother) {
  TempDir dir;
  const os::Path path = os::Path::host((dir / "TWO.PLN").string());
  Plane a(1, 0), b(4, 1);
  build(a, 1);
  b.init(0, 0, 1, 1);
  b.convert_vertex_format(4);
  b.add_vertices(3);
  b.add_triangles(1);
  b.set_triangle(0, 0, 0, 1, 2);
  {
    File f;
    ASSERT_EQ(f.create(path), 1);
    EXPECT_EQ(a.write_tagged(f), 1);
    EXPECT_EQ(b.write_tagged(f), 1);
  }
  FileMem image;
  ASSERT_EQ(image.load(path), 1);
  Plane ra(1, 0), rb(1, 0);
  // Both planes are read from the same image, the second from where the first stopped. A read that
  // took one byte too many or too few would spoil the second block, and the position at the end
  // shows that nothing is left over.
  EXPECT_EQ(ra.read_tagged(image, 0), 1);
  EXPECT_EQ(rb.read_tagged(image, 0), 1);
  EXPECT_EQ(rb.vertex_format, 4);
  EXPECT_EQ(image.tell(), image.size());
  EXPECT_EQ(block_of(ra), block_of(a));
  // A damaged file is named in the warning.
  Bytes damaged = block_of(a);
  // 12 is no vertex format, so the block is refused at its first word.
  bytes::put_u32(&damaged[0], 12);
  write_file(dir / "BAD.PLN", std::string(damaged.begin(), damaged.end()));
  FileMem bad;
  ASSERT_EQ(bad.load(os::Path::host((dir / "BAD.PLN").string())), 1);
  Plane rc(1, 0);
  captured_boxes().clear();
  EXPECT_EQ(rc.read_tagged(bad, 0), 0);
  ASSERT_EQ(captured_boxes().size(), 1u);
  // No name was passed to this read, so the one in the warning has to come from the loaded file.
  EXPECT_NE(captured_boxes()[0].text.find("BAD.PLN"), std::string::npos);
}

TEST_F(TaggedTest, TheDataWriterRoundTripsThroughTheReader) {
  // The block here comes from the data tool's own writer, not from Plane. Writing the plane out
  // again has to give the same bytes, so the two writers cannot drift apart unnoticed.
  for (uint32_t format = 1; format <= 8; ++format) {
    const build_data::Bytes b = build_data::write_mesh_block(build_data::sample_quad_block(format));
    Plane p(1, 0);
    ASSERT_EQ(read_block(p, b), 1) << format;
    EXPECT_EQ(p.vertex_format, int8_t(format));
    EXPECT_EQ(p.vertex_count, 4);
    EXPECT_EQ(p.triangle_count, 2);
    // Three indices a triangle, so entry 3 is the first vertex of the second triangle.
    EXPECT_EQ(p.triangles[3], 1);
    EXPECT_EQ(get_position(p, 3), (D3DVECTOR{1, 1, 0}));
    EXPECT_EQ(block_of(p), b) << format;
  }
  build_data::MeshBlock strips = build_data::sample_quad_block(1);
  strips.materials.resize(2);
  strips.materials[1].texture_kinds = {1, 0, 1, 0};
  strips.materials[1].texture_names = {"TAGGED_A", "", "TAGGED_B", ""};
  strips.materials[1].pass = 2;
  strips.triangle_materials = {0, 1};
  strips.has_strips = true;
  // Material 0 has no strip and material 1 has one of 2 triangles, which needs the 4 indices on
  // the next line.
  strips.strip_lengths = {0, 2};
  strips.strip_indices = {0, 2, 1, 3};
  strips.use_strips = 1;
  const build_data::Bytes b = build_data::write_mesh_block(strips);
  Plane p(1, 0);
  ASSERT_EQ(read_block(p, b), 1);
  EXPECT_EQ(p.material(1).textures[2], tex_b);
  EXPECT_EQ(p.material(1).pass, 2);
  EXPECT_EQ(p.strip_index_count, 4);
  EXPECT_EQ(block_of(p), b);
}

// A large plane read in pieces: each piece reads no more than its share of the vertices, triangles
// and strip indices, and the plane read is the plane a read in one go gives.
TEST_F(TaggedTest, ABlockReadInPiecesIsTheBlockReadWhole) {
  constexpr int32_t VERTICES = 9000, TRIANGLES = 12000, STRIP = 4000;
  Plane p(2, 0);
  p.init(0, 0, 3, 1);
  p.vertex_format = 2;
  p.add_vertices(VERTICES);
  int32_t stride = 0;
  uint8_t* v = p.get_vertices(&stride);
  // The first term alone repeats every 256 bytes. The second breaks that up, so data put back at
  // the wrong place by a multiple of 256 is still noticed.
  for (int32_t i = 0; i < VERTICES * stride; ++i) v[i] = uint8_t(i * 13 + i / 251);
  p.material(1).set_texture(0, tex_a);
  p.add_triangles(TRIANGLES);
  for (int32_t t = 0; t < TRIANGLES; ++t)
    p.set_triangle(t, uint16_t(t % 3), uint16_t(t % VERTICES), uint16_t((t * 7 + 1) % VERTICES),
                   uint16_t((t * 31 + 2) % VERTICES));
  const int32_t at = p.add_strip_indices(2, STRIP);
  // A strip of 4000 triangles has 4002 indices. The remainder keeps each of them below the vertex
  // count, as the reader demands.
  for (int32_t k = 0; k < STRIP + 2; ++k) p.strip_indices[at + k] = uint16_t(k * 5 % VERTICES);
  const Bytes b = block_of(p);

  Plane whole(1, 0);
  ASSERT_EQ(read_block(whole, b), 1);
  ASSERT_EQ(block_of(whole), b);
  for (const int32_t work : {1000, 4096, 20000}) {
    SCOPED_TRACE(work);
    Plane q(1, 0);
    // The read keeps its own place between steps, but the bytes and the plane stay with the caller
    // and have to outlive it.
    PlaneBlockRead read(q, bytes::Reader(b.data(), b.size()), "BIG.PLN", 0);
    int steps = 0;
    size_t widest = 0, was = 0;
    while (read.step(work)) {
      ++steps;
      // The distance the reader moved in this step, of which the largest is kept.
      widest = std::max(widest, read.reader().pos() - was);
      was = read.reader().pos();
    }
    ASSERT_TRUE(read.done());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.reader().pos(), b.size());
    // The work is counted in vertices, single triangle indices and strip indices, 9000 + 36000 +
    // 4000 = 49000 here. At 1000 a step that takes at least 49 steps, at 4096 at least 11 and at
    // 20000 at least 2.
    EXPECT_GE(steps, (VERTICES + 3 * TRIANGLES + STRIP) / work);
    // A piece reads at most its work's vertices and a head.
    EXPECT_LE(widest, size_t(work) * size_t(stride) + 512);
    EXPECT_EQ(block_of(q), b);
    EXPECT_EQ(q.material(1).textures[0], tex_a);
  }
}

// Cut anywhere, a block read in pieces of any size is refused as the read in one go refuses it.
TEST_F(TaggedTest, ABlockReadInPiecesIsRefusedAsAWholeRead) {
  Plane p(1, 0);
  build(p, 5, true);
  const Bytes b = block_of(p);
  for (size_t n = 0; n < b.size(); ++n) {
    const Bytes cut(b.begin(), b.begin() + long(n));
    captured_boxes().clear();
    Plane whole(1, 0);
    // The read in one go sets the standard: its answer and its exact warning text are what each
    // read in pieces has to repeat.
    const int answer = read_block(whole, cut);
    ASSERT_EQ(captured_boxes().size(), 1u) << "cut at " << n;
    const std::string warning = captured_boxes()[0].text;
    for (const int32_t work : {1, 2, 5}) {
      captured_boxes().clear();
      Plane q(1, 0);
      PlaneBlockRead read(q, bytes::Reader(cut.data(), cut.size()), "TEST.PLN", 0);
      // The loop body is empty because step does all the work and answers false both when the
      // block is complete and when it is refused. Which of the two it was is asked of ok
      // afterwards.
      while (read.step(work)) {
      }
      EXPECT_EQ(read.ok(), answer == 1) << "cut at " << n << ", work " << work;
      ASSERT_EQ(captured_boxes().size(), 1u) << "cut at " << n << ", work " << work;
      EXPECT_EQ(captured_boxes()[0].text, warning) << "cut at " << n << ", work " << work;
      // Late cuts fall after whole pieces of vertices or triangles have been taken in. These have
      // to be dropped again, so that a refused plane is left empty and not half filled.
      EXPECT_EQ(q.vertex_count, 0);
      EXPECT_EQ(q.triangle_count, 0);
    }
  }
}

}  // namespace
