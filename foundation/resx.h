// Resource packs with short entry names (up to 8 characters): i16 count, index entries of 13 bytes.
#pragma once

#include "foundation/res_pack.h"

class Resx : public ResPack {
 public:
  static constexpr uint32_t NAME_SIZE = 9;

  Resx() : ResPack(NAME_SIZE, false) {}
  Resx(const char* path, int load_whole, int use_shared) : Resx() { open(path, load_whole, use_shared); }
};
