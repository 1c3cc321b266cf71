/*
 * Turns readable morph descriptions into binary shape and weight files. step_morphs takes each
 * source through parsing, an optional placement on a model's mesh, and writing. A description that
 * names a model leaves the parser with pick and move boxes but no parts, so place_on_mesh has to
 * run before write_mda to turn the boxes into vertices. After that both kinds of description have
 * the same form, and the deltas are worked out only while writing, against the base vertices of
 * each part.
 */
#include "tools/build_data/morph_writer.h"

#include <algorithm>
#include <cstddef>
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/mesh_file_writer.h"

namespace build_data {

namespace {

void put_vector(ByteWriter& w, const float* v) {
  for (int i = 0; i < 3; ++i) w.f32(v[i]);
}

// Linear search by mesh number, not by position in the list; with duplicate numbers the first one
// wins. The pointer refers into part.vertices, so it lasts only until that vector changes.
const MorphVertexDesc* find_base(const MorphPartDesc& part, uint32_t index) {
  for (const MorphVertexDesc& v : part.vertices)
    if (v.index == index) return &v;
  return nullptr;
}

// Both corners count as inside, so a box with low equal to high on an axis still takes points
// lying exactly there.
bool inside(const MorphBoxDesc& box, const std::array<float, 3>& p) {
  for (int i = 0; i < 3; ++i)
    if (p[size_t(i)] < box.low[size_t(i)] || p[size_t(i)] > box.high[size_t(i)]) return false;
  return true;
}

// "X0 Y0 Z0 X1 Y1 Z1" and, for a move, "DX DY DZ".
bool read_box(std::istringstream& words, MorphBoxDesc& box, bool with_offset) {
  // Once one extraction fails the stream stays failed and the later reads do nothing, so the
  // single check at the end covers all six or nine numbers.
  for (float& f : box.low) words >> f;
  for (float& f : box.high) words >> f;
  if (with_offset)
    for (float& f : box.by) words >> f;
  return !words.fail();
}

}  // namespace

// The first word of a line selects its meaning, and the order of lines matters: "v" adds to the
// latest part, while "t" and "move" add to the latest target. Errors carry the line number kept in
// line_number.
MorphDesc parse_morph_description(const std::string& text, const std::string& file_name) {
  MorphDesc d;
  std::istringstream in(text);
  std::string line;
  int line_number = 0;
  auto fail = [&](const std::string& what) {
    throw BuildError(file_name + " line " + std::to_string(line_number) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word[0] == '#') continue;
    if (word == "morph") {
      words >> d.path;
    } else if (word == "tracks_also") {
      std::string path;
      if (!(words >> path)) fail("tracks_also needs a path");
      d.track_copies.push_back(path);
    } else if (word == "data_also") {
      std::string path;
      if (!(words >> path)) fail("data_also needs a path");
      d.data_copies.push_back(path);
    } else if (word == "on") {
      // on MODEL "BONE NAME"
      if (!(words >> d.model)) fail("on needs a model and a bone");
      std::string rest;
      std::getline(words, rest);
      // The name runs from the first quote to the last, so it may hold spaces: HERO "Left Hand"
      // gives Left Hand. A single quote makes open equal close and is refused.
      const size_t open = rest.find('"'), close = rest.rfind('"');
      if (open == std::string::npos || close <= open) fail("on needs the bone's name in quotes");
      d.bone = rest.substr(open + 1, close - open - 1);
    } else if (word == "pick") {
      MorphBoxDesc box;
      // Boxes are used only by place_on_mesh, which step_morphs calls only when a model is named.
      if (d.model.empty()) fail("pick before on");
      if (!read_box(words, box, false)) fail("pick needs two corners");
      d.picks.push_back(box);
    } else if (word == "move") {
      MorphBoxDesc box;
      if (d.targets.empty()) fail("move before any target");
      if (d.model.empty()) fail("move before on");
      if (!read_box(words, box, true)) fail("move needs two corners and an offset");
      d.targets.back().moves.push_back(box);
    } else if (word == "part") {
      MorphPartDesc p;
      if (!(words >> p.vertex_step)) fail("part needs its vertex step");
      d.parts.push_back(p);
    } else if (word == "v") {
      if (d.parts.empty()) fail("vertex before any part");
      MorphVertexDesc v;
      if (!(words >> v.index >> v.position[0] >> v.position[1] >> v.position[2] >> v.normal[0] >>
            v.normal[1] >> v.normal[2]))
        fail("v needs index, position and normal");
      d.parts.back().vertices.push_back(v);
    } else if (word == "target") {
      MorphTargetDesc t;
      if (!(words >> t.name)) fail("target needs a name");
      t.parts.resize(d.parts.size());
      d.targets.push_back(t);
    } else if (word == "t") {
      if (d.targets.empty()) fail("target vertex before any target");
      uint32_t part = 0;
      MorphVertexDesc v;
      if (!(words >> part >> v.index >> v.position[0] >> v.position[1] >> v.position[2] >> v.normal[0] >>
            v.normal[1] >> v.normal[2]))
        fail("t needs part, index, position and normal");
      if (part < 1 || part > d.parts.size()) fail("no part " + std::to_string(part));
      // write_mda subtracts the base vertex of the same number, so the "v" line must come before
      // the "t" line that refers to it. Part numbers in the text count from 1.
      if (!find_base(d.parts[part - 1], v.index))
        fail("part " + std::to_string(part) + " does not list that vertex");
      d.targets.back().parts[part - 1].push_back(v);
    } else if (word == "length") {
      if (!(words >> d.length)) fail("length needs a time");
    } else if (word == "track") {
      MorphTrackDesc t;
      if (!(words >> t.target)) fail("track needs a target name");
      float time = 0, weight = 0;
      while (words >> time >> weight) t.keys.emplace_back(time, weight);
      d.tracks.push_back(t);
    } else {
      fail("unknown word \"" + word + "\"");
    }
  }
  if (d.path.empty()) throw BuildError(file_name + ": no morph path");
  // place_on_mesh replaces d.parts, which would discard parts listed by hand.
  if (!d.model.empty() && !d.parts.empty())
    throw BuildError(file_name + ": a morph on a model lists no parts of its own");
  return d;
}

// Collects the picked vertices in mesh order, then builds each target from them. part.vertices and
// at grow together, so index i means the same vertex in both.
void place_on_mesh(MorphDesc& d, const MeshFile& mesh, uint32_t bone,
                   const std::array<float, 3>& bone_origin) {
  MorphPartDesc part;
  uint32_t first = 0;
  // Where each picked vertex stands in model space, to place the moves.
  std::vector<std::array<float, 3>> at;
  for (const MeshMaterial& m : mesh.materials) {
    for (size_t i = 0; i < m.geometry.vertices.size(); ++i) {
      const MeshVertex& v = m.geometry.vertices[i];
      // Only the first influence decides which bone a vertex belongs to. A skinned vertex without
      // influences is left out, and on an unskinned mesh the bone is ignored.
      const bool bound = !mesh.skinned || (!v.influences.empty() && v.influences[0].bone == bone);
      if (!bound || std::none_of(d.picks.begin(), d.picks.end(),
                                 [&](const MorphBoxDesc& b) { return inside(b, v.position); }))
        continue;
      MorphVertexDesc out;
      out.index = first + uint32_t(i);
      for (int k = 0; k < 3; ++k) {
        // The boxes are tested in model space, but the stored position is relative to the bone: x
        // 12 with the bone at 10 is stored as 2. This is a shift without rotation, so the normal
        // stays as it is.
        out.position[k] = v.position[size_t(k)] - (mesh.skinned ? bone_origin[size_t(k)] : 0.0f);
        out.normal[k] = v.normal[size_t(k)];
      }
      part.vertices.push_back(out);
      at.push_back(v.position);
    }
    // Numbers run on across materials: after a first material of 24 vertices, vertex 3 of the
    // second is 27. The final sum becomes vertex_step, which spans the whole mesh and not just the
    // picked vertices.
    first += uint32_t(m.geometry.vertices.size());
  }
  if (part.vertices.empty()) throw BuildError(d.path + ": no vertex of the model lies in a pick box");
  part.vertex_step = first;
  d.parts = {part};
  for (MorphTargetDesc& t : d.targets) {
    t.parts.assign(1, {});
    for (size_t i = 0; i < part.vertices.size(); ++i) {
      MorphVertexDesc moved = part.vertices[i];
      // Offsets of overlapping boxes add up: z offsets 1 and 2 move the vertex by 3. Each box is
      // tested against the unmoved position, so the order of moves cannot change which boxes
      // apply. Vertices outside all the boxes are not listed for the target.
      bool any = false;
      for (const MorphBoxDesc& box : t.moves)
        if (inside(box, at[i])) {
          for (int k = 0; k < 3; ++k) moved.position[k] += box.by[size_t(k)];
          any = true;
        }
      if (any) t.parts[0].push_back(moved);
    }
  }
}

Bytes write_mda(const MorphDesc& d) {
  ByteWriter w;
  w.u32(uint32_t(d.parts.size()));
  for (const MorphPartDesc& p : d.parts) {
    w.u32(p.vertex_step);
    w.u32(uint32_t(p.vertices.size()));
    for (const MorphVertexDesc& v : p.vertices) {
      w.u32(v.index);
      put_vector(w, v.position);
      put_vector(w, v.normal);
    }
  }
  w.u32(uint32_t(d.targets.size()));
  for (const MorphTargetDesc& t : d.targets) {
    w.fixed(t.name, 50);
    // Runs over the parts and not the target's own lists, because the file stores no list count
    // per target; a part without a list must still write a count of 0.
    for (size_t p = 0; p < d.parts.size(); ++p) {
      const std::vector<MorphVertexDesc> none;
      const std::vector<MorphVertexDesc>& listed = p < t.parts.size() ? t.parts[p] : none;
      w.u32(uint32_t(listed.size()));
      for (const MorphVertexDesc& v : listed) {
        const MorphVertexDesc* base = find_base(d.parts[p], v.index);
        float dp[3] = {}, dn[3] = {};
        // A base x of 10 and a target x of 12.5 store 12.5 and the delta 2.5. Without a base
        // vertex the deltas stay 0.
        for (int i = 0; i < 3 && base; ++i) {
          dp[i] = v.position[i] - base->position[i];
          dn[i] = v.normal[i] - base->normal[i];
        }
        w.u32(v.index);
        put_vector(w, v.position);
        put_vector(w, v.normal);
        put_vector(w, dp);
        put_vector(w, dn);
      }
    }
  }
  return w.bytes;
}

Bytes write_ma(const MorphDesc& d) {
  ByteWriter w;
  w.u32(uint32_t(d.tracks.size()));
  w.f32(d.length);
  for (const MorphTrackDesc& t : d.tracks) {
    w.fixed(t.target, 50);
    w.u32(uint32_t(t.keys.size()));
    for (const auto& [time, weight] : t.keys) {
      w.f32(time);
      w.f32(weight);
    }
  }
  return w.bytes;
}

void step_morphs(Builder& b) {
  for (const std::string& file : b.list_sources("morphs", ".txt")) {
    const std::string rel = "morphs/" + file;
    MorphDesc d = parse_morph_description(b.read_source(rel), rel);
    if (!d.model.empty()) {
      const std::string source = "models/" + d.model + ".txt";
      if (!b.source_exists(source)) throw BuildError(rel + ": no model description " + source);
      const ModelDescription model = parse_model_description(b.read_source(source), source);
      // The position in model.bones is also the number compared with the influences in
      // place_on_mesh. Reaching the size means no bone has that name.
      uint32_t bone = 0;
      while (bone < model.bones.size() && model.bones[bone].name != d.bone) ++bone;
      if (bone == model.bones.size())
        throw BuildError(rel + ": " + source + " has no bone \"" + d.bone + "\"");
      place_on_mesh(d, build_model_mesh(model, 0), bone, model.bones[bone].position);
    }
    const Bytes mda = write_mda(d), ma = d.tracks.empty() ? Bytes{} : write_ma(d);
    b.write(d.path + ".MDA", mda);
    for (const std::string& copy : d.data_copies) b.write(copy + ".MDA", mda);
    if (!d.tracks.empty()) b.write(d.path + ".MA", ma);
    for (const std::string& copy : d.track_copies)
      if (!d.tracks.empty()) b.write(copy + ".MA", ma);
    // Fuzz seed: the length of the ".MDA", the ".MDA", then the ".MA".
    Bytes seed(4 + mda.size() + ma.size());
    const uint32_t mda_size = uint32_t(mda.size());
    // Low byte first: a size of 300 gives 44, 1, 0, 0. The prefix marks where the shape data ends
    // and the weight data begins, which may be empty.
    for (int i = 0; i < 4; ++i) seed[size_t(i)] = uint8_t(mda_size >> (8 * i));
    std::copy(mda.begin(), mda.end(), seed.begin() + 4);
    std::copy(ma.begin(), ma.end(), seed.begin() + 4 + std::ptrdiff_t(mda.size()));
    b.seed("morph", file.substr(0, file.size() - 4) + ".bin", seed);
  }
}

}  // namespace build_data
