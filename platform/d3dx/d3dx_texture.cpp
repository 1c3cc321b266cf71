/*
 * Creates textures and cube maps on the device, either empty or from image files. The path
 * versions read the file and hand its bytes to the in-memory versions, which decode the image,
 * report its info, plan format and level count, create the resource and fill it level by level.
 * Levels already in the target format are copied; the others pass through 0xAARRGGBB pixels. The
 * loaders set the caller's pointer to null first and store the texture only once it is completely
 * filled. Failures after the argument checks leave a reason for d3dx_last_error.
 */
#include "platform/d3dx/d3dx_texture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3dx/d3dx_image.h"

namespace {

// Keeps the reason, naming the file, for d3dx_last_error.
GpuResult fail(GpuResult result, const char* name, const std::string& reason) {
  // The message is joined in a new string before d3dx_fail runs, so reason may itself come from
  // d3dx_last_error. A null or empty name is replaced by a general one.
  d3dx_fail(std::string(name && *name ? name : "texture in memory") + ": " + reason);
  // Handing the result back lets callers report and return in one statement.
  return result;
}

bool read_whole_file(const char* path, std::vector<uint8_t>* out, std::string* error) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    *error = "cannot open the file";
    return false;
  }
  // A regular file is read at its size in one go; the rest (and what a growing file adds) in chunks.
  std::vector<uint8_t> bytes;
  struct stat st {};
  // A size of 0 is not relied on; such a file goes straight to the chunk loop, as do pipes and
  // devices.
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.resize(size_t(st.st_size));
    // Cut to what was really read, in case the file shrank after fstat.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  }
  size_t got = 0;
  uint8_t chunk[65536];
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  // A short read means either end of file or an error, and only ferror tells them apart. It has to
  // be asked before fclose ends the stream.
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) {
    *error = "cannot read the file";
    return false;
  }
  *out = std::move(bytes);
  // out is touched on success alone. An empty file counts as success, with no bytes.
  return true;
}

// Uncompressed formats that convert through 8-bit A, R, G, B.
bool convertible(uint32_t format) {
  // Must stay in step with to_argb and from_argb: a format listed here without a case there would
  // read as 0 or leave its pixels unwritten. Formats outside the list can only be copied
  // unchanged.
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_L8:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
      return true;
    default:
      return false;
  }
}

// Repeats the top bits in the low ones so the full range is reached: 31 gives 248 | 7 = 255 and 16
// gives 128 | 4 = 132. A plain shift would stop at 248.
inline uint8_t ex5(uint32_t v) {
  return uint8_t(v << 3 | v >> 2);
}
// The same widening for six bits: 63 gives 252 | 3 = 255.
inline uint8_t ex6(uint32_t v) {
  return uint8_t(v << 2 | v >> 4);
}
// Equal to v * 17, so 15 gives 255 and 8 gives 136.
inline uint8_t ex4(uint32_t v) {
  return uint8_t(v << 4 | v);
}

// One pixel to 0xAARRGGBB.
uint32_t to_argb(uint32_t format, const uint8_t* s) {
  // Two-byte pixels are stored low byte first. For one-byte formats s[1] is not read, since it
  // would lie past the end at the last pixel.
  const uint32_t v16 = d3dx_format_bytes(format) >= 2 ? uint32_t(s[0]) | uint32_t(s[1]) << 8 : s[0];
  auto argb = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; };
  switch (format) {
    case D3DFMT_A8R8G8B8:
      // The bytes lie in memory as B, G, R, A, hence the reversed indices.
      return argb(s[3], s[2], s[1], s[0]);
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
      // Formats without alpha come out opaque; the spare byte of X8R8G8B8 is ignored.
      return argb(255, s[2], s[1], s[0]);
    case D3DFMT_R5G6B5:
      // 0xF800 has red 31 and the rest 0, which gives 0xFFFF0000.
      return argb(255, ex5(v16 >> 11 & 31), ex6(v16 >> 5 & 63), ex5(v16 & 31));
    case D3DFMT_X1R5G5B5:
      return argb(255, ex5(v16 >> 10 & 31), ex5(v16 >> 5 & 31), ex5(v16 & 31));
    case D3DFMT_A1R5G5B5:
      return argb(v16 & 0x8000 ? 255 : 0, ex5(v16 >> 10 & 31), ex5(v16 >> 5 & 31), ex5(v16 & 31));
    case D3DFMT_A4R4G4B4:
      return argb(ex4(v16 >> 12), ex4(v16 >> 8 & 15), ex4(v16 >> 4 & 15), ex4(v16 & 15));
    case D3DFMT_X4R4G4B4:
      return argb(255, ex4(v16 >> 8 & 15), ex4(v16 >> 4 & 15), ex4(v16 & 15));
    case D3DFMT_L8:
      return argb(255, s[0], s[0], s[0]);
    case D3DFMT_A8:
      // An alpha-only pixel has black as its colour.
      return argb(s[0], 0, 0, 0);
    case D3DFMT_A8L8:
      return argb(s[1], s[0], s[0], s[0]);
    default:
      return 0;
  }
}

// The reverse of to_argb. Narrow channels keep their top bits, which undoes the widening exactly:
// ex5(16) = 132, and 132 >> 3 is 16 again.
void from_argb(uint32_t format, uint32_t c, uint8_t* d) {
  const uint32_t a = c >> 24, r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
  auto put16 = [d](uint32_t v) {
    d[0] = uint8_t(v);
    d[1] = uint8_t(v >> 8);
  };
  switch (format) {
    case D3DFMT_A8R8G8B8:
      d[0] = uint8_t(b);
      d[1] = uint8_t(g);
      d[2] = uint8_t(r);
      d[3] = uint8_t(a);
      break;
    case D3DFMT_X8R8G8B8:
      d[0] = uint8_t(b);
      d[1] = uint8_t(g);
      d[2] = uint8_t(r);
      // Spare bits are written as ones in the X formats, here and in the 16-bit cases below.
      d[3] = 255;
      break;
    case D3DFMT_R8G8B8:
      d[0] = uint8_t(b);
      d[1] = uint8_t(g);
      d[2] = uint8_t(r);
      break;
    case D3DFMT_R5G6B5:
      put16((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
      break;
    case D3DFMT_X1R5G5B5:
      put16(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
      break;
    case D3DFMT_A1R5G5B5:
      // The single alpha bit is a threshold at the middle: 127 becomes clear, 128 opaque.
      put16((a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
      break;
    case D3DFMT_A4R4G4B4:
      put16((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
      break;
    case D3DFMT_X4R4G4B4:
      put16(0xF000 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
      break;
    case D3DFMT_L8:
      // The weights add up to 256, so the shift by 8 restores the scale and a grey keeps its
      // value: 255 * 256 >> 8 = 255. Pure green gives 255 * 150 >> 8 = 149.
      d[0] = uint8_t((r * 77 + g * 150 + b * 29) >> 8);
      break;
    case D3DFMT_A8:
      d[0] = uint8_t(a);
      break;
    case D3DFMT_A8L8:
      d[0] = uint8_t((r * 77 + g * 150 + b * 29) >> 8);
      d[1] = uint8_t(a);
      break;
    default:
      break;
  }
}

// A level as 0xAARRGGBB pixels.
struct ArgbLevel {
  uint32_t w = 0, h = 0;
  // Row by row without padding: pixel (x, y) is at y * w + x.
  std::vector<uint32_t> px;
};

ArgbLevel to_argb_level(uint32_t format, const uint8_t* data, uint32_t w, uint32_t h) {
  // Widened to size_t before multiplying, so a large level does not wrap at 32 bits.
  ArgbLevel out{w, h, std::vector<uint32_t>(size_t(w) * h)};
  const uint32_t bytes = d3dx_format_bytes(format);
  // Expects tightly packed source rows and a format that convertible accepts.
  for (size_t i = 0; i < out.px.size(); ++i) out.px[i] = to_argb(format, data + i * bytes);
  return out;
}

// The next smaller level: each pixel the rounded mean of up to 2 x 2 pixels of this one.
ArgbLevel box_filter(const ArgbLevel& src) {
  // A side stops at 1 while the other goes on shrinking: 4 x 1 becomes 2 x 1, then 1 x 1.
  ArgbLevel out{std::max(src.w / 2, 1u), std::max(src.h / 2, 1u), {}};
  out.px.resize(size_t(out.w) * out.h);
  for (uint32_t y = 0; y < out.h; ++y) {
    for (uint32_t x = 0; x < out.w; ++x) {
      // The clamp matters when a side is 1: both samples then fall on the same pixel, which is
      // counted twice, so the division by 4 still holds.
      const uint32_t x0 = std::min(2 * x, src.w - 1), x1 = std::min(2 * x + 1, src.w - 1);
      const uint32_t y0 = std::min(2 * y, src.h - 1), y1 = std::min(2 * y + 1, src.h - 1);
      const uint32_t p[4] = {src.px[size_t(y0) * src.w + x0], src.px[size_t(y0) * src.w + x1],
                             src.px[size_t(y1) * src.w + x0], src.px[size_t(y1) * src.w + x1]};
      uint32_t c = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        // Starting at 2 rounds to nearest: 255, 255, 0, 0 sums to 512 and gives 128. The largest
        // sum, 1022, still gives 255, so no channel spills into the next.
        uint32_t sum = 2;
        for (uint32_t v : p) sum += v >> shift & 255;
        c |= (sum / 4) << shift;
      }
      out.px[size_t(y) * out.w + x] = c;
    }
  }
  return out;
}

// Fills `levels` levels of one face through `lock` / `unlock` from the image's face.
template <typename Lock, typename Unlock>
GpuResult fill_face(const D3dxImage& image, uint32_t face, uint32_t format, uint32_t levels, Lock lock,
                    Unlock unlock, const char* name) {
  // Carries the last converted level into the next turn of the loop, where box_filter may need it
  // as its source. Levels therefore have to be handled in rising order.
  ArgbLevel argb;
  for (uint32_t l = 0; l < levels; ++l) {
    const uint32_t w = image.level_width(l), h = image.level_height(l);
    const bool from_file = l < image.levels;
    const bool same = from_file && format == image.format;
    // Three cases follow: a file level in another format is converted, a level the file lacks is
    // filtered from the previous one, and a file level in the right format needs no pixels unless
    // the next level has to be filtered.
    if (!same) {
      if (from_file)
        argb = to_argb_level(image.format, image.level_data(face, l), w, h);
      else
        argb = box_filter(argb);
    } else if (l + 1 < levels && l + 1 >= image.levels) {
      // For the last level of the file, when more are wanted. With 1 file level and 3 planned,
      // level 0 is copied as it is and also converted here, so that level 1 has something to
      // shrink.
      argb = to_argb_level(image.format, image.level_data(face, l), w, h);
    }
    GpuLockedRect rect;
    // Returns with the earlier levels already filled; the caller releases the texture.
    if (gpu_failed(lock(l, &rect))) return fail(D3DERR_INVALIDCALL, name, "cannot lock the new texture");
    const uint64_t row_bytes = d3dx_row_bytes(format, w);
    // Compressed data is stored in rows of 4 x 4 blocks, rounded up: a height of 10 has 3 rows, a
    // height of 1 has 1.
    const uint32_t rows = d3dx_is_compressed(format) ? (h + 3) / 4 : h;
    auto* dst = static_cast<uint8_t*>(rect.bits);
    if (same) {
      // Copied by rows because the pitch of the locked texture may be larger than the packed rows
      // of the image.
      const uint8_t* src = image.level_data(face, l);
      for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(dst + size_t(y) * rect.pitch, src + size_t(y) * row_bytes, size_t(row_bytes));
    } else {
      const uint32_t bytes = d3dx_format_bytes(format);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          from_argb(format, argb.px[size_t(y) * w + x], dst + size_t(y) * rect.pitch + size_t(x) * bytes);
    }
    // Each level is unlocked before the next is locked.
    unlock(l);
  }
  return D3D_OK;
}

// One plan serves both the create call and fill_face, so the number of levels filled matches the
// number created.
struct Plan {
  uint32_t format = 0;
  uint32_t levels = 0;
};

// The device format and level count for an image, or a failure with the reason kept.
GpuResult plan_for(const D3dxImage& image, uint32_t mip_levels, uint32_t format, const char* name,
                   Plan* plan) {
  uint32_t target = format == D3DFMT_UNKNOWN || format == D3DX_DEFAULT ? image.format : format;
  // A 24-bit target is replaced by its 32-bit counterpart, so a 24-bit image always takes the
  // converting path in fill_face.
  if (target == D3DFMT_R8G8B8) target = D3DFMT_X8R8G8B8;
  // Equal formats pass without a conversion check, which is how compressed images get through
  // unchanged.
  if (target != image.format && !(convertible(image.format) && convertible(target)))
    return fail(D3DERR_INVALIDCALL, name,
                "cannot convert the file's pixel format " + std::to_string(image.format) + " to format " +
                    std::to_string(target));
  const uint32_t full = d3dx_full_chain(image.width, image.height);
  // 0 and D3DX_DEFAULT ask for the full chain, and larger requests are cut to it. A compressed
  // image with 3 levels then ends with 3 at most, whatever was asked.
  uint32_t levels = mip_levels == 0 || mip_levels == D3DX_DEFAULT ? full : std::min(mip_levels, full);
  // Levels the file lacks are made by filtering, which needs a format that converts.
  if (!convertible(image.format) || !convertible(target)) levels = std::min(levels, image.levels);
  plan->format = target;
  plan->levels = levels;
  return D3D_OK;
}

void fill_info(const D3dxImage& image, uint32_t resource_type, D3dxImageInfo* info) {
  // The info is optional. It describes the decoded image rather than the texture: a 24-bit file is
  // reported as D3DFMT_R8G8B8 although its texture gets another format.
  if (!info) return;
  info->width = image.width;
  info->height = image.height;
  info->depth = 1;
  info->mip_levels = image.levels;
  info->format = image.format;
  info->resource_type = resource_type;
  info->image_file_format = image.file_format;
}

// Decodes within the device's texture limits.
GpuResult decode(GpuDevice* device, const void* data, uint32_t size, const char* name, D3dxImage* image) {
  D3dxSizeLimit limit;
  GpuCaps caps;
  // If the caps cannot be had, the default limits of D3dxSizeLimit stand. A cap of 0 is skipped,
  // as min would turn it into a limit of 0, and min can only tighten a limit.
  if (!gpu_failed(device->get_device_caps(&caps))) {
    if (caps.max_texture_width) limit.width = std::min(limit.width, caps.max_texture_width);
    if (caps.max_texture_height) limit.height = std::min(limit.height, caps.max_texture_height);
  }
  // Here the decoder's own reason is taken from d3dx_last_error and stored again with the name in
  // front.
  if (!d3dx_decode_image(static_cast<const uint8_t*>(data), size, image, limit))
    return fail(D3DXERR_INVALIDDATA, name, d3dx_last_error());
  return D3D_OK;
}

}  // namespace

// Makes an empty texture after settling defaults. Sizes beyond the device's limits are reduced
// without an error: a width of 4096 on a device that allows 2048 gives 2048.
GpuResult d3dx_create_texture(GpuDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                              uint32_t usage, uint32_t format, uint32_t pool, GpuTexture** texture) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (width == 0 || width == D3DX_DEFAULT) width = 256;
  if (height == 0 || height == D3DX_DEFAULT) height = 256;
  if (format == D3DFMT_UNKNOWN || format == D3DX_DEFAULT) format = D3DFMT_A8R8G8B8;
  if (format == D3DFMT_R8G8B8) format = D3DFMT_X8R8G8B8;
  GpuCaps caps;
  if (!gpu_failed(device->get_device_caps(&caps))) {
    if (caps.max_texture_width) width = std::min(width, caps.max_texture_width);
    if (caps.max_texture_height) height = std::min(height, caps.max_texture_height);
  }
  // Counted after the defaults and the clamping, since the length of the chain depends on the
  // final size.
  const uint32_t full = d3dx_full_chain(width, height);
  if (levels == 0 || levels == D3DX_DEFAULT || levels > full) levels = full;
  const GpuResult r = device->create_texture(width, height, levels, usage, format, pool, texture);
  if (gpu_failed(r)) return fail(r, "new texture", "the device refused it");
  return r;
}

// The unnamed parameters (size, filters, colour key, palette) have no effect: the texture takes
// the image's own width and height, and missing levels come from box_filter.
GpuResult d3dx_create_texture_from_file_in_memory_ex(GpuDevice* device, const void* data, uint32_t size,
                                                     uint32_t, uint32_t, uint32_t mip_levels, uint32_t usage,
                                                     uint32_t format, uint32_t pool, uint32_t, uint32_t,
                                                     uint32_t, D3dxImageInfo* info, void*,
                                                     GpuTexture** texture, const char* name) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  D3dxImage image;
  if (GpuResult r = decode(device, data, size, name, &image); gpu_failed(r)) return r;
  // Filled before planning and creation, so the caller has the image's info even if one of those
  // fails.
  fill_info(image, D3DRTYPE_TEXTURE, info);
  Plan plan;
  if (GpuResult r = plan_for(image, mip_levels, format, name, &plan); gpu_failed(r)) return r;
  // Held in a local until it is filled; the caller's pointer stays null on every failure after
  // this.
  GpuTexture* t = nullptr;
  GpuResult r = device->create_texture(image.width, image.height, plan.levels, usage, plan.format, pool, &t);
  if (gpu_failed(r)) return fail(r, name, "the device refused a texture of this size and format");
  // The lambdas reduce locking to a level number, so fill_face works for plain textures and cube
  // maps alike. Face 0 is the one used here.
  r = fill_face(
      image, 0, plan.format, plan.levels,
      [t](uint32_t l, GpuLockedRect* rect) { return t->lock_rect(l, rect, nullptr, 0); },
      [t](uint32_t l) { t->unlock_rect(l); }, name);
  if (gpu_failed(r)) {
    // The partly filled texture is owned here until it is handed over, so it has to be released.
    t->release();
    return r;
  }
  *texture = t;
  return D3D_OK;
}

GpuResult d3dx_create_texture_from_file_in_memory(GpuDevice* device, const void* data, uint32_t size,
                                                  GpuTexture** texture, const char* name) {
  // The defaults mean the image's own format, a full mip chain where the format can be filtered,
  // and the managed pool.
  return d3dx_create_texture_from_file_in_memory_ex(
      device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
      D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture, name);
}

GpuResult d3dx_create_texture_from_file_ex(GpuDevice* device, const char* path, uint32_t width,
                                           uint32_t height, uint32_t mip_levels, uint32_t usage,
                                           uint32_t format, uint32_t pool, uint32_t filter,
                                           uint32_t mip_filter, uint32_t colour_key, D3dxImageInfo* info,
                                           void* palette, GpuTexture** texture) {
  if (!device || !texture || !path) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  std::vector<uint8_t> bytes;
  std::string reason;
  // A file that cannot be opened and one that fails while being read both give D3DERR_NOTFOUND;
  // the stored reason tells them apart.
  if (!read_whole_file(path, &bytes, &reason)) return fail(D3DERR_NOTFOUND, path, reason);
  // The path doubles as the name in error messages. The bytes need to last only for this call, as
  // the pixels end up in the texture.
  return d3dx_create_texture_from_file_in_memory_ex(device, bytes.data(), uint32_t(bytes.size()), width,
                                                    height, mip_levels, usage, format, pool, filter,
                                                    mip_filter, colour_key, info, palette, texture, path);
}

GpuResult d3dx_create_texture_from_file(GpuDevice* device, const char* path, GpuTexture** texture) {
  return d3dx_create_texture_from_file_ex(device, path, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                          nullptr, nullptr, texture);
}

GpuResult d3dx_create_cube_texture_from_file_in_memory_ex(GpuDevice* device, const void* data, uint32_t size,
                                                          uint32_t, uint32_t mip_levels, uint32_t usage,
                                                          uint32_t format, uint32_t pool, uint32_t, uint32_t,
                                                          uint32_t, D3dxImageInfo* info, void*,
                                                          GpuCubeTexture** texture, const char* name) {
  if (!device || !texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  D3dxImage image;
  if (GpuResult r = decode(device, data, size, name, &image); gpu_failed(r)) return r;
  // Checked before fill_info, so info stays untouched when the file is not a cube map.
  if (image.faces != kCubeFaces) return fail(D3DXERR_INVALIDDATA, name, "the file is not a cube map");
  fill_info(image, D3DRTYPE_CUBETEXTURE, info);
  Plan plan;
  if (GpuResult r = plan_for(image, mip_levels, format, name, &plan); gpu_failed(r)) return r;
  GpuCubeTexture* t = nullptr;
  // One edge length is enough because cube faces are square; the image's width supplies it.
  GpuResult r = device->create_cube_texture(image.width, plan.levels, usage, plan.format, pool, &t);
  if (gpu_failed(r)) return fail(r, name, "the device refused a cube map of this size and format");
  // Every face uses the same plan, and fill_face starts afresh with each, so filtered levels never
  // mix faces.
  for (uint32_t face = 0; face < kCubeFaces; ++face) {
    r = fill_face(
        image, face, plan.format, plan.levels,
        [t, face](uint32_t l, GpuLockedRect* rect) { return t->lock_rect(face, l, rect, nullptr, 0); },
        [t, face](uint32_t l) { t->unlock_rect(face, l); }, name);
    if (gpu_failed(r)) {
      // A failure on one face gives up the whole cube map, including the faces already filled.
      t->release();
      return r;
    }
  }
  *texture = t;
  return D3D_OK;
}

GpuResult d3dx_create_cube_texture_from_file_in_memory(GpuDevice* device, const void* data, uint32_t size,
                                                       GpuCubeTexture** texture, const char* name) {
  return d3dx_create_cube_texture_from_file_in_memory_ex(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                         D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                         D3DX_DEFAULT, 0, nullptr, nullptr, texture, name);
}

// Differs from the plain texture version in taking one edge length, which is passed on but does
// not change the result: the faces keep the size in the file.
GpuResult d3dx_create_cube_texture_from_file_ex(GpuDevice* device, const char* path, uint32_t size,
                                                uint32_t mip_levels, uint32_t usage, uint32_t format,
                                                uint32_t pool, uint32_t filter, uint32_t mip_filter,
                                                uint32_t colour_key, D3dxImageInfo* info, void* palette,
                                                GpuCubeTexture** texture) {
  if (!device || !texture || !path) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!read_whole_file(path, &bytes, &reason)) return fail(D3DERR_NOTFOUND, path, reason);
  return d3dx_create_cube_texture_from_file_in_memory_ex(device, bytes.data(), uint32_t(bytes.size()), size,
                                                         mip_levels, usage, format, pool, filter, mip_filter,
                                                         colour_key, info, palette, texture, path);
}

GpuResult d3dx_create_cube_texture_from_file(GpuDevice* device, const char* path, GpuCubeTexture** texture) {
  // Same defaults as the plain texture version: the file's format, as many levels as can be had,
  // managed pool, no info returned.
  return d3dx_create_cube_texture_from_file_ex(device, path, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                               D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               nullptr, texture);
}
