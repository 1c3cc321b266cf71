// The built interface set "INTERFAC": every table the game opens at start-up and every map area's
// minimap table loads in the game's order with the other set kept open, each row names a texture of
// "INT8X6\" and a rectangle inside it, and the rows that the screens name are found by position and
// without regard to case.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/game_set.h"
#include "gui/bmp_res.h"
#include "gui/interface_res.h"
#include "platform/os/os_path.h"
#include "tests/gui/sample_sets_fixture.h"
#include "tests/support/test_support.h"

namespace {

class InterfaceSetTest : public SampleSetsTest {
 protected:
  void TearDown() override {
    for (const InterfaceTable& t : interface_tables) t.res->close();
    SampleSetsTest::TearDown();
  }
  // Width and height of the interface texture of that name, 0 x 0 when there is none.
  static void texture_size(const std::string& name, int& w, int& h) {
    w = h = 0;
    std::ifstream in(sample_data_dir() / "INT8X6" / (name + ".TGA"), std::ios::binary);
    uint8_t header[18] = {};
    if (in.read(reinterpret_cast<char*>(header), sizeof header)) {
      w = bytes::get_u16(header + 12);
      h = bytes::get_u16(header + 14);
      return;
    }
    // The painted screen pictures are DDS files: height at 12, width at 16.
    std::ifstream dds(sample_data_dir() / "INT8X6" / (name + ".DDS"), std::ios::binary);
    uint8_t dds_header[20] = {};
    if (!dds.read(reinterpret_cast<char*>(dds_header), sizeof dds_header)) return;
    h = int(bytes::get_u32(dds_header + 12));
    w = int(bytes::get_u32(dds_header + 16));
  }
  // Every row names an existing texture and a rectangle inside it.
  static void expect_rows_fit(const BmpRes& res, const std::string& table) {
    ASSERT_GT(res.count, 0) << table;
    for (int i = 1; i <= res.count; ++i) {
      const BmpEntry& e = *res[i];
      const std::string what = table + " " + e.name;
      EXPECT_GT(std::strlen(e.name), 0u) << what;
      int w = 0, h = 0;
      texture_size(e.texture, w, h);
      ASSERT_GT(w, 0) << what << ": no texture " << e.texture;
      const int x1 = e.x1 == -1 ? 0 : e.x1, y1 = e.y1 == -1 ? 0 : e.y1;
      const int x2 = e.x2 == -1 ? w - 1 : e.x2, y2 = e.y2 == -1 ? h - 1 : e.y2;
      EXPECT_LE(0, x1) << what;
      EXPECT_LE(x1, x2) << what;
      EXPECT_LT(x2, w) << what;
      EXPECT_LE(0, y1) << what;
      EXPECT_LE(y1, y2) << what;
      EXPECT_LT(y2, h) << what;
      EXPECT_GT(e.width, 0) << what;
      EXPECT_GT(e.height, 0) << what;
    }
  }
};

TEST_F(InterfaceSetTest, EveryStartUpTableLoadsInOrderWithTheOtherSetKept) {
  const int std_set = game_set.find("STD");
  ASSERT_GT(std_set, 0);
  game_set.select(std_set);
  // The game's order, both screen widths of the scenario-load tables, "INTRO" twice.
  std::vector<std::string> names;
  for (const InterfaceTable& t : interface_tables) {
    if (t.table_name) {
      names.push_back(t.table_name);
    } else if (t.res == &scenario_load_bg_res) {
      names.insert(names.end(), {"LD800BG", "LD1024BG"});
    } else {
      names.insert(names.end(), {"LD800CP", "LD1024CP"});
    }
  }
  names.push_back("INTRO");
  EXPECT_EQ(names.size(), 67u);
  for (const std::string& name : names) {
    BmpRes res;
    ASSERT_EQ(res.open(name.c_str()), 1) << name;
    EXPECT_EQ(game_set.current, std_set) << name;
    EXPECT_EQ(game_set.set_open, 1) << name;
    expect_rows_fit(res, name);
  }
}

TEST_F(InterfaceSetTest, EachMapAreaHasItsMinimapTable) {
  for (const char* area : {"VALLEY", "TOWN"}) {
    BmpRes res;
    ASSERT_EQ(res.open(area), 1) << area;
    expect_rows_fit(res, area);
    // A title, a border tile of each kind and tiles of both kinds from row 1, column 1.
    for (const char* name : {"TITLE", "z0bord", "z1bord", "z0r01c01", "z1r01c01", "z1r04c04"})
      EXPECT_NE(res.find(name), nullptr) << area << " " << name;
  }
}

// Rows the screens name, read by position; names found whatever their case.
TEST_F(InterfaceSetTest, TheRowsTheScreensName) {
  struct Row {
    BmpRes* res;
    const char* table;
    const char* asked;
    const char* name;
    const char* texture;
    int16_t x1, y1, x2, y2, width, height;
  };
  const Row rows[] = {
      {&popup_win_res, "POPUPWIN", "topri", "TopRi", "popupwin", 32, 0, 134, 23, 103, 24},
      {&popup_win_res, "POPUPWIN", "botle", "BotLe", "popupwin", 0, 40, 15, 90, 16, 51},
      {&popup_win_res, "POPUPWIN", "OKD", "okD", "popupwin", 164, 0, 191, 27, 28, 28},
      {&lens_flare_res, "LFLARE", "SUN01A", "sun01a", "LFlare", 0, 0, 63, 63, 64, 64},
      {&help_box_res, "HELPBOX", "DES_P_BR", "des_p_br", "helpbox", 16, 16, 23, 23, 8, 8},
      {&mini_map_icon_res, "MAPICON", "cursor", "CURSOR", "mapicon", 112, 16, 127, 31, 16, 16},
      {&minimap_military_possession_res, "MINI_MP", "n_3", "N_3", "MINI_MP", 64, 64, 95, 95, 32, 32},
      {&main_menu_interface_res, "MENU1024", "LOGO", "logo", "MENU_S", 0, 512, 447, 611, 448, 100},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(r.res->open(r.table), 1) << r.table;
    const BmpEntry* e = r.res->find(r.asked);
    ASSERT_NE(e, nullptr) << r.table << " " << r.asked;
    EXPECT_STREQ(e->name, r.name);
    EXPECT_STREQ(e->texture, r.texture);
    EXPECT_EQ(e->x1, r.x1) << r.name;
    EXPECT_EQ(e->y1, r.y1) << r.name;
    EXPECT_EQ(e->x2, r.x2) << r.name;
    EXPECT_EQ(e->y2, r.y2) << r.name;
    EXPECT_EQ(e->turns, 0) << r.name;
    EXPECT_EQ(e->width, r.width) << r.name;
    EXPECT_EQ(e->height, r.height) << r.name;
  }
  // The minimap icons of the eight heroes, both variants.
  for (const char* hero : {"zera", "kovs", "trov", "korl", "kest", "quil", "tovr", "quar"})
    for (const char* end : {"_H", "_M"})
      EXPECT_NE(mini_map_icon_res.find((std::string("!") + hero + end).c_str()), nullptr) << hero << end;
}

}  // namespace
