// Morphs from readable descriptions: the ".MDA" shape file and the ".MA" weight tracks. A
// description lists the morphed vertices of each part with their base shape, then each target's
// shape of some of them; the writer stores the deltas (target minus base) beside the shapes.
#pragma once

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

struct MorphTargetDesc {
  std::string name;
  // Per part, the vertices the target moves (in the part's order), with their target shape.
  std::vector<std::vector<MorphVertexDesc>> parts;
};

struct MorphTrackDesc {
  std::string target;
  std::vector<std::pair<float, float>> keys;  // time ms, weight
};

struct MorphDesc {
  std::string path;  // data path without extension ("MODEL\FACE")
  // Further paths the weight tracks are written to (where a table's model looks for them).
  std::vector<std::string> track_copies;
  std::vector<MorphPartDesc> parts;
  std::vector<MorphTargetDesc> targets;
  float length = 0;  // of the weight tracks; no ".MA" without tracks
  std::vector<MorphTrackDesc> tracks;
};

// Parses a sample description (see sample/morphs/FACE.txt); fails with a BuildError naming it.
MorphDesc parse_morph_description(const std::string& text, const std::string& file_name);
Bytes write_mda(const MorphDesc& morph);
Bytes write_ma(const MorphDesc& morph);

}  // namespace build_data
