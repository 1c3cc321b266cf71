/*
 * Loads a model's meshes, skin and bone tree and owns them until free(). load() reads the files in
 * one call, while request_load() starts background reads that load_step() turns into geometry over
 * several calls; both use the same read methods. The main mesh must come first, because the other
 * parts attach to its plane or skin. load_state is nonzero while a stepwise load runs, and loaded
 * says that the geometry is there. load() and free() finish a running stepwise load before
 * anything else.
 */
#include "models/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/async_reader.h"
#include "foundation/error_reporter.h"
#include "foundation/file_mem.h"
#include "foundation/misc.h"
#include "models/bone_tree.h"
#include "models/plane.h"
#include "models/skin.h"
#include "platform/os/os_completion.h"

namespace {

// Lower limit of the level distance: a sphere radius of 300 gives 1000, one of 2500 gives 2500.
constexpr float LOD_BASE_DISTANCE = 1000.0f;

// Where the file name starts: after the last '/' or '\'.
size_t file_name_start(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

Model::~Model() {
  free();
}

std::string Model::companion_name(const std::string& path, int kind) {
  // The base ends at the first "." of the file name: a dot in a folder ("./", "..\") is no
  // extension.
  const size_t dot = path.find('.', file_name_start(path));
  // For "units/tank.a.smo" the first dot gives the base "units/tank" and the extension ".a.smo",
  // so kind 1 answers "units/tank#2.a.smo" and kind 6 "units/tank#V.SMO". The loaders take an
  // empty answer as no companion.
  if (dot == std::string::npos || kind < 1 || kind > 6) return {};
  const std::string base = path.substr(0, dot), extension = path.substr(dot);
  if (kind <= 4) return base + "#" + std::to_string(kind + 1) + extension;
  if (kind == 5) return base + "#S" + extension;
  return base + "#V.SMO";
}

std::string Model::model_name(const std::string& path) {
  std::string file = path.substr(file_name_start(path));
  const size_t dot = file.find('.');
  if (dot != std::string::npos) file.resize(dot);
  if (file.size() > size_t(NAME_SIZE)) file.resize(size_t(NAME_SIZE));
  return file;
}

void Model::set_name(const char* path) {
  std::snprintf(name, sizeof name, "%s", model_name(path ? path : "").c_str());
}

// ---- the parts of a load, shared by both ways -------------------------------------------------

void Model::read_main(FileMem& image, int allow_hardware_skin, int asynchronous) {
  plane = new Plane(1, 0);
  if (skinned) {
    skin = new Skin();
    plane->read_skinned(image, *skin, allow_hardware_skin, asynchronous);
  } else {
    plane->read(image, asynchronous);
  }
  plane->changed = 0;
  if (skinned && plane->vertex_format != 7) plane->buffer_mode = 1;
  plane->update_buffers();
}

// Answers whether the level was kept. Child plane and child skin use the same index, and a refusal
// removes both, so the two sets of levels stay in step.
bool Model::read_lod(int32_t i, FileMem& image, int allow_hardware_skin, int asynchronous) {
  Plane* child = plane->set_lod_plane(i, nullptr);
  if (skinned) {
    Skin* lod_skin = skin->child(i, nullptr);
    child->read_skinned(image, *lod_skin, allow_hardware_skin, asynchronous);
    if (child->vertex_format != 7) child->buffer_mode = 1;
    // The level is posed by the main mesh's Frames: it may not name more bones than there are.
    if (child->frame_count > plane->frame_count) {
      error_reporter.warn("Invalid mesh file %s: %s", image.name, "more bones than the main mesh");
      plane->delete_lod_plane(i);
      skin->delete_child(i);
      return false;
    }
  } else {
    child->read(image, asynchronous);
  }
  child->share_frames(plane);
  child->update_buffers();
  child->changed = 0;
  return true;
}

// Bounds come first because the level distance is taken from the sphere's radius. A rigid model
// measures its vertices; a skinned one takes the skin's sphere.
void Model::set_levels(int32_t level_count) {
  if (skinned) {
    bounds_from_skin();
    is_static = 0;
  } else {
    compute_bounds();
    is_static = 1;
  }
  const float distance = sphere.radius > LOD_BASE_DISTANCE ? sphere.radius : LOD_BASE_DISTANCE;
  plane->set_lod_levels(level_count, distance);
  if (skinned) skin->set_lod_count(level_count);
}

void Model::read_shadow_mesh(FileMem& image, int asynchronous) {
  auto* shadow = new Plane(1, 1);
  if (skinned) {
    auto* shadow_skin = new Skin();
    shadow->read_skinned(image, *shadow_skin, 0, asynchronous);
    // Until the setters below run, this method alone holds the shadow plane and its skin, so a
    // refusal deletes both here.
    if (shadow->frame_count > plane->frame_count) {
      error_reporter.warn("Invalid mesh file %s: %s", image.name, "more bones than the main mesh");
      delete shadow;
      delete shadow_skin;
      return;
    }
    plane->set_shadow_mesh(shadow);
    skin->set_shadow_skin(shadow_skin);
    shadow->share_frames(plane);
    shadow->update_buffers();
    shadow->changed = 0;
  } else {
    shadow->read(image, asynchronous);
    shadow->update_buffers();
    plane->set_shadow_mesh(shadow);
    shadow->share_frames(plane);
  }
}

void Model::read_shadow_volume(FileMem& image, int update_now) {
  auto* volume = new Plane(1, 0);
  volume->read(image, 0);
  if (volume->material_count != 1) {
    error_reporter.warn("Shadow volume model %s does not have exactly 1 material", name);
  }
  for (int32_t i = 0; i < volume->material_count; ++i) {
    Material& m = volume->material(i);
    m.render_mode = 13;
    m.stage_mode = 1;
    for (int s = 0; s < Material::STAGES; ++s) m.set_texture(s, nullptr);
  }
  volume->mark_changed(Plane::CHANGE_GENERAL);
  if (update_now)
    volume->update_buffers();
  else
    volume->mark_changed(Plane::CHANGE_ALL);
  volume->changed = 0;
  plane->set_shadow_plane(volume);
}

// ---- at once -------------------------------------------------------------------------------------

void Model::load(const char* path, int is_skinned, int allow_hardware_skin) {
  // A stepwise load already running is finished first. If it succeeded, the call ends below; if
  // its main file failed, loaded is still 0 and this path is loaded instead.
  while (!is_loaded()) {
    os::sleep_alertable(5);
    load_step();
  }
  if (loaded) return;
  skinned = int16_t(is_skinned ? 1 : 0);
  set_name(path);
  const std::string p = path ? path : "";
  {
    FileMem image;
    image.load(p.c_str(), 1, 0);
    read_main(image, allow_hardware_skin, 0);
  }
  int32_t levels = 0;
  for (int32_t i = 1; i <= Plane::LODS; ++i) {
    const std::string lod = companion_name(p, i);
    if (lod.empty() || !Misc::file_exists(lod.c_str())) continue;
    FileMem image;
    image.load(lod.c_str(), 1, 0);
    if (read_lod(i, image, allow_hardware_skin, 0)) ++levels;
  }
  set_levels(levels);
  const std::string shadow = companion_name(p, 5);
  if (!shadow.empty() && Misc::file_exists(shadow.c_str())) {
    FileMem image;
    image.load(shadow.c_str(), 1, 0);
    read_shadow_mesh(image, 0);
  }
  const std::string volume = companion_name(p, 6);
  if (!volume.empty() && Misc::file_exists(volume.c_str())) {
    FileMem image;
    image.load(volume.c_str(), 1, 0);
    read_shadow_volume(image, skinned);
  }
  loaded = 1;
}

// ---- in steps ------------------------------------------------------------------------------------

void Model::request_load(const char* path, int is_skinned, int allow_hardware_skin) {
  if (loaded || load_state) return;
  skinned = int16_t(is_skinned ? 1 : 0);
  set_name(path);
  allow_hw_skin = uint8_t(allow_hardware_skin ? 1 : 0);
  const std::string p = path ? path : "";
  for (int i = 0; i < REQUESTS; ++i) {
    const std::string file = i == 0 ? p : companion_name(p, i);
    // The main file is requested without an existence check, so load_step() has to deal with its
    // failure. A missing companion leaves its slot null, which the later steps pass over.
    if (file.empty() || (i > 0 && !Misc::file_exists(file.c_str()))) continue;
    requests[i] = new AsyncReadRequest();
    requests[i]->set_path(file.c_str());
    requests[i]->submit(nullptr, 0, -1);
  }
  load_state = 1;
}

void Model::consume(int i) {
  if (!requests[i]) return;
  // Cancelled before deletion, since the read may still be running when a failed main file drops
  // its companions.
  requests[i]->cancel();
  delete requests[i];
  requests[i] = nullptr;
}

void Model::open_request(int i, FileMem& image) {
  AsyncReadRequest* r = requests[i];
  // A negative byte count is taken as 0, so the unsigned size cannot wrap to a huge value.
  image.open_memory(r->buffer, uint32_t(std::max(r->bytes_read, 0)), 1, 0);
  std::snprintf(image.name, sizeof image.name, "%s", r->path);
}

// Does at most one stage per call and returns when a needed read is unfinished. States: 1 main
// mesh, 2 levels, 3 shadow mesh, 4 shadow volume, 5 clean-up, 0 idle. Call it until is_loaded() is
// true, then test loaded, since a failed main file also ends in state 0.
void Model::load_step() {
  switch (load_state) {
    case 1: {
      if (!requests[0] || !requests[0]->is_done()) {
        if (!requests[0]) load_state = 0;
        return;
      }
      if (!requests[0]->succeeded()) {
        // Without the main mesh nothing can be attached, so the companion reads are dropped too
        // and loaded stays 0.
        for (int i : {6, 5, 1, 2, 3, 4}) consume(i);
        consume(0);
        load_state = 0;
        return;
      }
      FileMem image;
      open_request(0, image);
      read_main(image, allow_hw_skin, skinned);
      load_state = 2;
      return;
    }
    case 2: {
      bool pending = false;
      // Levels are read as their files arrive, so a high index may come before a low one. A
      // consumed slot is null and is passed over by later calls.
      for (int i = 1; i <= Plane::LODS; ++i) {
        if (!requests[i]) continue;
        if (!requests[i]->is_done()) {
          pending = true;
          continue;
        }
        if (requests[i]->succeeded()) {
          // This image goes out of scope before consume(i) deletes the request whose buffer it was
          // opened on.
          FileMem image;
          open_request(i, image);
          read_lod(i, image, allow_hw_skin, skinned);
        }
        consume(i);
      }
      if (pending) return;
      int32_t levels = 0;
      // Counted from the plane because the levels may have been read over several calls; refused
      // ones are already removed.
      for (int i = 1; i <= Plane::LODS; ++i)
        if (plane->get_lod_plane(i, 0)) ++levels;
      set_levels(levels);
      load_state = 3;
      return;
    }
    case 3:
    case 4: {
      const int i = load_state == 3 ? 5 : 6;
      // A companion that is absent or failed to read is passed over, and the state still moves on.
      if (requests[i] && !requests[i]->is_done()) return;
      if (requests[i] && requests[i]->succeeded()) {
        FileMem image;
        open_request(i, image);
        if (i == 5)
          read_shadow_mesh(image, skinned);
        else
          read_shadow_volume(image, 0);
      }
      consume(i);
      ++load_state;
      return;
    }
    case 5:
      for (int i = 0; i < REQUESTS; ++i) consume(i);
      load_state = 0;
      loaded = 1;
      return;
    default:
      return;
  }
}

// ---- other ways in and out -----------------------------------------------------------------------

void Model::init_from_plane(Plane* mesh, const Sphere* bounds) {
  if (loaded) return;
  skinned = 0;
  name[0] = 0;
  // The model takes the mesh over: free() deletes it. Stored before compute_bounds(), which
  // measures it.
  plane = mesh;
  if (bounds)
    sphere = *bounds;
  else
    compute_bounds();
  is_static = 1;
  if (plane) plane->changed = 0;
  loaded = 1;
}

void Model::free() {
  // is_loaded() means that no stepwise load is running, not that geometry is there. Waiting here
  // keeps half-built parts from being deleted in mid-load.
  while (!is_loaded()) {
    os::sleep_alertable(5);
    load_step();
  }
  if (!loaded) return;
  skeleton_linked = 0;
  delete bone_tree;
  bone_tree = nullptr;
  delete skin;
  skin = nullptr;
  delete plane;
  plane = nullptr;
  loaded = 0;
}

void Model::compute_bounds() {
  sphere = Sphere{};
  int32_t stride = 0;
  const uint8_t* v = plane ? plane->get_vertices(&stride) : nullptr;
  // An instance takes its vertex count from its source plane. Without vertices the sphere stays at
  // its default.
  const int32_t n =
      plane ? (plane->is_instance && plane->source ? plane->source->vertex_count : plane->vertex_count) : 0;
  if (!v || n <= 0) return;
  BBox box;
  box.set_point(*reinterpret_cast<const D3DVECTOR*>(v));
  for (int32_t i = 1; i < n; ++i)
    box.add_point(*reinterpret_cast<const D3DVECTOR*>(v + size_t(i) * size_t(stride)));
  // The radius reaches from the box centre to the farthest vertex. For (0,0,0), (4,0,0) and
  // (0,2,0) the centre is (2,1,0), the largest squared distance is 5 and the radius about 2.24.
  box.centre(sphere.centre);
  float largest = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const D3DVECTOR& p = *reinterpret_cast<const D3DVECTOR*>(v + size_t(i) * size_t(stride));
    const float dx = p.x - sphere.centre.x, dy = p.y - sphere.centre.y, dz = p.z - sphere.centre.z;
    largest = std::max(largest, dx * dx + dy * dy + dz * dz);
  }
  sphere.radius = std::sqrt(largest);
}

void Model::bounds_from_skin() {
  if (!skin) return;
  sphere.centre = skin->centre;
  sphere.radius = skin->radius;
}

// ---- the skeleton ----------------------------------------------------------------------------------

int Model::load_am3(const char* path) {
  if (!path || !Misc::file_exists(path)) return 0;
  FileMem image;
  image.load(path, 1, 0);
  return read_am3(image);
}

int Model::read_am3(FileMem& image) {
  // The old tree goes before the new one is read, so a failed read does not bring it back.
  delete bone_tree;
  bone_tree = new BoneTree();
  return bone_tree->read(image);
}

int Model::copy_bone_tree(const BoneTree& tree) {
  // Linking pairs bones and frames by index, so the counts must match; a refusal keeps the present
  // tree.
  if (!plane || tree.count != plane->frame_count) return 0;
  delete bone_tree;
  bone_tree = new BoneTree(tree);
  return 1;
}

int Model::link_skeleton_frames() {
  // Links once until free() clears the flag, and answers 1 even when there was nothing to link.
  if (skeleton_linked || !bone_tree || !plane || !bone_tree->bones) return 1;
  skeleton_linked = 1;
  for (int32_t i = 0; i < bone_tree->count && i < plane->frame_count; ++i) {
    const int32_t p = bone_tree->parent(i);
    // A parent index outside the plane's frames, such as -1, leaves the bone without a parent
    // frame.
    Frame* parent = p >= 0 && p < plane->frame_count ? plane->get_frame(p) : nullptr;
    plane->frames[i].set_parent(parent);
    plane->frames[i].invalidate();
  }
  return 1;
}
