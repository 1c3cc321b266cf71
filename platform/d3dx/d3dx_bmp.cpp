// BMP files: uncompressed 1-, 4-, 8-, 16-, 24- and 32-bit images and 16/32-bit bit-field images.
#include <cstring>

#include "foundation/byte_io.h"
#include "platform/d3dx/d3dx_image.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t BI_RGB = 0, BI_BITFIELDS = 3;

}  // namespace

bool d3dx_decode_bmp(const uint8_t* data, size_t size, D3dxImage* out, std::string* error,
                     const D3dxSizeLimit& limit) {
  // 26 bytes cover the file header and the smallest info header, so the fields of that header can
  // be read without further tests; longer headers get their own size test below.
  if (size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M') {
    *error = size < kFileHeader + 12
                 ? "the file is too short for a BMP header (" + std::to_string(size) + " bytes)"
                 : "not a BMP file";
    return false;
  }
  const uint32_t pixel_offset = bytes::get_u32(data + 10);
  const uint32_t info_size = bytes::get_u32(data + 14);
  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = BI_RGB, colours_used = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t palette_entry = 4;
  // The 12-byte header has 16-bit sizes, 3-byte palette entries and no compression or colour
  // count, so those two keep their defaults.
  if (info_size == 12) {
    width = bytes::get_u16(data + 18);
    height = int16_t(bytes::get_u16(data + 20));
    bits = bytes::get_u16(data + 24);
    palette_entry = 3;
  } else if (info_size >= 40 && kFileHeader + uint64_t(info_size) <= size) {
    width = int32_t(bytes::get_u32(data + 18));
    height = int32_t(bytes::get_u32(data + 22));
    bits = bytes::get_u16(data + 28);
    compression = bytes::get_u32(data + 30);
    colours_used = bytes::get_u32(data + 46);
    // The masks lie at offset 54 whether they follow a 40-byte header or belong to a longer one.
    // The alpha mask is read only from headers of 56 bytes or more, whose size test above already
    // covers its 4 bytes.
    if (compression == BI_BITFIELDS) {
      const size_t m = kFileHeader + 40;
      if (m + 12 > size) {
        *error = "the file is cut short inside its colour masks";
        return false;
      }
      masks[0] = bytes::get_u32(data + m);
      masks[1] = bytes::get_u32(data + m + 4);
      masks[2] = bytes::get_u32(data + m + 8);
      if (info_size >= 56) masks[3] = bytes::get_u32(data + m + 12);
    }
  } else {
    *error = "unsupported BMP header (" + std::to_string(info_size) + " bytes)";
    return false;
  }
  // A negative height marks rows stored top first. Held in 64 bits, even -2147483648 can be
  // negated without overflow, and d3dx_check_size then judges the positive value.
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (!d3dx_check_size(width, height, limit, error)) return false;
  // Run-length coded images stop here, since the pixel loop expects each pixel at a fixed place in
  // its row.
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits == 16 || bits == 32))) {
    *error = "unsupported BMP compression " + std::to_string(compression);
    return false;
  }
  uint32_t format = D3DFMT_X8R8G8B8;
  switch (bits) {
    case 1:
    case 4:
    case 8:
    case 24:
      break;
    case 16:
      // Without bit fields a 16-bit pixel is 5-5-5; only explicit masks select 5-6-5.
      if (compression == BI_BITFIELDS && masks[0] == 0xF800 && masks[1] == 0x7E0 && masks[2] == 0x1F)
        format = D3DFMT_R5G6B5;
      else if (compression == BI_RGB || (masks[0] == 0x7C00 && masks[1] == 0x3E0 && masks[2] == 0x1F))
        format = D3DFMT_X1R5G5B5;
      else {
        *error = "unsupported 16-bit colour masks";
        return false;
      }
      break;
    case 32:
      if (compression == BI_BITFIELDS && !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)) {
        *error = "unsupported 32-bit colour masks";
        return false;
      }
      // Alpha is kept only when a mask claims the whole top byte. Plain 32-bit images leave
      // masks[3] at 0 and come out opaque.
      if (masks[3] == 0xFF000000) format = D3DFMT_A8R8G8B8;
      break;
    default:
      *error = "unsupported BMP pixel size (" + std::to_string(bits) + " bits)";
      return false;
  }

  // Palette: after the info header, colours_used entries (all 2^bits when 0).
  const uint8_t* palette = nullptr;
  uint32_t palette_count = 0;
  if (bits <= 8) {
    // The palette may be shorter than 2^bits, for instance 10 entries at 4 bits, so the pixel loop
    // tests each index against this count.
    palette_count = colours_used ? colours_used : 1u << bits;
    if (palette_count > 256) {
      *error = "the palette claims " + std::to_string(palette_count) + " colours";
      return false;
    }
    const uint64_t start = kFileHeader + uint64_t(info_size);
    if (start + uint64_t(palette_count) * palette_entry > size) {
      *error = "the file is cut short inside its palette";
      return false;
    }
    palette = data + start;
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits make 120 bits, (120 + 31) / 32 = 4 words, so
  // 16 bytes.
  const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  const uint64_t need = stride * uint64_t(height);
  // The offset is tested first, so that size - pixel_offset cannot wrap around.
  if (uint64_t(pixel_offset) > size || need > size - pixel_offset) {
    *error = "the image data is cut short: " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels need " + std::to_string(need) + " bytes from offset " + std::to_string(pixel_offset) +
             ", the file holds " + std::to_string(size);
    return false;
  }

  out->format = format;
  out->width = uint32_t(width);
  out->height = uint32_t(height);
  out->levels = 1;
  out->faces = 1;
  out->file_format = D3DXIFF_BMP;
  out->allocate();
  const uint32_t out_bytes = d3dx_format_bytes(format);
  for (uint32_t y = 0; y < out->height; ++y) {
    // Bottom-up files hold the last row first: with 4 rows, output row 0 reads file row 3.
    const uint8_t* row = data + pixel_offset + (top_down ? y : out->height - 1 - y) * stride;
    uint8_t* d = out->data.data() + size_t(y) * out->width * out_bytes;
    for (uint32_t x = 0; x < out->width; ++x, d += out_bytes) {
      if (bits <= 8) {
        const uint32_t per_byte = 8 / bits;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0; at 1 bit, x = 0 shifts by 7.
        const uint32_t shift = 8 - bits * (x % per_byte + 1);
        const uint32_t index = (row[x / per_byte] >> shift) & ((1u << bits) - 1);
        // The image is already laid out here, so this refusal leaves it partly filled.
        if (index >= palette_count) {
          *error = "colour index " + std::to_string(index) + " lies outside the palette";
          return false;
        }
        const uint8_t* e = palette + size_t(index) * palette_entry;
        // Palette entries are stored blue, green, red, which is also the byte order of X8R8G8B8 in
        // memory.
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
        d[3] = 0xFF;
      } else if (bits == 16) {
        d[0] = row[x * 2];
        d[1] = row[x * 2 + 1];
      } else if (bits == 24) {
        d[0] = row[x * 3];
        d[1] = row[x * 3 + 1];
        d[2] = row[x * 3 + 2];
        d[3] = 0xFF;
      } else {
        std::memcpy(d, row + x * 4, 4);
        if (format == D3DFMT_X8R8G8B8) d[3] = 0xFF;
      }
    }
  }
  return true;
}
