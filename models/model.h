// A model: the loaded geometry behind one actor definition. Its main mesh, for skinned models the
// skin, up to four level-of-detail meshes, the shadow mesh and the shadow-volume mesh come from the
// main file and companions beside it ("#2" .. "#5", "#S" with the main extension, "#V" always
// ".SMO"), loaded at once or in steps from background reads.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/math3d.h"

class AsyncReadRequest;
class BoneTree;
class FileMem;
class Plane;
class Skin;

class Model {
 public:
  static constexpr int REQUESTS = 7;  // 0 main, 1..4 levels of detail, 5 shadow mesh, 6 shadow volume
  static constexpr int NAME_SIZE = 32;

  Model() = default;
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  void load(const char* path, int is_skinned, int allow_hardware_skin);
  void request_load(const char* path, int is_skinned, int allow_hardware_skin);
  void load_step();
  bool is_loaded() const { return load_state == 0; }
  void init_from_plane(Plane* mesh, const Sphere* bounds);
  void free();
  void compute_bounds();
  void bounds_from_skin();

  int load_am3(const char* path);
  int read_am3(FileMem& image);
  int copy_bone_tree(const BoneTree& tree);
  int link_skeleton_frames();

  // The companion file of a model path: kind 1..4 the level-of-detail files ("#2" .. "#5"), 5 the
  // shadow mesh ("#S"), 6 the shadow volume ("#V", ".SMO"). The base is the path up to the first
  // "." of its file name; empty when the file name has no ".".
  static std::string companion_name(const std::string& path, int kind);
  // The file name of a path without folder and extension, at most 32 characters.
  static std::string model_name(const std::string& path);

  uint8_t loaded = 0;
  uint8_t load_state = 0;
  int16_t skinned = 0;
  char name[NAME_SIZE + 1] = {};
  Plane* plane = nullptr;
  Skin* skin = nullptr;
  int32_t is_static = 0;
  Sphere sphere{};
  BoneTree* bone_tree = nullptr;
  uint32_t skeleton_linked = 0;
  AsyncReadRequest* requests[REQUESTS] = {};
  uint8_t allow_hw_skin = 0;

 private:
  void set_name(const char* path);
  void read_main(FileMem& image, int allow_hardware_skin, int asynchronous);
  bool read_lod(int32_t i, FileMem& image, int allow_hardware_skin, int asynchronous);
  void set_levels(int32_t level_count);
  void read_shadow_mesh(FileMem& image, int asynchronous);
  void read_shadow_volume(FileMem& image, int update_now);
  void consume(int i);
  // The finished request i as a file image named after its file.
  void open_request(int i, FileMem& image);
};
