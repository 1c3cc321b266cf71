/*
 * Owns a 256-colour palette and up to three lookup tables, each a mem_get block that free() gives
 * back with mem_del. The constructors copy what they are given, build_tables() makes the table for
 * a surface's pixel size, and set_palette() replaces the colours and discards the tables derived
 * from the old ones.
 */
#include "engine3d/vga_buf.h"

#include <cstring>

#include "engine3d/surface.h"
#include "foundation/mem.h"
#include "media/image_blit.h"

namespace {

// count is in elements, not bytes. Null gives null, so an absent table stays absent in the copy.
template <typename T>
T* copy_block(const T* from, size_t count) {
  if (!from) return nullptr;
  auto* to = static_cast<T*>(mem_get(count * sizeof(T)));
  std::memcpy(to, from, count * sizeof(T));
  return to;
}

}  // namespace

VgaBuf::VgaBuf(const uint8_t* pal, const uint8_t* t8, const uint16_t* t16, const uint32_t* t32) {
  if (!pal) return;
  palette = copy_block(pal, 768);
  table8 = copy_block(t8, 256);
  table16 = copy_block(t16, 256);
  table32 = copy_block(t32, 256);
}

// The copy is deep because each object frees its own blocks; shared pointers would be freed twice.
VgaBuf::VgaBuf(const VgaBuf& other)
    : palette(copy_block(other.palette, 768)),
      table8(copy_block(other.table8, 256)),
      table16(copy_block(other.table16, 256)),
      table32(copy_block(other.table32, 256)) {}

VgaBuf::VgaBuf(const uint8_t* pal, Surface* surface) {
  palette = copy_block(pal, 768);
  build_tables(surface);
}

VgaBuf::~VgaBuf() {
  free();
}

void VgaBuf::set_palette(const uint8_t* new_palette, Surface* surface) {
  if (!palette) palette = static_cast<uint8_t*>(mem_get(768));
  std::memcpy(palette, new_palette, 768);
  // build_tables() keeps a 16- or 32-bit table that already exists, so without this step the old
  // colours would stay in use.
  if (table8) mem_del(table8);
  if (table16) mem_del(table16);
  if (table32) mem_del(table32);
  table8 = nullptr;
  table16 = nullptr;
  table32 = nullptr;
  if (surface) build_tables(surface);
}

void VgaBuf::build_tables(Surface* surface) {
  if (!palette || !surface) return;
  switch (surface->bytes_per_pixel) {
    case 1:
      if (!table8) table8 = static_cast<uint8_t*>(mem_get(256));
      surface->build_colour_table_8(palette, 256, table8);
      break;
    case 2:
      if (!table16) {
        table16 = static_cast<uint16_t*>(mem_get(256 * sizeof(uint16_t)));
        surface->build_colour_table_16(palette, 256, table16);
      }
      break;
    case 3:
    case 4:
      if (!table32) {
        table32 = static_cast<uint32_t*>(mem_get(256 * sizeof(uint32_t)));
        surface->build_colour_table_32(palette, 256, table32);
      }
      break;
    default:
      break;
  }
}

void VgaBuf::build_32bit_table(int transparent) {
  if (!palette) return;
  // Unlike build_tables(), this refills an existing table32, replacing any surface-specific values
  // in it.
  if (!table32) table32 = static_cast<uint32_t*>(mem_get(256 * sizeof(uint32_t)));
  build_argb_table(palette, table32, transparent);
}

void VgaBuf::init(uint8_t* new_palette, uint8_t* new_table8, uint16_t* new_table16, uint32_t* new_table32) {
  // The blocks are taken over, not copied, so they must come from mem_get: free() will pass them
  // to mem_del.
  palette = new_palette;
  table8 = new_table8;
  table16 = new_table16;
  table32 = new_table32;
}

void VgaBuf::free() {
  if (palette) mem_del(palette);
  if (table8) mem_del(table8);
  if (table16) mem_del(table16);
  if (table32) mem_del(table32);
  // With the pointers cleared, the destructor can follow an explicit free() without releasing
  // anything twice.
  palette = table8 = nullptr;
  table16 = nullptr;
  table32 = nullptr;
}
