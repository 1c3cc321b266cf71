// The walk area of the sample data folder (TESS_DATA_DIR, else "data") with the most polygons.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "physics/path_space.h"

struct LargestWalkArea {
  std::unique_ptr<PathSpace> space;  // none when the folder has no walk area
  std::string file;
};

// Changes into the data folder and loads every ".PFD" under MAP, keeping the largest.
inline LargestWalkArea load_largest_walk_area() {
  LargestWalkArea largest;
  const char* dir = std::getenv("TESS_DATA_DIR");
  if (chdir(dir ? dir : "data") != 0) return largest;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("MAP", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext != ".pfd") continue;
    auto space = std::make_unique<PathSpace>();
    const std::string name = it->path().string();
    if (!space->load(name.c_str())) continue;
    if (!largest.space || space->polygon_count() > largest.space->polygon_count()) {
      largest.space = std::move(space);
      largest.file = name;
    }
  }
  return largest;
}
