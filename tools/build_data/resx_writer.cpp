/*
 * Lays out resource packs and blob files in memory. write_pack serves both pack formats, which
 * differ in name field size and count width; it checks the entries, then writes the count, the
 * index and the data. ResdbWriter instead grows a buffer blob by blob.
 */
#include "tools/build_data/resx_writer.h"

#include <set>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

Bytes write_pack(const std::vector<PackEntry>& entries, size_t name_size, bool long_count) {
  size_t max_count = long_count ? 0x7fffffffu : 32767u;
  if (entries.size() > max_count) throw BuildError("too many pack entries");
  std::set<std::string> names;
  for (const auto& e : entries) {
    if (e.name.empty() || e.name.size() >= name_size)
      throw BuildError("pack entry name \"" + e.name + "\" must have 1 to " + std::to_string(name_size - 1) +
                       " characters");
    if (!names.insert(e.name).second) throw BuildError("pack entry \"" + e.name + "\" twice");
  }
  ByteWriter out;
  if (long_count)
    out.u32(static_cast<uint32_t>(entries.size()));
  else
    out.u16(static_cast<uint32_t>(entries.size()));
  // Data starts after the count and entries + 1 index records: one 9-byte-name entry gives 2 + 13
  // * 2 = 28.
  size_t header = out.size() + (name_size + 4) * (entries.size() + 1);
  uint64_t offset = header;
  for (const auto& e : entries) {
    out.fixed(e.name, name_size);
    out.u32(static_cast<uint32_t>(offset));
    offset += e.data.size();
  }
  // The 64-bit sum cannot wrap, so truncated offsets written above are caught here.
  if (offset > 0xffffffffu) throw BuildError("pack larger than 4 GB");
  // The closing record has an empty name and the end offset, so an entry's size is the next offset
  // minus its own.
  out.fill(name_size, 0);
  out.u32(static_cast<uint32_t>(offset));
  for (const auto& e : entries) out.raw(e.data);
  return std::move(out.bytes);
}

}  // namespace

Bytes write_resx(const std::vector<PackEntry>& entries) {
  return write_pack(entries, 9, false);
}

Bytes write_reslx(const std::vector<PackEntry>& entries) {
  return write_pack(entries, 34, true);
}

uint32_t ResdbWriter::add(const Bytes& blob) {
  auto offset = static_cast<uint32_t>(out_.size());
  out_.u32(static_cast<uint32_t>(blob.size()));
  out_.raw(blob);
  return offset;
}

}  // namespace build_data
