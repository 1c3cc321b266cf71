/*
 * Folds each byte into the remainder bit by bit, without a table; a count of zero gives 0.
 */
#include "foundation/crc8.h"

uint8_t crc8(const void* bytes, int count) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint8_t crc = 0;
  for (int i = 0; i < count; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x4B : crc << 1);
  }
  return crc;
}
