// The workshop's progress bar: a life-bar frame with a fill over the building, kept the same size on
// screen and hidden from afar outside the command mode.
#include <algorithm>

#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "gui/life_bar.h"
#include "gui/quad_sprite.h"
#include "items/workshop.h"
#include "models/material.h"
#include "world/world.h"

namespace {

using life_bar::FILL_LEFT;
using life_bar::FILL_RIGHT;
using life_bar::FILL_U;
constexpr float FILL_LIFT = 0.25f;

}  // namespace

void Workshop::make_bars() {
  if (bar) return;
  // The background and the fill a little in front of the frame, the fill in front of the background.
  bar = life_bar::make(position.x, position.y, position.z + BAR_HEIGHT, "bar_workshop", FILL_LIFT, FILL_LIFT);
}

void Workshop::free_bars() {
  if (!bar) return;
  if (bar_scene_) bar_scene_->remove_sprite(bar);
  bar_scene_ = nullptr;
  delete bar;
  bar = nullptr;
}

void Workshop::draw_bars(Camera& camera, int32_t control_mode) {
  const Place* p = place();
  Scene* scene = p && p->world ? p->world->engine_scene() : nullptr;
  if (!bars_shown || !scene) {
    if (bar && bar_scene_) bar_scene_->remove_sprite(bar);
    bar_scene_ = nullptr;
    return;
  }
  make_bars();
  if (!bar || !bar->plane()) return;
  if (bar_scene_ != scene) {
    if (bar_scene_) bar_scene_->remove_sprite(bar);
    scene->add_sprite(bar);
    bar_scene_ = scene;
  }
  const float at[3] = {p->position.x, p->position.y, p->position.z + BAR_HEIGHT};
  bar->set_position(at[0], at[1], at[2]);
  Vertex24* v = life_bar::vertices(*bar);
  const float w = (v[2].position.y - FILL_RIGHT) - (v[0].position.y + FILL_LEFT);
  const float f = progress();
  // The background shows the same texture as the fill: both end at the elapsed share, so the frame
  // shows the part still to build.
  for (int q = 0; q < 2; ++q) {
    Vertex24* fill = v + 4 + 4 * q;
    fill[2].position.y = v[0].position.y + FILL_LEFT + f * w;
    fill[3].position.y = v[1].position.y + FILL_LEFT + f * w;
    fill[2].tex.u = fill[3].tex.u = FILL_U * f;
  }
  bar->plane()->mark_changed(Plane::CHANGE_VERTICES);

  camera.update_projection();
  float far = 0.0f;
  const float scale = QuadSprite::screen_scale(camera, at, &far);
  float height = 0.06f * scale, width = 0.24f * scale;
  if (far > FAR_DISTANCE && control_mode != COMMAND_MODE) height = width = HIDDEN_SIZE;
  bar->set_height(height);
  bar->set_width(width);
}
