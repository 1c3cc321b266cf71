// Byte run-length codec with a caller-chosen escape byte E:
//   a byte b other than E stands for itself;
//   {E, count, value} with count 1..255 stands for count copies of value;
//   {E, 0} ends the data.
// The decoded length is not stored: decoding is bounded by the caller's output size and answers
// -1 for data that is cut short, would overrun the output or cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>

class File;
class FileMem;

class Rle {
 public:
  static constexpr int CORRUPT = -1;

  // Bytes of the coded form of n bytes (at most 3n + 2).
  static int encoded_size(const void* data, int n, uint8_t escape);
  // Writes the coded form into out, which holds encoded_size bytes; answers the bytes written.
  static int encode(const void* data, int n, void* out, uint8_t escape);
  // Decodes in (in_size bytes) into out (out_size bytes); answers the bytes decoded or -1.
  static int decode(const void* in, int in_size, void* out, int out_size, uint8_t escape);

  // Writes the coded form to a file; answers the bytes written or -1 on a write failure.
  static int encode_to_file(const void* data, int n, File* file, uint8_t escape);
  // Decode from the source's position; the source is left just after the end code.
  static int decode_from_file(File* file, void* out, int out_size, uint8_t escape);
  static int decode_from_mem(FileMem* image, void* out, int out_size, uint8_t escape);
};
