/*
 * Checks the byte layout of the vertex records and the functions that convert one into another.
 * The source records carry different texture coordinates, so a value in the target shows which
 * record and which set it was copied from. Targets are reused between conversions, which also
 * shows that old values are overwritten.
 */
#include "engine3d/vertex_records.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "engine3d/math3d.h"

namespace {

const D3DVECTOR kPos{1, 2, 3}, kNormal{0, 0, 1}, kSet{7, 8, 9}, kUntouched{-5, -5, -5};
constexpr uint32_t kDiffuse = 0xAABBCCDDu;

TEST(VertexRecords, LayoutsMatchTheFormatTable) {
  // Normal offsets of formats 1, 2, 5 and 8.
  EXPECT_EQ(offsetof(Vertex36, normal), 12u);
  EXPECT_EQ(offsetof(Vertex60, normal), 12u);
  EXPECT_EQ(offsetof(Vertex72, normal), 12u);
  // The blend weight sits between position and normal: 12 + 4 = 16.
  EXPECT_EQ(offsetof(Vertex40, normal), 16u);
  EXPECT_EQ(offsetof(Vertex24, tex), 16u);
}

TEST(VertexRecords, ConversionsCopyTheNamedFieldsOnly) {
  Vertex36 v36{kPos, kNormal, kDiffuse, {0.25f, 0.75f}};
  Vertex60 v60{kPos, kNormal, kDiffuse, {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}}};
  Vertex72 v72{kPos, kNormal, kDiffuse, {0.5f, 0.5f}, {kSet, kSet, kSet}};
  Vertex40 v40{kPos, 0.3f, kNormal, kDiffuse, {0.9f, 0.1f}};

  Vertex36 a{};
  // Of the four coordinate sets only the first is taken.
  vertex36_from_vertex60(a, v60);
  EXPECT_EQ(a.position, kPos);
  EXPECT_EQ(a.normal, kNormal);
  EXPECT_EQ(a.diffuse, kDiffuse);
  EXPECT_EQ(a.tex.u, 0.1f);
  EXPECT_EQ(a.tex.v, 0.2f);
  vertex36_from_vertex72(a, v72);
  EXPECT_EQ(a.tex.u, 0.5f);
  vertex36_from_vertex40(a, v40);
  EXPECT_EQ(a.tex.u, 0.9f);
  EXPECT_EQ(a.normal, kNormal);

  Vertex60 b{};
  // The single coordinate pair is repeated into all four sets.
  vertex60_from_vertex36(b, v36);
  for (const TexCoord& t : b.tex) {
    EXPECT_EQ(t.u, 0.25f);
    EXPECT_EQ(t.v, 0.75f);
  }
  vertex60_from_vertex72(b, v72);
  for (const TexCoord& t : b.tex) EXPECT_EQ(t.u, 0.5f);
  EXPECT_EQ(b.diffuse, kDiffuse);

  Vertex24 c{};
  vertex24_from_vertex36(c, v36);
  EXPECT_EQ(c.position, kPos);
  EXPECT_EQ(c.diffuse, kDiffuse);
  EXPECT_EQ(c.tex.v, 0.75f);

  Vertex72 d{};
  // Marker values: the sources have nothing for these three vectors, and the conversions must
  // leave them as they were.
  d.tex3[0] = d.tex3[1] = d.tex3[2] = kUntouched;
  vertex72_from_vertex36(d, v36);
  EXPECT_EQ(d.tex.u, 0.25f);
  EXPECT_EQ(d.normal, kNormal);
  for (const D3DVECTOR& s : d.tex3) EXPECT_EQ(s, kUntouched);
  vertex72_from_vertex60(d, v60);
  EXPECT_EQ(d.tex.u, 0.1f);
  for (const D3DVECTOR& s : d.tex3) EXPECT_EQ(s, kUntouched);

  Vertex40 e{};
  vertex40_from_vertex36(e, v36);
  // The source has no weight, so the conversion fills in 1.
  EXPECT_EQ(e.blend_weight, 1.0f);
  EXPECT_EQ(e.position, kPos);
  EXPECT_EQ(e.normal, kNormal);
  EXPECT_EQ(e.tex.u, 0.25f);
}

}  // namespace
