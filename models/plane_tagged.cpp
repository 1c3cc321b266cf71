// Plane: the tagged block that stores one whole plane (frames, materials, vertices in their own
// format, triangles and strips) between the tags "PMAT" and "PEND".
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine3d/texture.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/file_mem.h"
#include "models/plane.h"
#include "models/plane_alloc.h"
#include "models/plane_block_read.h"

namespace {

// Saves a whole plane as a sequence of tagged sections and loads it back. Both directions are
// state machines that can stop between pieces: the writer keeps its place in a TaggedWrite, the
// reader in the phase and element counter of PlaneBlockRead. The simple entry points run the same
// machines to the end in one go. Frames and materials come first, then vertices, triangles and
// strips, and the reader relies on this order because it checks later sections against earlier
// counts. Each count is compared with the bytes left before anything is sized by it, and a refused
// block leaves the plane freed.
constexpr uint32_t tag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
         uint32_t(uint8_t(text[3])) << 24;
}
constexpr uint32_t PMAT = tag("PMAT"), PVTX = tag("PVTX"), PTRI = tag("PTRI"), PSTP = tag("PSTP"),
                   PEX1 = tag("PEX1"), PEX2 = tag("PEX2"), PEND = tag("PEND");
// The first character is the lowest byte: P is 0x50, M 0x4D, A 0x41 and T 0x54. Written as a
// little-endian word, the tag therefore reads in order in the file.
static_assert(PMAT == 0x54414D50);

// The smallest stored material: the record and four empty texture kinds.
constexpr uint32_t MIN_MATERIAL_SIZE = Material::RECORD_SIZE + 4 * Material::STAGES;

// Byte offset of the two 16-bit register offsets inside a skinned (format 7) vertex.
constexpr uint32_t SKINNED_REGISTER_OFFSET = 48;

// One vertex as little-endian words: 32-bit values, except the skinned format's two 16-bit
// register offsets.
void put_vertex(bytes::Writer& out, const uint8_t* v, int32_t format, int32_t stride) {
  // Needs a stride that is a multiple of four; otherwise the last copy would reach past the
  // vertex.
  for (int32_t at = 0; at < stride; at += 4) {
    // Stored as a single word, the two halves would change places on a big-endian host, so each is
    // written by itself.
    if (format == 7 && uint32_t(at) == SKINNED_REGISTER_OFFSET) {
      uint16_t a, b;
      std::memcpy(&a, v + at, 2);
      std::memcpy(&b, v + at + 2, 2);
      out.u16(a);
      out.u16(b);
    } else {
      uint32_t w;
      std::memcpy(&w, v + at, 4);
      out.u32(w);
    }
  }
}

// Has to mirror put_vertex step for step, including the split word of format 7.
void get_vertex(bytes::Reader& in, uint8_t* v, int32_t format, int32_t stride) {
  for (int32_t at = 0; at < stride; at += 4) {
    if (format == 7 && uint32_t(at) == SKINNED_REGISTER_OFFSET) {
      const uint16_t a = in.u16(), b = in.u16();
      std::memcpy(v + at, &a, 2);
      std::memcpy(v + at + 2, &b, 2);
    } else {
      const uint32_t w = in.u32();
      std::memcpy(v + at, &w, 4);
    }
  }
}

}  // namespace

void Plane::write_tagged(bytes::Writer& out) const {
  TaggedWrite at;
  // With this limit each array goes out in a single piece, and the loop ends when the tail has
  // been written.
  while (write_tagged_piece(out, at, INT32_MAX)) {
  }
}

// Call it with the same `at` until it returns false, and leave the plane unchanged in between,
// since `at` remembers only a part and an index. The call that writes the tail returns false too,
// so its output still belongs to the block.
bool Plane::write_tagged_piece(bytes::Writer& out, TaggedWrite& at, int32_t items) const {
  enum : uint8_t { HEAD, VERTICES, TRIANGLES, TRIANGLE_MATERIALS, TAIL, DONE };
  // Geometry is taken from the source of an instance, while frames, materials and the world-space
  // flag are the instance's own.
  const Plane& g = is_instance && source ? *source : *this;
  int32_t stride = 0;
  const uint8_t* vertices = g.get_vertices(&stride);
  const int32_t n = vertices ? g.vertex_count : 0;
  // On a little-endian host the stored words are the memory's bytes: arrays go in whole.
  constexpr bool as_memory = std::endian::native == std::endian::little;
  // A limit below one would never advance an array, and the caller's loop would not end.
  items = std::max(items, 1);
  switch (at.part) {
    case HEAD:
      out.u32(uint32_t(uint8_t(g.vertex_format)));
      out.u32(frame_count);
      for (int32_t i = 0; i < frame_count; ++i)
        for (const auto& row : frames[i].local.m)
          for (float f : row) out.f32(f);
      out.u32(PMAT);
      out.u32(uint32_t(material_count));
      for (int32_t i = 0; i < material_count; ++i) materials[i].write(out);
      out.u32(PVTX);
      out.u32(uint32_t(in_world_space));
      out.u32(uint32_t(n));
      at = {VERTICES, 0};
      return true;
    case VERTICES: {
      // With 1000 vertices and a limit of 400, the pieces end at 400, 800 and 1000. An empty array
      // writes no bytes but still moves on to the next header.
      const int32_t end = at.next + std::min(items, n - at.next);
      if (end <= at.next) {
      } else if (as_memory && g.vertex_format != 7 && stride % 4 == 0) {
        out.bytes(vertices + size_t(at.next) * size_t(stride), size_t(end - at.next) * size_t(stride));
      } else {
        for (int32_t i = at.next; i < end; ++i)
          put_vertex(out, vertices + size_t(i) * size_t(stride), g.vertex_format, stride);
      }
      at.next = end;
      // The triangle header goes out with the last vertex piece, so the next call starts directly
      // on the indices.
      if (at.next >= n) {
        out.u32(PTRI);
        out.u32(g.mixed_primitives);
        out.u32(uint32_t(g.triangle_count));
        at = {TRIANGLES, 0};
      }
      return true;
    }
    case TRIANGLES:
    case TRIANGLE_MATERIALS: {
      // Both arrays share this code: first three index words per triangle, then one material word
      // per triangle.
      const bool indices = at.part == TRIANGLES;
      const int32_t count = std::max(g.triangle_count, 0);
      const int32_t end = at.next + std::min(items, count - at.next);
      const uint16_t* words = indices ? g.triangles + size_t(at.next) * 3 : g.triangle_materials + at.next;
      const size_t word_count = size_t(end - at.next) * (indices ? 3 : 1);
      if (as_memory) {
        if (word_count) out.bytes(words, word_count * sizeof(uint16_t));
      } else {
        for (size_t i = 0; i < word_count; ++i) out.u16(words[i]);
      }
      at.next = end;
      // Stepping to the next part by adding one depends on the enum order TRIANGLES,
      // TRIANGLE_MATERIALS, TAIL.
      if (at.next >= count) at = {uint8_t(at.part + 1), 0};
      return true;
    }
    case TAIL:
      out.u32(PSTP);
      out.u32(g.has_strips);
      if (g.has_strips) {
        out.u32(g.strip_primitive_total);
        // One length per material is always written, with zero where the geometry has no entry,
        // because the reader takes as many lengths as there were materials.
        for (int32_t j = 0; j < material_count; ++j)
          out.u16(g.strip_lengths && j < g.material_capacity ? g.strip_lengths[j] : 0);
        out.u32(uint32_t(g.strip_index_count));
        for (int32_t i = 0; i < g.strip_index_count; ++i) out.u16(g.strip_indices[i]);
        out.u32(g.use_strips);
      }
      // Both of these sections hold a single word of zero, which the reader steps over without
      // using.
      out.u32(PEX1);
      out.u32(0);
      out.u32(PEX2);
      out.u32(0);
      out.u32(PEND);
      at = {DONE, 0};
      return false;
    default:
      return false;
  }
}

// The block is assembled in memory first, so the file gets it in one write.
int Plane::write_tagged(File& file) const {
  std::vector<uint8_t> block;
  bytes::Writer out(block);
  write_tagged(out);
  return file.write(block.data(), block.size()) ? 1 : 0;
}

// True when the next word is the tag; a block that ends early is refused on the way.
bool Plane::expect_tag(bytes::Reader& in, uint32_t wanted, const char* file_name) {
  const uint32_t got = in.u32();
  if (!in.ok()) {
    refuse_block(file_name, "the block is cut short");
    return false;
  }
  return got == wanted;
}

void Plane::refuse_block(const char* file_name, const char* fault) {
  free();
  error_reporter.warn("Invalid mesh block in %s: %s", file_name && file_name[0] ? file_name : "(memory)",
                      fault);
}

int Plane::read_tagged(bytes::Reader& in, const char* file_name, int asynchronous) {
  PlaneBlockRead read(*this, in, file_name, asynchronous);
  // A work value below one means no limit, so this single call finishes the read. The reader works
  // on its own copy of `in`, which is copied back so that the caller goes on from where the parse
  // stopped.
  read.step(0);
  in = read.reader();
  return read.ok() ? 1 : 0;
}

PlaneBlockRead::PlaneBlockRead(Plane& plane, const bytes::Reader& in, const char* file_name, int asynchronous)
    : plane_(plane), in_(in), file_(file_name ? file_name : ""), asynchronous_(asynchronous) {}

// Frees the plane, so nothing half loaded remains, and returns false so that a caller can leave
// with it directly.
bool PlaneBlockRead::refuse(const char* fault) {
  plane_.free();
  error_reporter.warn("Invalid mesh block in %s: %s", file_.empty() ? "(memory)" : file_.c_str(), fault);
  stop();
  return false;
}

// The two failures differ. A block that ends early is refused with a warning and frees the plane;
// a different tag just stops the read, without a warning, and what was loaded so far stays in the
// plane.
bool PlaneBlockRead::tag(uint32_t wanted) {
  const uint32_t got = in_.u32();
  if (!in_.ok()) return refuse("the block is cut short");
  if (got != wanted) stop();
  return got == wanted;
}

// Does about `work` units and returns true while more remains. False means finished, whether well
// or badly, so the caller has to ask ok() for the outcome. The plane is not usable until then.
bool PlaneBlockRead::step(int32_t work) {
  int64_t left = work < 1 ? INT64_MAX : work;
  // The elements of the phase up to `end` this piece takes, at least one.
  const auto take = [&](uint32_t end, int32_t unit) {
    // Taking at least one element guarantees progress even when a unit costs more than what is
    // left. With 10 left and a unit of 4, two elements go and 2 remain; the next round takes one
    // more, leaves -2 and ends the step.
    const uint64_t room = uint64_t(std::max<int64_t>(1, left / unit));
    const uint32_t n = uint32_t(std::min<uint64_t>(end - at_, room));
    left -= int64_t(n) * unit;
    return n;
  };
  Plane& p = plane_;
  while (phase_ != DONE && left > 0) {
    switch (phase_) {
      case HEAD: {
        --left;
        format_ = in_.u32();
        const uint32_t frame_number = in_.u32();
        if (!in_.ok()) return refuse("the block is cut short");
        // Formats count from 1, and format_ - 1 later indexes vertex_arrays, so 0 has to be
        // refused here.
        if (format_ < 1 || format_ > uint32_t(Plane::FORMATS)) return refuse("unknown vertex format");
        // A frame is stored as 16 floats, hence 64 bytes each. Checking first keeps a false count
        // from driving the allocation.
        if (frame_number > 255 || !in_.has(size_t(frame_number) * 64))
          return refuse("the frame count does not fit the block");
        p.init(0, 0, 0, int32_t(frame_number));
        for (uint32_t i = 0; i < frame_number; ++i) {
          for (auto& row : p.frames[i].local.m)
            for (float& f : row) f = in_.f32();
          // The local matrix was written directly, so the frame has to be told that its derived
          // state is stale.
          p.frames[i].invalidate();
        }
        if (!tag(PMAT)) return false;
        materials_ = in_.u32();
        // Not even the smallest possible materials would fit if this fails; it is tested before
        // add_materials makes room for them.
        if (!in_.ok() || materials_ > 0xFFFF || !in_.has(size_t(materials_) * MIN_MATERIAL_SIZE))
          return refuse("the material count does not fit the block");
        p.add_materials(int32_t(materials_));
        at_ = 0;
        phase_ = MATERIALS;
        break;
      }
      case MATERIALS: {
        // With no materials, take gives 0 and the phase passes straight on.
        for (uint32_t n = take(materials_, MATERIAL_WORK); n > 0; --n, ++at_) {
          const char* fault = nullptr;
          if (!p.materials[at_].read(in_, asynchronous_, &fault)) return refuse(fault);
        }
        if (at_ == materials_) phase_ = VERTEX_HEAD;
        break;
      }
      case VERTEX_HEAD: {
        --left;
        if (!tag(PVTX)) return false;
        // The stored format holds, whatever this plane had before (no conversion: nothing to convert).
        for (auto& a : p.vertex_arrays) plane_alloc::release(a);
        p.vertex_count = p.vertex_capacity = 0;
        p.vertex_format = int8_t(format_);
        p.in_world_space = int32_t(in_.u32());
        vertices_ = in_.u32();
        stride_ = Plane::stride_of(p.vertex_format);
        // Triangles and strips name vertices with 16-bit indices, which bounds the count.
        if (!in_.ok() || vertices_ > 0xFFFF || !in_.has(size_t(vertices_) * size_t(stride_)))
          return refuse("the vertex count does not fit the block");
        p.add_vertices(int32_t(vertices_));
        at_ = 0;
        phase_ = VERTICES;
        break;
      }
      case VERTICES: {
        const uint32_t n = take(vertices_, 1);
        // Taken again for each piece from at_, so a read can stop between any two vertices.
        uint8_t* out = p.vertex_arrays[format_ - 1] + size_t(at_) * size_t(stride_);
        // Little-endian words are the host's own: the bytes go over as they are.
        if (std::endian::native == std::endian::little) {
          in_.bytes(out, size_t(n) * size_t(stride_));
        } else {
          for (uint32_t i = 0; i < n; ++i)
            get_vertex(in_, out + size_t(i) * size_t(stride_), int32_t(format_), stride_);
        }
        at_ += n;
        if (at_ == vertices_) phase_ = TRIANGLE_HEAD;
        break;
      }
      case TRIANGLE_HEAD: {
        --left;
        if (!tag(PTRI)) return false;
        p.mixed_primitives = uint8_t(in_.u32() ? 1 : 0);
        triangles_ = in_.u32();
        // Eight bytes per triangle: three indices and one material, two bytes each. The upper
        // limit also keeps 2 * triangles_ in the next phase well inside 32 bits.
        if (!in_.ok() || triangles_ > 0x7FFFFFF || !in_.has(size_t(triangles_) * 8))
          return refuse("the triangle count does not fit the block");
        p.add_triangles(int32_t(triangles_));
        at_ = 0;
        phase_ = TRIANGLES;
        break;
      }
      case TRIANGLES: {
        // The indices of every triangle, then their materials: at_ runs over both.
        const bool indices = at_ < triangles_;
        const uint32_t end = indices ? triangles_ : 2 * triangles_;
        const uint32_t first = indices ? at_ : at_ - triangles_;
        const uint32_t n = take(end, 1);
        uint16_t* out = indices ? p.triangles + size_t(first) * 3 : p.triangle_materials + first;
        const size_t count = indices ? size_t(n) * 3 : size_t(n);
        if (std::endian::native == std::endian::little) {
          in_.bytes(out, count * 2);
        } else {
          for (size_t i = 0; i < count; ++i) out[i] = in_.u16();
        }
        at_ += n;
        if (at_ == 2 * triangles_) {
          at_ = 0;
          phase_ = TRIANGLE_CHECK;
        }
        break;
      }
      case TRIANGLE_CHECK: {
        // Runs as a phase of its own once both arrays are in, so that checking a large mesh can
        // also be spread over several steps.
        for (uint32_t n = take(triangles_, 1); n > 0; --n, ++at_) {
          const uint16_t* t = p.triangles + size_t(at_) * 3;
          // A point leaves the second and third index at NONE, a line only the third. Indices that
          // are in use must lie below the vertex count.
          const bool point = t[1] == Plane::NONE && t[2] == Plane::NONE;
          const bool line = !point && t[2] == Plane::NONE;
          if (t[0] >= vertices_ || (!point && t[1] >= vertices_) || (!point && !line && t[2] >= vertices_))
            return refuse("a triangle names a vertex beyond the vertex count");
          if ((point || line) && !p.mixed_primitives)
            return refuse("a line or point without the mixed-primitives flag");
          // NONE is accepted here as a triangle without a material.
          if (p.triangle_materials[at_] != Plane::NONE && p.triangle_materials[at_] >= materials_)
            return refuse("a triangle names a material beyond the material count");
        }
        if (at_ == triangles_) phase_ = STRIPS;
        break;
      }
      case STRIPS: {
        --left;
        if (!tag(PSTP)) return false;
        if (!in_.u32()) {
          phase_ = TAIL;
          break;
        }
        in_.u32();  // the stored total is rebuilt from the lengths
        const uint32_t m = materials_;
        std::vector<uint16_t> lengths(m);
        uint64_t indices = 0;
        for (uint32_t j = 0; j < m; ++j) {
          lengths[j] = in_.u16();
          // The lengths count triangles, and a strip of n triangles takes n + 2 indices: lengths
          // 4, 0 and 1 need 6 + 0 + 3 = 9.
          if (lengths[j] > 0) indices += uint64_t(lengths[j]) + 2;
        }
        // The extra 4 bytes are the index count that follows the lengths.
        if (!in_.ok() || !in_.has(size_t(indices) * 2 + 4))
          return refuse("the strip lengths do not fit the block");
        for (uint32_t j = 0; j < m; ++j) p.add_strip_indices(int32_t(j), lengths[j]);
        // Without materials the loop above does not run, so the flag read from the block is set by
        // hand.
        if (m == 0) p.has_strips = 1;
        strip_indices_ = in_.u32();
        // The stored count must equal the sum from the lengths, since the next phase fills
        // strip_indices up to it.
        if (strip_indices_ != indices || !in_.has(size_t(strip_indices_) * 2))
          return refuse("the strip index count does not match the strip lengths");
        at_ = 0;
        phase_ = STRIP_INDICES;
        break;
      }
      case STRIP_INDICES: {
        for (uint32_t n = take(strip_indices_, 1); n > 0; --n, ++at_) {
          p.strip_indices[at_] = in_.u16();
          if (p.strip_indices[at_] >= vertices_)
            return refuse("a strip names a vertex beyond the vertex count");
        }
        if (at_ == strip_indices_) {
          // This word follows the indices and can only be read once the last of them is in.
          p.set_use_strips(in_.u32() ? 1 : 0);
          phase_ = TAIL;
        }
        break;
      }
      case TAIL: {
        --left;
        if (!tag(PEX1)) return false;
        in_.u32();
        if (!tag(PEX2)) return false;
        in_.u32();
        if (!tag(PEND)) return false;
        if (!in_.ok()) return refuse("the block is cut short");
        // The arrays were filled directly, so everything is marked as changed, once, after the
        // closing tag has been accepted.
        p.mark_changed(Plane::CHANGE_ALL);
        ok_ = true;
        stop();
        break;
      }
      case DONE:
        break;
    }
  }
  return phase_ != DONE;
}

// Leaves the image positioned just past what was parsed, also when the read fails, so that further
// data can follow the block.
int Plane::read_tagged(FileMem& image, int asynchronous) {
  if (image.has_cursor && image.data) {
    const int64_t at = image.cursor;
    if (at < 0 || at > int64_t(image.data_size)) {
      refuse_block(image.name, "the block is cut short");
      return 0;
    }
    bytes::Reader in(image.data + at, size_t(image.data_size - uint32_t(at)));
    const int ok = read_tagged(in, image.name, asynchronous);
    // The parse went through the data pointer and never moved the cursor, so the seek is relative
    // to it.
    image.seek(int64_t(in.pos()), 1);
    return ok;
  }
  // An image over an open file: the rest of the file is read and parsed.
  const int64_t at = image.tell(), size = image.size();
  // A position at or past the end gives an empty buffer, which the parser then refuses as cut
  // short.
  std::vector<uint8_t> rest(size_t(size > at ? size - at : 0));
  if (!rest.empty()) image.read(rest.data(), rest.size());
  bytes::Reader in(rest.data(), rest.size());
  const int ok = read_tagged(in, image.name, asynchronous);
  // Reading the rest has moved the file position to the end, so the seek is absolute, counted from
  // the saved start.
  image.seek(at + int64_t(in.pos()), 0);
  return ok;
}
