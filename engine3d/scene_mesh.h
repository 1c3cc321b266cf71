// What the scene, its sectors and cameras need of a mesh. The model subsystem's mesh class derives
// from it; a test or tool may implement it with plain vertex buffers. Draw passes: type 1 opaque
// (front to back), type 2 transparent (back to front).
//
// Drawing a mesh directly: state the wanted words on `render_device` (render mode, stage mode,
// flags = `camera.fog_flags()` | own flags, vertex format), `render_device.set_material_states`,
// then `camera.apply_fog(render_device.get_fog_stage())`, then draw.
// Queuing a mesh: see render_queue.h.
#pragma once

#include <cstdint>

#include "engine3d/colour.h"
#include "engine3d/math3d.h"

class Camera;
class Frame;
class Light;
class RenderQueue;
class Texture;

// The material that replaces every material of a mesh for one draw (the projector pass).
struct MaterialOverride {
  uint32_t render_mode = 0;
  uint32_t flags = 0;
  uint32_t stage_mode = 0;
  Texture* textures[4] = {};
};

// A shadow volume built for one light: vertices of vertex format 1 and a triangle index list.
struct ShadowVolume {
  const void* vertices = nullptr;
  uint32_t vertex_count = 0;
  const uint16_t* indices = nullptr;
  uint32_t index_count = 0;
  int32_t camera_inside = 0;  // the eye lies inside the volume
};

// The operations with a body answer as a mesh that lacks the feature; a mesh overrides what it has.
class SceneMesh {
 public:
  virtual ~SceneMesh() = default;

  virtual bool has_geometry() const = 0;
  // Draws the mesh for pass `type` (flags 0 in the scene's calls).
  virtual void render(Camera& camera, int type, int flags) = 0;
  // The same through a render queue.
  virtual void queue_render(RenderQueue&, Camera&, int) {}
  // The mesh's first frame (its placement); the sky mesh is moved to the eye through it.
  virtual Frame* get_frame() = 0;
  virtual void mark_changed(uint32_t) {}

  // The distance fade of far meshes.
  virtual void set_tint(D3DCOLOR) {}
  virtual void set_tint_enabled(int) {}
  // Clears these bits of every material's flag word.
  virtual void clear_material_flags(uint32_t) {}
  // Sets every material's flag word (16 and 17 draw the two sides of a shadow mesh).
  virtual void set_material_flags(uint32_t) {}

  // Materials as the camera's sky colour and reflection pass read them.
  virtual int mesh_material_count() const { return 0; }
  virtual uint32_t material_stage_mode(int) const { return 0; }
  virtual float material_reflection(int) const { return 0.0f; }
  virtual Texture* material_texture(int, int) const { return nullptr; }

  // Draws the mesh once with every material replaced by `replacement`, then restores them.
  virtual void render_with_material(Camera&, int, const MaterialOverride&) {}

  // Stencil shadows: the volume of the mesh placed by `world` for one light, extruded by
  // `extrusion`; false when none could be built.
  virtual bool build_shadow_volume(Camera&, const Light&, const D3DMATRIX&, float, ShadowVolume&) {
    return false;
  }

  // Mirrors and reflections.
  virtual bool has_transparent_material() const { return false; }
  virtual void render_mirror(Camera&) {}
  // Draws the reflection of material `material` into `target`; the texture transform of the
  // reflection goes to `out`. False when nothing was drawn.
  virtual bool draw_reflection(int, Camera&, Texture*, D3DMATRIX&) { return false; }
  // Keeps the reflection's texture transform and the stage it applies to for a material.
  virtual void keep_reflection(int, int, const D3DMATRIX&) {}
  // Some material is drawn in pass `pass`.
  virtual bool draws_in_pass(int) const { return false; }

  // Vertex lighting baked by a sector: the mesh calls the visitor for every vertex with its world
  // position, its world normal (null for a format without one) and its diffuse colour word.
  class VertexVisitor {
   public:
    virtual void vertex(const D3DVECTOR& position, const D3DVECTOR* normal, uint32_t& diffuse) = 0;

   protected:
    ~VertexVisitor() = default;
  };
  // False when the mesh has no vertex colours to bake into.
  virtual bool visit_vertices(VertexVisitor&) { return false; }
  // The world sphere of the actor the mesh belongs to; false for a mesh of no actor.
  virtual bool owner_sphere(Sphere&) const { return false; }
};
