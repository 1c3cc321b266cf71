/*
 * Holds the longer ByteWriter methods; values come out little-endian whatever the host's own byte
 * order.
 */
#include "tools/build_data/bytes.h"

#include <cstring>

#include "tools/build_data/builder.h"

namespace build_data {

void ByteWriter::f32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  u32(u);
}

void ByteWriter::fixed(std::string_view s, size_t width, uint8_t pad, bool terminated) {
  if (s.size() + (terminated ? 1 : 0) > width)
    throw BuildError("text \"" + std::string(s) + "\" does not fit a field of " + std::to_string(width) +
                     " bytes");
  raw(s);
  fill(width - s.size(), pad);
}

// The four bytes must already exist: at() throws std::out_of_range past the end instead of growing
// the buffer.
void ByteWriter::put_u32_at(size_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(pos + i) = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace build_data
