// The bone-name table: the built-in names with their fixed ids, interning without regard to case,
// the sorted order kept on every insertion, and the free.
#include "models/bone_name_table.h"

#include <string>

#include "foundation/mem.h"
#include "tests/support/test_support.h"

namespace {

TEST(BoneNames, BuiltInNamesKeepTheirIdsAndNewNamesFollow) {
  const int32_t start = mem.count;
  BoneNameTable t;
  t.load_built_in();
  EXPECT_EQ(t.loaded, 1);
  EXPECT_EQ(t.count(), 10);
  struct Case {
    const char* name;
    uint32_t id;
  };
  const Case cases[] = {{"BIP01 HEAD", 1}, {"bip01 r hand", 2}, {"Bip01 L Hand", 3}, {"bip01 pelvis", 4},
                        {"CANNON", 5},     {"cylinder01", 7},   {"box01", 8},        {"box05", 9}};
  for (const Case& c : cases) EXPECT_EQ(t.intern(c.name), c.id) << c.name;
  // "box07" is listed twice: a lookup finds one of the two.
  const uint32_t box07 = t.find("BOX07");
  EXPECT_TRUE(box07 == 6 || box07 == 10) << box07;

  EXPECT_EQ(t.find("spine"), 0u);
  EXPECT_EQ(t.count(), 10);
  EXPECT_EQ(t.intern("spine"), 11u);
  EXPECT_EQ(t.intern("SPINE"), 11u);
  EXPECT_EQ(t.intern(nullptr), 0u);
  // Many more names, in an order that is not sorted: every one is found again.
  for (int i = 40; i > 0; --i)
    EXPECT_EQ(t.intern(("bone" + std::to_string(i)).c_str()), static_cast<uint32_t>(52 - i));
  for (int i = 1; i <= 40; ++i)
    EXPECT_EQ(t.find(("BONE" + std::to_string(i)).c_str()), static_cast<uint32_t>(52 - i));
  EXPECT_STREQ(t.name(11), "spine");
  EXPECT_STREQ(t.name(0), "");
  EXPECT_STREQ(t.name(999), "");
  EXPECT_EQ(t.get(999), nullptr);

  // A name is kept to 50 characters.
  const std::string long_name(60, 'q');
  const uint32_t id = t.intern(long_name.c_str());
  EXPECT_EQ(std::string(t.name(id)), long_name.substr(0, 50));

  t.free();
  EXPECT_EQ(t.loaded, 0);
  EXPECT_EQ(t.count(), 0);
  EXPECT_EQ(t.find("spine"), 0u);
  EXPECT_EQ(mem.count, start);
}

}  // namespace
