/*
 * Packs axes, hats and buttons into the controller record byte by byte, low byte first, and reads
 * them back by byte offset. A write to an instance outside the record is dropped, and a read
 * outside it answers 0.
 */
#include "platform/input/input_backend.h"

#include <cstring>

namespace input {

void ControllerRecord::clear() {
  std::memset(bytes, 0, sizeof(bytes));
  // A hat value of 0 is a direction, not rest, so zeroed hats must be overwritten.
  for (int i = 0; i < 4; i++) set_pov(i, POV_CENTRED);
}

void ControllerRecord::set_axis(int instance, int32_t value) {
  if (instance < 0 || instance >= 8) return;
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) bytes[instance * 4 + i] = static_cast<uint8_t>(v >> (8 * i));
}

void ControllerRecord::set_pov(int instance, uint32_t hundredths) {
  if (instance < 0 || instance >= 4) return;
  for (int i = 0; i < 4; i++) bytes[32 + instance * 4 + i] = static_cast<uint8_t>(hundredths >> (8 * i));
}

void ControllerRecord::set_button(int instance, bool down) {
  if (instance < 0 || instance >= 128) return;
  bytes[48 + instance] = down ? 0x80 : 0;
}

int32_t ControllerRecord::i32_at(int offset) const {
  // All four bytes must fit, so 268 is the last valid offset.
  if (offset < 0 || offset + 4 > SIZE) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

uint8_t ControllerRecord::byte_at(int offset) const {
  if (offset < 0 || offset >= SIZE) return 0;
  return bytes[offset];
}

}  // namespace input
