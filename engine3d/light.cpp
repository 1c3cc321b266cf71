/*
 * Describes lights and switches them on and off on the device. enable calls update, which rebuilds
 * the stored record when the light or its frame changed, and then hands that record to a device
 * index taken from render_device; disable gives the index back. Ambient lights take no index:
 * enable and disable edit one list shared by all lights, whose summed colours become the ambient
 * render state.
 */
#include "engine3d/light.h"

#include <algorithm>

#include "engine3d/frame.h"
#include "engine3d/render_device.h"
#include "foundation/error_reporter.h"

namespace {

// The enabled ambient lights; the same light may stand in it more than once.
Light* ambient_list[Light::MAX_AMBIENT];
int ambient_used = 0;
bool ambient_warned = false;

void set_ambient_state() {
  if (render_device.device) render_device.device->set_render_state(D3DRS_AMBIENT, Light::sum_ambient());
}

GpuColourValue scaled(const Colour& c, float intensity) {
  D3DCOLORVALUE v;
  c.to_float_scaled(&v, intensity);
  return {v.r, v.g, v.b, v.a};
}

}  // namespace

Light::~Light() {
  // A light deleted while switched on leaves neither a slot on nor a stale ambient entry.
  if (device_index_ >= 0) disable();
  // A light enabled twice stands here twice, so all its entries go; one left behind would be a
  // dead pointer for sum_ambient.
  ambient_used =
      static_cast<int>(std::remove(ambient_list, ambient_list + ambient_used, this) - ambient_list);
  delete frame;
  frame = nullptr;
  if (owner) {
    auto it = std::find(owner->begin(), owner->end(), this);
    if (it != owner->end()) owner->erase(it);
  }
}

void Light::init(int32_t light_type) {
  type = light_type;
  delete frame;
  frame = nullptr;
  if (type == SPOT || type == POINT) frame = new Frame(this, &Light::on_frame_changed);
  position = {0.0f, 0.0f, 0.0f};
  heading = 0.0f;
  // A quarter turn: matrix_orientation then points the light straight down, along negative z.
  pitch = 1.5707964f;
  distance = 0.0f;
  theta = phi = 1.5707964f;
  range = 10000.0f;
  intensity = 1.0f;
  colour = Colour(240, 240, 240, 255);
  attenuation[0] = 1.0f;
  attenuation[1] = 1.0f;
  attenuation[2] = 0.0f;
  casts_shadows_ = 0;
  on = 1;
  baked = 0;
  sphere.centre = position;
  sphere.radius = range;
  dirty = 1;
}

void Light::on_frame_changed(void* light) {
  static_cast<Light*>(light)->invalidate();
}

bool Light::is_usable() const {
  if (!on || baked || type < AMBIENT || type > POINT) return false;
  return (type != SPOT && type != POINT) || frame;
}

// Heading, pitch, distance and position go into the frame's local matrix, which is thus
// overwritten at each rebuild; the record takes its place and direction from the resulting world
// matrix. Lights without a frame use the computed matrix as it is.
int Light::update() {
  // Also catches a parent frame that moved without any change to the light itself.
  if (frame && frame->update()) dirty = 1;
  if (!dirty) return 0;
  record_ = GpuLight();
  D3DMATRIX m;
  matrix_orientation(m, heading, pitch, 0.0f, distance);
  matrix_multiply_translation(m, position);
  const D3DMATRIX* placed = &m;
  if (frame) {
    frame->local = m;
    frame->invalidate();
    placed = frame->get_world_matrix();
  }
  const GpuColourValue black{0.0f, 0.0f, 0.0f, 1.0f};
  const GpuColourValue lit = scaled(colour, intensity);
  switch (type) {
    case AMBIENT:
      record_.type = D3DLIGHT_DIRECTIONAL;
      record_.diffuse = record_.specular = black;
      record_.ambient = lit;
      break;
    case DIRECTIONAL:
    case SPOT:
    case POINT:
      record_.type = type == DIRECTIONAL ? D3DLIGHT_DIRECTIONAL
                     : type == SPOT      ? D3DLIGHT_SPOT
                                         : D3DLIGHT_POINT;
      record_.ambient = GpuColourValue{0.0f, 0.0f, 0.0f, 0.0f};
      record_.diffuse = record_.specular = lit;
      break;
    default:
      break;
  }
  // Row 3 of the matrix holds the position and row 2 its z axis, the way the light shines.
  record_.position = {placed->m[3][0], placed->m[3][1], placed->m[3][2]};
  record_.direction = {placed->m[2][0], placed->m[2][1], placed->m[2][2]};
  record_.range = range;
  record_.falloff = 1.0f;
  record_.attenuation0 = attenuation[0];
  record_.attenuation1 = attenuation[1];
  record_.attenuation2 = attenuation[2];
  record_.theta = theta;
  record_.phi = phi;
  // Cleared last, because frame->invalidate above calls back and sets the flag again.
  dirty = 0;
  return 1;
}

void Light::enable() {
  update();
  if (type == AMBIENT) {
    // The list has room for MAX_AMBIENT lights; one more is refused rather than written past it.
    if (ambient_used >= MAX_AMBIENT) {
      if (!ambient_warned) {
        ambient_warned = true;
        error_reporter.warn("Too many ambient lights: at most %d are summed", MAX_AMBIENT);
      }
      return;
    }
    ambient_list[ambient_used++] = this;
    set_ambient_state();
    return;
  }
  if (type < DIRECTIONAL || type > POINT) return;
  // A light enabled twice keeps one slot.
  if (device_index_ >= 0) disable();
  GpuDevice* device = render_device.device;
  if (!device) return;
  const uint32_t index = render_device.alloc_light_index();
  // The index is kept when both calls succeed; otherwise it goes back at once, and a later disable
  // finds -1 and does nothing.
  if (device->set_light(index, &record_) == D3D_OK && device->light_enable(index, 1) == D3D_OK) {
    device_index_ = static_cast<int32_t>(index);
  } else {
    render_device.free_light_index(index);
  }
}

// An ambient light loses one entry per call, so enable and disable pair up. A device light without
// an index is left alone, so a second call has no effect.
void Light::disable() {
  if (type == AMBIENT) {
    // Lights switched off in reverse order are found at the end without a search.
    if (ambient_used > 0 && ambient_list[ambient_used - 1] == this) {
      --ambient_used;
    } else {
      for (int i = ambient_used - 1; i >= 0; --i) {
        if (ambient_list[i] != this) continue;
        // Closes the gap and keeps the order: A B C without B becomes A C.
        std::copy(ambient_list + i + 1, ambient_list + ambient_used, ambient_list + i);
        --ambient_used;
        break;
      }
    }
    set_ambient_state();
    return;
  }
  if (type < DIRECTIONAL || type > POINT || device_index_ < 0) return;
  if (render_device.device) render_device.device->light_enable(static_cast<uint32_t>(device_index_), 0);
  render_device.free_light_index(static_cast<uint32_t>(device_index_));
  device_index_ = -1;
}

// The owner, the device index and the queue handle stay this light's own.
void Light::copy(const Light& other) {
  type = other.type;
  if (other.frame) {
    if (!frame)
      frame = new Frame();
    else
      frame->detach();
    // The world matrix already includes the other frame's parents, so this frame must have none,
    // or a parent would be applied on top.
    frame->local = *other.frame->get_world_matrix();
    frame->invalidate();
  } else {
    delete frame;
    frame = nullptr;
  }
  position = other.position;
  heading = other.heading;
  pitch = other.pitch;
  distance = other.distance;
  theta = other.theta;
  phi = other.phi;
  range = other.range;
  intensity = other.intensity;
  colour = other.colour;
  sphere = other.sphere;
  std::copy(other.attenuation, other.attenuation + 3, attenuation);
  casts_shadows_ = other.casts_shadows_;
  on = other.on;
  baked = other.baked;
  dirty = 1;
}

bool Light::equals(const Light& other) const {
  return type == other.type && position == other.position && heading == other.heading &&
         pitch == other.pitch && distance == other.distance && theta == other.theta && phi == other.phi &&
         range == other.range && intensity == other.intensity && colour == other.colour &&
         sphere.centre == other.sphere.centre && sphere.radius == other.sphere.radius &&
         std::equal(attenuation, attenuation + 3, other.attenuation) &&
         casts_shadows_ == other.casts_shadows_ && on == other.on && baked == other.baked;
}

// Sums in 32 bits and clamps afterwards: two lights of 240 give 480, then 255. An empty list gives
// opaque black.
D3DCOLOR Light::sum_ambient() {
  uint32_t r = 0, g = 0, b = 0;
  for (int i = 0; i < ambient_used; ++i) {
    r += ambient_list[i]->colour.r;
    g += ambient_list[i]->colour.g;
    b += ambient_list[i]->colour.b;
  }
  r = std::min(r, 255u);
  g = std::min(g, 255u);
  b = std::min(b, 255u);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

int Light::ambient_count() {
  return ambient_used;
}

void Light::reset_ambient_list() {
  ambient_used = 0;
  ambient_warned = false;
}
