// Writers of resource packs: short names (9-byte name fields), long names (34-byte name fields),
// and blob files whose blobs a dBASE column locates.
#pragma once

#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct PackEntry {
  std::string name;
  Bytes data;
};

// Count (i16), count + 1 index entries {name[9], u32 absolute offset}, then the data in index order.
// Entries keep the given order; names must be unique and at most 8 bytes.
Bytes write_resx(const std::vector<PackEntry>& entries);
// Count (u32), count + 1 index entries {name[34], u32 absolute offset}, then the data.
Bytes write_reslx(const std::vector<PackEntry>& entries);

// A blob file: at each blob's offset a u32 size, then the blob.
class ResdbWriter {
 public:
  // Appends a blob and answers its offset (for the locating table column).
  uint32_t add(const Bytes& blob);
  const Bytes& bytes() const { return out_.bytes; }

 private:
  ByteWriter out_;
};

}  // namespace build_data
