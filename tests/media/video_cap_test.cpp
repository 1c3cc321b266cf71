// Video capture: frames written through the Windows Media writer stand-in come back from FFmpeg
// with their count, times, size and orientation; what cannot start is a warning naming why.
#include "media/video_cap.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/video_read_back.h"

namespace {

namespace fs = std::filesystem;

class VideoCapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The captured boxes outlive a single test, so leftovers would spoil the checks on their
    // number.
    captured_boxes().clear();
    fs::copy_file(sample_data_dir() / VideoCap::PROFILE_FILE, dir_ / VideoCap::PROFILE_FILE);
  }
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const CapturedBox& b : captured_boxes()) out.push_back(b.text);
    return out;
  }

  TempDir dir_;
  // Declared after `dir_` because its initialiser needs that member's path, and members are built
  // in the order they are declared.
  ScopedCwd cwd_{dir_.path()};
};

// Fills the bottom-up frame buffer: the screen's top rows white, its bottom rows black, with a
// bar that moves with the frame number.
void fill_frame(VideoCap& cap, int n) {
  const int pitch = cap.width * cap.bytes_per_pixel;
  for (int screen_y = 0; screen_y < cap.height; ++screen_y) {
    // Screen row 0 goes to the last row of the buffer: row 47 of 48.
    uint8_t* row = cap.frame_buffer + size_t(cap.height - 1 - screen_y) * pitch;
    // All bits set or all clear means white or black at 2, 3 and 4 bytes per pixel alike, so one
    // fill serves each format.
    const uint8_t v = screen_y < cap.height / 2 ? 0xFF : 0x00;
    std::memset(row, v, size_t(pitch));
    // The bar is four pixels wide and moves four per frame. It stays inside its row as long as the
    // width is a multiple of four; at 64 it is back at 0 on frame 16.
    const int bar = (n * 4) % cap.width;
    std::memset(row + bar * cap.bytes_per_pixel, 0x80, size_t(4 * cap.bytes_per_pixel));
  }
}

TEST_F(VideoCapTest, FramesComeBackWithTheirCountTimesAndOrientation) {
  struct Case {
    int format;
    int bytes;
  } cases[] = {{7, 4}, {11, 4}, {5, 3}, {3, 2}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format));
    VideoCap cap;
    // Each format records to the same name, so `begin` has to replace the earlier recording:
    // frames left from it would break the count of 12.
    cap.begin("CAPTURE.WMV", c.format, 64, 48);
    ASSERT_EQ(cap.open, 1) << (boxes().empty() ? "" : boxes().back());
    EXPECT_EQ(cap.bytes_per_pixel, c.bytes);
    ASSERT_NE(cap.frame_buffer, nullptr);
    for (int n = 0; n < 12; ++n) {
      fill_frame(cap, n);
      // The frame buffer's own address: nothing is copied, the sample is written.
      cap.write_frame(cap.frame_buffer, n * 100 / 3);
    }
    cap.end();
    EXPECT_EQ(cap.open, 0);
    cap.write_frame(nullptr, 1000);  // after the end: nothing
    const VideoReadBack rb = read_back_video(dir_ / "CAPTURE.WMV");
    EXPECT_EQ(rb.codec, wmv2_codec_id());
    EXPECT_EQ(rb.width, 64);
    EXPECT_EQ(rb.height, 48);
    EXPECT_EQ(rb.frames, 12);
    // Guards the range below, which takes four entries. Their values follow from `n * 100 / 3`,
    // which drops the fraction: 0, 33, 66, 100.
    ASSERT_GE(rb.times_ms.size(), 4u);
    EXPECT_EQ(std::vector<int64_t>(rb.times_ms.begin(), rb.times_ms.begin() + 4),
              (std::vector<int64_t>{0, 33, 66, 100}));
    EXPECT_GT(rb.top_luma, 200) << "the buffer's last row is the top of the picture";
    EXPECT_LT(rb.bottom_luma, 60);
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(VideoCapTest, PixelsHandedInAreCopiedIntoTheFrameBuffer) {
  VideoCap cap;
  cap.begin("COPY.WMV", 7, 32, 16);
  ASSERT_EQ(cap.open, 1);
  std::vector<uint8_t> pixels(32 * 16 * 4);
  // Steps of 7 repeat only after 256 bytes, which is two rows of 32 pixels, so a copy shifted by a
  // pixel or a row would not match.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  cap.write_frame(pixels.data(), 0);
  EXPECT_EQ(std::memcmp(cap.frame_buffer, pixels.data(), pixels.size()), 0);
  // Without pixels the frame buffer is written as it stands, here the copy made above. Times 0 and
  // 33 give the two frames counted at the end.
  cap.write_frame(nullptr, 33);
  cap.write_frame(nullptr, 33);  // the same time again is not a new frame
  cap.end();
  EXPECT_EQ(cap.frame_buffer, nullptr);
  EXPECT_EQ(read_back_video(dir_ / "COPY.WMV").frames, 2);
}

TEST_F(VideoCapTest, WhatCannotStartIsAWarningAndLeavesItClosed) {
  struct Case {
    const char* name;
    const char* profile;  // null: no profile file
    const char* path;
    int format, width, height;
    const char* warning;
  } cases[] = {
      {"no profile", nullptr, "A.WMV", 7, 64, 48, "Error Loading 640x480.prx"},
      {"no video stream",
       "<profile name=\"audio\"><streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" "
       "bitrate=\"64000\"></streamconfig></profile>",
       "A.WMV", 7, 64, 48, "Error Loading 640x480.prx: no video stream"},
      {"no pixel format", "", "A.WMV", 4, 64, 48,
       "Cannot record the video A.WMV: pixel format 4 has no video input"},
      {"odd size", "", "A.WMV", 7, 63, 48,
       "Cannot record the video A.WMV: a frame of 63 x 48 pixels cannot be encoded (even sizes up to 4096)"},
      {"outside the data folder", "", "..\\A.WMV", 7, 64, 48,
       "Cannot record the video ..\\A.WMV: \"..\" leaves the data folder"},
      {"no folder", "", "NOWHERE\\A.WMV", 7, 64, 48,
       "Cannot record the video NOWHERE\\A.WMV: cannot create the file: "},
  };
  const std::string sample = read_file(sample_data_dir() / VideoCap::PROFILE_FILE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / VideoCap::PROFILE_FILE);
    // A null profile leaves the folder without the file. One whose first character is the
    // terminator takes the sample, so that case can fail only through its path, format or size.
    if (c.profile) write_file(dir_ / VideoCap::PROFILE_FILE, *c.profile ? std::string(c.profile) : sample);
    captured_boxes().clear();
    VideoCap cap;
    cap.begin(c.path, c.format, c.width, c.height);
    EXPECT_EQ(cap.open, 0);
    EXPECT_EQ(cap.frame_buffer, nullptr);
    // A write after a failed `begin` must do nothing, not even add a box: the next check still
    // expects exactly one.
    cap.write_frame(nullptr, 0);
    ASSERT_EQ(boxes().size(), 1u);
    // Only the beginning is compared, as the last warning goes on with a reason after its colon.
    EXPECT_EQ(boxes()[0].substr(0, std::strlen(c.warning)), c.warning);
    EXPECT_FALSE(fs::exists(dir_ / "A.WMV"));
  }
}

}  // namespace
