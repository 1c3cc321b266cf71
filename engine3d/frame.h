// A node of a transform hierarchy: local matrix relative to the parent, links to parent and children,
// and a world matrix (local x parent world) rebuilt on demand. Owners write `local` and then call
// invalidate(); readers ask get_world_matrix(). The skin reads the world matrices of consecutive
// frames sizeof(Frame) bytes apart.
#pragma once

#include <cstdint>

#include "platform/d3d_types.h"

class Frame {
 public:
  // Called with the context on every invalidation and every rebuild.
  using Callback = void (*)(void* context);

  Frame();
  Frame(void* context, Callback callback);
  // Unlinks the frame from its parent and its children (owners normally detach first).
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  void set_callback(void* context, Callback callback);
  // Moves the frame to the end of p's child list (null: no parent). The dirty flag is not touched.
  // A parent that is the frame itself or one of its descendants is refused.
  void set_parent(Frame* p);
  void detach() { set_parent(nullptr); }
  // Marks the world matrix stale and calls the callback.
  void invalidate();
  // Brings the world matrix (and the ancestors' on the way) up to date; 1 when it was rebuilt.
  int32_t update();
  const D3DMATRIX* get_world_matrix() {
    update();
    return &world;
  }

  D3DMATRIX local;
  Frame* parent = nullptr;
  Frame* prev_sibling = nullptr;
  Frame* next_sibling = nullptr;
  Frame* first_child = nullptr;
  Frame* last_child = nullptr;
  int32_t dirty = 0;
  D3DMATRIX world;
  Callback callback = nullptr;
  void* callback_context = nullptr;
};
