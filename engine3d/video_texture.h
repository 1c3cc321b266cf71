// The movie textures of the video reader: made, locked and released through the texture manager.
// The wiring hands them to the video reader.
#pragma once

#include <cstdint>

class Texture2D;

namespace video_texture {
// The device's texture capabilities (power-of-two and square-only bits); 0 without a device.
uint32_t caps();
// A managed R5G6B5 texture of one level; null without a device.
Texture2D* create(int32_t width, int32_t height);
// Level 0 locked over (0, 0, width, height): its first byte and its pitch; null on failure.
uint8_t* lock(Texture2D* texture, int32_t width, int32_t height, int32_t* pitch);
void unlock(Texture2D* texture);
void release(Texture2D* texture);
}  // namespace video_texture
