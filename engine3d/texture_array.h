// The texture manager (global `texture_array`): the one place where textures are created, found
// by name and freed. Named textures are shared by reference count; new ones are found through the
// texture folder index and loaded at once or in the background. A texture released by its last
// user waits in a keep-cache for two display passes. At most two background loads are finished
// per frame (`poll_loads`).
#pragma once

#include <cstdint>
#include <set>
#include <string>

class Texture;

class TextureArray {
 public:
  static constexpr int32_t GROWTH = 64;

  TextureArray() = default;
  ~TextureArray();
  TextureArray(const TextureArray&) = delete;
  TextureArray& operator=(const TextureArray&) = delete;

  // Registers the texture tree with `tex_dir` and scans it; `texture_detail` is the player's
  // option (VideoOptions::texture_detail) that orders the quality folders.
  void init(int texture_detail);
  void deinit();

  // kind 1 ordinary, 2 cube map, 3 bump map from the named height map; null when the folder index
  // does not know the name (warned once per name) or for another kind.
  Texture* get_texture(const char* name, int32_t kind, int32_t asynchronous);
  Texture* find(const char* name);
  int32_t add_ref(Texture* t);
  // 0, or the former 1-based list position when the texture was deleted.
  int32_t release(Texture* t);

  Texture* new_texture_2d();
  Texture* new_texture_cube();
  Texture* new_texture_bump();
  Texture* new_texture_target();
  // Called by Texture::set_name before the name is copied.
  void rename(Texture* t, const char* new_name);

  int32_t get_mip_levels() const { return mip_levels; }
  void set_mip_levels(int32_t n) { mip_levels = n; }

  void wait_loads();
  // Releases the keep-cache entries older than max_age (0: all); answers the entries left.
  int32_t trim_cache(int32_t max_age);
  // Finishes completed background loads: at most 2, or every one with force.
  void poll_loads(int32_t force);

  // 1-based position of t in the named list, 0 when absent.
  int32_t locate_named(Texture* t) const;
  void add_pending(Texture* t);
  void add_to_keep_cache(Texture* t);

  // Completions of background loads (the buffer holds the whole file).
  static void on_loaded_2d(void* texture, void* buffer, int32_t bytes_read);
  static void on_loaded_cube(void* texture, void* buffer, int32_t bytes_read);
  static void on_loaded_bump(void* texture, void* buffer, int32_t bytes_read);

  int32_t named_count = 0, named_capacity = 0;
  Texture** named = nullptr;
  int32_t unnamed_count = 0, unnamed_capacity = 0;
  Texture** unnamed = nullptr;
  int32_t keep_count = 0, keep_capacity = 0;
  Texture** keep = nullptr;
  int32_t pending_count = 0, pending_capacity = 0;
  Texture** pending = nullptr;
  int32_t mip_levels = 0;
  int32_t keep_cache = 0;
  int32_t current_stamp = 0;

 private:
  Texture* enter_unnamed(Texture* t);
  // Names the texture the first time it cannot be found.
  void warn_missing(const char* name);

  // Names already warned about, case folded, until the manager stops.
  std::set<std::string> missing_named;
};

extern TextureArray texture_array;
