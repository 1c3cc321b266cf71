// A render queue lets a camera collect the draws of a frame and issue them grouped by state: draws
// are added under a batch key (light set, vertex format, state flags, material, primitive type),
// each pass keeps its batches sorted by key, and flush() walks the batches of all passes in key
// order, changing lights, flags and materials only where the key changes. Lights, light sets and
// materials are pooled by content under handles; whatever is not used for a few frames is dropped.
//
// Queuing a mesh (SceneMesh::queue_render): the sector has already written the light set into the
// current key. For each group of primitives with one material:
//
//   queue.select_pass(type);
//   BatchKey& key = queue.current_batch_key();
//   key.vertex_format = 1;
//   key.flags = own state flags;                    // the camera's fog flags are added at flush
//   key.material = queue.find_material(cached_handle, material);  // keep the answer as cached_handle
//   key.primitive_type = D3DPT_TRIANGLELIST;
//   queue.open_batch(0);
//   queue.add_indexed_primitives(vertices, 0, vertex_count, indices, 0, index_count, triangles,
//                                frame, 0);
//
// Vertex and index data (or buffers) handed to the queue must stay valid until the flush.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/gpu_types.h"

class Camera;
class Frame;
class GpuIndexBuffer;
class GpuVertexBuffer;
class Light;
class Scene;
class SceneSector;
class Texture;

// What the queue pools and applies of a material: its device colours, the textures of stages 0..3
// and the state words it wants. Equal records share one handle.
struct QueuedMaterial {
  GpuMaterial colours;
  Texture* textures[4] = {};
  uint32_t render_mode = 0;
  uint32_t stage_mode = 0;
  uint32_t state_c = 0;  // filter mode
  uint32_t state_d = 0;  // cull word
  uint32_t pass = 0;     // the pass word compared with RenderDevice::same_state

  bool operator==(const QueuedMaterial& other) const;
};

struct BatchKey {
  int32_t light_set = 0;
  int32_t vertex_format = 0;
  int32_t flags = 0;
  int32_t material = 0;
  int32_t primitive_type = 0;
};

class RenderQueue {
 public:
  static constexpr int MAX_SET_LIGHTS = 32;
  static constexpr uint32_t CHUNK_VERTICES = 4095;
  static constexpr uint32_t CHUNK_INDICES = 16382;
  static constexpr uint32_t SPLIT_INDICES = 16383;

  struct PooledLight {
    int32_t last_used = 0;
    std::unique_ptr<Light> light;
  };
  struct LightSet {
    int32_t last_used = 0;
    int32_t count = 0;
    int32_t handles[MAX_SET_LIGHTS] = {};
    uint8_t unlit = 0;
    bool used = false;
  };
  struct PooledMaterial {
    int32_t last_used = 0;
    QueuedMaterial material;
    bool used = false;
  };
  struct PlainDraw {
    uint32_t vertex_count = 0;
    uint32_t first_vertex = 0;
    const uint8_t* vertices = nullptr;
    GpuVertexBuffer* buffer = nullptr;
    uint32_t primitive_count = 0;
    Frame* frame = nullptr;
    uint32_t bone_count = 0;
  };
  struct IndexedDraw {
    uint32_t vertex_count = 0;
    uint32_t low = 0;
    const uint8_t* vertices = nullptr;
    GpuVertexBuffer* vertex_buffer = nullptr;
    uint32_t index_count = 0;
    uint32_t first_index = 0;
    const uint16_t* indices = nullptr;
    GpuIndexBuffer* index_buffer = nullptr;
    uint32_t primitive_count = 0;
    Frame* frame = nullptr;
    uint32_t bone_count = 0;
  };
  struct Batch {
    BatchKey key;
    int32_t last_used = 0;
    std::vector<PlainDraw> plain;
    size_t plain_cursor = 0;
    std::vector<IndexedDraw> indexed;
    size_t indexed_cursor = 0;
  };
  struct Pass {
    std::vector<Batch> batches;
    size_t cursor = 0;
  };

  RenderQueue();
  ~RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;

  void clear();
  // Pooled copies under 1-based handles; `handle` is the caller's last answer (0 for none).
  int32_t add_light(int32_t handle, const Light& light);
  // The set of the sector's lights (their queue handles, the first 32) and its unlit byte.
  int32_t add_light_set(int32_t handle, const SceneSector& sector);
  int32_t find_material(int32_t handle, const QueuedMaterial& material);

  BatchKey& current_batch_key() { return key_; }
  void select_pass(int n);
  // Finds or inserts the batch of the current key in the current pass (mode 0: search).
  void open_batch(int mode);

  void add_primitives(const void* vertices, uint32_t first, uint32_t last, uint32_t primitive_count,
                      Frame* frame, uint32_t bone_count);
  void add_buffer_primitives(GpuVertexBuffer* buffer, uint32_t first, uint32_t last, uint32_t primitive_count,
                             Frame* frame, uint32_t bone_count);
  // With high below low, low and high are taken from the indices in use (high = largest + 1).
  void add_indexed_primitives(const void* vertices, uint32_t low, uint32_t high, const uint16_t* indices,
                              uint32_t first_index, uint32_t end_index, uint32_t primitive_count,
                              Frame* frame, uint32_t bone_count);
  void add_indexed_buffer_primitives(GpuVertexBuffer* vertex_buffer, uint32_t low, uint32_t high,
                                     GpuIndexBuffer* index_buffer, uint32_t first_index, uint32_t end_index,
                                     uint32_t primitive_count, Frame* frame, uint32_t bone_count);
  // An indexed triangle list split into draws that fit the shared buffers.
  void add_indexed_chunked(const void* vertices, uint32_t vertex_count, const uint16_t* indices,
                           uint32_t index_count, Frame* frame, uint32_t bone_count);

  // Every cursor back to 0; the draw records stay for reuse.
  void begin_frame();
  // Drops batches not used in the last 4 frames and pool entries not used for more than 3.
  void reset_frame();
  void flush(Scene& scene, Camera& camera, int pass);

  int pass_count() const { return static_cast<int>(passes_.size()); }
  const Pass& pass(int n) const { return passes_[static_cast<size_t>(n)]; }
  int light_pool_size() const { return static_cast<int>(lights_.size()); }
  int light_set_pool_size() const { return static_cast<int>(light_sets_.size()); }
  int material_pool_size() const { return static_cast<int>(materials_.size()); }
  const Light* pooled_light(int32_t handle) const;
  const QueuedMaterial* pooled_material(int32_t handle) const;

 private:
  Batch* batch_for_add();
  void set_lights(const LightSet* set, bool on);
  void draw_batch(Batch& batch);
  void set_world(const Frame* frame, uint32_t bone_count, uint32_t format);
  static void release_material(QueuedMaterial& m);

  std::vector<PooledLight> lights_;
  std::vector<LightSet> light_sets_;
  std::vector<PooledMaterial> materials_;
  std::vector<Pass> passes_;
  int current_pass_ = 0;
  int current_batch_ = -1;  // index in the current pass, -1 none
  BatchKey key_;
};
