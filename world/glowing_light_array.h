// The glow lights of the scenario (global `glowing_light_array`): camera-facing halos at lit items'
// lamps and torches. Each fades toward its distance fade (full within 1000 of the view's target, none
// beyond 2500) while seen and out while hidden; one light per tick, in turn, is tested for
// occlusion. Also the lens flare toward the sun, which the light system owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/colour.h"
#include "engine3d/math3d.h"
#include "foundation/record_array.h"

class Camera;
class Scene;
class SceneSprite;

class GlowLight {
 public:
  GlowLight() = default;
  ~GlowLight();
  GlowLight(const GlowLight&) = delete;
  GlowLight& operator=(const GlowLight&) = delete;

  void init(int32_t kind, const D3DVECTOR& position, const D3DVECTOR& direction, float size,
            const char* texture, uint32_t now);
  // One tick at game time `now`; with `test` the occlusion test runs. 1 when the light was tested
  // (it is in range and has a halo).
  int update(bool test, uint32_t now, Camera& camera, Scene* scene);
  void draw(Camera& camera);

  int32_t recno = 0;
  int32_t kind = 0;
  D3DVECTOR direction{0.0f, 0.0f, 0.0f};
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float size = 0.0f;
  uint8_t seen = 0;
  float alpha = 0.0f;
  float fade = 0.0f;
  uint32_t last_update = 0;
  SceneSprite* sprite = nullptr;

 private:
  void rise(float step);
  void sink(float step);
};

// The distance fade of a halo at `distance` from the view's target.
float glow_distance_fade(float distance);

class GlowingLightArray {
 public:
  GlowingLightArray() : slots_("GlowingLightArray") {}
  GlowingLightArray(const GlowingLightArray&) = delete;
  GlowingLightArray& operator=(const GlowingLightArray&) = delete;

  void init() { deinit(); }
  void deinit();
  // A new halo in the most recently freed slot, else at the end; its record number.
  int add(int32_t kind, float x, float y, float z, float dx, float dy, float dz, float size,
          const char* texture);
  // Removing a record that is 0, past the end or already free is fatal ("GlowingLightArray[]").
  void remove(int recno) { slots_.del(recno); }
  bool is_free(int recno) const { return slots_.is_free(recno); }
  GlowLight* operator[](int recno) const { return slots_[recno]; }
  int count() const { return slots_.size(); }

  // One logic tick against the main camera and its scene.
  void update();
  void update(uint32_t now, Camera& camera, Scene* scene);
  void draw(Camera& camera);

  int32_t cursor = 1;

 private:
  RecordArray<GlowLight> slots_;
};

extern GlowingLightArray glowing_light_array;

// A row of flare bitmaps along the line from the screen's centre through the sun, fading out over
// `fade_distance` pixels once the sun leaves the screen.
struct LensFlareElement {
  Colour colour;
  int16_t size = 0;
  float position = 0.0f;  // 1 at the sun, 0 at the centre, negative beyond it
  std::string bitmap;
};

// One element as drawn: its bitmap stretched to the square from (left, top) to (right, bottom).
struct LensFlareQuad {
  const LensFlareElement* element = nullptr;
  Colour colour;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class LensFlare {
 public:
  void init(int16_t fade_distance, float minimum, float maximum, int16_t centre_x, int16_t centre_y);
  void add_element(Colour colour, int16_t size, float position, const char* bitmap);
  void free();
  bool is_initialised() const { return initialised_; }
  // The elements to draw for a sun at screen (x, y) on a screen of that size.
  std::vector<LensFlareQuad> layout(int32_t x, int32_t y, float intensity, int32_t screen_width,
                                    int32_t screen_height) const;

  std::vector<LensFlareElement> elements;
  int16_t fade_distance = 0;
  float minimum = 0.0f, maximum = 0.0f;
  int16_t centre_x = 0, centre_y = 0;

 private:
  bool initialised_ = false;
};
