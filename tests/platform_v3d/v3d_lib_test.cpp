// Loading the vector-math library and calling it through the program's table.
#include "foundation/v3d_lib.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

// Puts the shared library back for the next test.
struct ReloadAfter {
  ~ReloadAfter() { v3d_lib.init(v3d_bin_folder()); }
};

TEST(V3dLibTest, LoadedFromTheProgramFolder) {
  ASSERT_TRUE(v3d_lib.is_loaded());
  EXPECT_EQ(v3d_lib.path(), v3d_bin_folder() + "V3D_87.DLL");
  EXPECT_NE(v3d_lib.fn.vertexf_check_cpu(), 0);
  EXPECT_FLOAT_EQ(dot_product({1, 2, 3}, {1, 1, 1}), 6.0f);
  // The program's SkinVertex members run in the library.
  SkinVertex v;
  v.init();
  D3DVECTOR p{1, 2, 3};
  EXPECT_EQ(v.add_bone(2, &p, &p, 2.0f), 1);
  v.normalize();
  EXPECT_EQ(v.influence_count, 1);
  EXPECT_EQ(v.influences[0].bone, 2);
  EXPECT_FLOAT_EQ(v.influences[0].weight, 1.0f);
  v.deinit();
  EXPECT_EQ(v.influence_count, 0);
}

TEST(V3dLibTest, MissingLibraryIsFatal) {
  ReloadAfter reload;
  TempDir empty;
  std::string folder = empty.path().string() + "/";
  EXPECT_FALSE(v3d_lib.open(folder));
  EXPECT_FALSE(v3d_lib.is_loaded());
  EXPECT_FATAL_CONTAINS(v3d_lib.init(folder), "Cannot load the vector-math library " + folder + "V3D_87.DLL");
}

TEST(V3dLibTest, CallsBeforeLoadingAreFatal) {
  ReloadAfter reload;
  v3d_lib.free();
  EXPECT_FATAL(dot_product({1, 0, 0}, {0, 1, 0}), "The vector-math library V3D_87.DLL is not loaded");
  D3DMATRIX m{};
  EXPECT_FATAL(matrix_inverse(m), "The vector-math library V3D_87.DLL is not loaded");
  SkinVertex v;
  EXPECT_FATAL(v.init(), "The vector-math library V3D_87.DLL is not loaded");
}

TEST(V3dLibTest, RefusesFilesThatAreNotTheLibrary) {
  ReloadAfter reload;
  TempDir dir;
  std::string folder = dir.path().string() + "/";
  // Not a shared library at all.
  write_file(dir / "V3D_87.DLL", "not a library");
  EXPECT_FALSE(v3d_lib.open(folder));
  // A shared library without the exports.
  std::filesystem::remove(dir / "V3D_87.DLL");
  std::filesystem::path other;
  for (const char* candidate : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6"}) {
    if (std::filesystem::exists(candidate)) other = candidate;
  }
  if (!other.empty()) {
    std::filesystem::copy_file(other, dir / "V3D_87.DLL");
    V3dModule module;
    EXPECT_FALSE(module.open(folder + "V3D_87.DLL"));
    EXPECT_NE(module.error().find("missing export"), std::string::npos) << module.error();
    EXPECT_FALSE(module.is_open());
  }
  // A relative path is never loaded.
  V3dModule relative;
  EXPECT_FALSE(relative.open("V3D_87.DLL"));
}

}  // namespace
