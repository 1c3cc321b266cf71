// News: the limit of 2000 items, the troop news and their positions, the sentences, removal, the
// recent major items and the head-up display's click test.
#include "nations/news_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nations/nations_imports.h"
#include "nations/talk_res.h"
#include "tests/nations/nations_fixture.h"

namespace {

class NewsTest : public NationsTest {
 protected:
  // The nations come first, since news items look up a nation's race and name. Only types 1 and 2
  // have a unit name; the others give an empty string.
  void SetUp() override {
    NationsTest::SetUp();
    talk_res.init();
    news_array.init();
    nations_imports.unit_type_name = [](int32_t t) {
      return t == 1 ? "Archer" : t == 2 ? "Light Infantry" : "";
    };
  }
  // Takes down in the reverse order. A second init of the messages empties them, so none waits on
  // into the next test.
  void TearDown() override {
    news_array.deinit();
    talk_res.init();
    NationsTest::TearDown();
  }
};

TEST_F(NewsTest, The2001stItemPushesOutTheOldest) {
  // param1 runs 1, 2, 0, 1 and so on, which makes neighbours distinguishable: once the oldest is
  // pushed out, the first item must read 2.
  for (int i = 1; i <= 2000; ++i) news_array.add_troop_flee(i % 3, 1, 0, 0, 0);
  news_array.seen_count = 10;
  EXPECT_EQ(news_array[1]->param1, 1);
  news_array.add_troop_flee(7, 1, 0, 0, 0);
  EXPECT_EQ(news_array.size(), 2000);
  EXPECT_EQ(news_array[1]->param1, 2);
  EXPECT_EQ(news_array[2000]->param1, 7);
  // The dropped item was among the ten already seen. The count falls with it, or the first unseen
  // item would pass for seen.
  EXPECT_EQ(news_array.seen_count, 9);
  // Disabled, an item is built but not kept.
  news_array.enabled = false;
  // Callers fill in the fields of the item they get back, so add must return a usable one even
  // when it is not kept.
  News* n = news_array.add(NEWS_TROOP_FLEE, 0, 2, 0);
  EXPECT_EQ(n->nation1, 2);
  EXPECT_EQ(news_array.size(), 2000);
}

// The fraction is cut off towards zero: -3.9 becomes -3, where rounding down would give -4. As y
// is passed with the opposite sign, each case covers both directions.
TEST_F(NewsTest, TroopNewsKeepTheIntegerPartOfThePosition) {
  struct Case {
    float x;
    int stored;
  } cases[] = {{12.7f, 12}, {-3.9f, -3}, {0.0f, 0}, {-0.5f, 0}, {4000.99f, 4000}};
  for (const Case& c : cases) {
    news_array.add_troop_attack(1, 2, 1, 2, c.x, -c.x, c.x);
    const News& n = *news_array[news_array.size()];
    EXPECT_EQ(n.x, c.stored) << c.x;
    EXPECT_EQ(n.y, -c.stored) << c.x;
    EXPECT_EQ(n.z, c.stored) << c.x;
    EXPECT_EQ(n.type, NEWS_TROOP_ATTACK);
    EXPECT_EQ(n.date, game_info.current_day);
    EXPECT_EQ(n.race1, 1);
    EXPECT_EQ(n.location_kind, 0);
  }
}

TEST_F(NewsTest, EachTypeReadsItsSentence) {
  nation_array.player_nation = 1;
  // The king's name is found through the nation's king_recno, not through a parameter of the item:
  // 4 gives Charles and 5 gives Edward, while param1 is 0 in both king rows.
  nations_imports.unit_name = [](int32_t u) { return u == 4 ? "Charles" : "Edward"; };
  nation(1).king_recno = 4;
  nation(2).king_recno = 5;
  struct Case {
    int type, nation1, nation2, param1, param2;
    const char* place;
    const char* text;
    bool major;
  } cases[] = {
      {NEWS_TROOP_FLEE, 1, 0, 1, 0, "", "Archer troop flees", true},
      {NEWS_TROOP_ATTACK, 1, 2, 2, 1, "", "Light Infantry troop goes to attack Archer troop.", true},
      {NEWS_TROOP_REINFORCE, 1, 1, 1, 2, "", "Archer troop goes to reinforce Light Infantry troop.", true},
      {NEWS_NATION_SURRENDER, 2, 1, 0, 0, "", "English has surrendered to you.", true},
      {NEWS_NATION_SURRENDER, 2, 3, 0, 0, "", "English has surrendered to Mercenaries.", true},
      {NEWS_NATION_DESTROYED, 3, 0, 0, 0, "", "Mercenaries has been destroyed.", true},
      {NEWS_KING_DIED, 1, 0, 0, 0, "", "Your King, Charles, has been slain.", true},
      {NEWS_KING_DIED, 2, 0, 0, 0, "", "King Edward of English has been slain.", true},
      {NEWS_TOWN_DESTROYED, 1, 2, 0, 1, "Rouen", "Your town of Rouen has been destroyed by English.", false},
      {NEWS_TOWN_ATTACKED, 1, 2, 0, 0, "Rouen", "Your town of Rouen has been attacked.", false},
      {2, 1, 0, 0, 0, "", "", true},
      {2, 2, 0, 0, 0, "", "", false},
      {15, 1, 0, 0, 0, "", "", false},
  };
  // With nation 1 as the player, the same type reads differently: "Your King" for nation 1, "King
  // Edward of English" for nation 2. Type 2 has no sentence, yet is major when it concerns the
  // player's nation. Type 15 has none either and is minor.
  for (const Case& c : cases) {
    News* n = news_array.add(c.type, 0, c.nation1, c.nation2);
    n->param1 = c.param1;
    n->param2 = c.param2;
    std::strncpy(n->place_name, c.place, sizeof n->place_name - 1);
    EXPECT_STREQ(n->text(), c.text) << c.type;
    EXPECT_EQ(n->is_major(), c.major) << c.type << " " << c.nation1;
  }
}

// With nation 0 there is no race to look up, so race1 holds what the item before it had, here the
// Mercenaries' 2. Code that reads race1 must check nation1 first.
TEST_F(NewsTest, AnItemWithoutANationKeepsThePreviousRace) {
  news_array.add(NEWS_TROOP_FLEE, 0, 3, 0);  // Mercenaries are orcs: race 2
  const News* n = news_array.add(NEWS_TROOP_FLEE, 0, 0, 0);
  EXPECT_EQ(n->nation1, 0);
  EXPECT_EQ(n->race1, 2);
}

TEST_F(NewsTest, RemovalTakesTheNewestMatchAndLowersTheSeenCount) {
  for (int p : {5, 6, 5, 7}) news_array.add_troop_flee(p, 1, 0, 0, 0);
  news_array.seen_count = 4;
  // In the last two arguments -1 matches anything. Of the two items with 5, the third goes and the
  // first stays, leaving 5, 6, 7; all four had been seen, so the count drops to 3.
  news_array.remove(NEWS_TROOP_FLEE, 5, -1);
  ASSERT_EQ(news_array.size(), 3);
  EXPECT_EQ(news_array[3]->param1, 7);
  EXPECT_EQ(news_array[1]->param1, 5);
  EXPECT_EQ(news_array.seen_count, 3);
  news_array.remove(NEWS_TROOP_FLEE, -1, 2);  // no item of nation 2
  EXPECT_EQ(news_array.size(), 3);
  // With both left open the newest item of the type goes, the one with 7, and a single call
  // removes no more than one.
  news_array.remove(NEWS_TROOP_FLEE, -1, -1);
  EXPECT_EQ(news_array.size(), 2);
  EXPECT_EQ(news_array[2]->param1, 6);
}

// An item 59 days old is still offered and one of 60 is not. The answer holds positions in the
// list, oldest first, not the items themselves.
TEST_F(NewsTest, OnlyTheFiveNewestMajorItemsOfTheLast60DaysAreOffered) {
  const int start = game_info.current_day;
  struct Case {
    int age;
    std::vector<int> offered;
  } cases[] = {{59, {1}}, {60, {}}};
  for (const Case& c : cases) {
    news_array.init();
    game_info.current_day = start;
    news_array.add_troop_flee(1, 1, 0, 0, 0);
    game_info.current_day = start + c.age;
    EXPECT_EQ(news_array.recent_major(), c.offered) << c.age;
  }
  // Six major items, a minor one among them: the five newest majors.
  news_array.init();
  game_info.current_day = start;
  for (int i = 0; i < 6; ++i) news_array.add_troop_flee(1, 1, 0, 0, 0);
  // The minor item takes position 7. It is left out and does not use up one of the five places, so
  // majors 2 to 6 are offered and 1 is crowded out.
  news_array.add(NEWS_TOWN_ATTACKED, 0, 1, 0);
  EXPECT_EQ(news_array.recent_major(), (std::vector<int>{2, 3, 4, 5, 6}));
  // Items already seen are not offered.
  news_array.seen_count = 4;
  EXPECT_EQ(news_array.recent_major(), (std::vector<int>{5, 6}));
}

// The click test's screen: 640 x 480, each character 6 pixels wide, one click box watched.
struct Click {
  // The corner of the one box that counts as clicked; -1 for both matches no marker in these
  // tests.
  static int left, top;
  // The top of each box asked about, in order. It is static, so it must be cleared before a call
  // whose rows are to be compared.
  static std::vector<int> asked_tops;
  static int text_width(const char* t) { return 6 * static_cast<int>(std::strlen(t)); }
  // Stands in for the mouse. It also checks that each marker is 10 x 10, and says yes only when
  // the corner matches exactly.
  static bool clicked_in(int l, int t, int r, int b) {
    asked_tops.push_back(t);
    EXPECT_EQ(r - l, 10);
    EXPECT_EQ(b - t, 10);
    return l == left && t == top;
  }
};
int Click::left = -1, Click::top = -1;
std::vector<int> Click::asked_tops;

TEST_F(NewsTest, TheClickTestStacksRowsUpwardsAndAnswersForAWaitingMessage) {
  nation_array.player_nation = 2;
  news_array.add_troop_flee(1, 1, 0, 0, 0);
  TalkMsg m;
  m.type = TALK_PROPOSE_TRADE_TREATY;
  m.from = 1;
  m.to = 2;
  // Sending to the player's nation adds the news item by itself, which places it between the two
  // troop items.
  ASSERT_NE(talk_res.send(m, false), 0);  // its news item is the second
  news_array.add_troop_flee(2, 1, 0, 0, 0);
  NewsArray::Screen screen{640, 480, Click::text_width, Click::clicked_in};
  Click::asked_tops.clear();
  Click::left = Click::top = -1;
  EXPECT_FALSE(news_array.show_all(screen));
  // 480 - 126 = 354 for the first row, up by 16 each.
  EXPECT_EQ(Click::asked_tops, (std::vector<int>{354, 338, 322}));
  // A narrow screen: every row is two lines high, its marker 16 pixels up.
  screen.width = 200;
  // At 200 pixels the sentences wrap, so a row takes 32 pixels instead of 16: 354 - 16 = 338 for
  // the first marker, then 306 and 274.
  Click::asked_tops.clear();
  EXPECT_FALSE(news_array.show_all(screen));
  EXPECT_EQ(Click::asked_tops, (std::vector<int>{338, 306, 274}));
  // A click on the message's marker answers true; on a troop item's, false.
  screen.width = 640;
  // The markers stand 8 pixels from the left edge, and 338 is the second row, that of the message.
  Click::left = 8;
  Click::top = 338;
  EXPECT_TRUE(news_array.show_all(screen));
  Click::top = 322;
  EXPECT_FALSE(news_array.show_all(screen));
}

TEST_F(NewsTest, AnItemWhoseMessageIsGoneIsDroppedNeverFatal) {
  nation_array.player_nation = 2;
  TalkMsg m;
  m.type = TALK_PROPOSE_TRADE_TREATY;
  m.from = 1;
  m.to = 2;
  ASSERT_EQ(talk_res.send(m, false), 1);
  news_array.add_troop_flee(1, 1, 0, 0, 0);
  ASSERT_EQ(news_array.size(), 2);
  // The messages go (a saved game does not keep them); the news item stays.
  talk_res.init();
  // Asking for the text of an item whose message no longer exists gives an empty string. The item
  // itself goes when show_all next walks the list, and the troop item moves up to position 1.
  EXPECT_STREQ(news_array[1]->text(), "");
  NewsArray::Screen screen{640, 480, Click::text_width, Click::clicked_in};
  EXPECT_FALSE(news_array.show_all(screen));
  ASSERT_EQ(news_array.size(), 1);
  EXPECT_EQ(news_array[1]->type, NEWS_TROOP_FLEE);
}

TEST_F(NewsTest, AWaitingMessageNoLongerValidTakesItsItemWithIt) {
  nation_array.player_nation = 2;
  TalkMsg m;
  m.type = TALK_GIVE_TRIBUTE;
  m.from = 1;
  m.to = 2;
  m.param1 = 4000;
  ASSERT_NE(talk_res.send(m, false), 0);
  // The tribute of 4000 was within the starting 5000 when it was sent. show_all checks the waiting
  // message again, finds it can no longer be met and removes its item instead of showing it.
  nation(1).cash = 100;  // can no longer pay
  NewsArray::Screen screen{640, 480, Click::text_width, Click::clicked_in};
  EXPECT_FALSE(news_array.show_all(screen));
  EXPECT_EQ(news_array.size(), 0);
}

}  // namespace
