// The objective list as saved games keep it: nine tagged records in a fixed order, only the first
// twenty rows' reveal, label and time, all forty objective numbers; damaged counts are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/save_stream.h"
#include "screens/main_game_interface.h"

namespace {

// A tagged record: u16 length, then the bytes.
struct Golden {
  std::vector<uint8_t> out;
  void record(std::initializer_list<uint8_t> bytes) {
    out.push_back(uint8_t(bytes.size()));
    out.push_back(uint8_t(bytes.size() >> 8));
    out.insert(out.end(), bytes);
  }
  // n little-endian values of `width` bytes as one record.
  template <class F>
  void values(int n, int width, F value) {
    const int len = n * width;
    out.push_back(uint8_t(len));
    out.push_back(uint8_t(len >> 8));
    for (int i = 0; i < n; ++i) {
      const uint32_t v = uint32_t(value(i));
      for (int b = 0; b < width; ++b) out.push_back(uint8_t(v >> (8 * b)));
    }
  }
};

MainGameInterface sample_list() {
  MainGameInterface m;
  auto& o = m.objectives;
  o.list_shown = 1;
  o.list_pinned = 1;
  o.list_state = 3;
  o.list_time = 0x01020304;
  o.row_count = 22;
  for (int i = 0; i < 40; ++i) {
    o.row_reveal[i] = int16_t(i % 5);
    o.row_label[i] = int16_t(i % 4 - 1);
    o.row_time[i] = uint32_t(1000 + i);
    o.row_objective[i] = i < 22 ? i + 1 : 0;
  }
  return m;
}

TEST(ObjectiveListSave, WritesTheNineRecordsAndReadsThemBack) {
  const MainGameInterface m = sample_list();
  SaveWriter w(true);
  ASSERT_EQ(m.write(w), 1);
  Golden g;
  g.record({1});
  g.record({1});
  g.record({3, 0, 0, 0});
  g.record({4, 3, 2, 1});
  g.values(20, 2, [](int i) { return i % 5; });
  g.values(20, 2, [](int i) { return uint16_t(int16_t(i % 4 - 1)); });
  g.record({22, 0});
  g.values(20, 4, [](int i) { return 1000 + i; });
  g.values(40, 4, [](int i) { return i < 22 ? i + 1 : 0; });
  EXPECT_EQ(w.bytes(), g.out);

  // Save, load and save give the same bytes; rows 21 to 40 come back without a label.
  MainGameInterface back;
  for (int i = 0; i < 40; ++i) back.objectives.row_label[i] = 2;
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  ASSERT_EQ(back.read(r), 1) << r.error();
  SaveWriter again(true);
  back.write(again);
  EXPECT_EQ(again.bytes(), w.bytes());
  EXPECT_EQ(back.objectives.row_objective[21], 22);
  EXPECT_EQ(back.objectives.row_label[19], m.objectives.row_label[19]);
  EXPECT_EQ(back.objectives.row_label[21], MainGameInterface::LABEL_NONE);
  EXPECT_EQ(back.objectives.row_reveal[21], 0);
  EXPECT_EQ(back.objectives.row_time[21], 0u);
}

TEST(ObjectiveListSave, RefusesCountsOutsideTheList) {
  struct Case {
    int16_t rows;
    int32_t objective;
    const char* error;
  };
  for (const Case& c : {Case{41, 1, "row count"}, Case{-1, 1, "row count"}, Case{40, 41, "objective"},
                        Case{3, -2, "objective"}}) {
    MainGameInterface m = sample_list();
    m.objectives.row_count = c.rows;
    m.objectives.row_objective[39] = c.objective;
    SaveWriter w(true);
    m.write(w);
    MainGameInterface back;
    back.objectives.row_count = 5;
    SaveReader r(w.bytes().data(), w.bytes().size(), true);
    EXPECT_EQ(back.read(r), 0) << c.rows << " " << c.objective;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    EXPECT_EQ(back.objectives.row_count, 5) << "nothing of the list changes";
  }
}

}  // namespace
