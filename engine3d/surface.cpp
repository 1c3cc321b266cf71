/*
 * Gives the CPU access to the pixels of one GPU surface. create() or attach() supplies the
 * interface and read_desc() copies its size and format into fields; lock() then provides the
 * address and pitch that pixel access depends on. The push and pop pairs let nested code demand a
 * locked or unlocked surface and afterwards bring back the earlier state. Drawing, filling and BMP
 * output first select this surface's format in the shared pixel library, because the packing and
 * blitting calls take no format argument.
 */
#include "engine3d/surface.h"

#include <cstring>
#include <vector>

#include "engine3d/frame_gate.h"
#include "engine3d/palette.h"
#include "engine3d/render_device.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "media/image_blit.h"
#include "media/mouse_key.h"
#include "media/pixel_format.h"
#include "media/rect_ops.h"

Surface back_buffer;
Surface depth_buffer;

Surface::Surface() = default;
Surface::~Surface() {
  release();
}

void Surface::create(int32_t w, int32_t h, int32_t, int32_t format_code) {
  release();
  if (format_code == -1) format_code = std_palette.display_format;
  GpuSurface* s = nullptr;
  if (!render_device.device || gpu_failed(render_device.device->create_image_surface(
                                   uint32_t(w), uint32_t(h), format_from_code(format_code), &s)))
    error_reporter.fatal("Cannot create surface %d x %d of format %d", w, h, format_code);
  surface = s;
  own = 1;
  locked = 0;
  lock_depth = 0;
  lock_stack = 0;
  read_desc();
}

// Takes the new reference before release(), so attaching the surface already held cannot drop its
// last reference in between. Saved lock states belong to the old surface and are cleared with it.
void Surface::attach(GpuSurface* s) {
  if (s) s->add_ref();
  release();
  surface = s;
  own = 0;
  locked = 0;
  lock_depth = 0;
  lock_stack = 0;
  read_desc();
}

void Surface::read_desc() {
  if (!surface) return;
  GpuSurfaceDesc d;
  // On a failed query the earlier size and format stay in place.
  if (gpu_failed(surface->get_desc(&d))) return;
  format = format_to_code(d.format);
  surface_width = int32_t(d.width);
  surface_height = int32_t(d.height);
  bytes_per_pixel = format_bytes_per_pixel(d.format);
}

void Surface::replace(GpuSurface* s) {
  const int32_t was_locked = locked;
  // The old surface is unlocked while its reference is still held. The push stack is left alone,
  // so pops still pending after the swap find their saved states.
  unlock();
  if (s) s->add_ref();
  if (surface) surface->release();
  surface = s;
  if (was_locked)
    lock();
  else
    read_desc();
}

void Surface::release() {
  // unlock() needs the interface, so it must run before the reference is given up and the pointer
  // cleared.
  if (locked) unlock();
  if (surface) surface->release();
  surface = nullptr;
}

void Surface::lock() {
  // Locks are a flag, not a count: a second lock() does nothing and a single unlock() ends it.
  if (locked || !surface) return;
  GpuLockedRect r;
  const GpuResult result = surface->lock_rect(&r, nullptr, D3DLOCK_NOSYSLOCK);
  if (gpu_failed(result)) error_reporter.fatal("Cannot lock surface %x", uint32_t(result));
  bits = locked_bits = static_cast<uint8_t*>(r.bits);
  pitch = locked_pitch = r.pitch;
  locked = 1;
  read_desc();
}

void Surface::unlock() {
  if (!locked) return;
  if (surface) surface->unlock_rect();
  // Only the flag is cleared. bits keeps its old address, so code about to write must test locked
  // too.
  locked = 0;
  // Written outside the display pass: the back buffer no longer holds the last frame drawn.
  if (surface && surface == render_device.back_surface) frame_gate.invalidate();
}

// Saves the current state as the lowest bit of lock_stack, one bit per level, which is why 16
// levels fit. Starting unlocked, push_lock() stores 0 and locks; a nested push_unlock() makes the
// stack binary 01 and unlocks; pop_unlock() reads the 1 and locks again; pop_lock() reads the 0
// and unlocks.
void Surface::push_lock() {
  if (lock_depth >= MAX_PUSH) return;
  lock_stack = uint16_t(lock_stack << 1 | (locked ? 1 : 0));
  ++lock_depth;
  if (!locked) lock();
}

void Surface::pop_lock() {
  if (lock_depth == 0) return;
  const bool was_locked = lock_stack & 1;
  lock_stack = uint16_t(lock_stack >> 1);
  --lock_depth;
  if (!was_locked) unlock();
}

void Surface::push_unlock() {
  if (lock_depth >= MAX_PUSH) return;
  lock_stack = uint16_t(lock_stack << 1 | (locked ? 1 : 0));
  ++lock_depth;
  if (locked) unlock();
}

void Surface::pop_unlock() {
  if (lock_depth == 0) return;
  const bool was_locked = lock_stack & 1;
  lock_stack = uint16_t(lock_stack >> 1);
  --lock_depth;
  if (was_locked) lock();
}

// Valid only while locked. Pitch is in bytes: with pitch 2560 and 4 bytes per pixel, (10, 2) lies
// 2 * 2560 + 10 * 4 = 5160 bytes in.
uint8_t* Surface::pixel_address(int32_t x, int32_t y) const {
  return bits + intptr_t(y) * pitch + intptr_t(x) * bytes_per_pixel;
}

uint32_t Surface::pixel_value(const uint8_t* p) const {
  switch (bytes_per_pixel) {
    case 2:
      return pixel_io::load16(p);
    case 3:
      return pixel_io::load24(p);
    case 4:
      return pixel_io::load32(p);
    default:
      return 0;
  }
}

void Surface::pixel_rgb(uint32_t value, uint8_t* out) const {
  const uint32_t c = unpack_colour(value);
  out[0] = uint8_t(c);
  out[1] = uint8_t(c >> 8);
  out[2] = uint8_t(c >> 16);
}

// Red goes in the low byte, the order pixel_rgb() takes apart: 10, 20, 30 hex becomes 302010 hex
// before packing.
uint32_t Surface::pack_palette_entry(const uint8_t* rgb) const {
  return pack_colour(uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16);
}

void Surface::build_colour_table_16(const uint8_t* palette, int32_t count, uint16_t* out) const {
  for (int32_t i = 0; i < count; ++i) out[i] = uint16_t(pack_palette_entry(palette + 3 * i));
}

void Surface::build_colour_table_32(const uint8_t* palette, int32_t count, uint32_t* out) const {
  for (int32_t i = 0; i < count; ++i) out[i] = pack_palette_entry(palette + 3 * i);
}

void Surface::draw_palette_image(int32_t x, int32_t y, const uint8_t* image, const uint8_t* palette, int32_t,
                                 const uint16_t* table16, const uint32_t* table32) {
  if (!locked || !bits) return;
  // Must come before the tables are built, since their entries are packed in the selected format.
  // It stays selected on return, whereas fill() puts the previous one back.
  if (current_pixel_format() != format) select_pixel_format(format);
  if (bytes_per_pixel == 2) {
    uint16_t built[256];
    if (!table16) {
      build_colour_table_16(palette, 256, built);
      table16 = built;
    }
    blit_sprite_keyed_16(bits, pitch, x, y, image, table16);
  } else if (bytes_per_pixel == 3 || bytes_per_pixel == 4) {
    uint32_t built[256];
    if (!table32) {
      build_colour_table_32(palette, 256, built);
      table32 = built;
    }
    if (bytes_per_pixel == 3)
      blit_sprite_keyed_24(bits, pitch, x, y, image, table32);
    else
      blit_sprite_keyed_32(bits, pitch, x, y, image, table32);
  }
}

void Surface::fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  if (!locked || !bits) return;
  // The cursor calls bracket the write. The early return above comes before both, so they stay
  // paired.
  if (carries_cursor) mouse.set_cursor_area(x1, y1, x2, y2);
  const int32_t previous = current_pixel_format();
  if (previous != format) select_pixel_format(format);
  if (bytes_per_pixel >= 2 && bytes_per_pixel <= 4) fill_rect(bits, pitch, x1, y1, x2, y2, colour);
  if (previous != format) select_pixel_format(previous);
  if (carries_cursor) mouse.refresh_cursor();
}

int Surface::gamma_entry(const GpuGammaRamp* ramp, int channel, int value) {
  switch (channel) {
    case 0:
      // The mask wraps the index into the 256 entries, and the shift keeps the high byte of the
      // 16-bit level.
      return ramp->red[value & 255] >> 8;
    case 1:
      return ramp->green[value & 255] >> 8;
    case 2:
      return ramp->blue[value & 255] >> 8;
    default:
      return -1;
  }
}

int Surface::write_bmp(const char* path) {
  push_lock();
  if (current_pixel_format() != format) select_pixel_format(format);
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 + 3 = 18, rounded down to
  // 16.
  const uint32_t row_size = (uint32_t(surface_width) * 3 + 3) & ~3u;
  const uint32_t image_size = row_size * uint32_t(surface_height);
  uint8_t header[54] = {};
  auto put16 = [&](int at, uint32_t v) {
    header[at] = uint8_t(v);
    header[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&](int at, uint32_t v) {
    put16(at, v);
    put16(at + 2, v >> 16);
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, 54 + image_size);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(surface_width));
  put32(22, uint32_t(surface_height));
  put16(26, 1);
  put16(28, 24);
  put32(34, image_size);
  File file;
  file.create(path);
  file.write(header, sizeof header);
  GpuGammaRamp ramp;
  // An identity ramp for when there is no device: 200 * 257 = 51400, and 51400 >> 8 is 200 again.
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(i * 257);
  if (render_device.device) render_device.device->get_gamma_ramp(&ramp);
  // Rows of any width are written whole (the row buffer grows with the surface).
  std::vector<uint8_t> row(row_size, 0);
  // A positive height in the header means the bottom row comes first. Pixels are stored blue,
  // green, red, and the padding bytes keep the zeros the row was created with.
  for (int32_t y = surface_height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < surface_width; ++x) {
      uint8_t rgb[3] = {0, 0, 0};
      if (bits) pixel_rgb(pixel_value(pixel_address(x, y)), rgb);
      row[size_t(x) * 3] = uint8_t(gamma_entry(&ramp, 2, rgb[2]));
      row[size_t(x) * 3 + 1] = uint8_t(gamma_entry(&ramp, 1, rgb[1]));
      row[size_t(x) * 3 + 2] = uint8_t(gamma_entry(&ramp, 0, rgb[0]));
    }
    file.write(row.data(), row.size());
  }
  file.close();
  pop_lock();
  return 1;
}
