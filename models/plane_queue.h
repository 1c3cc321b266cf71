// What the mesh drawing needs of a render queue: the state key of the batch being built, material
// slots shared by content, and the three kinds of draws. The engine's render queue answers it.
#pragma once

#include <cstdint>

class Frame;
class GpuIndexBuffer;
class GpuVertexBuffer;
class Material;

// The five words a queued draw is sorted by.
struct QueueKey {
  int32_t light_set = 0;
  int32_t vertex_format = 0;
  int32_t flags = 0;
  int32_t material = 0;
  int32_t primitive_type = 0;
};

class PlaneQueue {
 public:
  virtual ~PlaneQueue() = default;

  virtual void select_pass(int32_t n) = 0;
  virtual QueueKey& current_batch_key() = 0;
  // Finds or makes the batch of the current key (always searched: the argument is 0).
  virtual void open_batch(int32_t search) = 0;
  // The slot of a material equal to `material`, trying `slot` first; a new slot when none is equal.
  virtual int32_t find_material(int32_t slot, const Material& material) = 0;
  // Draws from device buffers or from arrays; `low` .. `high` (exclusive) is the vertex range used,
  // `first` .. `end` the index range. Frames: null for world-space vertices.
  virtual void add_buffer_primitives(GpuVertexBuffer* vertices, int32_t vertex_count, int32_t low,
                                     int32_t high, GpuIndexBuffer* indices, int32_t first, int32_t end,
                                     int32_t primitives, Frame* frames, int32_t frame_count) = 0;
  virtual void add_indexed_primitives(const void* vertices, int32_t vertex_count, int32_t low, int32_t high,
                                      const uint16_t* indices, int32_t first, int32_t end, int32_t primitives,
                                      Frame* frames, int32_t frame_count) = 0;
  virtual void add_primitives(const void* vertices, int32_t vertex_count, int32_t first, int32_t end,
                              int32_t primitives, Frame* frames, int32_t frame_count) = 0;
};
