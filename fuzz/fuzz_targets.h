// The fuzz targets the replay program holds, each by its name (the file name without "_fuzz").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

const std::vector<FuzzTarget>& fuzz_targets();
