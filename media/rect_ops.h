// Rectangle operations on locked pixel memory and a clipped line.
// Conventions of media/pixel_format.h: inclusive rectangles, not clipped (only blit_line clips).
#pragma once

#include <cstdint>

// value is a pixel in the current format; its low 2, 3 or 4 bytes are stored.
void fill_rect(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value);
// n is clamped to 0..8 and sets how little of the old pixel stays: n = 2 keeps a quarter of it and
// takes the rest from value, a pixel in the current format.
void fade_rect(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t n,
               uint32_t value);
// level is clamped to -32..32 and picks a row of the tables that build_brightness_tables must have
// filled before.
void adjust_brightness_rect(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t level);
// The rectangle holds for src and dest alike, so a copy to another place needs a shifted base
// pointer.
void copy_rect_brightness_16(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch,
                             int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level);
void copy_rect_brightness_24(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch,
                             int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level);
void copy_rect_brightness_32(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch,
                             int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level);
void copy_rect_16(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2);
void copy_rect_24(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2);
void copy_rect_32(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2);
// (tx, ty) is the target's top left corner on the same surface; the two rectangles may overlap.
void move_rect_16(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t tx,
                  int32_t ty);
void move_rect_32(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t tx,
                  int32_t ty);
// out needs 4 + width * height * 2 bytes, header included; the 24 and 32 forms need 3 or 4 bytes
// per pixel instead.
void grab_rect_16(const uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  uint8_t* out);
void grab_rect_24(const uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  uint8_t* out);
void grab_rect_32(const uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  uint8_t* out);
// width and height give the clip size, counted from (0, 0) at base; the end points may lie outside
// it.
void blit_line(uint8_t* base, int32_t pitch, int32_t width, int32_t height, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2, uint32_t value);

// Plot routines of blit_line: write at (x, y) when it lies inside the line's clip size.
void plot_pixel_8(int32_t x, int32_t y, uint32_t value);
void plot_pixel_16(int32_t x, int32_t y, uint32_t value);
void plot_pixel_24(int32_t x, int32_t y, uint32_t value);
void plot_pixel_32(int32_t x, int32_t y, uint32_t value);
