// FLIC animations: the sample animation and written ones decode to the frames they were made from;
// the decoder's edge cases; damaged files are refused with a text naming them.
#include "media/flc.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/file.h"
#include "foundation/mem.h"
#include "media/tf_animation.h"
#include "tests/support/test_support.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/flic_writer.h"

namespace {

using build_data::Bytes;
using build_data::FlicCode;
using build_data::FlicColours;
using build_data::FlicFrame;

// The error callback receives nothing but the text, so the messages are gathered in a variable
// that both the callback and the tests can reach. Tests clear it before a step whose exact
// messages they compare.
std::vector<std::string> errors;

void on_error(const char* text) {
  errors.push_back(text);
}

// Gives each test an empty error list and an installed callback. The test body's local Flc objects
// are already destroyed when TearDown runs; DeleteAll then also removes animations that a failed
// ASSERT left behind, while the callback is still in place.
class FlcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errors.clear();
    TFAnimation::set_error_callback(on_error);
  }
  void TearDown() override {
    TFAnimation_DeleteAll();
    TFAnimation::set_error_callback(nullptr);
  }
};

// A w x h frame of a pattern that changes with `n` in part of the picture only.
FlicFrame pattern_frame(int w, int h, int n) {
  // The upper half depends on x and y alone, and the lower half also on n. Successive frames thus
  // share their upper rows, which gives a delta code something to skip. At x = 2, y = 6 in a frame
  // 12 high, n = 0 gives 20 and n = 1 gives 33.
  FlicFrame f;
  f.pixels.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f.pixels[size_t(y) * w + x] = uint8_t(y < h / 2 ? (x + y) % 5 : (x * 7 + n * 13 + y) % 251);
  // Levels stay within 0 to 63, the range of the decoded palette, so they can be compared directly
  // after a trip through either colour chunk. Entry 10, component 2, n = 1 gives 10 + 40 + 1 = 51.
  for (int e = 0; e < 256; ++e)
    for (int c = 0; c < 3; ++c) f.palette[size_t(e) * 3 + c] = uint8_t((e + c * 20 + n) % 64);
  return f;
}

// Decodes every frame and compares pixels and palette with the source frames.
void expect_frames(Flc& flc, const std::vector<FlicFrame>& frames, const std::string& what) {
  // Decoding starts wherever the animation stands, so the caller must have just opened or rewound
  // it. The count is checked first because the loop below takes its length from the source frames.
  ASSERT_EQ(flc.info.frames, frames.size()) << what;
  for (size_t n = 0; n < frames.size(); ++n) {
    // Decoding has to succeed before the buffers are compared, otherwise they would still hold the
    // previous frame. The last decoder message is added to the failure text if there is one.
    ASSERT_EQ(flc.decode_frame(), 1) << what << " frame " << n + 1 << ": "
                                     << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(std::memcmp(flc.frame_buffer, frames[n].pixels.data(), frames[n].pixels.size()), 0)
        << what << " frame " << n + 1;
    // 768 bytes are 256 entries of 3 components.
    EXPECT_EQ(std::memcmp(flc.palette, frames[n].palette.data(), 768), 0) << what << " palette " << n + 1;
  }
}

TEST_F(FlcTest, TheSampleAnimationDecodesToTheFramesItWasMadeFrom) {
  const std::string src = "flic/RINGS.txt";
  // The frames are generated again from the text source, and the built file in the sample data
  // directory is then decoded against them. The source is read before the working directory
  // changes, because data_path is opened relative to the sample directory.
  const auto anim = build_data::generate_flic(read_file(source_dir() / "sample" / src), src);
  ScopedCwd cwd(sample_data_dir());
  Flc flc;
  ASSERT_EQ(flc.open_file(anim.data_path.c_str()), 1);
  EXPECT_EQ(flc.width(), anim.width);
  EXPECT_EQ(flc.height(), anim.height);
  expect_frames(flc, anim.frames, anim.data_path);
  // Looping is off unless set_loop turns it on, so one more decode returns 0 instead of starting
  // over.
  EXPECT_EQ(flc.decode_frame(), 0) << "the last frame was the end";
  EXPECT_TRUE(errors.empty() || errors.back() == "End of animation in TFFrame_Decode()");
}

TEST_F(FlcTest, EveryCodeAndColourChunkRoundTrips) {
  // Pairs a pixel code with a colour chunk and a width. The odd width 37 leaves a single pixel at
  // the end of a row, while word delta, which works on pairs of pixels, gets an even one. Width
  // 300 is more than a one-byte count can cover, so a row needs several packets.
  struct Case {
    FlicCode code;
    FlicColours colours;
    int width;
  } cases[] = {
      {FlicCode::byte_run, FlicColours::level_256, 37},   {FlicCode::word_delta, FlicColours::level_64, 40},
      {FlicCode::byte_delta, FlicColours::level_256, 37}, {FlicCode::copy, FlicColours::level_64, 9},
      {FlicCode::automatic, FlicColours::level_256, 300},
  };
  for (const Case& c : cases) {
    const int h = 12;
    std::vector<FlicFrame> frames;
    for (int n = 0; n < 4; ++n) {
      frames.push_back(pattern_frame(c.width, h, n));
      frames.back().code = c.code;
      frames.back().colours = c.colours;
    }
    // A frame that equals the one before codes to an empty delta.
    frames.push_back(frames.back());
    // Five frames are written: four that differ in their lower half and the repeated one. The code
    // and colour choice is set per frame, so the repeated frame keeps those of the frame it
    // copies.
    const Bytes flic = build_data::write_flic(uint16_t(c.width), uint16_t(h), frames, 70);
    Flc flc;
    ASSERT_EQ(flc.open_memory(flic.data(), flic.size()), 1);
    expect_frames(flc, frames, "code " + std::to_string(int(c.code)));
  }
}

TEST_F(FlcTest, ABlackFrameClearsThePicture) {
  std::vector<FlicFrame> frames{pattern_frame(8, 4, 0), pattern_frame(8, 4, 0)};
  // Both frames come from n = 0 and so share a palette. The second one needs no colour sub-chunk,
  // which is why its sub-chunk count is 1 below.
  std::fill(frames[1].pixels.begin(), frames[1].pixels.end(), 0);
  frames[1].code = FlicCode::black;
  const Bytes flic = build_data::write_flic(8, 4, frames, 70);
  // The second frame chunk holds one sub-chunk of type 13 and no data.
  const size_t second = 128 + bytes::get_u32(&flic[128]);
  // The sub-chunk count lies behind the chunk's 6-byte size and type. The first sub-chunk begins
  // at 16, after 6 + 10 bytes of frame header, and its type follows its 4-byte size.
  EXPECT_EQ(bytes::get_u16(&flic[second + 6]), 1);
  EXPECT_EQ(bytes::get_u16(&flic[second + 16 + 4]), 13);
  Flc flc;
  ASSERT_EQ(flc.open_memory(flic.data(), flic.size()), 1);
  expect_frames(flc, frames, "black");
  // A black sub-chunk carries no pixels and can only stand for a picture of zeros, so the writer
  // must refuse that code for a frame with other pixels.
  EXPECT_THROW(build_data::write_flic(8, 4,
                                      {pattern_frame(8, 4, 0),
                                       [] {
                                         FlicFrame f = pattern_frame(8, 4, 1);
                                         f.code = FlicCode::black;
                                         return f;
                                       }()},
                                      70),
               build_data::BuildError);
}

// A 128-byte header followed by the given chunks.
Bytes animation(uint16_t frames, uint16_t w, uint16_t h, const std::vector<Bytes>& chunks,
                uint16_t depth = 8) {
  // Fields that are not set here stay 0. The frame count is written as given and is not taken from
  // the chunks, so a test can make the two disagree or count a prefix chunk as a frame.
  Bytes out(128, 0);
  bytes::put_u16(&out[6], frames);
  bytes::put_u16(&out[8], w);
  bytes::put_u16(&out[10], h);
  bytes::put_u16(&out[12], depth);
  for (const Bytes& c : chunks) {
    const size_t at = out.size();
    out.resize(at + c.size());
    // An empty vector may return a null pointer, which memcpy must not be given even for a length
    // of 0.
    if (!c.empty()) std::memcpy(out.data() + at, c.data(), c.size());
  }
  // The total size can be filled in only after the chunks have been appended.
  bytes::put_u32(&out[0], uint32_t(out.size()));
  return out;
}

Bytes chunk(uint16_t type, const Bytes& body) {
  // The stored size includes the 6 bytes of size and type: a body of 3 bytes is written as 9.
  // Sub-chunks have the same layout, so this function builds both levels.
  Bytes out(6, 0);
  bytes::put_u32(&out[0], uint32_t(body.size() + 6));
  bytes::put_u16(&out[4], type);
  // A resize and a copy: GCC's bounds check misreads an insert at the end of a vector of fixed size.
  const size_t at = out.size();
  out.resize(at + body.size());
  if (!body.empty()) std::memcpy(out.data() + at, body.data(), body.size());
  return out;
}

// A frame chunk holding the given sub-chunks.
Bytes frame_chunk(const std::vector<Bytes>& subs) {
  // The body opens with the sub-chunk count and 8 more bytes left at 0. Together with the 6 bytes
  // added by chunk, the first sub-chunk lies 16 bytes into the frame chunk.
  Bytes body(10, 0);
  bytes::put_u16(&body[0], uint16_t(subs.size()));
  for (const Bytes& s : subs) body.insert(body.end(), s.begin(), s.end());
  return chunk(0xF1FA, body);
}

TEST_F(FlcTest, ColourChunksScaleTheirLevels) {
  // 256-level (252, 128, 4) at entry 1 gives (63, 32, 1); 64-level stores (63, 32, 1) as it is;
  // a packet count of 0 means 256 entries.
  Bytes all(2 + 2 + 768, 0);
  // One packet that skips no entries, followed by 768 levels that are already below 64 and so must
  // arrive unchanged.
  bytes::put_u16(&all[0], 1);
  all[2] = 0;
  all[3] = 0;
  for (int i = 0; i < 768; ++i) all[size_t(4 + i)] = uint8_t(i % 64);
  // A colour body is a 16-bit packet count, then for each packet a skip, a count and the levels.
  // {1, 0, 1, 1, ...} skips one entry and sets entry 1, palette bytes 3 to 5; the second frame
  // skips two and sets bytes 6 to 8.
  const Bytes data =
      animation(3, 4, 2,
                {frame_chunk({chunk(4, {1, 0, 1, 1, 252, 128, 4})}),
                 frame_chunk({chunk(11, {1, 0, 2, 1, 63, 32, 1})}), frame_chunk({chunk(11, all)})});
  // Static, so that the lambda below can count without a capture; a capturing lambda would not
  // convert to a plain function pointer. The separate reset matters when the test runs more than
  // once in a process.
  static int calls = 0;
  calls = 0;
  Flc flc;
  ASSERT_EQ(flc.open_memory(data.data(), data.size()), 1);
  // The callback is registered on the animation, which exists only after open_memory has
  // succeeded.
  TFAnimation::set_palette_callback(flc.animation, [](const uint8_t*) { ++calls; });
  ASSERT_EQ(flc.decode_frame(), 1);
  EXPECT_EQ(Bytes(flc.palette + 3, flc.palette + 6), (Bytes{63, 32, 1}));
  ASSERT_EQ(flc.decode_frame(), 1);
  EXPECT_EQ(Bytes(flc.palette + 6, flc.palette + 9), (Bytes{63, 32, 1}));
  ASSERT_EQ(flc.decode_frame(), 1);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(flc.palette[i], i % 64) << i;
  // One call for each of the three frames, since each of them holds a colour sub-chunk.
  EXPECT_EQ(calls, 3);
}

TEST_F(FlcTest, APrefixChunkCountsAsAFrame) {
  // The header says 3 frames for one prefix chunk and two picture chunks. Decoding the prefix
  // succeeds and moves the counter to 1, so the pictures are frames 2 and 3 and the fourth call
  // finds the end.
  const Bytes data = animation(
      3, 2, 1,
      {chunk(0xF100, {9, 9, 9}), frame_chunk({chunk(16, {5, 6})}), frame_chunk({chunk(16, {7, 8})})});
  Flc flc;
  ASSERT_EQ(flc.open_memory(data.data(), data.size()), 1);
  ASSERT_EQ(flc.decode_frame(), 1);
  EXPECT_EQ(flc.animation->frame, 1);
  // The buffer starts out as zeros, so zeros here show that the prefix body {9, 9, 9} was not
  // taken for pixels.
  EXPECT_EQ(Bytes(flc.frame_buffer, flc.frame_buffer + 2), (Bytes{0, 0})) << "the prefix draws nothing";
  ASSERT_EQ(flc.decode_frame(), 1);
  EXPECT_EQ(Bytes(flc.frame_buffer, flc.frame_buffer + 2), (Bytes{5, 6}));
  ASSERT_EQ(flc.decode_frame(), 1);
  EXPECT_EQ(Bytes(flc.frame_buffer, flc.frame_buffer + 2), (Bytes{7, 8}));
  EXPECT_EQ(flc.decode_frame(), 0);
}

TEST_F(FlcTest, LoopingSeekingAndRewinding) {
  // Three frames of a single pixel, whose value is the frame number, so the buffer tells directly
  // which frame was decoded last.
  const Bytes data = animation(
      3, 1, 1, {frame_chunk({chunk(16, {1})}), frame_chunk({chunk(16, {2})}), frame_chunk({chunk(16, {3})})});
  Flc flc;
  ASSERT_EQ(flc.open_memory(data.data(), data.size()), 1);
  for (int want : {1, 2, 3}) {
    ASSERT_EQ(flc.decode_frame(), 1);
    EXPECT_EQ(flc.frame_buffer[0], want);
  }
  errors.clear();
  EXPECT_EQ(flc.decode_frame(), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"End of animation in TFFrame_Decode()"});

  // Looping is turned on after the end was already reached and must still take effect: the next
  // decode wraps round, and the counter restarts at 1 instead of going on to 4.
  TFAnimation::set_loop(flc.animation, 1);
  ASSERT_EQ(flc.decode_frame(), 1);
  EXPECT_EQ(flc.frame_buffer[0], 1) << "past the last frame the first follows";
  EXPECT_EQ(flc.animation->frame, 1);

  // Frame numbers count from 1. Going from frame 1 to 3 decodes forward; going back to 2 has to
  // restart, because a frame may depend on the ones before it.
  ASSERT_EQ(TFFrame_Seek(flc.animation, 3), 1);
  EXPECT_EQ(flc.frame_buffer[0], 3);
  ASSERT_EQ(TFFrame_Seek(flc.animation, 2), 1) << "an earlier frame decodes again from the start";
  EXPECT_EQ(flc.frame_buffer[0], 2);
  EXPECT_EQ(flc.animation->frame, 2);
  errors.clear();
  // Frame 4 of 3 is an error even with looping on; the seek does not wrap round to the first
  // frame.
  EXPECT_EQ(TFFrame_Seek(flc.animation, 4), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"Decoding error in TFFrame_Seek()"});

  // Rewinding must work after the failed seek too, with frame 1 coming next.
  ASSERT_EQ(flc.rewind(), 1);
  ASSERT_EQ(flc.decode_frame(), 1);
  EXPECT_EQ(flc.frame_buffer[0], 1);
}

TEST_F(FlcTest, CopyRectCopiesTheInclusiveRectangleRowAfterRow) {
  std::vector<FlicFrame> frames{pattern_frame(16, 8, 0)};
  const Bytes flic = build_data::write_flic(16, 8, frames, 70);
  Flc flc;
  ASSERT_EQ(flc.open_memory(flic.data(), flic.size()), 1);
  ASSERT_EQ(flc.decode_frame(), 1);
  // 64 bytes are more than the 45 that the copy needs, and the 0xCD filling reveals a write past
  // its end.
  std::vector<uint8_t> dst(64, 0xCD);
  // The far corner comes first: x2 = 10, y2 = 5, then x1 = 2, y1 = 1. Both corners belong to the
  // rectangle, which makes 9 columns by 5 rows.
  ASSERT_EQ(flc.copy_rect(dst.data(), 10, 5, 2, 1), 1);
  // The copy is packed with no gap between rows: frame pixel (x, y) lands at (y - 1) * 9 + x - 2,
  // so (2, 2) is byte 9.
  for (int y = 1; y <= 5; ++y)
    for (int x = 2; x <= 10; ++x)
      EXPECT_EQ(dst[size_t((y - 1) * 9 + x - 2)], frames[0].pixels[size_t(y * 16 + x)]) << x << "," << y;
  EXPECT_EQ(dst[45], 0xCD) << "9 bytes a row, 45 in all";
  // Rectangles reaching outside the frame copy nothing.
  std::vector<uint8_t> untouched(64, 0xCD);
  // In a 16 x 8 frame the last column is 15 and the last row 7, so 16 and 8 are just one too far.
  // The other two rectangles have a negative corner.
  for (auto r : {std::vector<int>{0, 0, 16, 0}, {0, 0, 0, 8}, {-1, 0, 3, 3}, {0, -2, 3, 3}}) {
    EXPECT_EQ(flc.copy_rect(dst.data() + 0, r[0], r[1], r[2], r[3]), 0);
  }
  // This call gets a buffer of its own, because dst already holds copied pixels and could not show
  // that nothing was written.
  EXPECT_EQ(flc.copy_rect(untouched.data(), 0, 0, 16, 7), 0);
  EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xCD));
}

TEST_F(FlcTest, BuffersBelongToTheirOwner) {
  const Bytes data = animation(1, 2, 2, {frame_chunk({chunk(16, {1, 2, 3, 4})})});
  Flc flc;
  ASSERT_EQ(flc.open_memory(data.data(), data.size()), 1);
  // Flc hands its own buffers to the animation, so the decoder must refuse to free them.
  // Afterwards the allocator still knows both: 2 x 2 = 4 bytes of pixels and 768 of palette.
  EXPECT_EQ(TFBuffers_Free(flc.animation), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"User supplied buffers present in TFBuffers_Free()"});
  EXPECT_EQ(mem.get_mem_size(flc.frame_buffer), 4u);
  EXPECT_EQ(mem.get_mem_size(flc.palette), 768u);

  // The decoder's own buffers.
  TFAnimation* anim = TFAnimation_NewMem(data.data(), data.size());
  ASSERT_NE(anim, nullptr);
  errors.clear();
  EXPECT_EQ(TFFrame_Decode(anim), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"No buffers present in TFFrame_Decode()"});
  ASSERT_EQ(TFBuffers_Alloc(anim), 1);
  ASSERT_EQ(TFFrame_Decode(anim), 1);
  EXPECT_EQ(Bytes(anim->frame_buffer, anim->frame_buffer + 4), (Bytes{1, 2, 3, 4}));
  // This time the free succeeds, because the decoder allocated these buffers itself.
  EXPECT_EQ(TFBuffers_Free(anim), 1);
  TFAnimation::free(anim);

  // Freeing every animation leaves the Flc object without one, and it stays safe to use.
  TFAnimation_DeleteAll();
  // Deleting the animations must also reset the pointer inside the Flc object. Its decode_frame
  // then returns 0, and destroy can still be called.
  EXPECT_EQ(flc.animation, nullptr);
  EXPECT_EQ(flc.decode_frame(), 0);
  flc.destroy();
  EXPECT_EQ(flc.open, 0);
}

TEST_F(FlcTest, FilesOpenedByTheDecoderOrTheCaller) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  std::vector<FlicFrame> frames{pattern_frame(10, 6, 0), pattern_frame(10, 6, 1)};
  const Bytes flic = build_data::write_flic(10, 6, frames, 70);
  write_file(dir / "ANIM.FLC", std::string(flic.begin(), flic.end()));
  {
    Flc flc;
    ASSERT_EQ(flc.open_file("anim.flc"), 1) << "names are matched without regard to case";
    expect_frames(flc, frames, "own file");
    // After the last frame the file stands at its end, and rewinding must bring the frames back in
    // the same order.
    flc.rewind();
    expect_frames(flc, frames, "own file again");
  }
  // An animation inside a bigger file, read from the caller's position.
  write_file(dir / "PACK.BIN", "0123456789" + std::string(flic.begin(), flic.end()) + "tail");
  File file;
  ASSERT_EQ(file.open("PACK.BIN", 0), 1);
  // Skips the ten digits in front of the animation. The decoder starts at the caller's position
  // and keeps it in start, and the bytes of "tail" behind the animation must not disturb it.
  file.seek(10, 0);
  TFAnimation* anim = TFAnimation_NewHandle(&file);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->start, 10);
  ASSERT_EQ(TFBuffers_Alloc(anim), 1);
  for (const FlicFrame& f : frames) {
    ASSERT_EQ(TFFrame_Decode(anim), 1);
    EXPECT_EQ(std::memcmp(anim->frame_buffer, f.pixels.data(), f.pixels.size()), 0);
  }
  // The handle was passed in by the caller, so freeing the animation must not close it; for files
  // that the decoder opens by name, no such handle exists.
  TFAnimation::free(anim);
  EXPECT_TRUE(file.is_open()) << "the caller's file stays open";

  errors.clear();
  EXPECT_EQ(TFAnimation_NewFile("MISSING.FLC"), nullptr);
  // Exactly one message is expected for a missing file, with the decoder's text on the first line
  // and the file's name and reason on the second.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "Error opening file in TFAnimation_NewFile()\nMISSING.FLC: the file cannot be opened\n");
}

// Damaged animations: each is refused with the decoder's text, the file's name and what does not
// fit, from memory and from a file alike.
TEST_F(FlcTest, SizesThatDoNotFitTheDataAreRefusedNamingTheFile) {
  // The undamaged base: a copy sub-chunk of 6 + 8 = 14 bytes in a frame chunk of 16 + 14 = 30,
  // after the 128-byte header. These are the 30 and 14 that the expected texts quote.
  const Bytes good = animation(1, 4, 2, {frame_chunk({chunk(16, {1, 2, 3, 4, 5, 6, 7, 8})})});
  // Takes the animation by value and changes one field of 2 or 4 bytes, so the base stays intact
  // for the next case and calls can be nested.
  auto with = [](Bytes b, size_t at, uint32_t v, int width) {
    if (width == 2)
      bytes::put_u16(&b[at], v);
    else
      bytes::put_u32(&b[at], v);
    return b;
  };
  const size_t sub = 128 + 16;  // the first sub-chunk
  // One damaged animation and the report it must cause. Damage to the header is found on opening,
  // while damage to a chunk is found only when its frame is decoded.
  struct Case {
    const char* name;
    // Some bodies break a limit by one step. Byte run {1, 5, 9} writes 5 pixels in a row of 4; {1,
    // 4, 9} fills the first row and has nothing for the second. Byte delta {2, 0, ...} starts at
    // row 2 of 2. Word delta 0xFFFE is -2, a skip of two rows; with skip 3 and one word it would
    // write columns 3 and 4. Colours with skip 255 and count 2 would reach entry 256.
    Bytes data;
    // Whether opening succeeds, so that the error has to come from decode_frame.
    bool opens;
    // The text as reported for data in memory; the loop below adapts it for files.
    const char* message;
    const char* detail;
  } cases[] = {
      {"short header", Bytes(good.begin(), good.begin() + 100), false,
       "Animation format error in TFAnimation_NewMem()\n", "100 bytes hold no 128-byte header"},
      {"depth 16", with(good, 12, 16, 2), false, "Animation format error in TFAnimation_NewMem()\n",
       "the frames are 16 bits deep; only 8-bit frames are read"},
      {"no width", with(good, 8, 0, 2), false, "Animation format error in TFAnimation_NewMem()\n",
       "a frame of 0 x 2 pixels"},
      {"huge frame", with(with(good, 8, 65535, 2), 10, 65535, 2), false,
       "Animation format error in TFAnimation_NewMem()\n", "a frame of 65535 x 65535 pixels"},
      {"chunk past the end", with(good, 128, 5000, 4), true, "Animation format error in TFFrame_Decode()\n",
       "frame 1: the chunk at byte 128 says 5000 bytes, the data holds 30 from there"},
      {"chunk too small", with(good, 128, 3, 4), true, "Animation format error in TFFrame_Decode()\n",
       "frame 1: the chunk at byte 128 says 3 bytes, the data holds 30 from there"},
      {"cut after the header", Bytes(good.begin(), good.begin() + 131), true,
       "Animation format error in TFFrame_Decode()\n", "frame 1: no chunk header at byte 128"},
      {"sub-chunk past its chunk", with(good, sub, 100, 4), true,
       "Animation format error in TFFrame_Decode()\n",
       "frame 1: sub-chunk 1 says 100 bytes, its chunk holds 14 from there"},
      {"more sub-chunks than room", with(good, 128 + 6, 2, 2), true,
       "Animation format error in TFFrame_Decode()\n",
       "frame 1: sub-chunk 2 of 2 lies past the end of its 30-byte chunk"},
      {"copy short of the frame", animation(1, 4, 3, {frame_chunk({chunk(16, {1, 2, 3, 4, 5, 6, 7, 8})})}),
       true, "Animation format error in TFFrame_Decode()\n",
       "frame 1: the copy sub-chunk runs past its data"},
      {"byte run past the line", animation(1, 4, 1, {frame_chunk({chunk(15, {1, 5, 9})})}), true,
       "Animation format error in TFFrame_Decode()\n",
       "frame 1: the byte run sub-chunk writes outside the frame"},
      {"byte run cut short", animation(1, 4, 2, {frame_chunk({chunk(15, {1, 4, 9})})}), true,
       "Animation format error in TFFrame_Decode()\n", "frame 1: the byte run sub-chunk runs past its data"},
      {"byte delta below the frame", animation(1, 4, 2, {frame_chunk({chunk(12, {2, 0, 1, 0, 1, 0, 1, 7})})}),
       true, "Animation format error in TFFrame_Decode()\n",
       "frame 1: the byte delta sub-chunk writes outside the frame"},
      {"word delta skips out",
       animation(1, 4, 2, {frame_chunk({chunk(7, {1, 0, 0xFE, 0xFF, 1, 0, 0, 1, 7, 7})})}), true,
       "Animation format error in TFFrame_Decode()\n",
       "frame 1: the word delta sub-chunk writes outside the frame"},
      {"word delta past the line", animation(1, 4, 2, {frame_chunk({chunk(7, {1, 0, 1, 0, 3, 1, 7, 7})})}),
       true, "Animation format error in TFFrame_Decode()\n",
       "frame 1: the word delta sub-chunk writes outside the frame"},
      {"colours past entry 255",
       animation(1, 1, 1, {frame_chunk({chunk(11, {1, 0, 255, 2, 1, 1, 1, 2, 2, 2})})}), true,
       "Animation format error in TFFrame_Decode()\n",
       "frame 1: the 64-level colour sub-chunk sets colours past entry 255"},
      {"colours cut short", animation(1, 1, 1, {frame_chunk({chunk(4, {1, 0, 0, 2, 1, 1, 1})})}), true,
       "Animation format error in TFFrame_Decode()\n",
       "frame 1: the 256-level colour sub-chunk runs past its data"},
  };
  TempDir dir;
  ScopedCwd cwd(dir.path());
  for (const Case& c : cases) {
    // Both sources must give the same verdict; only the name and, for errors on opening, the
    // function in the text differ.
    for (bool from_file : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (from_file ? " (file)" : " (memory)"));
      errors.clear();
      std::string name = "memory image";
      Flc flc;
      int opened = 0;
      if (from_file) {
        name = "BAD.FLC";
        write_file(dir / name, std::string(c.data.begin(), c.data.end()));
        opened = flc.open_file(name.c_str());
      } else {
        opened = flc.open_memory(c.data.data(), c.data.size());
      }
      std::string message = c.message;
      // An error on opening names the function that was called, so NewMem becomes NewFile. Errors
      // found while decoding come from TFFrame_Decode in both cases and keep their text.
      if (from_file && !c.opens) {
        const size_t at = message.find("NewMem");
        message.replace(at, 6, "NewFile");
        // A file too short for the header fails at reading, before its format is looked at, so
        // both the message and the detail change. Only the 100-byte case is that short; the one
        // cut at 131 bytes still has a full header.
        if (c.data.size() < 128) message = "Error reading file in TFAnimation_NewFile()\n";
      }
      std::string detail = c.detail;
      if (from_file && c.data.size() < 128) detail = "the file is shorter than the 128-byte header";
      ASSERT_EQ(opened, c.opens ? 1 : 0);
      if (c.opens) {
        // Drops whatever opening may have reported, so errors[0] is the first message from
        // decoding.
        errors.clear();
        EXPECT_EQ(flc.decode_frame(), 0);
        EXPECT_EQ(flc.decode_frame(), 0) << "a second try fails the same way, without a hang";
      }
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors[0], message + name + ": " + detail + "\n");
    }
  }
}

}  // namespace
