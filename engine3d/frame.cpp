/*
 * Keeps a tree of transforms whose world matrices are rebuilt on request. invalidate marks the one
 * frame; update first climbs to the root, then on the way back down rebuilds each frame that is
 * marked or whose parent was rebuilt.
 */
#include "engine3d/frame.h"

#include "engine3d/math3d.h"

Frame::Frame() {
  matrix_identity(local);
  world = local;
}

Frame::Frame(void* context, Callback cb) : Frame() {
  callback = cb;
  callback_context = context;
}

Frame::~Frame() {
  detach();
  while (first_child) first_child->detach();
}

void Frame::set_callback(void* context, Callback cb) {
  callback = cb;
  callback_context = context;
}

void Frame::set_parent(Frame* p) {
  if (p == parent) return;
  // A frame under itself would loop for ever.
  for (Frame* a = p; a; a = a->parent) {
    if (a == this) return;
  }
  if (parent) {
    if (prev_sibling) {
      prev_sibling->next_sibling = next_sibling;
    } else {
      parent->first_child = next_sibling;
    }
    if (next_sibling) {
      next_sibling->prev_sibling = prev_sibling;
    } else {
      parent->last_child = prev_sibling;
    }
    parent = prev_sibling = next_sibling = nullptr;
  }
  if (p) {
    parent = p;
    prev_sibling = p->last_child;
    next_sibling = nullptr;
    if (p->last_child) {
      p->last_child->next_sibling = this;
    } else {
      p->first_child = this;
    }
    p->last_child = this;
  }
}

void Frame::invalidate() {
  dirty = 1;
  if (callback) callback(callback_context);
}

int32_t Frame::update() {
  if (parent && parent->update()) dirty = 1;
  if (!dirty) return 0;
  if (parent) {
    matrix_multiply(world, local, parent->world);
  } else {
    world = local;
  }
  if (callback) callback(callback_context);
  // The climb tells only the asking child that its parent changed. The others learn it from this
  // mark when they are asked later, by which time the parent is clean again.
  for (Frame* c = first_child; c; c = c->next_sibling) c->dirty = 1;
  dirty = 0;
  return 1;
}
