// Writer of the mesh files ".SMO" (static) and ".AM1" (skinned) in versions 0, 50 and 500, and the
// models of the sample data built from their readable descriptions in sample/models/.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct MeshInfluence {
  uint32_t bone = 0;
  float weight = 1.0f;
  std::array<float, 3> offset{};  // the vertex in the bone's space
  std::array<float, 3> normal{};  // the normal in the bone's space (stored by version 500 only)
};

struct MeshVertex {
  std::array<float, 3> position{};
  std::array<float, 3> normal{0.0f, 0.0f, 1.0f};
  float u = 0.0f, v = 0.0f;
  std::vector<MeshInfluence> influences;  // skinned files
};

// The geometry of one material: its own vertices and triangles that number them from 0.
struct MeshGeometry {
  std::vector<MeshVertex> vertices;
  std::vector<std::array<uint16_t, 3>> triangles;
  // Version 500: these strip indices when given, else a strip made from the triangles.
  std::vector<uint16_t> strip;
};

struct MeshMaterial {
  // Colours as 0xAARRGGBB; versions 0 and 50 store red, green and blue only.
  uint32_t ambient = 0xFFF0F0F0, diffuse = 0xFFF0F0F0, specular = 0xFF000000, emissive = 0xFF000000;
  // Index into the texture entries; the entry count (or beyond) for none.
  uint32_t texture = 0xFFFFFFFF;
  // Version 50 static: bit 31 of the stored index, keeping the material opaque.
  bool opaque = true;
  MeshGeometry geometry;
};

struct MeshTexture {
  std::string name;  // up to 20 characters
  Bytes embedded;    // an image the texture loaders read from memory, or empty
};

// A version 500 extension block: kind 1 (opacity mark a, bump texture b per material), kind 2
// (specular mark a, flag per material) or kind 3 (flat normals); the writer ends the list.
struct MeshExtension {
  uint32_t kind = 0;
  std::vector<uint32_t> a, b;
  std::vector<uint8_t> flag;
  uint32_t flat = 0;
};

struct MeshFile {
  bool skinned = false;
  uint32_t frames = 1;  // bones of a skinned file
  std::vector<MeshMaterial> materials;
  std::vector<MeshTexture> textures;
  // Version 500: the bounding sphere, embedded levels of detail (static; one geometry per
  // material each) and extension blocks.
  std::array<float, 3> centre{};
  float diameter = 0.0f;
  std::vector<std::vector<MeshGeometry>> lods;
  std::vector<MeshExtension> extensions;
  uint32_t end_kind = 0;
  // Versions 0 and 50 static: trailing blocks the reader steps over.
  uint32_t trailing_blocks = 0;
};

Bytes write_mesh_file(const MeshFile& mesh, uint32_t version);
// The strip of a triangle list: S + 2 indices whose odd triangles are turned and whose bridges
// are degenerate, so that reading it gives the same triangles in the same order.
std::vector<uint16_t> strip_from_triangles(const std::vector<std::array<uint16_t, 3>>& triangles);

// A model description of sample/models/ and what it builds.
struct BoneDescription {
  std::string name;
  int32_t parent = -1;
  std::array<float, 3> position{};  // the bind position in model space
};

struct ModelDescription {
  std::string path;  // data path without extension
  bool skinned = false;
  uint32_t version = 50;
  uint32_t lods = 0;  // companions "#2" .. (detail reduced)
  bool shadow = false, volume = false;
  std::vector<BoneDescription> bones;
  std::vector<std::string> material_names;
  std::vector<MeshMaterial> materials;
  std::vector<MeshTexture> textures;
  std::vector<std::string> shapes;  // the shape lines, parsed when built
  std::string source;               // for error texts
  std::vector<std::string> also;    // further data paths that get the same files ("also" lines)
};

ModelDescription parse_model_description(const std::string& text, const std::string& where);
// The mesh of a description at a detail level (0 full, 1.. fewer sides and segments).
MeshFile build_model_mesh(const ModelDescription& d, int detail);
// The one-material box hull of the model's shadow volume.
MeshFile build_shadow_volume(const ModelDescription& d);

// A whole model as one input of the model fuzz target: a flags byte (bit 0: skinned), then for the
// main file and its companions in the model loader's order (levels "#2" to "#5", shadow mesh "#S",
// shadow volume "#V") a u32 length and the file, 0xFFFFFFFF for one that is not there. `files`
// holds up to seven entries; a null one is not there.
Bytes write_model_bundle(bool skinned, const std::vector<const Bytes*>& files);

}  // namespace build_data
