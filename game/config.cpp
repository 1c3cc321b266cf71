#include "game/config.h"

Config config;

void Config::set_defaults() { *this = Config(); }
