// The preview picture beside a save: a 24-bit bitmap of 512 x 256 pixels whose top-left 320 x 240
// pixels hold the frame (scaled to fit); the rest is black.
#pragma once

#include <cstdint>
#include <vector>

namespace save_preview {

inline constexpr int WIDTH = 512;
inline constexpr int HEIGHT = 256;
inline constexpr int PICTURE_WIDTH = 320;
inline constexpr int PICTURE_HEIGHT = 240;
// When this file exists in the program folder, no preview is written or removed.
inline constexpr const char* OFF_SWITCH = "no_save_preview_pict.sys";

// The bitmap file for a frame of w x h pixels (3 bytes each, red first, top row first).
std::vector<uint8_t> bitmap(const uint8_t* rgb, int w, int h);

// The current frame from the back buffer; false when there is none to take.
bool grab_frame(std::vector<uint8_t>* rgb, int* w, int* h);

// Keeps the frame in the back buffer (the last play frame when a menu opens over play) until it
// is dropped; while one is kept, the frame for a preview is that one.
void keep_frame();
void drop_kept_frame();
// The kept frame, or else the current one; false when there is neither.
bool preview_frame(std::vector<uint8_t>* rgb, int* w, int* h);

}  // namespace save_preview
