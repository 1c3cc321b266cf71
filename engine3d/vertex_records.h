// The fixed vertex layouts of the engine (by vertex format id) and the conversions between them.
// Each conversion writes the named fields of out and leaves the others as they were.
#pragma once

#include <cstdint>

#include "platform/d3d_types.h"

struct TexCoord {
  float u;
  float v;
};

// Format 4: position, diffuse, one texture pair.
struct Vertex24 {
  D3DVECTOR position;
  uint32_t diffuse;
  TexCoord tex;
};

// Format 1: position, normal, diffuse, one texture pair.
struct Vertex36 {
  D3DVECTOR position;
  D3DVECTOR normal;
  uint32_t diffuse;
  TexCoord tex;
};

// Format 8: position, one blend weight, normal, diffuse, one texture pair.
struct Vertex40 {
  D3DVECTOR position;
  float blend_weight;
  D3DVECTOR normal;
  uint32_t diffuse;
  TexCoord tex;
};

// Format 2: position, normal, diffuse, four texture pairs.
struct Vertex60 {
  D3DVECTOR position;
  D3DVECTOR normal;
  uint32_t diffuse;
  TexCoord tex[4];
};

// Format 5: position, normal, diffuse, one texture pair and three 3-float texture sets.
struct Vertex72 {
  D3DVECTOR position;
  D3DVECTOR normal;
  uint32_t diffuse;
  TexCoord tex;
  D3DVECTOR tex3[3];
};

static_assert(sizeof(Vertex24) == 24);
static_assert(sizeof(Vertex36) == 36);
static_assert(sizeof(Vertex40) == 40);
static_assert(sizeof(Vertex60) == 60);
static_assert(sizeof(Vertex72) == 72);

// Position, normal, diffuse, the first texture pair.
Vertex36& vertex36_from_vertex60(Vertex36& out, const Vertex60& in);
// Position, normal, diffuse, the texture pair.
Vertex36& vertex36_from_vertex72(Vertex36& out, const Vertex72& in);
// Position, normal, diffuse, the texture pair (the blend weight is dropped).
Vertex36& vertex36_from_vertex40(Vertex36& out, const Vertex40& in);
// Position, normal, diffuse; the texture pair into all four pairs.
Vertex60& vertex60_from_vertex36(Vertex60& out, const Vertex36& in);
// Position, normal, diffuse; the texture pair into all four pairs.
Vertex60& vertex60_from_vertex72(Vertex60& out, const Vertex72& in);
// Position, diffuse, texture pair (the normal is dropped).
Vertex24& vertex24_from_vertex36(Vertex24& out, const Vertex36& in);
// Position, normal, diffuse, texture pair; the three 3-float sets stay.
Vertex72& vertex72_from_vertex36(Vertex72& out, const Vertex36& in);
// Position, normal, diffuse, the first texture pair; the three 3-float sets stay.
Vertex72& vertex72_from_vertex60(Vertex72& out, const Vertex60& in);
// Position, blend weight 1.0, normal, diffuse, texture pair.
Vertex40& vertex40_from_vertex36(Vertex40& out, const Vertex36& in);
