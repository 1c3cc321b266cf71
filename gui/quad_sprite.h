// A flat textured rectangle standing in the 3D world: a glow, the moon, a weather sheet, a life bar
// or a name label. It owns one small plane holding a unit quad; each frame `update` turns and
// scales that plane for the camera by its orientation mode, moves it toward the camera by `offset`
// and along with the camera by the follow factors (parallax). Labels carry text instead: glyph
// quads written into the plane in pixels (`set_rect`, `add_rect`) and then normalised to the unit
// square (`centre`), so that the width and height give the label's world size.
//
// Orientation modes: 0 faces the camera completely; 1 lies flat and turns with the camera's heading
// and roll; 2 stands upright and turns with the camera's heading and roll; 3 stands upright and turns
// about the world Z axis toward the camera's position. Any other mode keeps a fixed orientation.
#pragma once

#include <cstdint>

#include "engine3d/colour.h"
#include "engine3d/math3d.h"
#include "engine3d/scene_sprite.h"
#include "models/plane.h"

class BmpRes;
class Camera;
class Texture;

// The sprite's plane: a mesh of the model code, which the scene draws for its camera.
class SpritePlane : public Plane {
 public:
  SpritePlane();
};

class QuadSprite : public SceneSprite {
 public:
  // Render-queue mode of the sprite's plane.
  static constexpr int32_t QUEUE_MODE = 5;
  // The material of a label's text: alpha blended and alpha tested, with depth.
  static constexpr uint32_t TEXT_PRESET = 6;
  static constexpr uint32_t TEXT_STAGE_MODULATE = 0x20000;  // text mode 0: texture x vertex colour
  static constexpr uint32_t TEXT_STAGE_COLOUR = 0x20001;    // text mode 1: vertex colour, texture alpha

  QuadSprite() = default;
  ~QuadSprite() override;
  QuadSprite(const QuadSprite&) = delete;
  QuadSprite& operator=(const QuadSprite&) = delete;

  // Builds the plane; nothing when already created. A texture name the manager cannot find leaves
  // the quad untextured. Answers the sprite.
  QuadSprite* create(float px, float py, float pz, float w, float h, const char* texture_name,
                     int16_t orientation, Colour colour, float toward_camera, float fx, float fy, float fz,
                     uint32_t preset, uint32_t stage_mode, int32_t pass);
  // Frees and deletes the plane unless `keep` (its owner took it over); then not created.
  void destroy(int keep) override;

  // Places the plane's frame for this camera.
  void update(Camera& camera) override;
  // Where the sprite is drawn for that camera: the position moved toward the camera by the offset
  // and along with it by the follow factors.
  void offset_position(D3DVECTOR& out, Camera& camera);
  D3DVECTOR offset_position(Camera& camera, float radius) override;
  // The scene's visibility radius is the larger of these: the full size, a safe margin.
  float half_width() const override { return width_; }
  float half_height() const override { return height_; }
  SpritePlane* plane() override { return plane_; }
  // The scale that keeps a sprite at `at` the same size on screen: the eye's distance to the point
  // over its distance to where that line meets the camera's near plane; the first in `far`.
  static float screen_scale(Camera& camera, const float at[3], float* far);

  void set_position(float px, float py, float pz);
  D3DVECTOR world_position() const override { return {x, y, z}; }
  void set_width(float w) { width_ = w; }
  void set_height(float h) { height_ = h; }
  float width() const { return width_; }
  float height() const { return height_; }
  bool is_created() const { return created != 0; }
  // The colour of the first four vertices (the unit quad); the plane is marked changed.
  void set_colour(Colour c);
  // The colour of the first vertex (white without a plane).
  void colour(Colour& out) const;

  // Text quads in pixels, x to the right and y down (drawn as local Y and Z up): `set_rect` appends
  // one with a new material for the texture (pass 1, preset 6, stage word by text mode) and answers
  // the material's index, or -1 when the texture is missing or not loaded; `add_rect` appends one
  // with an existing material. Quarter turns rotate the texture as on the 2D layers. Both answer -1
  // (and add nothing) without a plane or past the 16-bit index range.
  int32_t set_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Colour colour, Texture* texture,
                   int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t turns, int text_mode);
  int32_t add_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Colour colour, Texture* texture,
                   int32_t material, int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t turns);
  // Maps every vertex into the unit square: the extent in Y and Z (the origin included) becomes
  // -0.5..0.5.
  void centre();
  // An interface picture as a text quad at x, y (no half-pixel shift), its source rectangle relative
  // to the picture's as on the 2D layers; answers the material index or -1 when the table is not
  // loaded, the name is missing or its texture is not loaded.
  int32_t set_bitmap(int16_t x, int16_t y, const char* name, const BmpRes* res, Colour colour, int16_t sx1,
                     int16_t sy1, int16_t sx2, int16_t sy2, int16_t turns, int text_mode);

  // The frame matrix of the last update (scale x rotation, translation = drawn position).
  const D3DMATRIX& matrix() const { return matrix_; }

 private:
  int32_t add_quad(float left, float top, float right, float bottom, Colour colour, Texture* texture,
                   int32_t material, int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t turns);
  int32_t add_text_material(Texture* texture, int text_mode);

  SpritePlane* plane_ = nullptr;
  float width_ = 0.0f, height_ = 0.0f;
  D3DMATRIX matrix_{};

 public:
  uint8_t created = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;                       // world position, Z up
  int16_t mode = 0;                                         // orientation mode
  float offset = 0.0f;                                      // distance moved toward the camera when drawn
  float follow_x = 0.0f, follow_y = 0.0f, follow_z = 0.0f;  // parts of the camera position added
};
