// Screenshots on the recording backend: file names after the files that exist, the folder, the
// 1000-file limit, JPEG or BMP by the marker file, and nothing written while the device is lost.
#include "engine3d/screenshot.h"

#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "platform/d3dx/d3dx_image.h"
#include "platform/gpu/gpu_recording.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/recording_device.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Takes screenshots in a temporary folder and checks them from both ends: the name that
// next_file_name hands out, and the files and device calls that sys.save_screenshot leaves behind.
// Tests put files in place with touch and read the folder back with shots. A test that expects a
// picture creates the device first, as nothing is written without one. dir_ is declared before
// cwd_ because cwd_ is built from its path, and so cwd_ is also destroyed first.
class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override { use_recording_backend(); }
  void TearDown() override { leave_recording_backend(); }

  void create_device() { ASSERT_EQ(render_device.create(sys.video_options()), 1); }
  // The file is made without going through os::Path, so its listings are dropped afterwards; an
  // older listing would not show the new file. A folder named in rel is made first if it is
  // missing.
  void touch(const std::string& rel) {
    fs::create_directories((dir_ / rel).parent_path());
    write_file(dir_ / rel, "x");
    os::Path::forget_listings();
  }
  // Gives an empty list when the folder is missing, and sorts because directory_iterator returns
  // names in no fixed order.
  std::vector<std::string> shots() {
    std::vector<std::string> names;
    if (fs::is_directory(dir_ / "ScreenShot"))
      for (const auto& e : fs::directory_iterator(dir_ / "ScreenShot"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(ScreenshotTest, NamesFollowTheFilesThatExist) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    bool bmp;
    int number;
    const char* file;
  } cases[] = {
      {"empty folder", {}, false, 0, "ScreenShot\\ZERA000.JPG"},
      {"000 to 004 taken",
       {"ZERA000.JPG", "ZERA001.JPG", "ZERA002.JPG", "ZERA003.JPG", "ZERA004.JPG"},
       false,
       5,
       "ScreenShot\\ZERA005.JPG"},
      {"the first gap", {"ZERA000.JPG", "ZERA002.JPG"}, false, 1, "ScreenShot\\ZERA001.JPG"},
      {"other spellings count", {"zera000.jpg", "Zera001.Jpg"}, false, 2, "ScreenShot\\ZERA002.JPG"},
      {"only BMP names count for BMP",
       {"ZERA000.JPG", "ZERA001.JPG", "ZERA000.BMP"},
       true,
       1,
       "ScreenShot\\ZERA001.BMP"},
      {"only JPG names count for JPG", {"ZERA000.BMP", "ZERA001.BMP"}, false, 0, "ScreenShot\\ZERA000.JPG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder; names left by the case before would shift the
    // expected number.
    fs::remove_all(dir_ / "ScreenShot");
    fs::create_directories(dir_ / "ScreenShot");
    os::Path::forget_listings();
    for (const std::string& e : c.existing) touch("ScreenShot/" + e);
    char name[64] = {};
    EXPECT_EQ(screenshot::next_file_name(name, sizeof name, c.bmp), c.number);
    EXPECT_STREQ(name, c.file);
  }
}

TEST_F(ScreenshotTest, TheFolderIsMadeWhenMissingAndFoundInAnySpelling) {
  char name[64];
  EXPECT_EQ(screenshot::next_file_name(name, sizeof name, false), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "ScreenShot"));
  fs::remove_all(dir_ / "ScreenShot");
  touch("SCREENSHOT/ZERA000.JPG");
  EXPECT_EQ(screenshot::next_file_name(name, sizeof name, false), 1);
  // SCREENSHOT and ScreenShot are two folders on a case-sensitive file system, so the absence of
  // ScreenShot shows that no second folder was made.
  EXPECT_FALSE(fs::exists(dir_ / "ScreenShot")) << "the existing folder is used";
}

TEST_F(ScreenshotTest, AThousandFilesFillTheFolder) {
  create_device();
  fs::create_directories(dir_ / "ScreenShot");
  char name[64];
  // Takes the numbers 000 to 999. The files are written directly and the listings dropped once
  // afterwards, not a thousand times.
  for (int n = 0; n < 1000; ++n) {
    std::snprintf(name, sizeof name, "ZERA%03d.JPG", n);
    write_file(dir_ / "ScreenShot" / name, "");
  }
  os::Path::forget_listings();
  EXPECT_EQ(screenshot::next_file_name(name, sizeof name, false), -1);
  gpu_recorder.log.clear();
  sys.save_screenshot();
  EXPECT_EQ(shots().size(), 1000u);
  EXPECT_EQ(gpu_recorder.count("GetFrontBuffer"), 0) << "nothing is read when no name is free";
  // The BMP names are still free.
  touch("output_bmp.sys");
  sys.save_screenshot();
  EXPECT_TRUE(fs::exists(dir_ / "ScreenShot" / "ZERA000.BMP"));
}

TEST_F(ScreenshotTest, TheFrontBufferIsWrittenAsJpegOrBmp) {
  create_device();
  gpu_recorder.log.clear();
  sys.save_screenshot();
  EXPECT_EQ(gpu_recorder.count("CreateImageSurface 1024 768 21"), 1);
  EXPECT_EQ(gpu_recorder.count("GetFrontBuffer"), 1);
  ASSERT_EQ(shots(), std::vector<std::string>{"ZERA000.JPG"});
  const std::string jpeg = read_file(dir_ / "ScreenShot" / "ZERA000.JPG");
  D3dxImage image;
  ASSERT_TRUE(d3dx_decode_jpeg(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), &image))
      << d3dx_last_error();
  EXPECT_EQ(image.width, 1024u);
  EXPECT_EQ(image.height, 768u);
  sys.save_screenshot();
  EXPECT_EQ(shots(), (std::vector<std::string>{"ZERA000.JPG", "ZERA001.JPG"}));

  touch("output_bmp.sys");
  sys.save_screenshot();
  ASSERT_TRUE(fs::exists(dir_ / "ScreenShot" / "ZERA000.BMP"));
  // 3072 is a multiple of 4, so the rows need no padding: 54 + 2359296 = 2359350 bytes.
  EXPECT_EQ(fs::file_size(dir_ / "ScreenShot" / "ZERA000.BMP"), 54u + 1024u * 768u * 3u)
      << "a 24-bit BMP of 1024 x 768: header and rows of 3072 bytes";
  const std::string bmp = read_file(dir_ / "ScreenShot" / "ZERA000.BMP");
  EXPECT_EQ(bmp.substr(0, 2), "BM");
}

TEST_F(ScreenshotTest, NothingIsWrittenWithoutAWorkingDevice) {
  sys.save_screenshot();
  EXPECT_TRUE(shots().empty()) << "no device";
  create_device();
  // The device object still exists here, unlike in the first half of the test, where none had been
  // created.
  render_device.device->simulate_device_loss();
  gpu_recorder.log.clear();
  sys.save_screenshot();
  EXPECT_TRUE(shots().empty()) << "a lost device";
  EXPECT_EQ(gpu_recorder.count("GetFrontBuffer"), 0);
}

}  // namespace
