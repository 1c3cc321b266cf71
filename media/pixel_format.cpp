/*
 * Converts colours, held with red in the low byte, to and from 16-, 24- and 32-bit pixels, and
 * halves or tints pixels in place. select_pixel_format loads blit_state with the masks and
 * routines of one format, and the pack, unpack and pixel-op functions then go through that state.
 * Where no routine is set, packing and unpacking give 0 and a pixel op changes nothing. The
 * brightness tables are built separately, for their own format code.
 */
#include "media/pixel_format.h"

BlitState blit_state;
// Indexed by channel (red, green, blue), level + 32 and five-bit value. Entries are already
// shifted into place, so the three channels' entries combine into a pixel without overlapping.
uint16_t brightness_tables_16[3][65][32];
uint8_t brightness_table_8[65][256];
int32_t brightness_format = 0;

namespace {

// Field layout of one format: shift and width of red, green and blue.
struct Layout {
  int red_shift, red_bits, green_shift, green_bits, blue_shift, blue_bits;
};

constexpr Layout layouts[6] = {
    {0, 5, 5, 5, 10, 5},  // 0
    {0, 5, 5, 6, 11, 5},  // 1
    {10, 5, 5, 5, 0, 5},  // 2
    {11, 5, 5, 6, 0, 5},  // 3
    {0, 8, 8, 8, 16, 8},  // 4, 6, 10
    {16, 8, 8, 8, 0, 8},  // 5, 7 and the rest
};

// Indexes 0 to 3 are the two-byte layouts and 4 and 5 the byte-wide ones; the tests against 4
// elsewhere depend on that split.
constexpr int layout_index(int32_t code) {
  switch (code) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    case 4:
    case 6:
    case 10:
      return 4;
    default:
      return 5;
  }
}

constexpr uint32_t top_bit(int shift, int bits) {
  return 1u << (shift + bits - 1);
}

// Low bits are cut off, not rounded. In layout 3, 0x4080FF has red 255, green 128 and blue 64,
// which become 31, 32 and 8, giving 0xFC08.
template <int L>
uint32_t pack(uint32_t colour) {
  constexpr Layout l = layouts[L];
  if constexpr (L == 4) {
    return colour & 0xFFFFFF;
  } else if constexpr (L == 5) {
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  } else {
    uint32_t r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
    return (r >> (8 - l.red_bits)) << l.red_shift | (g >> (8 - l.green_bits)) << l.green_shift |
           (b >> (8 - l.blue_bits)) << l.blue_shift;
  }
}

// In the 16-bit layouts the spare low bits of a channel take the top bits of the channel just
// below it in the pixel, and the lowest channel gets zeros. So 0xFFFF in layout 3 gives 0xF8FFFF.
// Packing the result again restores the pixel, since those bits are cut off.
template <int L>
uint32_t unpack(uint32_t pixel) {
  if constexpr (L == 4) {
    return pixel & 0xFFFFFF;
  } else if constexpr (L == 5) {
    return (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF);
  } else {
    uint32_t r = 0, g = 0, b = 0;
    if constexpr (L == 0) {
      uint32_t r5 = pixel & 31, g5 = pixel >> 5 & 31, b5 = pixel >> 10 & 31;
      r = r5 << 3;
      g = g5 << 3 | r5 >> 2;
      b = b5 << 3 | g5 >> 2;
    } else if constexpr (L == 1) {
      uint32_t r5 = pixel & 31, g6 = pixel >> 5 & 63, b5 = pixel >> 11 & 31;
      r = r5 << 3;
      g = g6 << 2 | r5 >> 3;
      b = b5 << 3 | g6 >> 3;
    } else if constexpr (L == 2) {
      uint32_t b5 = pixel & 31, g5 = pixel >> 5 & 31, r5 = pixel >> 10 & 31;
      r = r5 << 3 | g5 >> 2;
      g = g5 << 3 | b5 >> 2;
      b = b5 << 3;
    } else {
      uint32_t b5 = pixel & 31, g6 = pixel >> 5 & 63, r5 = pixel >> 11 & 31;
      r = r5 << 3 | g6 >> 3;
      g = g6 << 2 | b5 >> 3;
      b = b5 << 3;
    }
    return r | g << 8 | b << 16;
  }
}

// Shade (K = -1) and tint K = 4 * red + 2 * green + blue.
template <int L, int K>
uint32_t tint(uint32_t pixel) {
  constexpr Layout l = layouts[L];
  constexpr bool wide = L >= 4;
  // Clears the bit that each channel's neighbour shifts into its top. In layout 3, pure green
  // 0x07E0 halves to 0x03F0, whose bit 4 would show as blue; the mask leaves 0x03E0.
  constexpr uint32_t half_mask = wide ? 0x7F7F7Fu : (l.green_bits == 6 ? 0x7BEFu : 0x3DEFu);
  uint32_t v = wide ? pixel : (pixel & 0xFFFF);
  uint32_t result = (v >> 1) & half_mask;
  // Halving left each channel's top bit clear, so adding half of full scale cannot carry into the
  // next channel: 0x03E0 with K = 4 becomes 0x83E0. K = 0 adds nothing and equals the shade.
  if constexpr (K >= 0) {
    constexpr uint32_t add = ((K & 4) ? top_bit(l.red_shift, l.red_bits) : 0) |
                             ((K & 2) ? top_bit(l.green_shift, l.green_bits) : 0) |
                             ((K & 1) ? top_bit(l.blue_shift, l.blue_bits) : 0);
    result += add;
  }
  return result;
}

// The order is the slot number that op_routine computes, so ops 237 to 247 run from pack to the
// last tint.
template <int L>
constexpr PixelRoutine routines_for[11] = {
    pack<L>,    unpack<L>,  tint<L, -1>, tint<L, 0>, tint<L, 1>, tint<L, 2>,
    tint<L, 3>, tint<L, 4>, tint<L, 5>,  tint<L, 6>, tint<L, 7>,
};

// Entry n keeps the bits that still belong to their own channel after a pixel is shifted right by
// n. For 5-6-5 and n = 2, 0xFFFF becomes 0x3FFF and the mask leaves 0x39E7: 7, 15 and 7.
constexpr uint32_t masks_555[9] = {0x7FFF, 0x3DEF, 0x1CE7, 0x0C63, 0x0421, 0, 0, 0, 0};
constexpr uint32_t masks_565[9] = {0xFFFF, 0x7BEF, 0x39E7, 0x18E3, 0x0861, 0x0020, 0, 0, 0};
constexpr uint32_t masks_888[9] = {0xFFFFFF, 0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F,
                                   0x070707, 0x030303, 0x010101, 0};

inline PixelRoutine op_routine(int32_t op) {
  // An op below 237 wraps to a huge unsigned value, so one comparison rejects both ends.
  uint32_t slot = uint32_t(op - 237);
  return slot < 11 ? blit_state.pixel_routines[slot] : nullptr;
}

}  // namespace

int32_t pixel_bytes_for_format(int32_t code) {
  int l = layout_index(code);
  if (l < 4) return 2;
  // Codes that share a layout can differ in size: 4 takes three bytes, 6 and 10 take four.
  return (code == 4 || code == 5) ? 3 : 4;
}

void select_pixel_format(int32_t code) {
  blit_state.format = code;
  blit_state.bytes_per_pixel = pixel_bytes_for_format(code);
  int l = layout_index(code);
  // Swapping red and blue does not change the masks, so layouts 0 and 2 share one set and 1 and 3
  // another.
  const uint32_t* masks = l == 0 || l == 2 ? masks_555 : l < 4 ? masks_565 : masks_888;
  std::memcpy(blit_state.shift_mask, masks, sizeof(blit_state.shift_mask));
  const PixelRoutine* routines = nullptr;
  switch (l) {
    case 0:
      routines = routines_for<0>;
      break;
    case 1:
      routines = routines_for<1>;
      break;
    case 2:
      routines = routines_for<2>;
      break;
    case 3:
      routines = routines_for<3>;
      break;
    case 4:
      routines = routines_for<4>;
      break;
    default:
      routines = routines_for<5>;
      break;
  }
  // The destination sets the size copied, so its array must not outgrow the eleven entries of
  // routines_for.
  std::memcpy(blit_state.pixel_routines, routines, sizeof(blit_state.pixel_routines));
}

int32_t current_pixel_format() {
  return blit_state.format;
}

uint32_t pack_colour(uint32_t colour) {
  return blit_state.pixel_routines[PIXEL_PACK] ? blit_state.pixel_routines[PIXEL_PACK](colour) : 0;
}

uint32_t unpack_colour(uint32_t pixel) {
  return blit_state.pixel_routines[PIXEL_UNPACK] ? blit_state.pixel_routines[PIXEL_UNPACK](pixel) : 0;
}

void apply_pixel_op_16(int32_t op, uint8_t* address) {
  if (PixelRoutine r = op_routine(op)) pixel_io::store16(address, r(pixel_io::load16(address)));
}

void apply_pixel_op_24(int32_t op, uint8_t* address) {
  if (PixelRoutine r = op_routine(op)) pixel_io::store24(address, r(pixel_io::load24(address)));
}

void apply_pixel_op_32(int32_t op, uint8_t* address) {
  if (PixelRoutine r = op_routine(op)) pixel_io::store32(address, r(pixel_io::load32(address)));
}

// Level -32 gives black, 0 leaves a value unchanged and 32 gives full brightness. Codes 0 to 3
// fill only the 16-bit tables, any other code only the byte table; the other set keeps its
// contents.
void build_brightness_tables(int32_t code) {
  brightness_format = code;
  if (code >= 0 && code <= 3) {
    // In 5-6-5 the five-bit green result sits in the upper five of the six bits, leaving the
    // lowest at 0.
    const int green_shift = (code == 1 || code == 3) ? 6 : 5;
    const int red_shift = code <= 1 ? 0 : (code == 2 ? 10 : 11);
    const int blue_shift = code <= 1 ? (code == 0 ? 10 : 11) : 0;
    for (int level = -32; level <= 32; ++level) {
      for (uint32_t v = 0; v < 32; ++v) {
        // Darkening scales towards 0, brightening blends towards 31: value 31 at level -16 gives
        // 15, and value 10 at level 16 gives (160 + 496) >> 5 = 20.
        uint32_t a = level <= 0 ? (v * uint32_t(level + 32)) >> 5
                                : (v * uint32_t(32 - level) + 31u * uint32_t(level)) >> 5;
        brightness_tables_16[0][level + 32][v] = uint16_t(a << red_shift);
        brightness_tables_16[1][level + 32][v] = uint16_t(a << green_shift);
        brightness_tables_16[2][level + 32][v] = uint16_t(a << blue_shift);
      }
    }
    return;
  }
  for (int level = -32; level <= 32; ++level) {
    for (uint32_t v = 0; v < 256; ++v) {
      // The same blend towards 255: value 100 at level 8 gives (2400 + 2040) >> 5 = 138.
      uint32_t a = level <= 0 ? (v * uint32_t(level + 32)) >> 5
                              : (v * uint32_t(32 - level) + 255u * uint32_t(level)) >> 5;
      brightness_table_8[level + 32][v] = uint8_t(a);
    }
  }
}

void set_stored_pair(uint32_t a, uint32_t b) {
  blit_state.stored[0] = a;
  blit_state.stored[1] = b;
}

// The caller's array must hold two values.
void get_stored_pair(uint32_t* out) {
  out[0] = blit_state.stored[0];
  out[1] = blit_state.stored[1];
}
