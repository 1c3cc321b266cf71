// The grass table: entry texts, scenario variants, unknown models, and the sample "DYNGRASS.RES".
#include "data/grass_res.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

void add(GrassRes& res, const std::string& text) {
  res.add_from_text(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()),
                    "ITEM\\DYNGRASS.RES", "entry");
}

TEST(GrassResTest, EntriesVariantsAndAngles) {
  ScopedCwd cwd(sample_data_dir());
  GrassRes res;
  add(res, "Number: 1\r\nName: FIELD\r\nGRASS1 20 100 -1 0\r\nNO_SUCH_MODEL 3 50 90 45\r\nEnd\r\n");
  add(res, "Number: 2\r\nName: field_M2\r\nGRASS2 6 70 10 0\r\nEnd\r\n");
  add(res, "Number: 3\r\nName: BARE\r\n");  // no list and no "End": an empty type
  ASSERT_EQ(res.size(), 3);
  const GrassType& field = res[1];
  EXPECT_STREQ(field.name, "FIELD");
  ASSERT_EQ(field.placements.size(), 2u);
  EXPECT_NE(field.placements[0].item_type, 0);
  EXPECT_EQ(field.placements[0].count, 20);
  EXPECT_EQ(field.placements[0].probability, 100);
  EXPECT_LT(field.placements[0].a, 0.0f);  // a negative heading: any heading
  // An unknown model gives item type 0, which plants nothing; degrees become radians.
  EXPECT_EQ(field.placements[1].item_type, 0);
  EXPECT_NEAR(field.placements[1].a, 1.5707964f, 1e-6f);
  EXPECT_NEAR(field.placements[1].b, 0.7853982f, 1e-6f);
  EXPECT_TRUE(res[3].placements.empty());
  struct Case {
    const char* name;
    int n;
    int found;
  };
  // The same model in another type is the same item type.
  EXPECT_NE(res[2].placements[0].item_type, field.placements[0].item_type);
  add(res, "Number: 5\r\nName: MORE\r\ngrass1 1 1 0 0\r\nEnd\r\n");
  EXPECT_EQ(res[4].placements[0].item_type, field.placements[0].item_type);
  const Case cases[] = {{"FIELD", 2, 2}, {"Field", 1, 1}, {"field", 0, 1}, {"BARE", 2, 3}, {"ROCK", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.n);
    EXPECT_EQ(res.find_variant(c.name, c.n), c.found);
  }
  // A text that ends before the name is an error naming the pack; nothing was loaded for the models.
  EXPECT_FATAL_CONTAINS(add(res, "Number: 4\r\n"), "DYNGRASS.RES");
}

TEST(GrassResTest, AnEqualsSignInTheListIsSteppedOver) {
  // get_word stops on "=" with an empty word: a list that skipped empty words read it for ever.
  GrassRes res;
  add(res, "Number: 1\r\nName: FIELD\r\n= GRASS1 20 100 0 0\r\n==\r\nEnd\r\n");
  add(res, "Number: 2\r\nName: OPEN\r\nGRASS2 6 70 10 0 =");
  ASSERT_EQ(res.size(), 2);
  ASSERT_EQ(res[1].placements.size(), 1u);
  EXPECT_STREQ(res[1].placements[0].item_name, "GRASS1");
  EXPECT_EQ(res[1].placements[0].count, 20);
  ASSERT_EQ(res[2].placements.size(), 1u);
  EXPECT_EQ(res[2].placements[0].probability, 70);
}

TEST(GrassResTest, TheSampleTableHasGrassForTheValleysGround) {
  ScopedCwd cwd(sample_data_dir());
  GrassRes res;
  res.init();
  EXPECT_EQ(res.loaded, 1);
  const int k = res.find_variant("grass", 1);
  ASSERT_NE(k, 0);
  ASSERT_FALSE(res[k].placements.empty());
  for (const GrassPlacement& p : res[k].placements) {
    EXPECT_NE(p.item_type, 0);
    EXPECT_EQ(std::string(p.item_name).rfind("GRASS", 0), 0u);
  }
  res.deinit();
  EXPECT_EQ(res.size(), 0);
}

}  // namespace
