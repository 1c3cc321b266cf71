// An end-condition slot's two owned texts: replaced by copies, kept on a null text, freed by clear.
#include "game/end_condition.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/mem.h"

namespace {

// Runs the same steps on both texts of an EndCondition through pointers to its setters and fields,
// then counts heap blocks to show who frees them. The slot owns its copies: a setter replaces one,
// clear drops both and the destructor frees what was set later.
TEST(EndCondition, TextsAreReplacedByCopiesAndANullTextKeepsTheOld) {
  using Setter = void (EndCondition::*)(const char*);
  struct Case {
    const char* what;
    Setter set;
    char* EndCondition::*field;
  } cases[] = {{"description", &EndCondition::set_description, &EndCondition::description},
               {"territory link", &EndCondition::set_territory_link, &EndCondition::territory_link}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EndCondition slot;
    char text[] = "Break the gate";
    (slot.*c.set)(text);
    ASSERT_NE(slot.*c.field, nullptr);
    EXPECT_NE(slot.*c.field, text) << "a copy, not the caller's text";
    text[0] = 'X';
    EXPECT_STREQ(slot.*c.field, "Break the gate");
    (slot.*c.set)("Defeat the captain");
    EXPECT_STREQ(slot.*c.field, "Defeat the captain");
    (slot.*c.set)(nullptr);
    EXPECT_STREQ(slot.*c.field, "Defeat the captain");
    // A part of its own text.
    (slot.*c.set)(slot.*c.field + 7);
    // "Defeat the captain" from index 7 is "the captain". The source lies inside the block being
    // replaced, so it must be copied before that block is freed.
    EXPECT_STREQ(slot.*c.field, "the captain");
    (slot.*c.set)("");
    EXPECT_STREQ(slot.*c.field, "");
    // An empty text is still an owned one-byte block, its terminator, unlike the null after clear.
    EXPECT_EQ(mem.get_mem_size(slot.*c.field), 1u);
  }
}

TEST(EndCondition, ClearFreesBothTextsAndLeavesTheSlotEnabled) {
  const int32_t blocks = mem.count;
  {
    EndCondition slot;
    slot.set_description("a");
    slot.set_territory_link("b");
    slot.finish = 1;
    slot.enabled = 0;
    EXPECT_EQ(mem.count, blocks + 2);
    slot.clear();
    EXPECT_EQ(slot.description, nullptr);
    EXPECT_EQ(slot.territory_link, nullptr);
    EXPECT_EQ(slot.enabled, 1);
    EXPECT_EQ(mem.count, blocks);
    // Gives the destructor a block to free.
    slot.set_description("c");
  }
  EXPECT_EQ(mem.count, blocks) << "the destructor frees the texts";
}

}  // namespace
