// A plane's tagged block read in pieces, so that a large mesh goes in place over several frames.
// The pieces give the same plane as a read in one go (Plane::read_tagged reads through this), and
// refuse the same damaged blocks with the same warning, the plane left empty.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/byte_io.h"

class Plane;

class PlaneBlockRead {
 public:
  // What a piece may do: a vertex, a triangle or a strip index counts one, a material (it looks its
  // textures up) MATERIAL_WORK.
  static constexpr int32_t MATERIAL_WORK = 64;

  // Reads the block at `in`'s position into `plane`; the bytes stay in place until the read is done.
  PlaneBlockRead(Plane& plane, const bytes::Reader& in, const char* file_name, int asynchronous);

  // Reads on for about `work` (at least one element; below 1 the rest at once); answers whether
  // more is left.
  bool step(int32_t work);
  bool done() const { return phase_ == DONE; }
  // Once done: whether the plane was read; a block that is refused or has a wrong tag answers false.
  bool ok() const { return ok_; }
  // Where the reading stands: past the block once it was read.
  const bytes::Reader& reader() const { return in_; }

 private:
  enum Phase : uint8_t {
    HEAD,
    MATERIALS,
    VERTEX_HEAD,
    VERTICES,
    TRIANGLE_HEAD,
    TRIANGLES,
    TRIANGLE_CHECK,
    STRIPS,
    STRIP_INDICES,
    TAIL,
    DONE
  };

  // Empties the plane, warns naming the file and ends the read; answers false.
  bool refuse(const char* fault);
  // True when the next word is the tag; a block that ends early is refused on the way, a wrong tag
  // ends the read silently.
  bool tag(uint32_t wanted);
  void stop() { phase_ = DONE; }

  Plane& plane_;
  bytes::Reader in_;
  std::string file_;
  int asynchronous_ = 0;
  Phase phase_ = HEAD;
  bool ok_ = false;
  uint32_t format_ = 0, materials_ = 0, vertices_ = 0, triangles_ = 0, strip_indices_ = 0;
  int32_t stride_ = 0;
  uint32_t at_ = 0;  // the next element of the phase
};
