#include "world/camera_manager.h"

CameraManager camera_manager;
