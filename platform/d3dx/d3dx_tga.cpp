// TGA files: colour-mapped, true-colour and grey images, plain or run-length coded.
#include <cstring>

#include "foundation/byte_io.h"
#include "platform/d3dx/d3dx_image.h"

namespace {

// Turns a TGA file held in memory into an image of one level and one face, with rows stored top
// first and pixels left to right. The header decides the output format and how a PixelWriter
// copies a pixel; the file's length is then tested against the claimed size, and only after that
// is the output allocated. Plain and run-length data share one store step, which places a pixel by
// its running index. A false return during decoding leaves the output allocated and partly filled.
constexpr size_t kHeaderSize = 18;

// Writes one source pixel of `bytes` bytes (or a colour-map entry) as the output format.
struct PixelWriter {
  uint32_t src_bytes;  // bytes per pixel in the file (or per colour-map entry)
  uint32_t out_bytes;  // 1 (L8), 2 (X1R5G5B5 / A1R5G5B5) or 4
  bool alpha;          // 32-bit sources keep their alpha, 24-bit get 0xFF
  // Bytes keep their file order, blue first, which is also the memory order of the little-endian
  // output formats. Sources of three or four bytes fill four output bytes, so out_bytes must be 4
  // for them.
  void write(uint8_t* d, const uint8_t* s) const {
    switch (src_bytes) {
      case 1:
        d[0] = s[0];
        break;
      case 2:
        d[0] = s[0];
        d[1] = s[1];
        break;
      case 3:
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0xFF;
        break;
      default:
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = alpha ? s[3] : 0xFF;
        break;
    }
  }
};

// Colour-mapped, true-colour and grey images, plain (1 to 3) or run-length coded (9 to 11).
bool known_type(uint32_t type) {
  return (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
}

}  // namespace

bool d3dx_decode_tga(const uint8_t* data, size_t size, D3dxImage* out, std::string* error,
                     const D3dxSizeLimit& limit) {
  // TGA has no magic: a short file is taken for a cut TGA only while its bytes fit a TGA header.
  if (size < kHeaderSize) {
    // The size tests come first in each pair, so a file of 0 to 2 bytes is not read past its end.
    // A 10-byte file starting 0, 0, 2 counts as a cut TGA; one starting with the letters BM does
    // not, as its second byte is above 1.
    const bool tga_like = (size < 2 || data[1] <= 1) && (size < 3 || known_type(data[2]) || data[2] == 0);
    *error = tga_like ? "the file is too short for a TGA header (" + std::to_string(size) + " bytes)"
                      : "not a texture file of a known kind (" + std::to_string(size) + " bytes)";
    return false;
  }
  bytes::Reader in(data, kHeaderSize);
  // Declarators are evaluated left to right, so the order of these names is the order of the
  // header's bytes; swapping two would shift the fields.
  const uint32_t id_length = in.u8(), map_type = in.u8(), type = in.u8();
  const uint32_t map_first = in.u16(), map_length = in.u16(), map_bits = in.u8();
  in.skip(4);  // origin
  const uint32_t width = in.u16(), height = in.u16(), bits = in.u8(), descriptor = in.u8();
  const bool rle = type >= 9;
  const uint32_t base_type = rle ? type - 8 : type;
  if (!known_type(type) || map_type > 1) {
    *error = "not a texture file of a known kind (TGA image type " + std::to_string(type) + ")";
    return false;
  }
  if (!d3dx_check_size(width, height, limit, error)) return false;
  uint32_t src_bytes = 0;
  uint32_t format = D3DFMT_UNKNOWN;
  PixelWriter writer{};
  const uint32_t alpha_bits = descriptor & 15;
  if (base_type == 1) {
    if (map_type != 1 || bits != 8 || map_length == 0 || (map_bits != 24 && map_bits != 32)) {
      *error = "unsupported colour-mapped TGA (" + std::to_string(bits) + "-bit indices, " +
               std::to_string(map_bits) + "-bit colours)";
      return false;
    }
    // The pixels are one-byte indices, while the writer is given the size of a colour-map entry, 3
    // or 4 bytes.
    src_bytes = 1;
    format = map_bits == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    writer = {map_bits / 8, 4, map_bits == 32};
  } else if (base_type == 2) {
    switch (bits) {
      case 15:
      case 16:
        // A 16-bit image gets an alpha bit only when the descriptor's low four bits declare one;
        // 15-bit images do not get it.
        format = bits == 16 && alpha_bits > 0 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        src_bytes = 2;
        writer = {2, 2, false};
        break;
      case 24:
        format = D3DFMT_X8R8G8B8;
        src_bytes = 3;
        writer = {3, 4, false};
        break;
      case 32:
        format = D3DFMT_A8R8G8B8;
        src_bytes = 4;
        writer = {4, 4, true};
        break;
      default:
        *error = "unsupported TGA pixel size (" + std::to_string(bits) + " bits)";
        return false;
    }
  } else {
    if (bits != 8) {
      *error = "unsupported grey TGA pixel size (" + std::to_string(bits) + " bits)";
      return false;
    }
    format = D3DFMT_L8;
    src_bytes = 1;
    writer = {1, 1, false};
  }

  size_t pos = kHeaderSize + id_length;
  const uint8_t* map = nullptr;
  // An entry takes whole bytes: 256 entries of 15 bits take 512. A map is counted for every image
  // type, as it lies before the pixels even when unused.
  const uint64_t map_bytes = map_type == 1 ? uint64_t(map_length) * ((map_bits + 7) / 8) : 0;
  if (pos + map_bytes > size) {
    *error = "the file is cut short inside its header or colour map";
    return false;
  }
  // A non-null map also tells store that the source bytes are indices and not colours.
  if (base_type == 1) map = data + pos;  // other images may carry a map they do not use
  pos += size_t(map_bytes);

  // For 256 x 256 pixels of 24 bits, plain data needs 196608 bytes, while run-length data needs at
  // least 512 packets of 4 bytes, 2048 in all.
  const uint64_t pixels = uint64_t(width) * height;
  if (!rle && pos + pixels * src_bytes > size) {
    *error = "the image data is cut short: " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels need " + std::to_string(pixels * src_bytes) + " bytes, the file holds " +
             std::to_string(size - pos);
    return false;
  }
  // A run-length packet covers at most 128 pixels: a file too short for even that many packets
  // cannot hold the image, whatever size its header claims.
  if (rle && pos + (pixels + 127) / 128 * (1 + src_bytes) > size) {
    *error = "the run-length data is cut short for a " + std::to_string(width) + " x " +
             std::to_string(height) + " image";
    return false;
  }

  out->format = format;
  out->width = width;
  out->height = height;
  out->levels = 1;
  out->faces = 1;
  out->file_format = D3DXIFF_TGA;
  out->allocate();

  const uint32_t out_bytes = d3dx_format_bytes(format);
  const bool top_down = descriptor & 0x20, right_to_left = descriptor & 0x10;
  // Splits the running index into column and row, then mirrors them as the descriptor asks. In a 4
  // x 3 image without either bit, index 1 is column 1 of the bottom row and lands on output pixel
  // 9.
  auto store = [&](uint64_t index, const uint8_t* src) -> bool {
    const uint32_t x = uint32_t(index % width), y = uint32_t(index / width);
    const uint32_t dx = right_to_left ? width - 1 - x : x, dy = top_down ? y : height - 1 - y;
    uint8_t* d = out->data.data() + (size_t(dy) * width + dx) * out_bytes;
    if (map) {
      const uint32_t entry = src[0];
      // The first test keeps the unsigned subtraction from wrapping. With map_first 16, index 10
      // is refused and index 20 reads the fifth entry.
      if (entry < map_first || entry - map_first >= map_length) {
        *error = "colour index " + std::to_string(entry) + " lies outside the colour map";
        return false;
      }
      writer.write(d, map + size_t(entry - map_first) * writer.src_bytes);
    } else {
      writer.write(d, src);
    }
    return true;
  };

  if (!rle) {
    for (uint64_t i = 0; i < pixels; ++i)
      if (!store(i, data + pos + i * src_bytes)) return false;
    return true;
  }
  uint64_t done = 0;
  while (done < pixels) {
    if (pos >= size) {
      *error = "the run-length data ends after " + std::to_string(done) + " of " + std::to_string(pixels) +
               " pixels";
      return false;
    }
    const uint32_t header = data[pos++];
    // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x02 is followed
    // by 3 separate pixels.
    const uint32_t count = (header & 0x7F) + 1;
    // Without this test store would compute a row beyond the image. Packets may cross row ends,
    // since only the running index matters.
    if (done + count > pixels) {
      *error = "a run-length packet runs past the end of the image";
      return false;
    }
    const bool repeat = header & 0x80;
    const uint64_t need = repeat ? src_bytes : uint64_t(count) * src_bytes;
    if (pos + need > size) {
      *error = "the run-length data ends after " + std::to_string(done) + " of " + std::to_string(pixels) +
               " pixels";
      return false;
    }
    for (uint32_t i = 0; i < count; ++i)
      if (!store(done + i, data + pos + (repeat ? 0 : i * src_bytes))) return false;
    pos += size_t(need);
    done += count;
  }
  return true;
}
