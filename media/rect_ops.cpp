/*
 * Fills, fades, brightens, copies, moves and grabs pixel rectangles in memory, and draws a clipped
 * line. The copy, move, grab and brightness functions hand on to templates on the pixel size,
 * which a size suffix fixes by name; the others take it from blit_state. Brightness work looks
 * channels up in tables that must be built beforehand. blit_line leaves its destination, pitch and
 * clip size in blit_state, where the plot routines read them.
 */
#include "media/rect_ops.h"

#include <algorithm>
#include <cstring>

#include "media/pixel_format.h"

using namespace pixel_io;

namespace {

inline int bpp_of_current() {
  int b = blit_state.bytes_per_pixel;
  return b == 3 || b == 4 ? b : 2;
}

// Brightness-adjusted 2-byte pixel by the format the tables were built for.
inline uint32_t bright16(uint32_t p, int32_t level) {
  // level must already be clamped to -32..32, which gives rows 0..64.
  const int row = level + 32;
  uint32_t r, g, b;
  switch (brightness_format) {
    case 0:
      r = p & 31;
      g = p >> 5 & 31;
      b = p >> 10 & 31;
      break;
    // Green has 6 bits here but the tables have 32 entries, so a shift by 6 instead of 5 drops its
    // lowest bit: a green of 45 looks up entry 22.
    case 1:
      r = p & 31;
      g = p >> 6 & 31;
      b = p >> 11 & 31;
      break;
    case 2:
      b = p & 31;
      g = p >> 5 & 31;
      r = p >> 10 & 31;
      break;
    default:
      b = p & 31;
      g = p >> 6 & 31;
      r = p >> 11 & 31;
      break;
  }
  // Each table entry must already sit in its channel's bits, since the three are only ORed
  // together.
  return brightness_tables_16[0][row][r] | brightness_tables_16[1][row][g] | brightness_tables_16[2][row][b];
}

inline int32_t clamp_level(int32_t level) {
  return std::clamp(level, -32, 32);
}

// The same rectangle coordinates apply to source and destination. Each pixel is read before it is
// written, so src may equal dest, as in adjust_brightness_rect.
template <int B>
void copy_brightness(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch, int32_t x1,
                     int32_t y1, int32_t x2, int32_t y2, int32_t level) {
  level = clamp_level(level);
  const uint8_t* row8 = brightness_table_8[level + 32];
  for (int32_t y = y1; y <= y2; ++y) {
    const uint8_t* s = src + intptr_t(y) * src_pitch + intptr_t(x1) * B;
    uint8_t* d = dest + intptr_t(y) * dest_pitch + intptr_t(x1) * B;
    for (int32_t x = x1; x <= x2; ++x, s += B, d += B) {
      if constexpr (B == 2) {
        store16(d, bright16(load16(s), level));
      } else {
        // One row serves all three channels, so the order of red and blue does not matter; a
        // fourth byte goes over unchanged.
        d[0] = row8[s[0]];
        d[1] = row8[s[1]];
        d[2] = row8[s[2]];
        if constexpr (B == 4) d[3] = s[3];
      }
    }
  }
}

// Copies to the same coordinates in dest. memmove allows overlap within a row, but rows go top
// down, so the copy of one row must not overwrite a later source row.
template <int B>
void copy_rect(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch, int32_t x1,
               int32_t y1, int32_t x2, int32_t y2) {
  blit_state.dest = dest;
  // x2 must not be below x1 - 1: a negative width would become a huge size_t.
  const size_t row_bytes = size_t(x2 - x1 + 1) * B;
  for (int32_t y = y1; y <= y2; ++y) {
    std::memmove(dest + intptr_t(y) * dest_pitch + intptr_t(x1) * B,
                 src + intptr_t(y) * src_pitch + intptr_t(x1) * B, row_bytes);
  }
}

// Source and target may overlap. Every pixel shifts by the same address distance, so the copy
// order alone protects source pixels not yet read; this counts on a positive pitch.
template <int B>
void move_rect(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t tx,
               int32_t ty) {
  blit_state.dest = base;
  const uint8_t* src = at(base, pitch, x1, y1, B);
  uint8_t* dst = at(base, pitch, tx, ty, B);
  const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (src == dst) return;
  if (src > dst) {
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t i = 0; i < w; ++i) {
        std::memcpy(dst + intptr_t(r) * pitch + intptr_t(i) * B, src + intptr_t(r) * pitch + intptr_t(i) * B,
                    B);
      }
    }
  } else {
    // The target lies at higher addresses, so the copy starts at the last pixel. Moving pixels
    // 0..2 right by 1 writes 2 to 3, 1 to 2, then 0 to 1; forward order would spread pixel 0 over
    // all three.
    for (int32_t r = h - 1; r >= 0; --r) {
      for (int32_t i = w - 1; i >= 0; --i) {
        std::memcpy(dst + intptr_t(r) * pitch + intptr_t(i) * B, src + intptr_t(r) * pitch + intptr_t(i) * B,
                    B);
      }
    }
  }
}

// Writes an image: the 4-byte size header, then rows packed without pitch padding. A 3 x 2 grab of
// 2-byte pixels fills 4 + 12 = 16 bytes of out.
template <int B>
void grab_rect(const uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               uint8_t* out) {
  const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
  store16(out, uint32_t(w));
  store16(out + 2, uint32_t(h));
  uint8_t* o = out + 4;
  for (int32_t y = y1; y <= y2; ++y, o += intptr_t(w) * B) {
    std::memcpy(o, base + intptr_t(y) * pitch + intptr_t(x1) * B, size_t(w) * B);
  }
}

// Uses the destination of the latest call that set blit_state.dest, but the pitch of the latest
// blit_line.
inline uint8_t* line_address(int32_t x, int32_t y, int bpp) {
  return blit_state.dest + intptr_t(y) * blit_state.line_pitch + intptr_t(x) * bpp;
}
inline bool line_inside(int32_t x, int32_t y) {
  return x >= 0 && x < blit_state.line_width && y >= 0 && y < blit_state.line_height;
}

}  // namespace

void fill_rect(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value) {
  blit_state.dest = base;
  const int b = bpp_of_current();
  for (int32_t y = y1; y <= y2; ++y) {
    uint8_t* d = at(base, pitch, x1, y, b);
    for (int32_t x = x1; x <= x2; ++x, d += b) {
      if (b == 2)
        store16(d, value);
      else if (b == 3)
        store24(d, value);
      else
        store32(d, value);
    }
  }
}

// Each channel becomes old / 2^n plus value minus value / 2^n. For n = 1, a channel of 10 fading
// to 20 gives 5 + 10 = 15; with n = 8 the old pixel shifts out and value remains.
void fade_rect(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t n,
               uint32_t value) {
  blit_state.dest = base;
  const int b = bpp_of_current();
  n = std::clamp(n, 0, 8);
  const uint32_t mask = blit_state.shift_mask[n];
  // The constant share is worked out once. It and the shifted old channel together never exceed
  // the channel's maximum, so no carry reaches the neighbour.
  const uint32_t add = value - ((value >> n) & mask);
  for (int32_t y = y1; y <= y2; ++y) {
    uint8_t* d = at(base, pitch, x1, y, b);
    for (int32_t x = x1; x <= x2; ++x, d += b) {
      if (b == 2)
        store16(d, ((uint32_t(load16(d)) >> n) & mask) + add);
      else if (b == 3)
        store24(d, ((load24(d) >> n) & mask) + add);
      else
        store32(d, ((load32(d) >> n) & mask) + add);
    }
  }
}

// A 2-byte pixel is split by brightness_format, not by the current format, so the tables must have
// been built for this surface's format.
void adjust_brightness_rect(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t level) {
  blit_state.dest = base;
  switch (bpp_of_current()) {
    case 4:
      copy_brightness<4>(base, pitch, base, pitch, x1, y1, x2, y2, level);
      break;
    case 3:
      copy_brightness<3>(base, pitch, base, pitch, x1, y1, x2, y2, level);
      break;
    default:
      copy_brightness<2>(base, pitch, base, pitch, x1, y1, x2, y2, level);
      break;
  }
}

void copy_rect_brightness_16(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch,
                             int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level) {
  blit_state.dest = dest;
  copy_brightness<2>(dest, dest_pitch, src, src_pitch, x1, y1, x2, y2, level);
}
void copy_rect_brightness_24(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch,
                             int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level) {
  blit_state.dest = dest;
  copy_brightness<3>(dest, dest_pitch, src, src_pitch, x1, y1, x2, y2, level);
}
void copy_rect_brightness_32(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch,
                             int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level) {
  blit_state.dest = dest;
  copy_brightness<4>(dest, dest_pitch, src, src_pitch, x1, y1, x2, y2, level);
}

void copy_rect_16(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2) {
  copy_rect<2>(dest, dest_pitch, src, src_pitch, x1, y1, x2, y2);
}
void copy_rect_24(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2) {
  copy_rect<3>(dest, dest_pitch, src, src_pitch, x1, y1, x2, y2);
}
void copy_rect_32(uint8_t* dest, int32_t dest_pitch, const uint8_t* src, int32_t src_pitch, int32_t x1,
                  int32_t y1, int32_t x2, int32_t y2) {
  copy_rect<4>(dest, dest_pitch, src, src_pitch, x1, y1, x2, y2);
}

void move_rect_16(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t tx,
                  int32_t ty) {
  move_rect<2>(base, pitch, x1, y1, x2, y2, tx, ty);
}
void move_rect_32(uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t tx,
                  int32_t ty) {
  move_rect<4>(base, pitch, x1, y1, x2, y2, tx, ty);
}

void grab_rect_16(const uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  uint8_t* out) {
  grab_rect<2>(base, pitch, x1, y1, x2, y2, out);
}
void grab_rect_24(const uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  uint8_t* out) {
  grab_rect<3>(base, pitch, x1, y1, x2, y2, out);
}
void grab_rect_32(const uint8_t* base, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  uint8_t* out) {
  grab_rect<4>(base, pitch, x1, y1, x2, y2, out);
}

void plot_pixel_8(int32_t x, int32_t y, uint32_t value) {
  if (line_inside(x, y)) *line_address(x, y, 1) = uint8_t(value);
}
void plot_pixel_16(int32_t x, int32_t y, uint32_t value) {
  if (line_inside(x, y)) store16(line_address(x, y, 2), value);
}
void plot_pixel_24(int32_t x, int32_t y, uint32_t value) {
  if (line_inside(x, y)) store24(line_address(x, y, 3), value);
}
void plot_pixel_32(int32_t x, int32_t y, uint32_t value) {
  if (line_inside(x, y)) store32(line_address(x, y, 4), value);
}

// Steps one pixel at a time along the longer axis and clips each pixel by itself, so the end
// points may lie outside.
void blit_line(uint8_t* base, int32_t pitch, int32_t width, int32_t height, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2, uint32_t value) {
  blit_state.dest = base;
  blit_state.line_pitch = pitch;
  blit_state.line_width = width;
  blit_state.line_height = height;
  switch (blit_state.bytes_per_pixel) {
    case 1:
      blit_state.line_plot = plot_pixel_8;
      break;
    case 2:
      blit_state.line_plot = plot_pixel_16;
      break;
    case 3:
      blit_state.line_plot = plot_pixel_24;
      break;
    default:
      blit_state.line_plot = plot_pixel_32;
      break;
  }
  auto plot = blit_state.line_plot;
  const int32_t dx = x2 >= x1 ? x2 - x1 : x1 - x2, sx = x2 >= x1 ? 1 : -1;
  const int32_t dy = y2 >= y1 ? y2 - y1 : y1 - y2, sy = y2 >= y1 ? 1 : -1;
  // err gathers the shorter side at each step and moves the other axis whenever it reaches the
  // longer side. From (0, 0) to (4, 2) this plots (0, 0), (1, 0), (2, 1), (3, 1) and (4, 2),
  // ending exactly on the end point.
  int32_t err = 0, x = x1, y = y1;
  plot(x, y, value);
  if (dy < dx) {
    for (int32_t i = 0; i < dx; ++i) {
      x += sx;
      err += dy;
      if (err >= dx) {
        err -= dx;
        y += sy;
      }
      plot(x, y, value);
    }
  } else {
    // Exact diagonals come here and step both axes each time. With equal end points dy is 0, so
    // only the pixel plotted above is drawn.
    for (int32_t i = 0; i < dy; ++i) {
      y += sy;
      err += dx;
      if (err >= dy) {
        err -= dy;
        x += sx;
      }
      plot(x, y, value);
    }
  }
}
