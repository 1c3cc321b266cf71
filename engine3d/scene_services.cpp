/*
 * Holds the program's one hook table, constant-initialised to null before any dynamic initialiser
 * runs.
 */
#include "engine3d/scene_services.h"

SceneServices scene_services;
