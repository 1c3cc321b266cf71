/*
 * Makes item types from model files the first time a name is asked for and keeps one record per
 * name, whether a model was found or not. An id is the record's position plus one, so it holds
 * until free_prop_types empties the list. That call also ends every mesh, name and morph pointer
 * handed out before.
 */
#include "world/map_prop_types.h"

#include <deque>
#include <memory>
#include <string>

#include "foundation/file_mem.h"
#include "foundation/misc.h"
#include "models/plane.h"
#include "world/world_scene_objects.h"

namespace {

constexpr const char* PROP_FOLDER = "MODEL\\PROP\\";

struct PropType {
  std::string name;
  std::unique_ptr<Plane> mesh;  // null: no such model
  // A prop with "<name>.MDA" beside its model morphs by it; "ANIM\<name>.MA" animates the morph.
  std::string animation;
  MapMorph morph;
  bool morphs = false;
};

std::deque<PropType>& prop_types() {
  static std::deque<PropType> types;
  return types;
}

}  // namespace

bool find_prop_type(const char* name, MapItemType& out) {
  // Reset first, so a failed lookup leaves a default type and not the caller's old values.
  out = MapItemType();
  if (!name || !name[0]) return false;
  auto& types = prop_types();
  size_t i = 0;
  while (i < types.size() && !Misc::equal_nocase(types[i].name.c_str(), name)) ++i;
  if (i == types.size()) {
    PropType t;
    t.name = name;
    const std::string file = std::string(PROP_FOLDER) + name + ".SMO";
    if (Misc::file_exists(file.c_str())) {
      FileMem image;
      auto mesh = std::make_unique<Plane>(1, 0);
      if (image.load(file.c_str()) && mesh->read(image, 0)) t.mesh = std::move(mesh);
    }
    t.morphs = Misc::file_exists((std::string(PROP_FOLDER) + name + ".MDA").c_str());
    if (t.morphs && Misc::file_exists((std::string(PROP_FOLDER) + "ANIM\\" + name + ".MA").c_str()))
      t.animation = name;
    types.push_back(std::move(t));
    // The names point into the record: a deque keeps its records where they are.
    PropType& added = types.back();
    // Filled after the move into the list, because a short string keeps its characters inside the
    // object and moving it would leave earlier pointers behind.
    added.morph = MapMorph{added.name.c_str(), added.name.c_str(), added.animation.c_str()};
  }
  // A name without a usable model stays in the list, so asking again fails here without touching
  // the disk.
  if (!types[i].mesh) return false;
  out.id = static_cast<int16_t>(i + 1);
  out.kind = MapItemType::KIND_STATIC_MESH;
  out.mesh = types[i].mesh.get();
  out.model_path = PROP_FOLDER;
  if (types[i].morphs) {
    out.morph_count = 1;
    out.morphs = &types[i].morph;
  }
  return true;
}

const Plane* prop_type_mesh(int id) {
  const auto& types = prop_types();
  return id >= 1 && size_t(id) <= types.size() ? types[size_t(id - 1)].mesh.get() : nullptr;
}

void free_prop_types() {
  prop_types().clear();
}
