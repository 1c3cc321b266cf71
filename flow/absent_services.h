// The answers of subsystems that are not built yet, as if nothing above the world existed: no map
// item, unit or facility is made, props are the item types, and no unit stands
// anywhere. One set, connected alike by the program's wiring, the tests and the benchmarks.
#pragma once

struct WorldImports;

void connect_absent_world_services(WorldImports& w);
