// Bone trees: an ".AM3" written by the sample-data writer reads back with its names and links,
// damaged files are refused naming them, resizing frees what it replaces, copies stand alone.
#include "models/bone_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/file_mem.h"
#include "foundation/mem.h"
#include "models/bone_name_table.h"
#include "tests/support/test_support.h"
#include "tools/build_data/anim_writer.h"

namespace {

class BoneTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured_boxes().clear();
    bone_name_res.load_built_in();
  }
  void TearDown() override {
    bone_name_res.free();
    captured_boxes().clear();
  }
  // Reads bytes as the file "TREE.AM3".
  static int read(BoneTree& t, const build_data::Bytes& b) {
    FileMem image;
    image.open_memory(b.data(), uint32_t(b.size()), 1, 0);
    std::snprintf(image.name, sizeof image.name, "%s", "TREE.AM3");
    return t.read(image);
  }
};

// pelvis (0) with spine (1) and two thighs (2, 3); the head (4) under the spine.
const std::vector<std::string> kNames = {"bip01 Pelvis", "bip01 Spine", "bip01 L Thigh", "bip01 R Thigh",
                                         "bip01 head"};
const std::vector<int> kParents = {-1, 0, 0, 0, 1};

TEST_F(BoneTreeTest, WrittenTreeReadsBackWithNamesAndLinks) {
  BoneTree t;
  ASSERT_EQ(read(t, build_data::write_am3(kNames, kParents)), 1);
  ASSERT_EQ(t.count, 5);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_STRCASEEQ(t.bone_name(i), kNames[size_t(i)].c_str());
    EXPECT_EQ(t.parent(i), kParents[size_t(i)] < 0 ? BoneTree::ROOT : kParents[size_t(i)]);
  }
  // Built-in names keep their fixed ids.
  EXPECT_EQ(t.bones[4].name_id, 1u);
  EXPECT_EQ(t.bones[0].name_id, 4u);
  // Children in file order, linked both ways.
  EXPECT_EQ(t.first_child(0), 1);
  EXPECT_EQ(t.last_child(0), 3);
  EXPECT_EQ(t.next_sibling(1), 2);
  EXPECT_EQ(t.next_sibling(2), 3);
  EXPECT_EQ(t.next_sibling(3), BoneTree::NONE);
  EXPECT_EQ(t.prev_sibling(3), 2);
  EXPECT_EQ(t.first_child(1), 4);
  EXPECT_EQ(t.first_child(4), BoneTree::NONE);
  // The hidden root holds the tree's root bones.
  EXPECT_EQ(t.first_child(BoneTree::ROOT), 0);
  EXPECT_EQ(t.find_bone_by_name("BIP01 R THIGH"), 3);
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(BoneTreeTest, DamagedFilesAreRefusedNamingThem) {
  const build_data::Bytes good = build_data::write_am3(kNames, kParents);
  auto put = [](build_data::Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  // Offsets: entry count 0; bone 0 at 4 (index), 8 (name), 58 (child count), 62.. (children).
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    size_t cut;  // 0: whole file
  };
  const Case cases[] = {
      {"entry count beyond the file", 0, 6, 0},
      {"entry count beyond the limit", 0, 5000, 0},
      {"entry count of all bits", 0, 0xFFFFFFFF, 0},
      {"bone index beyond the limit", 4, 1024, 0},
      {"bone index of all bits", 4, 0xFFFFFFFF, 0},
      {"child count beyond the file", 58, 100000, 0},
      {"child index beyond the limit", 62, 70000, 0},
      {"cut in the last bone", 0, 5, 300},
      {"empty file", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    captured_boxes().clear();
    build_data::Bytes b = good;
    if (std::string(c.what) == "empty file") {
      b.clear();
    } else {
      put(b, c.at, c.value);
      if (c.cut) b.resize(c.cut);
    }
    BoneTree t;
    EXPECT_EQ(read(t, b), 0);
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_NE(captured_boxes()[0].text.find("Invalid bone tree TREE.AM3"), std::string::npos)
        << captured_boxes()[0].text;
  }
  // A bone index beyond the entries but within the limit grows the tree with unnamed bones.
  build_data::Bytes sparse = good;
  put(sparse, 4, 9);
  BoneTree t;
  EXPECT_EQ(read(t, sparse), 1);
  EXPECT_EQ(t.count, 10);
  EXPECT_EQ(t.first_child(9), 1);
}

TEST_F(BoneTreeTest, ResizingFreesWhatItReplaces) {
  {
    // The names are interned before counting.
    BoneTree names;
    ASSERT_EQ(read(names, build_data::write_am3(kNames, kParents)), 1);
  }
  const int32_t before = mem.count;
  {
    BoneTree t;
    for (int32_t n : {10, 3, 50, 0, 7}) {
      t.resize(n);
      EXPECT_EQ(t.count, n);
      EXPECT_EQ(mem.count, before + 1) << n;
      for (int32_t i = 0; i < n; ++i) EXPECT_EQ(t.parent(i), BoneTree::NONE);
    }
    // Reading into a tree replaces it too.
    ASSERT_EQ(read(t, build_data::write_am3(kNames, kParents)), 1);
    EXPECT_EQ(mem.count, before + 1);
    t.resize(-4);
    EXPECT_EQ(t.count, 0);
  }
  EXPECT_EQ(mem.count, before);
}

TEST_F(BoneTreeTest, ACopyStandsAlone) {
  BoneTree t;
  ASSERT_EQ(read(t, build_data::write_am3(kNames, kParents)), 1);
  BoneTree copy(t);
  EXPECT_NE(copy.storage, t.storage);
  ASSERT_EQ(copy.count, t.count);
  for (int32_t i = -1; i < t.count; ++i) {
    EXPECT_EQ(copy.parent(i), t.parent(i));
    EXPECT_EQ(copy.first_child(i), t.first_child(i));
    EXPECT_EQ(copy.next_sibling(i), t.next_sibling(i));
  }
  copy.set_parent(4, 0);
  EXPECT_EQ(t.parent(4), 1);
  t.free();
  EXPECT_EQ(copy.bone_name(1), std::string(bone_name_res.name(copy.bones[1].name_id)));
}

}  // namespace
