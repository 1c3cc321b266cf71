#include "control/cut_scene_interface.h"

CutSceneInterface cut_scene_interface;
