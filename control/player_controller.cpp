#include "control/player_controller.h"

PlayerController player_controller;
