// Sets the hooks through which the 3D core reaches the services of the game flow and the world
// (game clock, frame counter, video options, the light system's scattering blocks). Called once at
// start-up; hooks of subsystems not built yet stay unset.
#pragma once

void install_scene_services();
