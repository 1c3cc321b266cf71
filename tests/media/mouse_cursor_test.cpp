/*
 * Writes small cursor files into a temporary folder, loads them through the global `mouse_cursor`
 * and checks the result in the state returned by `input::hw_cursor_state()`. The loader uses
 * relative RESOURCE paths, so a test writes its data, switches the working directory and then
 * calls `init` before selecting a picture. Pictures have a single fill index and the palette
 * follows a formula, which lets `colour` predict each pixel. Because the cursor object outlives a
 * test, the fixture resets it afterwards.
 */
#include "media/mouse_cursor.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/input/hardware_cursor.h"
#include "platform/os/os_dialog.h"
#include "tests/media/input_fixture.h"

namespace {

struct Picture {
  int hot_x, hot_y;
  int w, h;
  uint8_t fill;  // colour index of every pixel
  // For an 8 x 8 picture the blob has 4 + 64 = 68 bytes; a cut of 1 loses a pixel, while a cut of
  // 65 leaves 3 bytes, less than the size header.
  int cut = 0;   // bytes missing at the end of the blob
};

// Low byte first; bits above the lower 16 are dropped.
void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// Right-aligns a number in three characters, 7 becoming two blanks and "7". The text may have at
// most three characters, since 3 - size would wrap around for a longer one.
std::string digits3(int v) {
  std::string d = std::to_string(v);
  return std::string(3 - d.size(), ' ') + d;
}

// The cursor table (records of `record_length` bytes), its pack and a palette with colour i =
// (i, 255 - i, 7).
void write_cursor_data(const std::filesystem::path& dir, const std::vector<Picture>& pictures,
                       int record_length = 18) {
  std::filesystem::create_directories(dir / "RESOURCE");
  std::string pack;
  std::vector<uint32_t> offsets;
  for (const Picture& p : pictures) {
    // Taken before the length is written, so an offset points at the length prefix and not at the
    // picture.
    offsets.push_back(static_cast<uint32_t>(pack.size()));
    std::string blob;
    put16(blob, static_cast<uint32_t>(p.w));
    put16(blob, static_cast<uint32_t>(p.h));
    blob.append(static_cast<size_t>(p.w * p.h), static_cast<char>(p.fill));
    blob.resize(blob.size() - static_cast<size_t>(p.cut));
    // The length is that of the shortened blob, so the offsets of later pictures stay right and
    // the shortage shows only against width times height.
    put32(pack, static_cast<uint32_t>(blob.size()));
    pack += blob;
  }
  write_file(dir / "RESOURCE" / "I_CURSOR.RES", pack);

  std::string db;
  db += '\x03';
  db += "\x64\x01\x01";
  put32(db, static_cast<uint32_t>(pictures.size()));
  // Header length: 32 fixed bytes, one 32-byte field description and the 0x0D that ends the
  // descriptions, 65 in all.
  put16(db, 32 + 32 + 1);
  put16(db, static_cast<uint32_t>(record_length));
  db.append(20, '\0');
  std::string field = "DATA";
  field.resize(11, '\0');
  db += field;
  db += 'C';
  put32(db, 1);
  // The field is one byte shorter than the record, whose first byte is a flag outside the field.
  put16(db, static_cast<uint32_t>(record_length - 1));
  db.append(14, '\0');
  db += '\x0D';
  for (size_t i = 0; i < pictures.size(); i++) {
    // A full record is 1 flag byte, 7 for the name, 3 + 3 for the hot spot and 4 for the binary
    // offset, 18 in all. With a length of 17 the `resize` below cuts off the offset's last byte.
    std::string rec = " NAME   " + digits3(pictures[i].hot_x) + digits3(pictures[i].hot_y);
    put32(rec, offsets[i]);
    rec.resize(static_cast<size_t>(record_length), ' ');
    db += rec;
  }
  db += '\x1A';
  write_file(dir / "RESOURCE" / "CURSOR.RES", db);

  // Eight header bytes come before the 256 three-byte entries.
  std::string palette(8, '\0');
  for (int i = 0; i < 256; i++) {
    palette += static_cast<char>(i);
    palette += static_cast<char>(255 - i);
    palette += static_cast<char>(7);
  }
  write_file(dir / "RESOURCE" / "PAL_STD.RES", palette);
}

// The expected opaque pixel for palette index i; index 9 gives 0xFF09F607.
uint32_t colour(int i) {
  return 0xFF000000u | static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(255 - i) << 8 | 7;
}

class CursorTest : public InputTest {
 protected:
  // Without this reset a later test would start with the position or pictures of the one before;
  // NothingHappensBeforeInit depends on a zero position.
  void TearDown() override {
    mouse_cursor.deinit();
    mouse_cursor.hidden = 0;
    mouse_cursor.left = mouse_cursor.top = mouse_cursor.hot_x = mouse_cursor.hot_y = 0;
    InputTest::TearDown();
  }
  TempDir temp;
};

}  // namespace

TEST_F(CursorTest, SampleCursorsLoadAndDraw) {
  ScopedCwd cwd(sample_data_dir());
  mouse_cursor.init(2, display_mode);
  ASSERT_EQ(mouse_cursor.initialised, 1);
  ASSERT_EQ(mouse_cursor.table_count, 4);
  const int hot[4][2] = {{0, 0}, {7, 9}, {5, 0}, {8, 8}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(mouse_cursor.table[i].hot_x, hot[i][0]) << i;
    EXPECT_EQ(mouse_cursor.table[i].hot_y, hot[i][1]) << i;
    EXPECT_LE(MouseCursor::image_width(mouse_cursor.table[i].image), 32);
  }
  // Cursor numbers start at 1, so this shows `table[0]`.
  mouse_cursor.set_cursor(1);
  EXPECT_EQ(mouse_cursor.width, 12);
  EXPECT_EQ(mouse_cursor.height, 19);
  const input::HwCursorState& hw = input::hw_cursor_state();
  ASSERT_TRUE(hw.has_image);
  EXPECT_EQ(hw.pixels[0], 0xFF000000u);           // black outline
  EXPECT_EQ(hw.pixels[1], 0u);                    // transparent
  // Pixels lie in rows of 32 whatever the picture's width: this is row 2, column 1.
  EXPECT_EQ(hw.pixels[2 * 32 + 1], 0xFFFFFFFFu);  // white inside
  EXPECT_EQ(hw.pixels[31], 0u);                   // beyond the picture
  EXPECT_EQ(hw.pixels[31 * 32 + 31], 0u);
}

TEST_F(CursorTest, TheHotSpotStaysWhereItWas) {
  write_cursor_data(temp.path(), {{2, 2, 10, 10, 3}, {16, 16, 32, 32, 4}});
  ScopedCwd cwd(temp.path());
  mouse_cursor.init(2, display_mode);
  mouse_cursor.set_cursor(1);
  mouse_cursor.move(100, 100);
  // The hot spot sits at 100, so left is 100 - 2 = 98 and right, which is inclusive, is 98 + 10 -
  // 1 = 107.
  EXPECT_EQ(mouse_cursor.left, 98);
  EXPECT_EQ(mouse_cursor.right, 107);
  mouse_cursor.set_cursor(2);
  // The new hot spot is 16 pixels in, so the rectangle shifts to 100 - 16 = 84 while the hardware
  // position remains 100.
  EXPECT_EQ(mouse_cursor.left, 84);
  EXPECT_EQ(mouse_cursor.top, 84);
  EXPECT_EQ(mouse_cursor.right, 84 + 31);
  EXPECT_EQ(mouse_cursor.bottom, 84 + 31);
  EXPECT_EQ(input::hw_cursor_state().x, 100);
  EXPECT_EQ(input::hw_cursor_state().y, 100);
  EXPECT_EQ(input::hw_cursor_state().hot_x, 16);
  EXPECT_EQ(input::hw_cursor_state().pixels[31 * 32 + 31], colour(4));
  EXPECT_TRUE(input::hw_cursor_state().shown);
}

TEST_F(CursorTest, ASmallPictureLeavesTheRestTransparent) {
  write_cursor_data(temp.path(), {{0, 0, 3, 2, 9}, {0, 0, 4, 4, 255}});
  ScopedCwd cwd(temp.path());
  mouse_cursor.init(2, display_mode);
  mouse_cursor.set_cursor(1);
  const input::HwCursorState& hw = input::hw_cursor_state();
  for (int y = 0; y < 32; y++) {
    for (int x = 0; x < 32; x++) {
      uint32_t want = (x < 3 && y < 2) ? colour(9) : 0u;
      ASSERT_EQ(hw.pixels[y * 32 + x], want) << x << ", " << y;
    }
  }
  mouse_cursor.set_cursor(2);
  // Index 255 is the transparent one, so a picture filled with it leaves nothing visible, nor any
  // pixel of the previous cursor.
  for (uint32_t p : hw.pixels) ASSERT_EQ(p, 0u);
}

TEST_F(CursorTest, WhileHiddenMoveKeepsTheRectangleAndShowPlacesIt) {
  write_cursor_data(temp.path(), {{4, 5, 8, 8, 1}});
  ScopedCwd cwd(temp.path());
  source.cursor_x = 300;
  source.cursor_y = 200;
  start();
  mouse_cursor.init(2, display_mode);
  mouse_cursor.set_cursor(1);
  keys->hide_cursor();
  EXPECT_FALSE(input::hw_cursor_state().shown);
  source.mouse_move(20, 10);
  keys->poll();
  // The rectangle follows the mouse even while hidden: 300 + 20 = 320, less the hot spot of 4.
  EXPECT_EQ(mouse_cursor.left, 320 - 4);
  EXPECT_EQ(mouse_cursor.top, 210 - 5);
  EXPECT_FALSE(input::hw_cursor_state().shown);
  keys->show_cursor();
  EXPECT_TRUE(input::hw_cursor_state().shown);
  EXPECT_EQ(input::hw_cursor_state().x, 320);
  EXPECT_EQ(input::hw_cursor_state().y, 210);
  // The pushed origin is added back for the screen position.
  int saved[2];
  // From here on the mouse position is relative to (100, 50), yet the hardware cursor must advance
  // by just the one pixel moved.
  keys->push_origin(100, 50, saved);
  source.mouse_move(1, 1);
  keys->poll();
  EXPECT_EQ(input::hw_cursor_state().x, 321);
  EXPECT_EQ(input::hw_cursor_state().y, 211);
  keys->pop_origin(saved);
}

TEST_F(CursorTest, SelectZeroRemovesThePicture) {
  write_cursor_data(temp.path(), {{0, 0, 8, 8, 1}, {0, 0, 8, 8, 2}});
  ScopedCwd cwd(temp.path());
  mouse_cursor.init(2, display_mode);
  mouse_cursor.select(2);
  EXPECT_EQ(mouse_cursor.current, 2);
  mouse_cursor.move(50, 60);
  mouse_cursor.select(0);
  EXPECT_EQ(mouse_cursor.current, 0);
  EXPECT_EQ(mouse_cursor.image, nullptr);
  EXPECT_FALSE(input::hw_cursor_state().shown);
  mouse_cursor.move(500, 600);
  // With no picture selected a move is ignored, so the rectangle keeps its last place.
  EXPECT_EQ(mouse_cursor.left, 50);
  mouse_cursor.select(1);
  EXPECT_EQ(mouse_cursor.current, 1);
  EXPECT_EQ(input::hw_cursor_state().pixels[0], colour(1));
}

TEST_F(CursorTest, TheDefaultPictureIsIndexMinusOne) {
  write_cursor_data(temp.path(), {{0, 0, 8, 8, 1}});
  ScopedCwd cwd(temp.path());
  mouse_cursor.init(2, display_mode);
  // Width 2 and height 1 as 16-bit values, low byte first, then the pixels 7 and 8. It is static
  // because the cursor keeps this pointer instead of a copy.
  static const uint8_t picture[] = {2, 0, 1, 0, 7, 8};
  mouse_cursor.set_cursor(-1);
  EXPECT_EQ(mouse_cursor.image, nullptr);
  EXPECT_EQ(mouse_cursor.current, -1);
  // Index -1 is already selected, so the new picture must appear without another `set_cursor`.
  mouse_cursor.set_default_image(picture, 1, 0);
  EXPECT_EQ(mouse_cursor.image, picture);
  EXPECT_EQ(mouse_cursor.width, 2);
  EXPECT_EQ(input::hw_cursor_state().pixels[1], colour(8));
}

TEST_F(CursorTest, DeinitPutsTheSystemCursorCounterBack) {
  write_cursor_data(temp.path(), {{0, 0, 8, 8, 1}});
  ScopedCwd cwd(temp.path());
  const int before = os::show_cursor(false);
  os::show_cursor(false);  // a hidden system cursor: init has to show it twice
  mouse_cursor.init(2, display_mode);
  EXPECT_EQ(mouse_cursor.show_count, 2);
  mouse_cursor.deinit();
  EXPECT_EQ(mouse_cursor.show_count, 0);
  // `deinit` takes back both shows, leaving the counter one below `before`, so a single show
  // returns exactly `before`. The next call undoes the test's first hide.
  EXPECT_EQ(os::show_cursor(true), before);
  os::show_cursor(true);
  EXPECT_EQ(mouse_cursor.initialised, 0);
  EXPECT_EQ(mouse_cursor.table, nullptr);
}

TEST_F(CursorTest, BadCursorDataIsAClearError) {
  struct Case {
    std::vector<Picture> pictures;
    int record_length;
    const char* message;
  };
  // Cursor numbers in the messages count from 1. The last row has a sound pack but a record one
  // byte too short, so the error names the table file instead.
  const Case cases[] = {
      {{{0, 0, 8, 8, 1}, {0, 0, 33, 8, 1}},
       18,
       "Error Loading RESOURCE\\I_CURSOR.RES: cursor 2 is 33 x 8, larger than 32 x 32"},
      {{{0, 0, 8, 40, 1}},
       18,
       "Error Loading RESOURCE\\I_CURSOR.RES: cursor 1 is 8 x 40, larger than 32 x 32"},
      {{{0, 0, 8, 8, 1, 1}}, 18, "Error Loading RESOURCE\\I_CURSOR.RES: cursor 1 is cut short"},
      {{{0, 0, 8, 8, 1, 65}}, 18, "Error Loading RESOURCE\\I_CURSOR.RES: cursor 1 is cut short"},
      {{{0, 0, 8, 8, 1}}, 17, "Error Loading RESOURCE\\CURSOR.RES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    write_cursor_data(dir.path(), c.pictures, c.record_length);
    ScopedCwd cwd(dir.path());
    EXPECT_FATAL(mouse_cursor.init(2, display_mode), c.message);
    // A load that ended in a fatal error did not run to its end, so the flag is set by hand to
    // have `deinit` clean up before the next row.
    mouse_cursor.initialised = 1;
    mouse_cursor.deinit();
  }
}

TEST_F(CursorTest, AnIndexOutsideTheTableIsAClearError) {
  write_cursor_data(temp.path(), {{0, 0, 8, 8, 1}, {0, 0, 8, 8, 2}});
  ScopedCwd cwd(temp.path());
  mouse_cursor.init(2, display_mode);
  EXPECT_FATAL(mouse_cursor.set_cursor(3), "MouseCursor::set_cursor - cursor 3 is not in 1..2");
  // 0 means "no cursor" to `select` only; `set_cursor` rejects it.
  EXPECT_FATAL(mouse_cursor.set_cursor(0), "MouseCursor::set_cursor - cursor 0 is not in 1..2");
  EXPECT_FATAL(mouse_cursor.set_cursor(-2), "MouseCursor::set_cursor - cursor -2 is not in 1..2");
  EXPECT_FATAL(mouse_cursor.select(7), "MouseCursor::set_cursor - cursor 7 is not in 1..2");
  // Claims 40 x 1 but has no pixels behind the header, so it must be refused by its size before a
  // pixel is read.
  static const uint8_t big[4] = {40, 0, 1, 0};
  EXPECT_FATAL(mouse_cursor.set_default_image(big, 0, 0);
               mouse_cursor.set_cursor(-1),
               "Error Loading RESOURCE\\I_CURSOR.RES: cursor -1 is 40 x 1, larger than 32 x 32");
}

// Without `init` even a valid number is silently ignored, where an initialised cursor would report
// a bad one as fatal.
TEST_F(CursorTest, NothingHappensBeforeInit) {
  mouse_cursor.set_cursor(1);
  EXPECT_EQ(mouse_cursor.current, 0);
  mouse_cursor.move(5, 5);
  EXPECT_EQ(mouse_cursor.left, 0);
}

TEST_F(CursorTest, SetMouseAreaMovesTheCursorOnlyWhenThePositionChanges) {
  write_cursor_data(temp.path(), {{0, 0, 8, 8, 1}});
  ScopedCwd cwd(temp.path());
  source.cursor_x = 300;
  source.cursor_y = 200;
  start();
  mouse_cursor.init(2, display_mode);
  mouse_cursor.set_cursor(1);
  keys->show_cursor();
  // The start position (300, 200) lies outside the area and is clamped to (100, 150), which moves
  // the cursor along.
  keys->set_mouse_area(0, 0, 100, 150, 0);
  EXPECT_EQ(input::hw_cursor_state().x, 100);
  EXPECT_EQ(input::hw_cursor_state().y, 150);
  // The position stays: the cursor is left where it is.
  mouse_cursor.move(7, 7);
  // (100, 150) already lies inside the larger area, so nothing changes and the cursor stays at 7,
  // where it was put behind the mouse object's back.
  keys->set_mouse_area(0, 0, 500, 500, 0);
  EXPECT_EQ(input::hw_cursor_state().x, 7);
  // The whole-screen area clamps the position without moving the cursor.
  keys->x = 2000;
  keys->reset_mouse_area();
  EXPECT_EQ(keys->x, 1023);
  EXPECT_EQ(input::hw_cursor_state().x, 7);
}
