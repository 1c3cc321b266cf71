// The run-length decoder over arbitrary bytes: the first byte chooses the escape and the output
// size, the rest is the coded data. Whatever decodes must encode and decode back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/rle.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    if (size < 2) return;
    const uint8_t escape = data[0] & 1 ? 0xFF : data[1];
    const int out_size = (data[0] >> 1) * 37;
    const uint8_t* in = data + 2;
    const int in_size = static_cast<int>(size - 2);
    std::vector<uint8_t> out(out_size);
    const int n = Rle::decode(in, in_size, out.data(), out_size, escape);
    if (n < 0) return;
    if (n > out_size) std::abort();
    std::vector<uint8_t> coded(Rle::encoded_size(out.data(), n, escape));
    if (Rle::encode(out.data(), n, coded.data(), escape) != static_cast<int>(coded.size())) std::abort();
    std::vector<uint8_t> back(n);
    if (Rle::decode(coded.data(), static_cast<int>(coded.size()), back.data(), n, escape) != n) std::abort();
    if (n > 0 && std::memcmp(back.data(), out.data(), n) != 0) std::abort();
  });
  return 0;
}
