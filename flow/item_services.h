// What the items reach in the running game: the particle effects of `animation_particle_effect_array`
// and the units' attack data, and what the world and the trigger system reach of the items.
#pragma once

struct ItemsImports;
struct ModelsImports;
struct WorldImports;
class TriggerReceivers;

void connect_item_services(ItemsImports& imports);
// A map item follows its actor into the scene and sector where it moves (the program and the tests).
void connect_item_model_services(ModelsImports& imports);
// The map items of the world's scenes: made, found, shown when their scene loads and taken out of
// the world before it is released.
void connect_world_item_services(WorldImports& imports);
