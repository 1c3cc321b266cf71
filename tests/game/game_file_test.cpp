// Saved-game slots: the header's layout, the slot list (order, numbers, names, dropped files), safe
// saving (a failed save keeps the old file), names that stay inside "SAVE\" and the preview picture.
#include "game/game_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "game/game_file_array.h"
#include "game/game_imports.h"
#include "game/save_file.h"
#include "game/save_preview.h"
#include "game/save_stream.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"

namespace {

// Drives GameFile, the slot list game_file_array and their helpers against a temporary folder. A
// GameFile is built into bytes by a SaveWriter and read back by a SaveReader, while
// game_file_array scans such files into numbered slots and hands out new names. Failures show up
// in three places that the tests share: the list's message, stderr and captured_boxes. The first
// message stands until it is cleared, so a test that expects a new one must clear the old one
// first.
std::vector<uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

// The slot list is one object for the whole program, so its slots and message are emptied before
// and after each test. Otherwise a message left by one test would hide the next one's, and slots
// would outlive their folder.
class SaveSlots : public TempFolderTest {
 protected:
  SaveSlots() {
    std::filesystem::create_directory(dir_ / "SAVE");
    game_file_array.deinit();
    game_file_array.clear_message();
  }
  ~SaveSlots() override {
    game_file_array.deinit();
    game_file_array.clear_message();
  }

  // A saved game (empty sections) with this title and saved time, as the game writes it.
  static std::vector<uint8_t> save_bytes(const char* title, uint64_t time, uint8_t status = 0) {
    // Nothing is written at this path: build fills the writer in memory, and the caller picks the
    // real file name when it puts the bytes on disk.
    GameFile f;
    f.set_path("SAVE\\X.SAV");
    f.set_title(title);
    f.saved_time = time;
    f.status = status;
    SaveWriter w(true);
    EXPECT_TRUE(f.build(w));
    return w.bytes();
  }
  std::string file(const std::string& rel) { return read_file(dir_ / rel); }
};

TEST_F(SaveSlots, HeaderItemsStandAtTheirOffsetsWithTheirLengths) {
  GameFile f;
  f.set_path("SAVE\\ABC.SAV");
  f.status = 0x05;
  f.saved_time = 0x0102030405060708;
  f.saved_local_time = 0x1112131415161718;
  f.state = 9;
  f.previous_state = 12;
  f.game_day = -3;
  f.time_of_day = 2.5f;
  f.set_title("Title");
  f.scenario_number = 0x01020304;
  f.autosave = 1;
  SaveWriter w(true);
  ASSERT_TRUE(f.build(w));
  const std::vector<uint8_t>& b = w.bytes();
  // Header, then 20 empty sections each after a marker, then the end marker.
  ASSERT_EQ(b.size(), GameFile::HEADER_SIZE + 21 * 6u);
  // Each item is a two-byte length followed by its data, so the next one starts at offset + 2 +
  // length: the item at 12 holds 8 bytes and the next stands at 22. The values below are therefore
  // read two bytes past these offsets.
  const struct {
    size_t at;
    uint16_t length;
  } items[] = {{0, 4},  {6, 4},  {12, 8},   {22, 8},  {32, 1}, {35, 1},
               {38, 4}, {44, 4}, {50, 128}, {180, 4}, {186, 1}};
  for (const auto& item : items) EXPECT_EQ(bytes::get_u16(&b[item.at]), item.length) << "at " << item.at;
  EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 6), "RSav");
  // The status is the first byte of this four-byte item, in front of the letters SAV.
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), std::string("\x05SAV", 4));
  EXPECT_EQ(bytes::get_u64(&b[14]), 0x0102030405060708u);
  EXPECT_EQ(bytes::get_u64(&b[24]), 0x1112131415161718u);
  EXPECT_EQ(b[34], 9);
  EXPECT_EQ(b[37], 12);
  EXPECT_EQ(bytes::get_i32(&b[40]), -3);
  EXPECT_EQ(bytes::get_f32(&b[46]), 2.5f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[52])), "Title");
  EXPECT_EQ(bytes::get_u32(&b[182]), 0x01020304u);
  EXPECT_EQ(b[188], 1);
  // A marker takes six bytes, a two-byte length and a four-byte value. With empty sections they
  // follow each other directly, so marker m starts m * 6 bytes after the header.
  for (int m = 0; m < 21; ++m)
    EXPECT_EQ(bytes::get_u32(&b[GameFile::HEADER_SIZE + m * 6 + 2]), GameFile::MARKER);

  GameFile back;
  back.set_path("SAVE\\ABC.SAV");
  SaveReader r(b.data(), b.size(), true);
  ASSERT_TRUE(back.read_header(r));
  EXPECT_EQ(back.status, 0x05);
  EXPECT_EQ(back.saved_time, f.saved_time);
  EXPECT_EQ(back.game_day, -3);
  EXPECT_STREQ(back.title(), "Title");
  EXPECT_EQ(back.scenario_number, f.scenario_number);
}

TEST_F(SaveSlots, AWrongMagicIsRefusedAndTheFieldsReadSoFarStay) {
  std::vector<uint8_t> b = save_bytes("T", 5);
  // Byte 2 is the R of "RSav", just after the length. Reading stops at this first item, long
  // before the title, which is why "kept" survives.
  b[2] = 'X';
  GameFile f;
  f.set_path("SAVE\\X.SAV");
  f.set_title("kept");
  SaveReader r(b.data(), b.size(), true);
  EXPECT_FALSE(f.read_header(r));
  EXPECT_STREQ(game_file_array.message, "Invalid file format.");
  EXPECT_STREQ(f.title(), "kept");
  // The load after it does not replace the first message.
  put("SAVE/X.SAV", b);
  EXPECT_FALSE(f.load());
  EXPECT_STREQ(game_file_array.message, "Invalid file format.");
}

TEST_F(SaveSlots, TheListIsNewestFirstRenumberedAndSkipsBadFiles) {
  put("SAVE/OLD.SAV", save_bytes("old", 100));
  put("SAVE/NEW.sav", save_bytes("new", 300));
  put("SAVE/MID.SAV", save_bytes("mid", 200));
  put("SAVE/JUNK.SAV", bytes_of("not a saved game at all"));
  put("SAVE/EMPTY.SAV", {});
  // The times 400 and 500 are later than those of the good saves, so this file or the text file
  // would take place 1 if it were let in.
  put("SAVE/GONE.SAV", save_bytes("dropped", 400, GameFile::STATUS_DROPPED));
  put("SAVE/NOTE.TXT", save_bytes("other extension", 500));
  testing::internal::CaptureStderr();
  game_file_array.init();
  const std::string notes = testing::internal::GetCapturedStderr();
  // A damaged save is left out with a note naming it; a dropped one silently.
  for (const char* damaged : {"SAVE\\JUNK.SAV", "SAVE\\EMPTY.SAV"})
    EXPECT_NE(notes.find(std::string("Saved game ") + damaged + " left out"), std::string::npos) << notes;
  EXPECT_EQ(notes.find("GONE"), std::string::npos) << notes;
  ASSERT_EQ(game_file_array.size(), 3);
  EXPECT_STREQ(game_file_array[1]->title(), "new");
  EXPECT_STREQ(game_file_array[2]->title(), "mid");
  EXPECT_STREQ(game_file_array[3]->title(), "old");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(game_file_array[n]->slot_number, n);
  EXPECT_STREQ(game_file_array.message, "") << "bad files leave no message";
  EXPECT_STREQ(game_file_array.folder, "SAVE\\");

  // Removing a slot moves the later ones up and renumbers them: "mid" goes from 2 to 1 and "old"
  // from 3 to 2.
  game_file_array.del(1);
  EXPECT_EQ(game_file_array.size(), 2);
  EXPECT_EQ(game_file_array[1]->slot_number, 1);
  EXPECT_STREQ(game_file_array[1]->title(), "mid");

  // Finding: a bare name by the part after the last backslash, any case; a path only whole.
  EXPECT_EQ(game_file_array.find("old.sav"), game_file_array[2]);
  EXPECT_EQ(game_file_array.find("save\\MID.SAV"), game_file_array[1]);
  EXPECT_EQ(game_file_array.find("OTHER\\MID.SAV"), nullptr);
  EXPECT_EQ(game_file_array.find("NEW.SAV"), nullptr);
}

TEST_F(SaveSlots, AMissingFolderIsCreatedAndGivesAnEmptyList) {
  std::filesystem::remove(dir_ / "SAVE");
  os::Path::forget_listings();
  game_file_array.init();
  EXPECT_EQ(game_file_array.size(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "SAVE"));
}

TEST_F(SaveSlots, RelativeScansStayInsideTheSaveFolder) {
  put("SAVE/TOP.SAV", save_bytes("top", 1));
  put("SAVE/Sub/DEEP.SAV", save_bytes("deep", 2));
  game_file_array.init();
  game_file_array.scan("Sub\\", 1);
  EXPECT_STREQ(game_file_array.folder, "SAVE\\Sub\\");
  ASSERT_EQ(game_file_array.size(), 1);
  EXPECT_STREQ(game_file_array[1]->title(), "deep");
  game_file_array.scan(".\\", 1);
  EXPECT_STREQ(game_file_array.folder, "SAVE\\Sub\\");
  game_file_array.scan("..\\", 1);
  EXPECT_STREQ(game_file_array.folder, "SAVE\\");
  game_file_array.scan("..\\", 1);
  EXPECT_STREQ(game_file_array.folder, "SAVE\\") << "never above the save folder";
  ASSERT_EQ(game_file_array.size(), 1);
  EXPECT_STREQ(game_file_array[1]->title(), "top");
  testing::internal::CaptureStderr();
  game_file_array.scan("..\\..\\", 1);
  game_file_array.scan("C:\\", 1);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(game_file_array.folder, "SAVE\\");
}

// A result of -1 puts the first argument ahead, which for this newest-first order means the later
// time. Equal times give -1 in both directions, so a caller cannot recognise a tie by looking for
// 0.
TEST_F(SaveSlots, EqualTimesCompareAsFirstEitherWay) {
  GameFile a, b;
  a.saved_time = b.saved_time = 0x0000000100000000;
  EXPECT_EQ(GameFile::compare_time(a, b), -1);
  EXPECT_EQ(GameFile::compare_time(b, a), -1);
  // Here a is later by a single unit: its high half is 1 against 0. Comparing the low halves
  // first, 0 against FFFFFFFF, would turn the order round.
  b.saved_time = 0x00000000FFFFFFFF;  // the high halves decide first
  EXPECT_EQ(GameFile::compare_time(a, b), -1);
  EXPECT_EQ(GameFile::compare_time(b, a), 1);
}

TEST_F(SaveSlots, AutomaticNamesTakeTheFirstFreeNumberThenTheOldest) {
  game_file_array.init();
  EXPECT_EQ(game_file_array.new_file_name(nullptr, 1), "SAVE\\_AUTO000.SAV");
  // Numbers 000 to 014 are all taken. Number 7 gets the time 10 and the others 1000 to 1014, so
  // with no number free the name of the oldest, 007, is given out again.
  for (int i = 0; i < 15; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SAVE/_AUTO%03d.SAV", i);
    put(name, save_bytes("auto", i == 7 ? 10 : 1000 + static_cast<uint64_t>(i)));
  }
  game_file_array.init();
  EXPECT_EQ(game_file_array.new_file_name(nullptr, 1), "SAVE\\_AUTO007.SAV");
  // A gap counts before age: 003 is free now, so it is chosen although 007 is still the oldest.
  std::filesystem::remove(dir_ / "SAVE/_AUTO003.SAV");
  game_file_array.init();
  EXPECT_EQ(game_file_array.new_file_name(nullptr, 1), "SAVE\\_AUTO003.SAV");
}

TEST_F(SaveSlots, AnAutomaticSaveIsListedUnderItsNameAndAFailedOneLeavesNothing) {
  game_file_array.init();
  GameFile* slot = game_file_array.autosave();
  ASSERT_TRUE(slot);
  EXPECT_STREQ(slot->path, "SAVE\\_AUTO000.SAV");
  EXPECT_EQ(game_file_array.size(), 1);
  // The next automatic name is taken by a folder: the save fails and no slot appears for it.
  std::filesystem::create_directory(dir_ / "SAVE/_AUTO001.SAV.tmp");
  captured_boxes().clear();
  testing::internal::CaptureStderr();
  // A save goes first to its name with .tmp added, and a folder of that name cannot be opened as a
  // file. The slot must not stay in the list when this fails, so the size is still 1.
  EXPECT_EQ(game_file_array.autosave(), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(game_file_array.size(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "SAVE/_AUTO001.SAV"));
}

TEST_F(SaveSlots, NamedSavesTakeTheFirstFreeNumberAndRefuseNamesLeavingTheFolder) {
  game_file_array.init();
  EXPECT_EQ(game_file_array.new_file_name("Quick", 0), "SAVE\\Quick0000.SAV");
  put("SAVE/Quick0000.SAV", save_bytes("q", 1));
  // The lower-case name still counts as number 0001 taken, so the next free one is 0002.
  put("SAVE/quick0001.sav", save_bytes("q", 2));
  EXPECT_EQ(game_file_array.new_file_name("Quick", 0), "SAVE\\Quick0002.SAV");
  // An empty string is the refusal. Two dots are refused wherever they stand, even in "x..y",
  // which has no separator.
  for (const char* bad : {"..", "..\\x", "a/b", "a\\b", "C:x", "x..y"})
    EXPECT_EQ(game_file_array.new_file_name(bad, 0), "") << bad;
}

TEST_F(SaveSlots, PathsFromNamesStayInsideTheSaveFolder) {
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {{"SAVE\\Game.SAV", true},      {"save\\Game.SAV", true}, {"SAVE\\..\\Game.SAV", false},
               {"SAVE\\sub\\Game.SAV", true}, {"/etc/passwd", false},   {"C:\\Game.SAV", false},
               {"SAVE\\C:Game.SAV", false},   {"SAVE\\", false},        {"SAVE\\sub\\..\\Game.SAV", false},
               {"SAVE\\a/b.SAV", false},      {"Game.SAV", false}};
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(save_file::path_ok(c.path, &reason), c.ok) << c.path << ": " << reason;
  }
  // A slot whose path leads out of the folder is neither written nor read.
  GameFile f;
  f.set_path("SAVE\\..\\escape.SAV");
  captured_boxes().clear();
  EXPECT_FALSE(f.save());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.SAV"));
  EXPECT_STREQ(game_file_array.message, "Error creating file.");
  // Without this the message of the failed save would still stand and hide the one from load.
  game_file_array.clear_message();
  EXPECT_FALSE(f.load());
  EXPECT_STREQ(game_file_array.message, "Error opening file.");
  EXPECT_NE(f.load_error.find("escape.SAV"), std::string::npos) << f.load_error;
}

// The section writer below is a lambda without captures, so it learns through this variable which
// section has to fail.
int fail_at_section = 0;

TEST_F(SaveSlots, ASaveInterruptedAtAnySectionKeepsTheOldSaveReadable) {
  GameFile old_slot;
  old_slot.set_path("SAVE\\Slot.SAV");
  old_slot.set_title("old");
  ASSERT_TRUE(old_slot.save());
  const std::string before = file("SAVE/Slot.SAV");
  for (int k = 1; k <= GameFile::SECTIONS; ++k) {
    SCOPED_TRACE(k);
    fail_at_section = k;
    // A return of 0 reports a failed section and 1 a good one. With k = 3, sections 1 and 2
    // succeed and the third stops the save after its four bytes were written, so there is always a
    // partly written file to discard.
    game_imports.write_save_section = [](SaveWriter& w, SaveSection section) {
      w.raw_u32(0xDEADBEEF);  // part of the new file was written already
      return section_number(section) == fail_at_section ? 0 : 1;
    };
    game_file_array.clear_message();
    captured_boxes().clear();
    GameFile next;
    next.set_path("SAVE\\Slot.SAV");
    next.set_title("new");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(next.save());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Cannot save the game as SAVE\\Slot.SAV"), std::string::npos) << err;
    EXPECT_STREQ(game_file_array.message, "Error saving file.");
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_EQ(file("SAVE/Slot.SAV"), before);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "SAVE/Slot.SAV.tmp"));
  }
  // The import belongs to the whole program, so the failing writer is replaced before the test
  // ends; otherwise later saves would meet it.
  game_imports.write_save_section = [](SaveWriter&, SaveSection) { return 1; };
  game_file_array.init();
  ASSERT_EQ(game_file_array.size(), 1);
  EXPECT_STREQ(game_file_array[1]->title(), "old");
}

TEST_F(SaveSlots, ASaveTheDiskRefusesWarnsAndLosesNothing) {
  GameFile slot;
  slot.set_path("SAVE\\Slot.SAV");
  slot.set_title("old");
  ASSERT_TRUE(slot.save());
  const std::string before = file("SAVE/Slot.SAV");
  const std::filesystem::path save = dir_ / "SAVE";
  const std::filesystem::path temp = save / "Slot.SAV.tmp";
  struct Case {
    const char* what;
    void (*block)(const std::filesystem::path& folder, const std::filesystem::path& temp);
    void (*unblock)(const std::filesystem::path& folder, const std::filesystem::path& temp);
    // The message tells how far the save got. A folder under the temporary name or a read-only
    // SAVE stops it when the file is created, whereas /dev/full opens normally and then refuses
    // each write as a full disk does.
    const char* message;
  } cases[] = {
      {"temporary name taken by a folder", [](auto&, auto& t) { std::filesystem::create_directory(t); },
       [](auto&, auto& t) { std::filesystem::remove(t); }, "Error creating file."},
      {"disk full", [](auto&, auto& t) { std::filesystem::create_symlink("/dev/full", t); },
       [](auto&, auto& t) { std::filesystem::remove(t); }, "Error saving file."},
      // Permissions do not bind the superuser.
      {"read-only SAVE folder", [](auto& d, auto&) { chmod(d.c_str(), 0555); },
       [](auto& d, auto&) { chmod(d.c_str(), 0755); }, "Error creating file."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (std::string(k.what) == "read-only SAVE folder" && geteuid() == 0) continue;
    game_file_array.clear_message();
    captured_boxes().clear();
    k.block(save, temp);
    slot.set_title("new");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(slot.save());
    const std::string err = testing::internal::GetCapturedStderr();
    // The obstacle goes before the checks, because a failed ASSERT leaves the test at once and
    // would leave SAVE read-only. The next case also needs the temporary name free. Removing the
    // link does not touch /dev/full itself.
    k.unblock(save, temp);
    EXPECT_STREQ(game_file_array.message, k.message);
    EXPECT_NE(err.find("the previous save is kept"), std::string::npos) << err;
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_EQ(captured_boxes()[0].text,
              "The game could not be saved as SAVE\\Slot.SAV: the previous save is kept.");
    EXPECT_EQ(file("SAVE/Slot.SAV"), before);
  }
}

TEST_F(SaveSlots, AFirstSaveMakesTheMissingSaveFolder) {
  std::filesystem::remove_all(dir_ / "SAVE");
  // No list is initialised here, so the folder can only come from save itself.
  GameFile slot;
  slot.set_path("SAVE\\First.SAV");
  ASSERT_TRUE(slot.save());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "SAVE" / "First.SAV"));
}

TEST_F(SaveSlots, APreviewHoldsTheFrameInItsTopLeftCorner) {
  // A 640 x 480 frame: red left half, blue right half, a green bottom row.
  const int w = 640, h = 480;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[x < w / 2 ? 0 : 2] = 200;
      if (y == h - 1) p[1] = 100;
    }
  const std::vector<uint8_t> bmp = save_preview::bitmap(rgb.data(), w, h);
  // The headers take 14 + 40 bytes. A row is 512 * 3 = 1536 bytes, already a multiple of four, so
  // no padding is added to the size or to the pixel offsets below.
  ASSERT_EQ(bmp.size(), 54u + 512 * 256 * 3);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bytes::get_i32(&bmp[18]), 512);
  // A positive height means that the rows are stored from the bottom up, hence the 255 - y below.
  EXPECT_EQ(bytes::get_i32(&bmp[22]), 256);
  EXPECT_EQ(bytes::get_u16(&bmp[28]), 24);
  // Pixel (x, y) from the top is at bitmap row 255 - y, stored blue, green, red.
  auto pixel = [&](int x, int y) { return &bmp[54 + (static_cast<size_t>(255 - y) * 512 + x) * 3]; };
  EXPECT_EQ(pixel(0, 0)[2], 200);    // red at the top left
  EXPECT_EQ(pixel(319, 0)[0], 200);  // blue at the right edge of the picture
  // The frame is halved to 320 x 240, so the border between red and blue moves from x = 320 to
  // between 159 and 160.
  EXPECT_EQ(pixel(159, 100)[2], 200);
  EXPECT_EQ(pixel(160, 100)[0], 200);
  // The full 100 must come from frame row 479 alone. Doubling 239 would give row 478, which has no
  // green, and averaging the two rows would give 50.
  EXPECT_EQ(pixel(0, 239)[1], 100);  // the frame's last row ends the picture
  EXPECT_EQ(pixel(320, 0)[0] + pixel(320, 0)[2], 0) << "nothing right of the picture";
  EXPECT_EQ(pixel(0, 240)[2], 0) << "nothing below the picture";

  GameFile slot;
  slot.set_path("SAVE\\Game0001.SAV");
  EXPECT_EQ(slot.preview_name(), "SAVE\\Game0001.BMP");
  // Without a dot there is no extension to replace, so .BMP is added to the whole name.
  slot.set_path("SAVE\\NoDot");
  EXPECT_EQ(slot.preview_name(), "SAVE\\NoDot.BMP");
}

TEST_F(SaveSlots, TheOffSwitchWritesAndRemovesNoPreview) {
  // The file is empty, so its presence alone is the switch. write_preview still returns 1, so a
  // preview that is switched off does not count as a failure.
  put("no_save_preview_pict.sys", {});
  put("SAVE/Game.BMP", bytes_of("old preview"));
  GameFile slot;
  slot.set_path("SAVE\\Game.SAV");
  EXPECT_EQ(slot.write_preview(), 1);
  EXPECT_EQ(file("SAVE/Game.BMP"), "old preview");
}

TEST(SaveTime, FileTimesCountFrom1601AndLocalTimeIsAWholeOffset) {
  const uint64_t now = save_file::now_filetime();
  // 2020-01-01 as a FILETIME; the clock of any machine running this is later.
  EXPECT_GT(now, 132223104000000000ull);
  // A FILETIME counts steps of 100 ns, ten million to a second. Taking off the span from 1601 to
  // 1970 leaves Unix time.
  const uint64_t unix_seconds = (now - 116444736000000000ull) / 10000000;
  // The clock may tick between the two readings. Adding 1 turns differences of -1, 0 and 1 into 0,
  // 1 and 2; anything lower wraps to a huge unsigned number and fails.
  EXPECT_LE(unix_seconds - save_file::now_unix_seconds() + 1, 2u);
  // The cast to signed is needed west of Greenwich, where local time is the smaller number: five
  // hours behind gives -18000 and not a huge value.
  const int64_t offset = static_cast<int64_t>(save_file::local_filetime(now) - now) / 10000000;
  EXPECT_LE(offset, 14 * 3600);
  EXPECT_GE(offset, -12 * 3600);
  EXPECT_EQ(offset % 60, 0);
}

}  // namespace
