// Resource packs with long entry names (up to 33 characters): u32 count, index entries of 38 bytes.
#pragma once

#include "foundation/res_pack.h"

class Reslx : public ResPack {
 public:
  static constexpr uint32_t NAME_SIZE = 34;

  Reslx() : ResPack(NAME_SIZE, true) {}
  Reslx(const char* path, int load_whole, int use_shared) : Reslx() { open(path, load_whole, use_shared); }
};
