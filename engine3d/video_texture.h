// The movie textures of the video reader: made, locked and released through the texture manager.
#pragma once

// Hands the video reader its texture operations; the engine start calls it.
void install_video_texture_hooks();
