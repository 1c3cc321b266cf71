/*
 * Collects draws in batches sorted by light set, vertex format, flags, material and primitive
 * type, and draws them later with few state changes. Lights, light sets and materials live in
 * pools, and a batch key names a light set and a material by handle, so equal content shares one
 * slot. Select a pass and open a batch before adding draws; flush then walks the batches opened in
 * the current display frame and sends them through the global render_device. begin_frame rewinds
 * the draw records, and reset_frame drops batches and pool entries that have gone unused for some
 * frames.
 */
#include "engine3d/render_queue.h"

#include <algorithm>
#include <cstring>

#include "engine3d/camera.h"
#include "engine3d/fog.h"
#include "engine3d/frame.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/shader_cache.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_format.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "platform/gpu/gpu.h"

namespace {

// A batch goes once it is at least this many frames old: last opened in frame 10, it is erased in
// frame 14.
constexpr int KEEP_BATCH_FRAMES = 4;
// Pool entries go when their age exceeds this, so an entry last used in frame 10 is also freed in
// frame 14, no earlier than a batch opened in that same frame.
constexpr int KEEP_POOL_FRAMES = 3;
// First vertex shader constant register of the bone matrices.
constexpr uint32_t BONE_REGISTER = 17;
// Upper limit of bones in one upload; 24 bones of three registers fill registers 17 to 88, and
// bone 24 starts at 89.
constexpr uint32_t BONES_PER_CALL = 24;
// Draws in this vertex format take their bone matrices as shader constants instead of a world
// transform.
constexpr uint32_t SKINNED_FORMAT = 7;

// The comparison is exact, so the smallest change in a colour gives the material a pool slot of
// its own.
bool colours_equal(const GpuColourValue& a, const GpuColourValue& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The light set must stay the first criterion: flush steps through the passes in rising light-set
// order and relies on each batch list being sorted that way.
bool key_less(const BatchKey& a, const BatchKey& b) {
  if (a.light_set != b.light_set) return a.light_set < b.light_set;
  if (a.vertex_format != b.vertex_format) return a.vertex_format < b.vertex_format;
  if (a.flags != b.flags) return a.flags < b.flags;
  if (a.material != b.material) return a.material < b.material;
  return a.primitive_type < b.primitive_type;
}

// Built on key_less so that equality and sort order cannot disagree; a new key field belongs in
// key_less alone.
bool key_equal(const BatchKey& a, const BatchKey& b) {
  return !key_less(a, b) && !key_less(b, a);
}

GpuMatrix to_gpu(const D3DMATRIX& m) {
  GpuMatrix g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g.m[r][c] = m.m[r][c];
  return g;
}

}  // namespace

// Textures are compared by pointer, so two Texture objects with the same image make different
// materials. The fields compared here decide what may share a slot; a field left out would let one
// material draw with another's value.
bool QueuedMaterial::operator==(const QueuedMaterial& o) const {
  return colours_equal(colours.diffuse, o.colours.diffuse) &&
         colours_equal(colours.ambient, o.colours.ambient) &&
         colours_equal(colours.specular, o.colours.specular) &&
         colours_equal(colours.emissive, o.colours.emissive) && colours.power == o.colours.power &&
         std::equal(textures, textures + 4, o.textures) && render_mode == o.render_mode &&
         stage_mode == o.stage_mode && state_c == o.state_c && state_d == o.state_d && pass == o.pass;
}

RenderQueue::RenderQueue() = default;

// Gives back the texture references of the pooled materials, so texture_array must still exist at
// this point if any are left.
RenderQueue::~RenderQueue() {
  clear();
}

// Gives back the references find_material took. The pointers are nulled, so a second call on the
// same material releases nothing.
void RenderQueue::release_material(QueuedMaterial& m) {
  for (Texture*& t : m.textures) {
    if (t) texture_array.release(t);
    t = nullptr;
  }
}

// The references go back before the material pool is emptied, as the pool holds the pointers
// needed for that. Handles kept by callers from before are harmless to the add functions, which
// check range and content before reusing one.
void RenderQueue::clear() {
  passes_.clear();
  for (PooledMaterial& m : materials_)
    if (m.used) release_material(m.material);
  materials_.clear();
  lights_.clear();
  light_sets_.clear();
  current_pass_ = 0;
  current_batch_ = -1;
  key_ = BatchKey();
}

// Returns the 1-based handle of a pooled light equal to this one, 0 being no handle. The caller's
// old handle is tried first, which spares the search while the light is unchanged. A changed light
// gets another slot, so batches already queued with the old handle keep the old values.
int32_t RenderQueue::add_light(int32_t handle, const Light& light) {
  const int32_t frame = static_cast<int32_t>(frame_clock.display_frames);
  auto holds = [&](int32_t h) {
    if (h < 1 || h > light_pool_size()) return false;
    const PooledLight& p = lights_[static_cast<size_t>(h - 1)];
    return p.light && p.light->equals(light);
  };
  int32_t found = holds(handle) ? handle : 0;
  for (int32_t h = light_pool_size(); !found && h >= 1; --h)
    if (holds(h)) found = h;
  if (found) {
    lights_[static_cast<size_t>(found - 1)].last_used = frame;
    return found;
  }
  auto copy = std::make_unique<Light>();
  copy->copy(light);
  // Slots emptied by reset_frame are filled before the pool grows. Slots are never moved, since a
  // handle is its slot's index plus one.
  for (size_t i = 0; i < lights_.size(); ++i) {
    if (lights_[i].light) continue;
    lights_[i] = PooledLight{frame, std::move(copy)};
    return static_cast<int32_t>(i + 1);
  }
  lights_.push_back(PooledLight{frame, std::move(copy)});
  return light_pool_size();
}

// Finds or stores the list of the sector's light handles, with its unlit flag. The lights must
// carry their current queue_handle by now, and lights beyond MAX_SET_LIGHTS are left out. This
// refreshes the age of the set but not of its lights; add_light does that.
int32_t RenderQueue::add_light_set(int32_t handle, const SceneSector& sector) {
  const int32_t frame = static_cast<int32_t>(frame_clock.display_frames);
  LightSet set;
  set.count = std::min(sector.light_count(), MAX_SET_LIGHTS);
  for (int i = 0; i < set.count; ++i) set.handles[i] = sector.light(i)->queue_handle;
  set.unlit = sector.unlit;
  set.used = true;
  auto holds = [&](int32_t h) {
    if (h < 1 || h > light_set_pool_size()) return false;
    const LightSet& s = light_sets_[static_cast<size_t>(h - 1)];
    // The order of the handles counts: lights 1, 2 and lights 2, 1 are two different sets.
    return s.used && s.count == set.count && s.unlit == set.unlit &&
           std::equal(s.handles, s.handles + s.count, set.handles);
  };
  int32_t found = holds(handle) ? handle : 0;
  for (int32_t h = light_set_pool_size(); !found && h >= 1; --h)
    if (holds(h)) found = h;
  if (found) {
    light_sets_[static_cast<size_t>(found - 1)].last_used = frame;
    return found;
  }
  set.last_used = frame;
  for (size_t i = 0; i < light_sets_.size(); ++i) {
    if (light_sets_[i].used) continue;
    light_sets_[i] = set;
    return static_cast<int32_t>(i + 1);
  }
  light_sets_.push_back(set);
  return light_set_pool_size();
}

// Works like add_light, with the pool keeping its own copy of the material and its own texture
// references.
int32_t RenderQueue::find_material(int32_t handle, const QueuedMaterial& material) {
  const int32_t frame = static_cast<int32_t>(frame_clock.display_frames);
  auto holds = [&](int32_t h) {
    if (h < 1 || h > material_pool_size()) return false;
    const PooledMaterial& m = materials_[static_cast<size_t>(h - 1)];
    return m.used && m.material == material;
  };
  int32_t found = holds(handle) ? handle : 0;
  for (int32_t h = material_pool_size(); !found && h >= 1; --h)
    if (holds(h)) found = h;
  if (found) {
    materials_[static_cast<size_t>(found - 1)].last_used = frame;
    return found;
  }
  PooledMaterial entry{frame, material, true};
  // One reference for each texture slot in use keeps the textures alive while the pool holds the
  // material. It is taken only for a new entry, matching the single release when the entry is
  // freed; a repeated find must not add more.
  for (Texture* t : entry.material.textures)
    if (t) texture_array.add_ref(t);
  for (size_t i = 0; i < materials_.size(); ++i) {
    if (materials_[i].used) continue;
    materials_[i] = entry;
    return static_cast<int32_t>(i + 1);
  }
  materials_.push_back(entry);
  return material_pool_size();
}

// The Light is held through a pointer of its own, so the result survives growth of the pool, but
// not the freeing of the light in reset_frame or clear.
const Light* RenderQueue::pooled_light(int32_t handle) const {
  if (handle < 1 || handle > light_pool_size()) return nullptr;
  return lights_[static_cast<size_t>(handle - 1)].light.get();
}

// The result points into the pool itself, so adding a material may invalidate it. Null for a bad
// handle or an emptied slot.
const QueuedMaterial* RenderQueue::pooled_material(int32_t handle) const {
  if (handle < 1 || handle > material_pool_size()) return nullptr;
  const PooledMaterial& m = materials_[static_cast<size_t>(handle - 1)];
  return m.used ? &m.material : nullptr;
}

// Makes list n current and creates the lists up to it: selecting 3 when one exists leaves four. A
// negative n selects 0. This index is separate from the material's pass word, by which flush
// filters. No batch is open afterwards, so adds are ignored until open_batch.
void RenderQueue::select_pass(int n) {
  if (n < 0) n = 0;
  if (static_cast<size_t>(n) >= passes_.size()) passes_.resize(static_cast<size_t>(n) + 1);
  current_pass_ = n;
  current_batch_ = -1;
}

// Opens the batch of key_ in the current pass, or inserts one at its sorted place. Reopening a key
// in the same frame continues its draws, because the record cursors are left alone.
void RenderQueue::open_batch(int) {
  if (passes_.empty()) select_pass(0);
  std::vector<Batch>& batches = passes_[static_cast<size_t>(current_pass_)].batches;
  auto it = std::lower_bound(batches.begin(), batches.end(), key_,
                             [](const Batch& b, const BatchKey& k) { return key_less(b.key, k); });
  if (it == batches.end() || !key_equal(it->key, key_)) {
    Batch b;
    b.key = key_;
    it = batches.insert(it, std::move(b));
  }
  // Without this stamp flush would pass over the batch, and reset_frame would in time erase it.
  it->last_used = static_cast<int32_t>(frame_clock.display_frames);
  // An index is kept rather than a pointer, since inserting can move the batches. It is taken
  // after the insertion, which may have shifted the positions.
  current_batch_ = static_cast<int>(it - batches.begin());
}

// Null when no batch is open; the add functions then drop their draw silently.
RenderQueue::Batch* RenderQueue::batch_for_add() {
  if (current_batch_ < 0 || static_cast<size_t>(current_pass_) >= passes_.size()) return nullptr;
  std::vector<Batch>& batches = passes_[static_cast<size_t>(current_pass_)].batches;
  if (static_cast<size_t>(current_batch_) >= batches.size()) return nullptr;
  return &batches[static_cast<size_t>(current_batch_)];
}

namespace {

// Hands out the record at the cursor and grows the list only when the records of earlier frames
// are used up. The record is reset because draw_batch tells buffer draws from memory draws by a
// null buffer pointer, and an old one would mislead it. The reference holds until the list next
// grows.
template <typename Draw>
Draw& next_record(std::vector<Draw>& list, size_t& cursor) {
  if (cursor >= list.size()) list.emplace_back();
  Draw& d = list[cursor++];
  d = Draw();
  return d;
}

}  // namespace

// Queues vertices first up to, but not including, last. Only the pointers are kept, so the vertex
// memory and the frame must stay valid until flush, which reads the world matrix at that time.
void RenderQueue::add_primitives(const void* vertices, uint32_t first, uint32_t last,
                                 uint32_t primitive_count, Frame* frame, uint32_t bone_count) {
  Batch* b = batch_for_add();
  if (!b || !vertices || last < first) return;
  const uint32_t stride =
      get_vertex_format(static_cast<uint32_t>(b->key.vertex_format) % VERTEX_FORMAT_COUNT).stride;
  PlainDraw& d = next_record(b->plain, b->plain_cursor);
  d.vertex_count = last - first;
  // With first 10, last 16 and a stride of 32 the record holds 6 vertices starting 320 bytes in.
  // The stride comes from the batch key, so the data must be in that format.
  d.vertices = static_cast<const uint8_t*>(vertices) + size_t(first) * stride;
  d.primitive_count = primitive_count;
  d.frame = frame;
  d.bone_count = bone_count;
}

// The buffer is stored without taking a reference, so its owner must keep it until the draw.
void RenderQueue::add_buffer_primitives(GpuVertexBuffer* buffer, uint32_t first, uint32_t last,
                                        uint32_t primitive_count, Frame* frame, uint32_t bone_count) {
  Batch* b = batch_for_add();
  if (!b || !buffer || last < first) return;
  PlainDraw& d = next_record(b->plain, b->plain_cursor);
  d.vertex_count = last - first;
  d.first_vertex = first;
  d.buffer = buffer;
  d.primitive_count = primitive_count;
  d.frame = frame;
  d.bone_count = bone_count;
}

// Queues triangles or other primitives from memory, using indices first_index up to end_index and
// vertices low up to high, both ends exclusive. Passing high below low asks for the vertex range
// to be worked out from the indices.
void RenderQueue::add_indexed_primitives(const void* vertices, uint32_t low, uint32_t high,
                                         const uint16_t* indices, uint32_t first_index, uint32_t end_index,
                                         uint32_t primitive_count, Frame* frame, uint32_t bone_count) {
  Batch* b = batch_for_add();
  if (!b || !vertices || !indices || end_index < first_index) return;
  if (high < low) {
    low = 0xFFFFFFFFu;
    high = 0;
    for (uint32_t i = first_index; i < end_index; ++i) {
      low = std::min<uint32_t>(low, indices[i]);
      // One is added because high is exclusive: indices 5, 9, 7 give low 5, high 10 and 5
      // vertices.
      high = std::max<uint32_t>(high, uint32_t(indices[i]) + 1);
    }
    // With no indices the loop leaves the starting values, whose difference would wrap to a false
    // vertex count.
    if (high < low) low = high = 0;
  }
  IndexedDraw& d = next_record(b->indexed, b->indexed_cursor);
  d.vertex_count = high - low;
  d.low = low;
  d.vertices = static_cast<const uint8_t*>(vertices);
  d.index_count = end_index - first_index;
  d.first_index = first_index;
  d.indices = indices;
  d.primitive_count = primitive_count;
  d.frame = frame;
  d.bone_count = bone_count;
}

// Here the vertex range must be given: high below low drops the draw, since the indices lie in a
// buffer and are not read.
void RenderQueue::add_indexed_buffer_primitives(GpuVertexBuffer* vertex_buffer, uint32_t low, uint32_t high,
                                                GpuIndexBuffer* index_buffer, uint32_t first_index,
                                                uint32_t end_index, uint32_t primitive_count, Frame* frame,
                                                uint32_t bone_count) {
  Batch* b = batch_for_add();
  if (!b || !vertex_buffer || !index_buffer || high < low || end_index < first_index) return;
  IndexedDraw& d = next_record(b->indexed, b->indexed_cursor);
  d.vertex_count = high - low;
  d.low = low;
  d.vertex_buffer = vertex_buffer;
  d.index_count = end_index - first_index;
  d.first_index = first_index;
  d.index_buffer = index_buffer;
  d.primitive_count = primitive_count;
  d.frame = frame;
  d.bone_count = bone_count;
}

// Queues a triangle list of any length as draws small enough for the shared dynamic buffers. A
// mesh within both limits goes whole, one with too many indices is cut by index count, and one
// with too many vertices is cut by the vertex range its triangles span.
void RenderQueue::add_indexed_chunked(const void* vertices, uint32_t vertex_count, const uint16_t* indices,
                                      uint32_t index_count, Frame* frame, uint32_t bone_count) {
  if (!vertices || !indices || index_count < 3) return;
  // Indices of an incomplete last triangle are dropped: 11 become 9.
  index_count -= index_count % 3;
  if (vertex_count <= CHUNK_VERTICES) {
    if (index_count <= CHUNK_INDICES) {
      add_indexed_primitives(vertices, 0, vertex_count, indices, 0, index_count, index_count / 3, frame,
                             bone_count);
      return;
    }
    for (uint32_t first = 0; first < index_count; first += SPLIT_INDICES) {
      const uint32_t end = std::min(first + SPLIT_INDICES, index_count);
      // The range 1, 0 is the request to compute the range, so a piece uploads just the span of
      // vertices it uses.
      add_indexed_primitives(vertices, 1, 0, indices, first, end, (end - first) / 3, frame, bone_count);
    }
    return;
  }
  // Runs of whole triangles whose index range stays below 4096 (and that fit the index buffer).
  uint32_t first = 0;
  uint32_t low = 0xFFFFFFFFu, high = 0;
  for (uint32_t t = 0; t < index_count; t += 3) {
    // The range is tried out with triangle t included and becomes the run's range only after the
    // test below has accepted it.
    uint32_t lo = low, hi = high;
    for (uint32_t k = 0; k < 3; ++k) {
      lo = std::min<uint32_t>(lo, indices[t + k]);
      hi = std::max<uint32_t>(hi, indices[t + k]);
    }
    // The t > first condition keeps a run from being closed empty, so a single triangle with a
    // wide index range still goes out by itself.
    if (t > first && (hi - lo >= CHUNK_VERTICES + 1 || t - first + 3 > SPLIT_INDICES)) {
      add_indexed_primitives(vertices, 1, 0, indices, first, t, (t - first) / 3, frame, bone_count);
      first = t;
      // The new run starts with triangle t, so the range must begin afresh from its indices and
      // forget the finished run.
      lo = hi = indices[t];
      for (uint32_t k = 0; k < 3; ++k) {
        lo = std::min<uint32_t>(lo, indices[t + k]);
        hi = std::max<uint32_t>(hi, indices[t + k]);
      }
    }
    low = lo;
    high = hi;
  }
  // The loop queues a run when the next one begins, which leaves the last one to be queued here.
  if (first < index_count)
    add_indexed_primitives(vertices, 1, 0, indices, first, index_count, (index_count - first) / 3, frame,
                           bone_count);
}

// Rewinds the cursors so that new draws overwrite the old records. The batches and their storage
// stay, which saves allocating them again for a scene that changes little.
void RenderQueue::begin_frame() {
  for (Pass& p : passes_) {
    p.cursor = 0;
    for (Batch& b : p.batches) b.plain_cursor = b.indexed_cursor = 0;
  }
}

void RenderQueue::reset_frame() {
  const int32_t frame = static_cast<int32_t>(frame_clock.display_frames);
  for (Pass& p : passes_) {
    auto stale = [frame](const Batch& b) { return frame - b.last_used >= KEEP_BATCH_FRAMES; };
    // Erasing in place keeps the remaining batches sorted, as open_batch and flush need.
    p.batches.erase(std::remove_if(p.batches.begin(), p.batches.end(), stale), p.batches.end());
  }
  // Pool entries are emptied, not erased, because erasing would shift the slots and make the
  // handles in batch keys name other entries.
  for (PooledLight& l : lights_)
    if (l.light && frame - l.last_used > KEEP_POOL_FRAMES) l.light.reset();
  for (LightSet& s : light_sets_)
    if (s.used && frame - s.last_used > KEEP_POOL_FRAMES) s = LightSet();
  for (PooledMaterial& m : materials_) {
    if (!m.used || frame - m.last_used <= KEEP_POOL_FRAMES) continue;
    release_material(m.material);
    m = PooledMaterial();
  }
  // The erasing may have moved the batches, so the index of the open one no longer holds.
  current_batch_ = -1;
}

// Switches the lights of a set on the device. Handles out of range, emptied slots and unusable
// lights are passed over, and a null set does nothing.
void RenderQueue::set_lights(const LightSet* set, bool on) {
  if (!set) return;
  for (int i = 0; i < set->count; ++i) {
    const int32_t h = set->handles[i];
    if (h < 1 || h > light_pool_size()) continue;
    Light* l = lights_[static_cast<size_t>(h - 1)].light.get();
    if (!l || !l->is_usable()) continue;
    if (on)
      l->enable();
    else
      l->disable();
  }
}

// Sets the transforms for one draw. With several matrices, frame must point to an array of at
// least bone_count frames lying one after another in memory.
void RenderQueue::set_world(const Frame* frame, uint32_t bone_count, uint32_t format) {
  GpuDevice* device = render_device.device;
  if (format == SKINNED_FORMAT) {
    // The bone matrices of consecutive frames, transposed, three registers each.
    if (!frame) return;
    float block[BONES_PER_CALL * 12];
    for (uint32_t first = 0; first < bone_count; first += BONES_PER_CALL) {
      const uint32_t n = std::min(BONES_PER_CALL, bone_count - first);
      for (uint32_t i = 0; i < n; ++i) {
        const D3DMATRIX* w = const_cast<Frame*>(frame + first + i)->get_world_matrix();
        // Swapping row and column puts the translation, row 3 of the matrix, into the fourth value
        // of the three registers: m[3][0] lands in block[3] for the first bone. The matrix's last
        // column is not sent.
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 4; ++c) block[i * 12 + r * 4 + c] = w->m[c][r];
      }
      device->set_vertex_shader_constant(BONE_REGISTER + first * 3, block, n * 3);
    }
    return;
  }
  // A draw without a frame has its vertices in world space already. The identity must still be
  // set, or the previous draw's matrix would stay in force.
  GpuMatrix world = GpuMatrix::identity();
  if (frame) world = to_gpu(*const_cast<Frame*>(frame)->get_world_matrix());
  device->set_transform(D3DTS_WORLD, &world);
  // The two-matrix blend format moves its weighted vertices between the first Frame and the second.
  if (format == 8) {
    GpuMatrix second = GpuMatrix::identity();
    if (frame && bone_count > 1) second = to_gpu(*const_cast<Frame*>(frame + 1)->get_world_matrix());
    device->set_transform(D3DTS_WORLD1, &second);
  }
}

// Draws the batch's plain records, then its indexed ones. The lights and material must be set
// before; the transforms and vertex format are set here for each draw.
void RenderQueue::draw_batch(Batch& b) {
  GpuDevice* device = render_device.device;
  const uint32_t format = static_cast<uint32_t>(b.key.vertex_format) % VERTEX_FORMAT_COUNT;
  const uint32_t stride = get_vertex_format(format).stride;
  const uint32_t type = static_cast<uint32_t>(b.key.primitive_type);
  // Records past the cursor are left over from earlier frames and must not be drawn.
  for (size_t i = 0; i < b.plain_cursor && i < b.plain.size(); ++i) {
    const PlainDraw& d = b.plain[i];
    if (d.primitive_count == 0) continue;
    set_world(d.frame, d.bone_count, format);
    if (d.buffer) {
      GpuResult r = device->set_stream_source(0, d.buffer, stride);
      if (r != D3D_OK) error_reporter.fatal("Cannot set vertex buffer (%s)", RenderDevice::error_text(r));
      render_device.want_vertex_format(static_cast<uint8_t>(format));
      render_device.set_material_states(0);
      device->draw_primitive(type, d.first_vertex, d.primitive_count);
      // This draw goes straight to the device and not through render_device.draw_primitive, so its
      // primitives are added to the statistics here.
      render_device.count_primitives(0, d.primitive_count);
    } else {
      render_device.append_vertices(static_cast<uint8_t>(format), d.vertices, d.vertex_count);
      render_device.set_material_states(0);
      render_device.draw_primitive(type, 0, d.primitive_count);
    }
  }
  for (size_t i = 0; i < b.indexed_cursor && i < b.indexed.size(); ++i) {
    const IndexedDraw& d = b.indexed[i];
    if (d.primitive_count == 0) continue;
    set_world(d.frame, d.bone_count, format);
    if (d.vertex_buffer) {
      GpuResult r = device->set_stream_source(0, d.vertex_buffer, stride);
      if (r != D3D_OK) error_reporter.fatal("Cannot set vertex buffer (%s)", RenderDevice::error_text(r));
      r = device->set_indices(d.index_buffer, 0);
      if (r != D3D_OK) error_reporter.fatal("Cannot set index buffer (%s)", RenderDevice::error_text(r));
      render_device.want_vertex_format(static_cast<uint8_t>(format));
      render_device.set_material_states(0);
      device->draw_indexed_primitive(type, d.low, d.vertex_count, d.first_index, d.primitive_count);
      render_device.count_primitives(0, d.primitive_count);
    } else {
      // Indices are rebased to the lowest vertex in use.
      render_device.append_vertices(static_cast<uint8_t>(format), d.vertices + size_t(d.low) * stride,
                                    d.vertex_count);
      // The base is minus low in 16-bit arithmetic: for low 5 it is 0xFFFB, and index 9 plus that
      // wraps to 4. The mask makes it 0 when low is 0.
      render_device.append_indices(d.indices + d.first_index, d.index_count, (0x10000u - d.low) & 0xFFFFu);
      render_device.set_material_states(0);
      render_device.draw_indexed_primitive(type, 0, d.primitive_count);
    }
  }
}

// Draws the batches whose material has this pass word; a batch without a material counts as 0. The
// lists are merged by light set: with sets 1, 3 in the first list and 1, 2 in the second, the
// order is first 1, second 1, second 2, first 3. The draws are not consumed, so flush can run
// again for another pass word in the same display frame.
void RenderQueue::flush(Scene& scene, Camera& camera, int pass) {
  GpuDevice* device = render_device.device;
  if (!device) return;
  const int32_t frame = static_cast<int32_t>(frame_clock.display_frames);
  for (Pass& p : passes_) p.cursor = 0;
  bool first = true;
  BatchKey previous;
  const LightSet* previous_set = nullptr;
  for (;;) {
    int32_t smallest = 0;
    bool any = false;
    for (Pass& p : passes_) {
      if (p.cursor >= p.batches.size()) continue;
      const int32_t h = p.batches[p.cursor].key.light_set;
      if (!any || h < smallest) smallest = h;
      any = true;
    }
    // Each list is sorted, so once the smallest light set lies beyond the pool, so do all the
    // rest.
    if (!any || smallest > light_set_pool_size()) break;
    for (Pass& p : passes_) {
      while (p.cursor < p.batches.size() && p.batches[p.cursor].key.light_set <= smallest) {
        // The cursor moves on even for a batch that is skipped below; otherwise the outer loop
        // would find the same light set again and never end.
        Batch& b = p.batches[p.cursor++];
        if (b.last_used != frame) continue;
        const QueuedMaterial* material = pooled_material(b.key.material);
        const uint32_t pass_word = material ? material->pass : 0;
        if (!RenderDevice::same_state(pass_word, static_cast<uint32_t>(pass))) continue;
        const BatchKey& key = b.key;
        // The comparison is with the last batch drawn, not the last one visited, because skipped
        // batches leave the device state as it was.
        if (first || key.light_set != previous.light_set) {
          // The old set goes off before the new one comes on, so that a light in both ends up
          // enabled.
          set_lights(previous_set, false);
          const LightSet* set = key.light_set >= 1 && key.light_set <= light_set_pool_size()
                                    ? &light_sets_[static_cast<size_t>(key.light_set - 1)]
                                    : nullptr;
          set_lights(set, true);
          const uint8_t unlit = set ? set->unlit : 0;
          // The scene's flag records the present lighting state, so lighting is switched only when
          // the set's unlit flag differs from it.
          if (unlit != scene.lights_off) {
            if (unlit)
              scene.disable_lights();
            else
              scene.enable_lights();
            scene.lights_off = unlit;
          }
          previous_set = set;
        }
        if (first || key.flags != previous.flags)
          render_device.want_flags(camera.fog_flags() | static_cast<uint32_t>(key.flags));
        if ((first || key.material != previous.material) && material) {
          device->set_material(&material->colours);
          for (uint32_t s = 0; s < 4; ++s)
            device->set_texture(s, material->textures[s] ? material->textures[s]->base : nullptr);
          render_device.want_render_mode(material->render_mode);
          render_device.want_stage_mode(material->stage_mode);
          render_device.want_state_c(material->state_c);
          render_device.want_state_d(material->state_d);
          render_device.want_vertex_format(static_cast<uint8_t>(key.vertex_format));
          // The wanted words must be applied before the fog is set up, since the fog code below
          // reads the applied flags and the applied fog stage.
          render_device.set_material_states(0);
          if (render_device.shader_cache)
            render_device.shader_cache->scatter_params().distance_modifier = 1.0f;
          if (render_device.get_applied_flags() & 0xEu)
            camera.apply_fog(render_device.get_fog_stage());
          else if (camera.get_fog())
            camera.get_fog()->disable();
        }
        draw_batch(b);
        previous = key;
        first = false;
      }
    }
  }
  // Leaves none of the queue's lights switched on for whatever is drawn next.
  set_lights(previous_set, false);
}
