// The living world's per-tick step in the logic pass: the light modifiers, the glow lights, the
// weather around the player's unit and the clouds following the camera.
#pragma once

class Camera;

void process_world_effects(Camera& camera);
