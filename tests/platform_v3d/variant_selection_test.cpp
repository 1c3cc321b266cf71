// Choosing and installing the vector-math variant at start-up, in a temporary program folder holding
// copies of the real variant files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/program_entry.h"
#include "foundation/v3d_lib.h"
#include "platform/os/cpu_features.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The names must match files in the build's program folder, because the tests copy them from
// there.
const char* const kAllVariants[] = {"V3D_SSE.DLL", "V3D_K3D.DLL", "V3D_X87.DLL"};

// The variant this processor should get, in the program's order of preference.
std::string expected_variant() {
  // The order decides when a processor has both features: SSE2 is asked first and wins over
  // 3DNow!. The x87 variant needs neither and is the fallback.
  if (cpu_has_sse2()) return "V3D_SSE.DLL";
  if (cpu_has_3dnow()) return "V3D_K3D.DLL";
  return "V3D_X87.DLL";
}

class VariantSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // v3d_lib is one object shared by the whole test program and still holds the library from the
    // build folder. It is freed so that each test starts with nothing loaded and opens the copy in
    // its own folder.
    v3d_lib.free();
    // The captured message boxes are shared between tests too, and the tests compare the complete
    // list.
    captured_boxes().clear();
    folder_ = dir_.path() / "program";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Lets go of the copy in the temporary folder before that folder is destroyed with the
    // fixture, then loads the shared library again for the tests that follow.
    v3d_lib.free();
    v3d_lib.init(v3d_bin_folder());
  }

  std::string folder() const { return folder_.string() + "/"; }
  void put_variant(const std::string& name) { fs::copy_file(bin_dir() / name, folder_ / name); }
  void put_all_variants() {
    for (const char* name : kAllVariants) put_variant(name);
  }
  void install_as_library(const std::string& variant) {
    fs::copy_file(bin_dir() / variant, folder_ / "V3D_87.DLL");
  }
  // The library as the program loaded it at start.
  void load_installed() { ASSERT_TRUE(v3d_lib.open(folder())); }
  // Checks the caption of each captured box on the way, so the tests need to compare only the
  // texts.
  std::vector<std::string> box_texts() const {
    std::vector<std::string> texts;
    for (const CapturedBox& b : captured_boxes()) {
      EXPECT_EQ(b.caption, "Tessarine");
      texts.push_back(b.text);
    }
    return texts;
  }

  TempDir dir_;
  fs::path folder_;
};

TEST_F(VariantSelectionTest, IdenticalFittingVariantGoesOnSilently) {
  put_all_variants();
  install_as_library(expected_variant());
  load_installed();
  // A return of 0 means start-up may go on, and 1 that the program should stop.
  EXPECT_EQ(select_vector_dll_variant(folder()), 0);
  EXPECT_TRUE(box_texts().empty());
  EXPECT_FALSE(fs::exists(folder_ / "V3D_OLD.DLL"));
}

TEST_F(VariantSelectionTest, DifferentSizeIsReplacedAndAsksForRestart) {
  put_all_variants();
  // An installed library of another size (the fitting variant with bytes added at the end).
  std::string other = read_file(bin_dir() / expected_variant()) + std::string(64, '\0');
  write_file(folder_ / "V3D_87.DLL", other);
  // A backup from an earlier replacement is already there. It must not block the new one, and the
  // last check shows that it ends up holding the library just replaced.
  write_file(folder_ / "V3D_OLD.DLL", "stale backup");
  load_installed();
  EXPECT_EQ(select_vector_dll_variant(folder()), 1);
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{"Module optimized for CPU has been selected. Please restart Tessarine"});
  EXPECT_EQ(read_file(folder_ / "V3D_87.DLL"), read_file(bin_dir() / expected_variant()));
  EXPECT_EQ(read_file(folder_ / "V3D_OLD.DLL"), other);
}

TEST_F(VariantSelectionTest, OnlyTheLastOccurrenceOfTheNameMakesTheBackup) {
  // The program folder itself is called v3d_87.dll.
  folder_ = dir_.path() / "v3d_87.dll";
  // The full path now holds the library's name twice, as ".../v3d_87.dll/V3D_87.DLL". Changing the
  // first match, or both, when forming the backup name would point into a folder that does not
  // exist.
  fs::create_directories(folder_);
  put_all_variants();
  install_as_library("V3D_X87.DLL");
  if (expected_variant() == "V3D_X87.DLL") install_as_library("V3D_K3D.DLL");
  load_installed();
  EXPECT_EQ(select_vector_dll_variant(folder()), 1);
  EXPECT_TRUE(fs::is_regular_file(folder_ / "V3D_OLD.DLL"));
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_EQ(read_file(folder_ / "V3D_87.DLL"), read_file(bin_dir() / expected_variant()));
}

TEST_F(VariantSelectionTest, NoVariantFilesAndAFittingLibraryGoesOnSilently) {
  // The x87 variant runs on any processor. With no variant files to choose from it is kept, even
  // where another variant would be preferred.
  install_as_library("V3D_X87.DLL");
  load_installed();
  EXPECT_EQ(select_vector_dll_variant(folder()), 0);
  EXPECT_TRUE(box_texts().empty());
  EXPECT_EQ(check_vector_library(folder()), 0);
  EXPECT_TRUE(box_texts().empty());
}

TEST_F(VariantSelectionTest, NothingFitsAndTheLibraryFailsItsCheck) {
  // The test needs a processor that cannot run the only variant on offer.
  if (cpu_has_3dnow()) GTEST_SKIP() << "the K3D variant fits this processor";
  put_variant("V3D_K3D.DLL");
  install_as_library("V3D_K3D.DLL");
  load_installed();
  EXPECT_EQ(select_vector_dll_variant(folder()), 1);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"V3d_87 invalid"});
}

TEST_F(VariantSelectionTest, FailedRenameAsksTheUserToCopy) {
  put_all_variants();
  install_as_library("V3D_X87.DLL");
  if (expected_variant() == "V3D_X87.DLL") install_as_library("V3D_K3D.DLL");
  // Read before the selection runs, to show at the end that a failed rename leaves the installed
  // library untouched.
  std::string installed = read_file(folder_ / "V3D_87.DLL");
  // The backup name is taken by a folder that is not empty: the rename fails.
  fs::create_directories(folder_ / "V3D_OLD.DLL" / "keep");
  load_installed();
  EXPECT_EQ(select_vector_dll_variant(folder()), 1);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Please copy " + expected_variant() +
                                                  " to V3D_87.DLL and restart Tessarine"});
  EXPECT_EQ(read_file(folder_ / "V3D_87.DLL"), installed);
}

TEST_F(VariantSelectionTest, MissingLibraryIsInstalledFromTheVariant) {
  put_all_variants();
  // Nothing was installed or loaded beforehand. The message comes first, then the variant is
  // copied into place and loaded at once, so this returns 0 and asks for no restart, unlike the
  // replacement of a library already in use.
  EXPECT_EQ(check_vector_library(folder()), 0);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"V3d_87 not loaded"});
  EXPECT_EQ(read_file(folder_ / "V3D_87.DLL"), read_file(bin_dir() / expected_variant()));
  EXPECT_TRUE(v3d_lib.is_loaded());
  EXPECT_EQ(v3d_lib.path(), folder() + "V3D_87.DLL");
}

TEST_F(VariantSelectionTest, NothingAtAllIsInvalid) {
  EXPECT_EQ(check_vector_library(folder()), 1);
  // Both messages appear, in this order: the library did not load, and no variant was there to
  // install in its place.
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"V3d_87 not loaded", "V3d_87 invalid"}));
}

}  // namespace
