// The camera keys of play that belong to no control mode: F11 turns the screen's labels and bars
// off and on, and while the camera manager is in its free mode the arrows, Shift, Ctrl, Alt, the
// mouse with its right button, the wheel and the keys "a", "z" and "r" steer the free camera.
#pragma once

#include "world/camera_manager.h"

class MouseKey;

// The frame's steering of the free camera from the input's state: the arrows turn by a degree (with
// Shift they move by one unit), Ctrl makes it 5 and Alt 20; the mouse with its right button turns
// by 0.2 degrees a pixel, the wheel moves the eye half a unit a notch, "a" and "z" raise and lower
// the target and "r" returns to the start view.
FreeCameraSteer free_camera_steer(const MouseKey& input);
// The frame's F11 toggles the status display; otherwise the free camera, while it is in use, is
// steered by the keys.
void read_camera_keys();
