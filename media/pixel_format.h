// Software pixel library: the current pixel format, per-format pixel routines, brightness tables.
//
// Colours are 0x00BBGGRR (red in the low byte). Pixel format codes:
//   0 5-5-5 blue high, 1 5-6-5 blue high, 2 X1R5G5B5, 3 R5G6B5,
//   4 3-byte R,G,B, 5 3-byte B,G,R (R8G8B8), 6 and 10 4-byte colour value,
//   7 and every other code X8R8G8B8.
// Destinations are (base, pitch); pixel (x, y) lies at base + y * pitch + x * bytes per pixel.
// Rectangles are inclusive. Images start with u16 width and u16 height.
// Main thread only: the format and the line state are global.
#pragma once

#include <cstdint>
#include <cstring>

using PixelRoutine = uint32_t (*)(uint32_t);

struct BlitState {
  uint8_t* dest = nullptr;      // destination base of the call under way
  uint32_t stored[2] = {0, 0};  // see set_stored_pair
  int32_t format = 0;           // current format code
  int32_t bytes_per_pixel = 0;  // 2, 3 or 4
  uint32_t shift_mask[9] = {};  // (pixel >> n) & shift_mask[n] halves n times without spill
  PixelRoutine pixel_routines[11] = {};
  // Line state of blit_line.
  int32_t line_width = 0;
  int32_t line_height = 0;
  int32_t line_pitch = 0;
  void (*line_plot)(int32_t x, int32_t y, uint32_t value) = nullptr;
};

extern BlitState blit_state;

// Brightness tables: 65 levels, row (level + 32). 2-byte tables are red, green, blue.
extern uint16_t brightness_tables_16[3][65][32];
extern uint8_t brightness_table_8[65][256];
extern int32_t brightness_format;

enum PixelRoutineSlot {
  PIXEL_PACK = 0,
  PIXEL_UNPACK = 1,
  PIXEL_SHADE = 2,
  PIXEL_TINT_BLACK = 3,  // tint k = 4 * red + 2 * green + blue is slot 3 + k
};

// Pixel-op codes of run-length sprites (slot = code - 237).
enum PixelOp {
  PIXEL_OP_SHADE = 239,
  PIXEL_OP_BLACK = 240,
  PIXEL_OP_BLUE = 241,
  PIXEL_OP_GREEN = 242,
  PIXEL_OP_CYAN = 243,
  PIXEL_OP_RED = 244,
  PIXEL_OP_MAGENTA = 245,
  PIXEL_OP_YELLOW = 246,
  PIXEL_OP_WHITE = 247,
};

void select_pixel_format(int32_t code);
int32_t current_pixel_format();
int32_t pixel_bytes_for_format(int32_t code);
uint32_t pack_colour(uint32_t colour);
uint32_t unpack_colour(uint32_t pixel);
void apply_pixel_op_16(int32_t op, uint8_t* address);
void apply_pixel_op_24(int32_t op, uint8_t* address);
void apply_pixel_op_32(int32_t op, uint8_t* address);
void build_brightness_tables(int32_t code);
void set_stored_pair(uint32_t a, uint32_t b);
void get_stored_pair(uint32_t* out);

// Unaligned little-endian pixel access shared by the library.
namespace pixel_io {
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t load24(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store16(uint8_t* p, uint32_t v) {
  uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}
inline void store24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}
inline void store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline uint8_t* at(uint8_t* base, int32_t pitch, int32_t x, int32_t y, int bpp) {
  return base + intptr_t(y) * pitch + intptr_t(x) * bpp;
}
inline int32_t image_width(const uint8_t* image) {
  return load16(image);
}
inline int32_t image_height(const uint8_t* image) {
  return load16(image + 2);
}
}  // namespace pixel_io
