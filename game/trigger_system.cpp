#include "game/trigger_system.h"

TriggerSystem trigger_system;
