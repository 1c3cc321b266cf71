// Morphs from readable descriptions: the ".MDA" shape file and the ".MA" weight tracks. A
// description lists the morphed vertices of each part with their base shape, then each target's
// shape of some of them; the writer stores the deltas (target minus base) beside the shapes. A
// description made for a model instead picks vertices of the model's mesh by a box and moves them
// per target by boxes: the builder finds their mesh numbers and bind shapes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct MorphVertexDesc {
  uint32_t index = 0;  // relative to the part's first mesh vertex
  float position[3] = {};
  float normal[3] = {};
};

struct MorphPartDesc {
  uint32_t vertex_step = 0;  // mesh vertices the part spans
  std::vector<MorphVertexDesc> vertices;
};

// A box of model space (lowest corner, highest corner) and, for a move, the displacement.
struct MorphBoxDesc {
  std::array<float, 3> low{}, high{};
  std::array<float, 3> by{};
};

struct MorphTargetDesc {
  std::string name;
  // Per part, the vertices the target moves (in the part's order), with their target shape.
  std::vector<std::vector<MorphVertexDesc>> parts;
  std::vector<MorphBoxDesc> moves;  // on a model: the picked vertices in each box move by its offset
};

struct MorphTrackDesc {
  std::string target;
  std::vector<std::pair<float, float>> keys;  // time ms, weight
};

struct MorphDesc {
  std::string path;  // data path without extension ("MODEL\FACE")
  // Further paths the weight tracks are written to (where a table's model looks for them).
  std::vector<std::string> track_copies;
  // Further paths the shape file is written to.
  std::vector<std::string> data_copies;
  // On a model: its description (sample/models/<name>.txt), the bone whose vertices are picked, and
  // the boxes that pick them.
  std::string model, bone;
  std::vector<MorphBoxDesc> picks;
  std::vector<MorphPartDesc> parts;
  std::vector<MorphTargetDesc> targets;
  float length = 0;  // of the weight tracks; no ".MA" without tracks
  std::vector<MorphTrackDesc> tracks;
};

// Parses a sample description (see sample/morphs/FACE.txt); fails with a BuildError naming it.
MorphDesc parse_morph_description(const std::string& text, const std::string& file_name);
struct MeshFile;
// Fills the one part and the targets' vertices of a description made for a model from the mesh:
// the vertices bound to `bone` inside a pick box, numbered as the mesh file stores them (material by
// material), in the bone's space (`bone_origin` is its bind position) when the mesh is skinned.
// Fails when no vertex is picked.
void place_on_mesh(MorphDesc& morph, const MeshFile& mesh, uint32_t bone,
                   const std::array<float, 3>& bone_origin);
Bytes write_mda(const MorphDesc& morph);
Bytes write_ma(const MorphDesc& morph);

}  // namespace build_data
