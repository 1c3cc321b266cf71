// The format size table against sizes worked out from each format's bit layout.
#include "platform/gpu/gpu_formats.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/format_layouts.h"

namespace {

TEST(GpuFormats, SizesFollowTheBitLayout) {
  for (const FormatLayout& f : kFormatLayouts) {
    SCOPED_TRACE(f.name);
    const uint32_t bits = layout_pixel_bits(f), block = layout_block_bytes(f);
    EXPECT_EQ(gpu_format_size(f.format).pixel_bits, bits);
    EXPECT_EQ(gpu_format_bytes(f.format), bits / 8);
    EXPECT_EQ(gpu_format_block_bytes(f.format), block);
    // A part-filled block takes a whole one.
    for (uint32_t n : {1u, 4u, 5u}) {
      EXPECT_EQ(gpu_format_pitch(f.format, n), layout_row_bytes(f, n)) << n;
      EXPECT_EQ(gpu_format_rows(f.format, n), block ? (n + 3) / 4 : n) << n;
    }
  }
}

TEST(GpuFormats, TableHoldsEachFormatOnce) {
  std::set<uint32_t> known;
  for (const FormatLayout& f : kFormatLayouts) known.insert(f.format);
  std::set<uint32_t> held;
  for (const GpuFormatSize& s : kGpuFormatSizes) {
    EXPECT_TRUE(known.count(s.format)) << s.format;
    EXPECT_TRUE(held.insert(s.format).second) << "twice: " << s.format;
  }
  EXPECT_EQ(held, known);
}

TEST(GpuFormats, UnknownFormatsHaveNoSize) {
  // Not pixel formats, beyond the directly indexed numbers, a code next to DXT5 ("DXT6").
  for (uint32_t format : {uint32_t(D3DFMT_UNKNOWN), uint32_t(D3DFMT_VERTEXDATA), 42u, 127u, 128u, 1000u,
                          uint32_t(D3DFMT_DXT5) + 0x01000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(gpu_format_bytes(format), 0u) << format;
    EXPECT_EQ(gpu_format_block_bytes(format), 0u) << format;
    EXPECT_EQ(gpu_format_pitch(format, 16), 0u) << format;
    EXPECT_EQ(gpu_format_rows(format, 16), 16u) << format;
  }
}

}  // namespace
