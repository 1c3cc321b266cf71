// The test world (application state 2): the sample valley with a free camera that the arrow keys
// and the mouse move, lit by the light sets at the calendar's time of day. Also the world view's
// sky helpers the world layer imports: the moon sprite and the lens flare toward the sun.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class SceneSprite;
class World;
struct DayClock;

// The map area the test world shows.
inline constexpr const char* TEST_WORLD_MAP = "VALLEY\\VALLEY";
inline constexpr const char* TEST_WALK_AREA = "map\\sample.pfd";
// The relation value nations 1 and 2, and 1 and 3, take towards each other.
inline constexpr int TEST_RELATION_VALUE = -77;
// Where the test world's soldier stands: on the ground before the start view, facing the camera.
inline constexpr float TEST_SOLDIER_X = 8300.0f, TEST_SOLDIER_Y = 15800.0f, TEST_SOLDIER_Z = 117.0f;
inline constexpr float TEST_SOLDIER_FACING = -1.5707964f;
// The test world's fog range and camera planes, and the height of its test quad (its sector lies
// in the box -1000 to 1000 around the origin).
inline constexpr float TEST_FOG_START = 3000.0f, TEST_FOG_END = 3500.0f;
inline constexpr float TEST_NEAR_PLANE = 1.0f, TEST_FAR_PLANE = 4096.0f, TEST_FAR_ORTHOGRAPHIC = 16384.0f;
inline constexpr float TEST_QUAD_Z = -20.0f;
// The view the free camera starts from.
struct CameraView;
CameraView test_world_start_view();
// The world shown while in state 2, null otherwise.
World* test_world();

// The calendar's time of day for the light system.
DayClock game_day_clock();

SceneSprite* create_sky_sprite(const char* texture, const D3DVECTOR& point, float size);
void move_sky_sprite(SceneSprite* sprite, const D3DVECTOR& point);
// Five glows along the line from the sun at (x, y) through the screen's centre.
void draw_lens_flare(int32_t x, int32_t y, float intensity);
