// A fixed-function light owned by a scene or a sector. It keeps its placement as angles and a
// position (types 2 and 3 through a Frame), builds the device light record when something changed,
// and switches itself on and off on the device around the drawing of its owner. Ambient lights are
// no device lights: the enabled ones are summed into the AMBIENT render state. Callers change the
// public fields and then call invalidate().
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/colour.h"
#include "engine3d/math3d.h"
#include "platform/gpu/gpu_types.h"

class Frame;
class Light;

// A list of lights kept by some owner outside the scene; a light that names it as its owner
// removes itself from it when destroyed.
using LightList = std::vector<Light*>;

class Light {
 public:
  enum Type : int32_t { AMBIENT = 0, DIRECTIONAL = 1, SPOT = 2, POINT = 3 };
  static constexpr int MAX_AMBIENT = 16;

  Light() = default;
  ~Light();
  Light(const Light&) = delete;
  Light& operator=(const Light&) = delete;

  // Sets the type and the defaults; spot and point lights get their own Frame.
  void init(int32_t light_type);
  Frame* get_frame() const { return frame; }
  void invalidate() { dirty = 1; }
  static void on_frame_changed(void* light);

  // On, not baked, of a known type, and spot and point lights have their frame.
  bool is_usable() const;
  // Rebuilds the device record when something changed; 1 when rebuilt.
  int update();
  void enable();
  void disable();

  // Takes the other light's type, placement and parameters (its frame's world matrix as the own
  // frame's local matrix).
  void copy(const Light& other);
  // Same type and the same parameters.
  bool equals(const Light& other) const;

  bool casts_shadows() const { return casts_shadows_ != 0; }
  void set_casts_shadows(int32_t flag) { casts_shadows_ = flag; }
  bool is_on() const { return on != 0; }
  bool is_baked() const { return baked != 0; }
  int32_t device_index() const { return device_index_; }
  const GpuLight& record() const { return record_; }

  // The enabled ambient lights summed per channel (each clamped to 255), alpha 255.
  static D3DCOLOR sum_ambient();
  static int ambient_count();
  // Empties the ambient list (a new device, tests).
  static void reset_ambient_list();

  int32_t type = AMBIENT;
  Frame* frame = nullptr;      // owned; spot and point lights
  LightList* owner = nullptr;  // the list the light leaves when destroyed

  // The parameter block: copied and compared whole by copy() and equals().
  D3DVECTOR position{0.0f, 0.0f, 0.0f};
  float heading = 0.0f;
  float pitch = 1.5707964f;
  float distance = 0.0f;  // offset back along the direction
  float theta = 1.5707964f;
  float phi = 1.5707964f;
  float range = 10000.0f;
  float intensity = 1.0f;
  Colour colour{240, 240, 240, 255};
  Sphere sphere;  // area of influence
  float attenuation[3] = {1.0f, 1.0f, 0.0f};
  int32_t casts_shadows_ = 0;
  uint8_t on = 1;
  uint8_t baked = 0;

  int32_t dirty = 1;
  int32_t queue_handle = 0;  // slot in a render queue's light pool

 private:
  GpuLight record_;
  int32_t device_index_ = -1;
};
