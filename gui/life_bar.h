// The life-bar sprite that unit status bars and the workshop's progress bar share: the "LifeBarre"
// frame with a background and a fill quad of a bar texture inside it.
#pragma once

#include "gui/quad_sprite.h"

struct Vertex24;

namespace life_bar {

// The fill's insets inside the frame (in the frame's unit square) and its texture's extent.
inline constexpr float FILL_LEFT = 3.0f / 64.0f, FILL_RIGHT = 11.0f / 64.0f;
inline constexpr float FILL_TOP = 3.0f / 16.0f, FILL_BOTTOM = 15.0f / 32.0f;
inline constexpr float FILL_U = 0.78125f, FILL_V = 0.625f;

// The sprite's vertices: the frame's four, then the background's and the fill's.
Vertex24* vertices(QuadSprite& sprite);

// A 16 x 2 bar at (x, y, z) whose background and fill show `fill_texture`. The background stands
// `lift` in front of the frame (toward the eye, so that the depth test never hides it behind the
// frame) and the fill `lift + fill_extra_lift`. Null when no plane could be made.
QuadSprite* make(float x, float y, float z, const char* fill_texture, float lift, float fill_extra_lift);

}  // namespace life_bar
