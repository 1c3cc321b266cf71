// The news of the scenario (global `news_array`): short items in the order they happen (a troop
// marching to attack, reinforce or flee, the diplomatic messages with the player's nation), at most
// 2000, kept in saved games. Each item's sentence is built from its type when asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SaveReader;
class SaveWriter;

enum NewsType : uint8_t {
  NEWS_DIPLOMACY = 1,
  NEWS_NATION_DESTROYED = 5,
  NEWS_NATION_SURRENDER = 6,
  NEWS_KING_DIED = 7,
  NEWS_TOWN_DESTROYED = 12,
  NEWS_TOWN_ATTACKED = 13,
  NEWS_TROOP_REINFORCE = 48,
  NEWS_TROOP_ATTACK = 49,
  NEWS_TROOP_FLEE = 50,
};

struct News {
  static constexpr int SIZE = 82;

  uint8_t type = 0;
  uint8_t flags = 0;
  int8_t race1 = 0, race2 = 0;
  uint8_t colour1[4] = {}, colour2[4] = {};
  int32_t nation1 = 0, nation2 = 0;
  int32_t date = 0;
  int32_t param1 = 0, param2 = 0;
  char place_name[21] = {};
  int8_t location_kind = 0;  // 0 none, 3 a unit
  int16_t location_unit = 0;
  int16_t location_extra = 0;
  int32_t x = 0, y = 0, z = 0;

  // The item's sentence, in a buffer shared by every item (valid until the next call).
  const char* text() const;
  bool is_major() const;
  // Location kind 3 stays while its unit lives; any other kind but 0 becomes 0.
  void check_location();

  void to_bytes(uint8_t* at) const;
  void from_bytes(const uint8_t* at);
};

class NewsArray {
 public:
  static constexpr int MAX_NEWS = 2000;
  static constexpr int RECENT_DAYS = 60, MAX_SHOWN = 5;

  void init();
  void deinit();

  // Fills the shared template and, while enabled, appends it (the oldest item going first at the
  // limit); answers the stored item, or the template when not enabled. Fields the call does not set
  // keep the previous item's values.
  News* add(int type, int flags, int nation1, int nation2);
  bool add_talk(int message_recno, int reply_flag);
  void add_troop_reinforce(int own_type, int target_type, int nation1, int nation2, float x, float y,
                           float z);
  void add_troop_attack(int own_type, int target_type, int nation1, int nation2, float x, float y, float z);
  void add_troop_flee(int own_type, int nation1, float x, float y, float z);
  // From the newest backwards, deletes the first item of that type whose param1 and nation1 match
  // (an argument below 0 matches any).
  void remove(int type, int param1, int nation1);
  // Deletes item n (1-based).
  void del(int n);

  // What the head-up display's click test needs of the screen and the mouse: the screen's size, the
  // width of a text in the news font, and whether a button was clicked in a box.
  struct Screen {
    int width = 0, height = 0;
    int (*text_width)(const char* text) = nullptr;
    bool (*clicked_in)(int left, int top, int right, int bottom) = nullptr;
  };
  // The click test over the recent major items: true when the marker of a waiting diplomatic
  // message was clicked.
  bool show_all(const Screen& screen);
  // How many of the newest items show_all would test (0..5), and those items' record numbers.
  std::vector<int> recent_major() const;

  int size() const { return static_cast<int>(items_.size()); }
  // Item n (1-based), null out of range.
  News* operator[](int n);

  // The saved-game section: the count, then every item's record. An item of a diplomatic message
  // that no longer exists is dropped on reading.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  int32_t seen_count = 0;
  bool enabled = false;

 private:
  void add_troop(int type, int own_type, int target_type, int nation1, int nation2, float x, float y,
                 float z);

  std::vector<News> items_;
  News template_;
};

extern NewsArray news_array;
