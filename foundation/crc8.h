// CRC-8, most significant bit first, generator 0x4B (x^8 + x^6 + x^3 + x + 1), initial value 0,
// no reflection, no final XOR.
#pragma once

#include <cstdint>

uint8_t crc8(const void* bytes, int count);
