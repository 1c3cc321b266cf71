// The saved nation: its lists come back only when their pointers are set, and a list that claims
// more values than its room is refused before a value is read.
#include "game/nation_image.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/byte_io.h"
#include "game/save_stream.h"

namespace {

// Fills in a list's header inside the record: the count at 0, the capacity at 2 and the pointer
// word at 4. The values themselves are not touched, so a test can claim a count that has no values
// behind it.
void set_list(NationImage& n, int list, int16_t count, int16_t capacity, bool pointer) {
  uint8_t* at = n.record + NationImage::LIST_AT[list];
  // The cast keeps the bits of a negative count: -1 is stored as 0xFFFF and reads back as -1.
  bytes::put_u16(at, static_cast<uint16_t>(count));
  bytes::put_u16(at + 2, static_cast<uint16_t>(capacity));
  bytes::put_u32(at + 4, pointer ? 1 : 0);
}

TEST(NationImage, ListsRoundTripOnlyWhenTheirPointersAreSet) {
  NationImage n;
  bytes::put_u16(n.record, 2);
  // Entry 19 is the last of the twenty, so the whole table has to survive the trip.
  n.relations[19][3] = 4;
  set_list(n, 0, 3, 5, true);
  n.lists[0] = {7, -2, 9};
  set_list(n, 1, 0, 0, false);
  set_list(n, 2, 1, 1, true);
  n.lists[2] = {12};
  SaveWriter w(true);
  n.write(w);
  // The record, twenty entries, then four raw values.
  EXPECT_EQ(w.bytes().size(), 2u + NationImage::RECORD_SIZE + 20u * (2 + NationImage::RELATION_SIZE) + 4 * 2);
  NationImage back;
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  ASSERT_TRUE(back.read(r)) << r.error();
  EXPECT_EQ(r.left(), 0u);
  EXPECT_EQ(back.lists[0], (std::vector<int16_t>{7, -2, 9}));
  EXPECT_TRUE(back.lists[1].empty());
  EXPECT_FALSE(back.has_list(1));
  EXPECT_EQ(back.lists[2], (std::vector<int16_t>{12}));
  EXPECT_EQ(back.relations[19][3], 4);
}

TEST(NationImage, AListLongerThanItsRoomIsRefusedBeforeItsValuesAreRead) {
  struct Case {
    const char* what;
    int list;
    int16_t count, capacity;
    const char* reason;  // empty: accepted
  } cases[] = {
      {"full", 2, 4, 4, ""},
      {"one value more than the room", 2, 5, 4, "a nation's place list holds 5 values in room for 4"},
      {"a list with no room", 1, 1, 0, "a nation's leader list holds 1 values in room for 0"},
      {"a negative count", 0, -1, 4, "a nation's unit list holds -1 values in room for 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NationImage n;
    set_list(n, c.list, c.count, c.capacity, true);
    SaveWriter w(true);
    // The stream is written piece by piece, since the header's count is not backed by values in
    // n.lists.
    w.record(n.record, NationImage::RECORD_SIZE);
    for (const auto& entry : n.relations) w.record(entry, NationImage::RELATION_SIZE);
    // Plenty of values follow, so only the check can stop the reader.
    for (int i = 0; i < 64; ++i) w.raw_u16(static_cast<uint32_t>(i));
    NationImage back;
    SaveReader r(w.bytes().data(), w.bytes().size(), true);
    // The 64 values take 128 bytes, so this is where the first one starts.
    const size_t before_values = w.bytes().size() - 128;
    if (c.reason[0] == 0) {
      ASSERT_TRUE(back.read(r)) << r.error();
      EXPECT_EQ(back.lists[c.list].size(), size_t(c.count));
      // The full list takes 4 values, 8 bytes, and leaves the other 60 unread.
      EXPECT_EQ(r.pos(), before_values + 2 * size_t(c.count));
    } else {
      EXPECT_FALSE(back.read(r));
      // Found at 0 means that the error starts with the reason; more text may follow it.
      EXPECT_EQ(r.error().find(c.reason), 0u) << r.error();
      EXPECT_EQ(r.pos(), before_values) << "no value was read";
      EXPECT_TRUE(back.lists[c.list].empty());
    }
  }
}

}  // namespace
