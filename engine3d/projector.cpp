/*
 * Holds a counted reference to a texture and builds the matrix from camera space to texture
 * coordinates, passing through world space, the projector's own space and an orthographic box.
 */
#include "engine3d/projector.h"

#include "engine3d/engine_imports.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"

Projector::~Projector() {
  if (texture) texture_array.release(texture);
  texture = nullptr;
}

void Projector::set_texture(Texture* t) {
  if (t) texture_array.add_ref(t);
  if (texture) texture_array.release(texture);
  texture = t;
}

void Projector::update_matrix(const D3DMATRIX& camera_to_world, D3DMATRIX& out) const {
  // A disabled projector leaves out untouched.
  if (disabled) return;
  D3DMATRIX m = camera_to_world;
  D3DMATRIX p;
  matrix_orientation(p, heading, pitch, roll, 200.0f);
  matrix_multiply_translation(p, position);
  matrix_inverse(p);
  matrix_multiply(m, p);
  D3DMATRIX ortho;
  d3dx_matrix_ortho_lh(&ortho, width, height, 50.0f, 4000.0f);
  matrix_multiply(m, ortho);
  D3DMATRIX s;
  matrix_identity(s);
  // Halving turns -1..1 into -0.5..0.5, still centred on 0, so the rotation below spins about the
  // texture's middle. The 0.5 shift must therefore come last: x = -1 becomes -0.5, then,
  // unrotated, 0.
  s.m[0][0] = 0.5f;
  s.m[1][1] = 0.5f;
  matrix_multiply(m, s);
  if (rotation_speed != 0.0f) {
    // An item's projector turns from the start of the item's state; a deleted item's with the clock.
    uint32_t t = frame_clock.game_ms;
    uint32_t start = 0;
    if (item && engine_imports.item_state_start(item, start)) t -= start;
    D3DMATRIX r;
    matrix_rotation_z(r, static_cast<float>(t) * rotation_speed);
    matrix_multiply(m, r);
  }
  matrix_multiply_translation(m, D3DVECTOR{0.5f, 0.5f, 0.0f});
  out = m;
}
