// The units as the layers below them reach them: the map's units made as real units, the units of
// a scene shown and hidden with it, where a unit stands for the weather, the cameras and the waves,
// the body that a moving actor of a unit reports to, and the shadows of the controlled unit and of
// bodies on open ground. One set, connected alike by the program's
// wiring and by the tests that place units.
#pragma once

struct EngineImports;
struct MapUnitDesc;
struct ModelsImports;
struct PhysicsImports;
struct WorldImports;

// Makes the unit of a map entry; a unit whose nation code is unknown is refused with a warning
// naming the entry (0).
int create_map_unit(const MapUnitDesc& desc);

void connect_unit_world_services(WorldImports& w);
void connect_unit_model_services(ModelsImports& m);
// The rider a mount's body carries, and a cart's rider.
void connect_unit_physics_services(PhysicsImports& p);
// Whose shadows are the player's, and how high above the view target a shadow is drawn.
void connect_unit_engine_services(EngineImports& e);
