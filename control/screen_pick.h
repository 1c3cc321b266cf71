// Picking along the main camera's ray through a screen point, shared by the point-and-click mode
// and the command mode.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"

class Actor;
class Scene;
class SceneSector;

namespace screen_pick {

// The vertex format of a skinned character mesh.
constexpr int8_t SKINNED_FORMAT = 7;

// The main camera's segment through the screen point; false outside its viewport.
bool camera_segment(int32_t x, int32_t y, Segment& segment);
// Where along the segment it hits the actor's collision shape, the segment taken into the actor's
// own frame (a shapeless actor is never hit).
bool shape_hit(Actor& actor, const Segment& segment, float& t);
// Where along the segment it hits the actor: past its bounding sphere, a character mesh by its
// collision shape in its own frame, any other by its triangles. False without a hit.
bool actor_hit(Actor& actor, const Segment& segment, float& t);
// The sectors of the scene in the box (a copy: the scene's answer lives until its next query).
std::vector<SceneSector*> sectors_in(Scene* scene, const BBox& box);

}  // namespace screen_pick
