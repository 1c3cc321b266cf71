/*
 * Builds small trees of one-byte files in a temporary folder and checks which relative path a
 * TexDir gives back for a texture name. Extensions and the ITEM group are registered in SetUp; a
 * test then creates files, adds folders, scans and asks. Order of registration matters throughout,
 * since it settles which of several files with the same name is returned. The last test asks the
 * same of the sample data.
 */
#include "engine3d/tex_dir.h"

#include <filesystem>
#include <string>

#include "platform/os/os_path.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class TexDirTest : public ::testing::Test {
 protected:
  // Folders are registered by relative path, so listings remembered under another current folder
  // would describe the wrong files; they are dropped here and again in TearDown, once the folder
  // has been left.
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    os::Path::forget_listings();
    index_.init();
    index_.add_extension(".DDS");
    index_.add_extension(".TGA");
    index_.add_extension(".BMP");
    index_.add_group("ITEM");
  }
  void TearDown() override {
    index_.deinit();
    cwd_.reset();
    os::Path::forget_listings();
  }
  // Forgetting the listings after each write lets the next scan or on-demand search see the new
  // file.
  void touch(const std::string& rel) {
    fs::create_directories((dir_.path() / rel).parent_path());
    write_file(dir_.path() / rel, "x");
    os::Path::forget_listings();
  }
  // Turns a null result into text, because a std::string must not be built from a null pointer.
  std::string find(const char* name) {
    const char* p = index_.find(name);
    return p ? p : "(none)";
  }

  // Declared before cwd_ and so destroyed after it.
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  TexDir index_;
};

TEST_F(TexDirTest, PreferenceOfExtensionsAndFolders) {
  touch("A/same.TGA");
  touch("A/same.DDS");
  touch("A/early.TGA");
  touch("B/early.DDS");
  touch("B/only_b.bmp");
  index_.add_folder("A\\", 0, nullptr, 0);
  index_.add_folder("B", 0, nullptr, 0);
  index_.scan();
  EXPECT_EQ(find("same"), "A\\same.DDS") << "the first registered extension wins in one folder";
  EXPECT_EQ(find("early"), "A\\early.TGA") << "the folder scanned first keeps the name";
  EXPECT_EQ(find("ONLY_B"), "B\\only_b.BMP") << "stored name as on disk, extension as registered";
  EXPECT_EQ(find("only_b.tga"), "B\\only_b.BMP") << "the asked extension is ignored";
  EXPECT_EQ(find("missing"), "(none)");
}

TEST_F(TexDirTest, GroupsSelectedByTheFolderPart) {
  touch("T/ITEM/sword.DDS");
  touch("T/sword.TGA");
  // T is added without recursion, so the plain name can only reach T\sword.TGA, while the copy in
  // T\ITEM answers only to the group.
  index_.add_folder("T\\ITEM", 0, "ITEM", 0);
  index_.add_folder("T", 0, nullptr, 0);
  index_.scan();
  EXPECT_EQ(find("ITEM\\sword"), "T\\ITEM\\sword.DDS");
  EXPECT_EQ(find("item\\SWORD"), "T\\ITEM\\sword.DDS");
  EXPECT_EQ(find("sword"), "T\\sword.TGA");
  EXPECT_EQ(find("UNIT\\sword"), "(none)") << "a folder part naming no group";
}

TEST_F(TexDirTest, RecursionAndFolderEntries) {
  touch("R/deep/deeper/leaf.TGA");
  touch("R/top.TGA");
  index_.add_folder("R", 0, nullptr, 0);
  // Differs from the first entry in case and trailing backslash only, and must still match it.
  index_.add_folder("r\\", 0, nullptr, 0);
  EXPECT_EQ(index_.groups[0].folder_count, 1) << "a folder added twice is one entry";
  index_.scan();
  EXPECT_EQ(find("leaf"), "(none)");
  index_.add_folder("R", 1, nullptr, 0);
  EXPECT_EQ(index_.groups[0].folders[0].recurse, 1) << "adding again with recursion turns it on";
  index_.scan();
  EXPECT_EQ(find("leaf"), "R\\deep\\deeper\\leaf.TGA");
  EXPECT_EQ(find("top"), "R\\top.TGA");
}

TEST_F(TexDirTest, LongNamesAreNotIndexed) {
  const std::string name32(32, 'a'), name33(33, 'b');
  // The longest indexed name has 32 characters; one more and the file is skipped, not stored
  // shortened.
  touch("L/" + name32 + ".DDS");
  touch("L/" + name33 + ".DDS");
  touch("L/notes.txt");
  index_.add_folder("L", 0, nullptr, 0);
  index_.scan();
  EXPECT_EQ(find(name32.c_str()), "L\\" + name32 + ".DDS");
  EXPECT_EQ(find(name33.c_str()), "(none)");
  EXPECT_EQ(find("notes"), "(none)") << "unregistered extensions are not indexed";
  EXPECT_EQ(index_.groups[0].file_count, 1);
}

TEST_F(TexDirTest, OnDemandFoldersSeeNewFilesIndexedOnesAfterAScan) {
  touch("I/old.TGA");
  fs::create_directories(dir_.path() / "S");
  index_.add_folder("I", 0, nullptr, 0);
  // The last argument, 1, makes S an on-demand folder: find() looks on the disk itself, so files
  // written after the scan are found.
  index_.add_folder("S\\", 0, nullptr, 1);
  index_.scan();
  touch("S/shot.BMP");
  touch("S/shot.TGA");
  touch("I/fresh.TGA");
  EXPECT_EQ(find("shot"), "S\\shot.TGA") << "searched on the disk, first registered extension";
  EXPECT_EQ(find("fresh"), "(none)") << "indexed folders need a new scan";
  index_.scan();
  EXPECT_EQ(find("fresh"), "I\\fresh.TGA");
  EXPECT_EQ(find("old"), "I\\old.TGA");
}

TEST_F(TexDirTest, OnDemandRecursesWhenAsked) {
  touch("D/sub/pic.DDS");
  index_.add_folder("D", 1, nullptr, 1);
  index_.scan();
  EXPECT_EQ(find("pic"), "D\\sub\\pic.DDS");
}

TEST_F(TexDirTest, RegistrationRules) {
  index_.add_extension(".dds");
  EXPECT_EQ(index_.extension_count, 3);
  // Third extension, bit 1 << 2 = 4; the repeated .dds took no new slot.
  EXPECT_EQ(index_.extensions[2].bit, 4);
  index_.add_group("item");
  // One group exists from init() on, which makes ITEM number 1 and the total 2.
  EXPECT_EQ(index_.group_count, 2);
  EXPECT_EQ(index_.find_group(""), 0);
  EXPECT_EQ(index_.find_group("Item"), 1);
  EXPECT_EQ(index_.find_group("UNIT"), -1);
  index_.deinit();
  EXPECT_EQ(index_.group_count, 0);
  index_.deinit();  // nothing while not initialised
}

TEST_F(TexDirTest, SampleTextureTreeInPriorityOrder) {
  ScopedCwd data(sample_data_dir());
  os::Path::forget_listings();
  TexDir d;
  d.init();
  d.add_extension(".DDS");
  d.add_extension(".TGA");
  d.add_extension(".BMP");
  d.add_group("ITEM");
  // The whole TEXTUREH branch precedes TEXTURE, and each root follows its own subfolders with
  // recursion on.
  for (const char* q : {"TEXTUREH\\", "TEXTURE\\"}) {
    for (const char* sub : {"ITEM\\", "UNIT\\", "TERRAIN\\", "PARTICLE\\", "MISC\\"})
      d.add_folder((std::string(q) + sub).c_str(), 0, nullptr, 0);
    d.add_folder(q, 1, nullptr, 0);
  }
  d.scan();
  EXPECT_EQ(std::string(d.find("grass")), "TEXTUREH\\TERRAIN\\grass.DDS");
  EXPECT_EQ(std::string(d.find("dirt")), "TEXTURE\\TERRAIN\\dirt.DDS");
  EXPECT_EQ(std::string(d.find("flag")), "TEXTURE\\flag.TGA");
  d.deinit();
  os::Path::forget_listings();
}

}  // namespace
