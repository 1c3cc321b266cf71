/*
 * Advances four global effect systems in a fixed order, handing the camera only to weather and
 * clouds.
 */
#include "world/world_effects.h"

#include "world/cloud_layer.h"
#include "world/glowing_light_array.h"
#include "world/modify_light_array.h"
#include "world/weather_system.h"

void process_world_effects(Camera& camera) {
  modify_light_array.update();
  glowing_light_array.update();
  process_weather(camera);
  cloud_layer.follow_camera(camera);
}
