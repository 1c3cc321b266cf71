// The vertex-shader fragment linker: holds the fragments of one or more fragment files (".nvo",
// see nvo_file.h) and joins a list of them into one GLSL vertex shader body for a vertex
// declaration. Named constants get registers above a range the caller keeps for itself, in the
// order the fragments first use them; an indexed constant gets one register per use.
//
// One linker object belongs to one linked shader: the register queries answer for its last link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shaderlink/nvo_file.h"

class GpuDevice;
struct GpuVertexElement;

class ShaderLinker {
 public:
  static constexpr uint32_t VERSION = 100;
  static constexpr uint32_t REGISTER_COUNT = 96;  // vertex shader constant registers
  static constexpr int OK = 0;
  static constexpr int FAILED = -1;

  enum class LoadResult { ok, missing, bad };

  // A new, empty linker; null when the version is not the one this linker speaks.
  static ShaderLinker* create(uint32_t version, uint32_t flags);
  // A new linker holding the engine's seven fragment files, read whole through the data folder:
  // "SHADER\default_shader.nvo", "SHADER\transform.nvo", "SHADER\lighting.nvo", "SHADER\fog.nvo",
  // "SHADER\scatter.nvo", "SHADER\hardware_skin.nvo", "SHADER\clip_plane.nvo". Null when a file is
  // missing (`result` missing) or bad (`result` bad); shaderlink_last_error names the file and the
  // fault.
  static ShaderLinker* load(LoadResult* result);
  static const char* const FILES[7];

  // Deletes the linker.
  void release();
  // Adds the fragments of a file image; a bad image adds nothing and fails (see last_error).
  int add_fragments(const void* bytes, size_t size, const char* file_name = "fragments");
  // 1-based fragment id of a name.
  int get_fragment_id(const char* name, uint32_t* id);
  // 1-based id of a constant name used by any fragment.
  int get_constant_id(const char* name, uint32_t* id);
  // Keeps registers first to last (inclusive) out of the named-constant assignment.
  int reserve_registers(uint32_t first, uint32_t last);
  // The two calls made before each link: forget the last link's constant registers, and the
  // reserved range.
  void clear_constants();
  void clear_reserved();
  // Joins the fragments of the zero-terminated id list into a shader for the declaration and
  // creates it on the device (or, with a null device, only builds the source).
  int link(GpuDevice* device, const GpuVertexElement* declaration, uint32_t element_count,
           const uint32_t* ids, uint32_t* handle, uint32_t usage, uint32_t reserved);
  int delete_shader(GpuDevice* device, uint32_t handle);
  // Register of element `element` of a constant in the last link; -1 when the shader does not use it.
  int get_constant_register(uint32_t constant_id, uint32_t element, int32_t* reg);

  const std::string& last_error() const { return error_; }
  // The GLSL body of the last link.
  const std::string& last_source() const { return source_; }
  size_t fragment_count() const { return fragments_.size(); }

 private:
  ShaderLinker() = default;
  ~ShaderLinker() = default;
  int fail(const std::string& why);

  struct Assignment {
    uint32_t constant;  // 1-based id
    int32_t first;      // first register
    uint32_t elements;
  };

  std::vector<NvoFragment> fragments_;
  std::vector<std::string> constant_names_;
  std::vector<Assignment> assignments_;
  bool reserved_[REGISTER_COUNT] = {};
  std::string error_;
  std::string source_;
};
