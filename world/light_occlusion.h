// Whether anything stands between a bright point and the eye: the static meshes of the scene's
// sectors on the way and the large actors in them (a sphere radius above 200), units and
// see-through actors excepted. The glow form also needs the point in view and within 2500 of the
// view's target; in the sun form an alpha-blended triangle does not block.
#pragma once

#include <vector>

#include "engine3d/math3d.h"

class Camera;
class Scene;
class SceneSector;

constexpr float GLOW_RANGE = 2500.0f;

bool glow_point_seen(Camera& camera, Scene* scene, const D3DVECTOR& point);
bool sun_point_seen(Camera& camera, Scene* scene, const D3DVECTOR& point);
// Whether nothing of the scene stands between two points, seen from either end (a line of sight).
bool scene_line_clear(Scene* scene, const D3DVECTOR& from, const D3DVECTOR& to);
// The same for a caller holding the scene's sectors_in_box answer for `held`: a segment within
// `held` takes its sectors from that answer instead of querying the tree again.
bool scene_line_clear(Scene* scene, const D3DVECTOR& from, const D3DVECTOR& to, const BBox& held,
                      const std::vector<SceneSector*>& held_sectors);
