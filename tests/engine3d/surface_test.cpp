/*
 * Exercises software surfaces, palettes, colour tables and the screen guard on a recording device.
 * The fixture publishes that device through the global render_device before a test and withdraws
 * it afterwards. The current pixel format, std_palette and mouse_cursor are also shared state that
 * outlives a single test. Packed colours depend on the current format, so tests select it before
 * they compute or compare such values.
 */
#include "engine3d/surface.h"

#include <filesystem>

#include "engine3d/palette.h"
#include "engine3d/render_device.h"
#include "engine3d/screen_guard.h"
#include "engine3d/vga_buf.h"
#include "media/mouse_cursor.h"
#include "media/mouse_key.h"
#include "media/pixel_format.h"
#include "platform/gpu/gpu_recording.h"
#include "tests/engine3d/recording_device.h"
#include "tests/support/test_support.h"

namespace {

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    create_recording_device(&d3d_, &dev_);
    // A fatal assertion inside the helper returns only from the helper, so it is checked here.
    // TearDown still runs after such a failure, hence its null checks.
    if (HasFatalFailure()) return;
    render_device.d3d = d3d_;
    render_device.device = dev_;
    GpuGammaRamp identity;
    // Multiplying by 257 repeats the byte in both halves of the word: 128 becomes 0x8080 and 255
    // becomes 0xFFFF.
    for (int i = 0; i < 256; ++i) identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
    dev_->set_gamma_ramp(0, &identity);
    std_palette.display_format = 7;
  }
  void TearDown() override {
    std_palette.deinit();
    render_device.device = nullptr;
    render_device.d3d = nullptr;
    if (dev_) {
      // Surfaces local to a test are gone by now, so a nonzero count means something still holds
      // the device.
      EXPECT_EQ(dev_->release(), 0u);
    }
    if (d3d_) d3d_->release();
  }
  GpuDirect3D* d3d_ = nullptr;
  GpuDevice* dev_ = nullptr;
};

TEST_F(SurfaceTest, CreateReadsSizeFormatAndPixelSize) {
  // Code -1 leaves the choice to create(), which is expected to settle on format 7 with four bytes
  // per pixel.
  struct Case {
    int32_t code, bytes;
  } cases[] = {{3, 2}, {2, 2}, {7, 4}, {11, 4}, {-1, 4}};
  for (const auto& c : cases) {
    Surface s;
    s.create(5, 3, 0, c.code);
    EXPECT_EQ(s.width(), 5);
    EXPECT_EQ(s.height(), 3);
    EXPECT_EQ(s.format, c.code == -1 ? 7 : c.code);
    EXPECT_EQ(s.bytes_per_pixel, c.bytes);
    EXPECT_EQ(s.own, 1);
  }
}

TEST_F(SurfaceTest, NestedLocks) {
  Surface s;
  s.create(4, 4, 0, 3);
  s.push_lock();
  EXPECT_EQ(s.locked, 1);
  s.pop_lock();
  EXPECT_EQ(s.locked, 0);
  s.lock();
  s.push_lock();
  s.pop_lock();
  EXPECT_EQ(s.locked, 1) << "a surface locked before stays locked";
  // The pushes nest in either direction. This one opens a locked surface, the inner push_lock()
  // closes it again, and the pops must run in reverse order to get back to the first lock.
  s.push_unlock();
  EXPECT_EQ(s.locked, 0);
  s.push_lock();
  EXPECT_EQ(s.locked, 1);
  s.pop_lock();
  s.pop_unlock();
  EXPECT_EQ(s.locked, 1);
  EXPECT_EQ(s.lock_depth, 0);
  s.unlock();
}

TEST_F(SurfaceTest, PaletteImagesKeepIndex255) {
  uint8_t palette[768] = {};
  palette[3 * 1 + 0] = 255;  // entry 1 red
  palette[3 * 2 + 2] = 255;  // entry 2 blue
  const uint8_t image[] = {2, 0, 1, 0, 1, 255};
  for (int32_t code : {3, 7}) {
    Surface s;
    s.create(3, 1, 0, code);
    s.lock();
    // 0x1234 fits in 16 bits, so it reads back unchanged at both pixel sizes.
    s.fill(0, 0, 2, 0, 0x1234);
    // Drawing has to switch to the surface's own format and leave it selected; the pack_colour()
    // comparison below relies on that.
    select_pixel_format(code == 3 ? 7 : 3);  // the other format is current
    s.draw_palette_image(0, 0, image, palette, 0, nullptr, nullptr);
    EXPECT_EQ(current_pixel_format(), code);
    EXPECT_EQ(s.pixel_value(s.pixel_address(0, 0)), pack_colour(0x0000FF));
    EXPECT_EQ(s.pixel_value(s.pixel_address(1, 0)), 0x1234u) << "entry 255 leaves the pixel";
    s.unlock();
  }
}

TEST_F(SurfaceTest, FillSwitchesFormatForTheCallOnly) {
  Surface s;
  s.create(3, 2, 0, 3);
  s.lock();
  select_pixel_format(7);
  // The colour is already packed, and a two-byte pixel keeps its low half: 0xFFFFABCD is stored as
  // 0xABCD. Unlike palette drawing, fill restores the format that was current.
  s.fill(1, 0, 2, 1, 0xFFFFABCD);
  EXPECT_EQ(current_pixel_format(), 7);
  EXPECT_EQ(s.pixel_value(s.pixel_address(1, 1)), 0xABCDu);
  EXPECT_EQ(s.pixel_value(s.pixel_address(0, 0)), 0u);
  s.unlock();
}

TEST_F(SurfaceTest, GammaEntries) {
  GpuGammaRamp ramp;
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(i * 257);
  // Each ramp word must map back to its 8-bit level, for example 0x0A0A to 10. Channels are 0 to
  // 2, and channel 3 yields -1.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(Surface::gamma_entry(&ramp, c, i), i);
  EXPECT_EQ(Surface::gamma_entry(&ramp, 3, 10), -1);
}

TEST_F(SurfaceTest, BmpOutput) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  Surface big;
  big.create(320, 240, 0, 3);
  EXPECT_EQ(big.write_bmp("big.bmp"), 1);
  // A row takes 320 * 3 = 960 bytes, already a multiple of four, so 240 rows give 230400 after the
  // 54 header bytes.
  EXPECT_EQ(read_file(dir / "big.bmp").size(), 54u + 230400u);
  EXPECT_EQ(big.locked, 0);

  Surface s;
  s.create(2, 2, 0, 7);
  s.lock();
  select_pixel_format(7);
  s.fill(0, 0, 0, 0, 0xFFFFFF);  // top-left white
  s.fill(1, 1, 1, 1, 0x102030);  // bottom-right
  s.unlock();
  s.write_bmp("small.bmp");
  const std::string b = read_file(dir / "small.bmp");
  // Two 3-byte pixels make 6 bytes, padded to 8 per row, so two rows take 16 and the file 70.
  ASSERT_EQ(b.size(), 54u + 16u);
  // Going through uint8_t stops bytes above 0x7F from being sign-extended where char is signed.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
  };
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), 70u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 2u);
  EXPECT_EQ(u32(22), 2u);
  EXPECT_EQ(uint8_t(b[28]), 24);
  EXPECT_EQ(u32(34), 16u);
  // Bottom row first: (0,1) black, (1,1) 0x102030 as blue 0x30, green 0x20, red 0x10, two pad bytes.
  const std::string bottom = b.substr(54, 8), top = b.substr(62, 8);
  // The explicit length is needed because the literal contains zero bytes, which would otherwise
  // end the string early.
  EXPECT_EQ(bottom, std::string("\0\0\0\x30\x20\x10\0\0", 8));
  EXPECT_EQ(top, std::string("\xFF\xFF\xFF\0\0\0\0\0", 8));
}

TEST_F(SurfaceTest, PaletteInitAndLoad) {
  gpu_recorder.adapters = {{{1024, 768, 60, D3DFMT_X8R8G8B8}}};
  std_palette.init(dev_);
  EXPECT_EQ(std_palette.is_initialised(), 1);
  EXPECT_EQ(std_palette.display_format, 7);
  EXPECT_EQ(current_pixel_format(), 7);
  std_palette.deinit();
  EXPECT_EQ(std_palette.is_initialised(), 0);

  // This mode's format is not recognised, so init() reports it in one message box and falls back
  // to format 3.
  gpu_recorder.adapters = {{{1024, 768, 60, D3DFMT_A4R4G4B4}}};
  captured_boxes().clear();
  std_palette.init(dev_);
  EXPECT_EQ(std_palette.display_format, 3);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "Cannot determine the pixel format of this display mode.");

  ScopedCwd data(sample_data_dir());
  std_palette.entries[5][3] = 0x77;
  EXPECT_EQ(std_palette.load("RESOURCE\\PAL_STD.RES"), 1);
  EXPECT_EQ(std_palette.loaded, 1);
  EXPECT_EQ(std_palette.entries[5][3], 0x77) << "the fourth byte is not written";
  const std::string file = read_file(sample_data_dir() / "RESOURCE" / "PAL_STD.RES");
  // Colours start after 8 bytes and take three bytes each, so the green of entry 200 is at offset
  // 609. In memory an entry has a fourth byte, which load() leaves alone.
  EXPECT_EQ(std_palette.entries[200][1], uint8_t(file[8 + 3 * 200 + 1]));
}

TEST_F(SurfaceTest, ShortPaletteFileIsFatal) {
  TempDir dir;
  // A full file needs at least 8 + 768 bytes; the fatal message must name the file.
  write_file(dir / "PAL.RES", std::string(100, '\0'));
  ScopedCwd cwd(dir.path());
  EXPECT_FATAL_CONTAINS(std_palette.load("PAL.RES"), "PAL.RES");
}

TEST_F(SurfaceTest, VgaBufTables) {
  uint8_t palette[768] = {};
  palette[3 * 255] = 255;
  palette[3 * 255 + 2] = 255;
  palette[3 * 7 + 1] = 0x80;
  VgaBuf v(palette);
  v.build_32bit_table(1);
  // Entry 255 gets zero alpha, while the other entries checked here are opaque.
  EXPECT_EQ(v.table32[255], 0x00FF00FFu);
  EXPECT_EQ(v.table32[0], 0xFF000000u);
  EXPECT_EQ(v.table32[7], 0xFF008000u);
  VgaBuf copy(v);
  // The copy needs a table of its own with equal contents; a table that was never built stays
  // null.
  EXPECT_NE(copy.table32, v.table32);
  EXPECT_EQ(copy.table32[255], 0x00FF00FFu);
  EXPECT_EQ(copy.table16, nullptr);

  Surface s16, s32;
  s16.create(1, 1, 0, 3);
  s32.create(1, 1, 0, 7);
  select_pixel_format(3);
  // Given a surface, the constructor builds only the table for that pixel size, with values in the
  // current format, hence the selection just before.
  VgaBuf for16(palette, &s16);
  ASSERT_NE(for16.table16, nullptr);
  EXPECT_EQ(for16.table32, nullptr);
  EXPECT_EQ(for16.table16[7], pack_colour(0x008000));
  select_pixel_format(7);
  VgaBuf for32(palette, &s32);
  EXPECT_EQ(for32.table16, nullptr);
  EXPECT_EQ(for32.table32[255], pack_colour(0xFF00FF));
  // Setting a palette with a null second argument drops the existing table.
  for32.set_palette(palette, nullptr);
  EXPECT_EQ(for32.table32, nullptr);
  VgaBuf empty;
  EXPECT_EQ(empty.palette, nullptr);
}

TEST_F(SurfaceTest, ScreenGuardKeepsTheCursorState) {
  // Both starting states are tried because leave() must restore the earlier value, not simply show
  // the cursor.
  for (uint8_t hidden : {uint8_t(0), uint8_t(1)}) {
    mouse_cursor.hidden = hidden;
    ScreenGuard guard;
    guard.enter();
    EXPECT_EQ(mouse_cursor.hidden, 1);
    guard.leave();
    EXPECT_EQ(mouse_cursor.hidden, hidden);
  }
}

}  // namespace
