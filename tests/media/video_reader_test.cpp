// The video reader on the sample movie and music: answers over elapsed time, frame count and
// length, the first picture against the picture the clip was made from, sound queued ahead, and
// files that cannot be played.
#include "media/video_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/misc.h"
#include "media/sound_3d.h"
#include "platform/os/os_path.h"
#include "tests/media/sound_fixture.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "tools/build_data/media_writer.h"

namespace {

// Textures in memory in place of the texture manager's.
struct FakeTexture {
  int32_t width, height;
  // Two bytes per pixel and no padding between rows; the picture test reads them as 5-6-5 bits,
  // low byte first.
  std::vector<uint8_t> pixels;
};

uint32_t fake_caps = 0;
// Textures created less textures released, so one that the reader fails to release leaves the
// count above 0.
int live_textures = 0;

void install_fake_textures() {
  media_imports.texture_caps = [] { return fake_caps; };
  media_imports.create_texture = [](int32_t w, int32_t h) {
    ++live_textures;
    return reinterpret_cast<Texture2D*>(new FakeTexture{w, h, std::vector<uint8_t>(size_t(w) * h * 2, 0)});
  };
  // The position asked for is ignored and the start of the pixels returned. Writes go straight to
  // this memory, so unlocking has nothing to do.
  media_imports.lock_texture = [](Texture2D* t, int32_t, int32_t, int32_t* pitch) {
    FakeTexture* f = reinterpret_cast<FakeTexture*>(t);
    *pitch = f->width * 2;
    return f->pixels.data();
  };
  media_imports.unlock_texture = [](Texture2D*) {};
  media_imports.release_texture = [](Texture2D* t) {
    --live_textures;
    delete reinterpret_cast<FakeTexture*>(t);
  };
}

class VideoReaderTest : public ::testing::Test {
 protected:
  VideoReaderTest() : cwd_(sample_data_dir()) {
    // `cwd_` has just changed the working folder, and listings remembered from the earlier one
    // must not answer lookups here.
    os::Path::forget_listings();
    fake_caps = 0;
    install_fake_textures();
  }
  ~VideoReaderTest() override {
    // The reader is closed while the fake imports are still in place, so its texture goes to the
    // release function that matches its creation. Restoring the imports first would hand a
    // FakeTexture to other code.
    reader_.close();
    EXPECT_EQ(live_textures, 0);
    use_test_imports();
  }

  ScopedCwd cwd_;
  VideoReader reader_;
};

// Picture n is due at n * 1000 / 15 ms, so the last one, number 44, comes at 2933 ms of a 3000 ms
// clip.
constexpr int MOVIE_W = 320, MOVIE_H = 240, MOVIE_FRAMES = 45, MOVIE_FPS = 15;

}  // namespace

TEST_F(VideoReaderTest, TheMovieHasItsSizeLengthAndFrames) {
  reader_.open("MOVIE\\INTRO.WMV", nullptr);
  ASSERT_TRUE(reader_.is_open_with_video());
  EXPECT_FALSE(reader_.has_audio());  // no source lent
  EXPECT_TRUE(reader_.has_texture());
  EXPECT_EQ(reader_.width, MOVIE_W);
  EXPECT_EQ(reader_.height, MOVIE_H);
  EXPECT_NEAR(static_cast<int>(reader_.duration_ms()), MOVIE_FRAMES * 1000 / MOVIE_FPS, 100);
  int pictures = 0, other = 0;
  uint32_t time = 0, last_picture = 0;
  // An answer of 1 is a picture and 0 is the end; `time` is only checked for pictures.
  for (int r; (r = reader_.read_sample(&time, false)) != 0;) {
    if (r == 1) {
      EXPECT_NEAR(time, pictures * 1000.0 / MOVIE_FPS, 1.0) << "picture " << pictures;  // ms in the file
      ++pictures;
      last_picture = time;
    } else {
      ++other;
    }
  }
  EXPECT_EQ(pictures, MOVIE_FRAMES);
  EXPECT_NEAR(last_picture, (MOVIE_FRAMES - 1) * 1000.0 / MOVIE_FPS, 1.0);
  EXPECT_GT(other, 0);  // the sound stream's samples, not decoded without a source
}

TEST_F(VideoReaderTest, AnswersOverElapsedTimeAndRewindsOnSeek) {
  reader_.open("MOVIE\\INTRO.WMV", nullptr);
  std::vector<int> answers;
  // Updates fall every 40 ms but pictures every 67 ms, so there are more updates than pictures.
  // Each one before the end is still expected to answer NEW_PICTURE, so that answer cannot be used
  // to count pictures.
  for (uint32_t t = 0; t <= 3600; t += 40) answers.push_back(reader_.update(t));
  ASSERT_FALSE(answers.empty());
  // The list's size marks "not found", which the assertion after the loop turns into a failure.
  size_t first_end = answers.size();
  for (size_t i = 0; i < answers.size(); ++i)
    if (answers[i] == VideoReader::ENDED_WITH_PICTURE) {
      first_end = i;
      break;
    }
  ASSERT_LT(first_end, answers.size());
  for (size_t i = 0; i < first_end; ++i)
    EXPECT_EQ(answers[i], VideoReader::NEW_PICTURE) << "at " << i * 40 << " ms";
  for (size_t i = first_end; i < answers.size(); ++i) EXPECT_EQ(answers[i], VideoReader::ENDED_WITH_PICTURE);
  // The last picture (2933 ms) is read by the first update past it; the end comes after.
  EXPECT_NEAR(static_cast<double>(first_end * 40), 2960.0, 81.0);
  EXPECT_NEAR(reader_.video_time, (MOVIE_FRAMES - 1) * 1000.0 / MOVIE_FPS, 1.0);
  reader_.seek(0);
  EXPECT_EQ(reader_.update(0), VideoReader::NEW_PICTURE);
  // After `update(0)` the time already stands at the second picture, 67 ms, and not at 0.
  EXPECT_NEAR(reader_.video_time, 1000.0 / MOVIE_FPS, 1.0);
}

TEST_F(VideoReaderTest, TheFirstPictureMatchesTheClipsFirstFrame) {
  reader_.open("MOVIE\\INTRO.WMV", nullptr);
  ASSERT_EQ(reader_.update(0), VideoReader::NEW_PICTURE);
  const FakeTexture& tex = *reinterpret_cast<FakeTexture*>(reader_.texture);
  std::vector<uint8_t> rgb(size_t(MOVIE_W) * MOVIE_H * 3);
  build_data::movie_picture(0, MOVIE_W, MOVIE_H, rgb.data());
  double error = 0;
  int worst = 0;
  for (int y = 0; y < MOVIE_H; ++y)
    for (int x = 0; x < MOVIE_W; ++x) {
      // The movie's width serves as the row length, which holds because `fake_caps` is 0 and the
      // texture is exactly as wide. A 512-wide texture would need its own width here.
      const size_t i = size_t(y) * MOVIE_W + x;
      const uint16_t p = static_cast<uint16_t>(tex.pixels[i * 2] | tex.pixels[i * 2 + 1] << 8);
      // Each field is widened to 0..255: a 5-bit 16 becomes 131. The 16-bit pixels and the lossy
      // video rule out exact equality, so the test limits the mean error and only reports the
      // worst.
      const int got[3] = {(p >> 11) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31};
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(got[c] - rgb[i * 3 + c]);
        error += d;
        worst = std::max(worst, d);
      }
    }
  const double mean = error / (MOVIE_W * MOVIE_H * 3);
  EXPECT_LT(mean, 6.0) << "worst " << worst;
}

TEST_F(VideoReaderTest, TextureSizeFollowsTheDeviceCaps) {
  // 320 x 240 rounds up to the powers of two 512 x 256, and a square-only device takes the larger
  // side for both.
  const struct {
    uint32_t caps;
    int32_t w, h;
  } cases[] = {{0, 320, 240},
               {VideoReader::TEXTURE_CAPS_POW2, 512, 256},
               {VideoReader::TEXTURE_CAPS_POW2 | VideoReader::TEXTURE_CAPS_SQUARE_ONLY, 512, 512}};
  for (const auto& c : cases) {
    // The caps must be set before `open`, which picks the texture size; the `close` ending each
    // pass lets the next `open` make a texture of another size.
    fake_caps = c.caps;
    reader_.open("MOVIE\\INTRO.WMV", nullptr);
    ASSERT_TRUE(reader_.has_texture());
    EXPECT_EQ(reinterpret_cast<FakeTexture*>(reader_.texture)->width, c.w);
    EXPECT_EQ(reinterpret_cast<FakeTexture*>(reader_.texture)->height, c.h);
    EXPECT_EQ(reader_.update(0), VideoReader::NEW_PICTURE);
    reader_.close();
  }
}

TEST_F(VideoReaderTest, FilesThatCannotBePlayedAreNamedOnce) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  std::filesystem::create_directories(dir / "MOVIE");
  // Present but not a video: a missing file is passed over in silence, while this one earns a box.
  write_file(dir / "MOVIE/BROKEN.WMV", std::string(4000, 'x'));
  os::Path::forget_listings();
  captured_boxes().clear();
  reader_.open("MOVIE\\MISSING.WMV", nullptr);
  EXPECT_FALSE(reader_.is_open);
  EXPECT_TRUE(captured_boxes().empty());
  reader_.open("MOVIE\\BROKEN.WMV", nullptr);
  EXPECT_FALSE(reader_.is_open);
  ASSERT_EQ(captured_boxes().size(), 1u);
  // `rfind` from position 0 tests how the text begins; the reason after the colon is left open.
  EXPECT_EQ(captured_boxes()[0].text.rfind("Cannot play MOVIE\\BROKEN.WMV: ", 0), 0u)
      << captured_boxes()[0].text;
  reader_.open("MOVIE\\BROKEN.WMV", nullptr);
  EXPECT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(reader_.update(0), VideoReader::NOT_OPEN);
}

class VideoSoundTest : public SoundLayerTest {
 protected:
  VideoSoundTest() : cwd_(sample_data_dir()) { os::Path::forget_listings(); }
  void TearDown() override {
    // The reader goes first because it still works with the source it was lent; freeing the source
    // before would leave it with a dangling pointer. The base class comes last, since both steps
    // still use the sound layer.
    reader_.close();
    if (source_) sound_3d.free_source(source_);
    SoundLayerTest::TearDown();
  }
  ScopedCwd cwd_;
  VideoReader reader_;
  Sound3dSource* source_ = nullptr;
};

TEST_F(VideoSoundTest, ASoundTrackKeeps200MsQueuedAheadAndEnds) {
  source_ = sound_3d.create_source();
  reader_.open("MUSIC\\WIND.WMA", source_);
  ASSERT_TRUE(reader_.has_audio());
  EXPECT_FALSE(reader_.is_open_with_video());
  EXPECT_EQ(reader_.channels, 1);
  EXPECT_EQ(reader_.rate, 22050u);
  EXPECT_EQ(reader_.update(0), VideoReader::PLAYING);
  EXPECT_GE(reader_.audio_time, 200u);
  // Reading stops once the 200 ms are reached, and the margin up to 400 is for the sample that
  // carries it over.
  EXPECT_LT(reader_.audio_time, 400u);
  EXPECT_GT(source_->buffers_queued(), 0);
  EXPECT_EQ(source_->state(), 2);
  // Ten seconds later everything has been read: the track has ended.
  reader_.start = static_cast<int32_t>(sound_3d.clock_ms() - 10000);
  EXPECT_EQ(reader_.update(0), VideoReader::ENDED);
  const int buffers = sound_3d.buffer_count;
  reader_.close();
  EXPECT_LE(sound_3d.buffer_count, buffers);
  EXPECT_EQ(source_->buffers_queued(), 0);
}

TEST_F(VideoSoundTest, AMovieKeeps300MsOfSoundAheadAndItsPicturesOnTime) {
  // The fixture does not install these, so the test does, and puts the usual imports back only
  // after `close` has released the texture.
  install_fake_textures();
  source_ = sound_3d.create_source();
  reader_.open("MOVIE\\INTRO.WMV", source_);
  ASSERT_TRUE(reader_.has_audio());
  // Nothing plays before the first update has queued the lead.
  EXPECT_EQ(source_->buffers_queued(), 0);
  EXPECT_NE(source_->state(), 2);
  EXPECT_EQ(reader_.update(0), VideoReader::NEW_PICTURE);
  EXPECT_GE(reader_.audio_time, 300u);
  EXPECT_LT(reader_.audio_time, 500u);
  EXPECT_NEAR(reader_.video_time, 1000.0 / MOVIE_FPS, 1.0);
  EXPECT_EQ(source_->state(), 2);
  // A second later on the sound clock (which stands while the output is held), the sound is read
  // 300 ms ahead again, while the picture is the one due then: the pictures read on the way waited
  // for their time.
  reader_.start = static_cast<int32_t>(sound_3d.clock_ms() - 1000);
  EXPECT_EQ(reader_.update(0), VideoReader::NEW_PICTURE);
  EXPECT_GE(reader_.audio_time, 1300u);
  EXPECT_LT(reader_.audio_time, 1500u);
  EXPECT_GE(reader_.video_time, 1000u);
  EXPECT_LT(reader_.video_time, 1000u + 2 * 1000 / MOVIE_FPS);
  // Every picture still comes out once, in order, after the ones already shown.
  uint32_t time = 0, last = reader_.video_time;
  int pictures = 0;
  for (int r; (r = reader_.read_sample(&time, false)) != 0;) {
    if (r != 1) continue;
    EXPECT_NEAR(time, last + 1000.0 / MOVIE_FPS, 1.0);
    last = time;
    ++pictures;
  }
  // The time is turned back into a picture number: 1067 * 15 / 1000 rounds to 16, which leaves 45
  // - 1 - 16 = 28 pictures. Rounding is needed because the times are whole milliseconds.
  EXPECT_EQ(pictures,
            MOVIE_FRAMES - 1 - static_cast<int>(std::lround(reader_.video_time * MOVIE_FPS / 1000.0)));
  reader_.close();
  EXPECT_EQ(source_->buffers_queued(), 0);
  use_test_imports();
  EXPECT_EQ(live_textures, 0);
}
