// The sound services' start and stop in the application's fixed order.
#pragma once

// The wave player, the 3D layer, the music players and the effect mixer (before the texts load).
void start_sound_services();
// The sound and music tables and the sound manager (once the game set "STD" is open).
void load_sound_tables();
// Everything above, in reverse.
void stop_sound_services();
