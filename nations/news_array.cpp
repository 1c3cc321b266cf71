/*
 * Keeps the news items oldest first and finds them by 1-based number, so removing one moves every
 * later item down. New items are built in a shared template by add and copied into the list; the
 * callers then fill in the parameters and the place through the returned pointer. A diplomatic
 * item holds only its message's record number, so text, show_all and read check that the message
 * still exists. seen_count marks how many items from the front are already seen and has to follow
 * removals.
 */
#include "nations/news_array.h"

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/date.h"
#include "game/game_date.h"
#include "game/save_stream.h"
#include "nations/nation_array.h"
#include "nations/nations_imports.h"
#include "nations/talk_res.h"

NewsArray news_array;

namespace {

int today() {
  return game_info.current_day;
}

const char* nation_name(int n) {
  const Nation* x = nation_array[n];
  return x ? x->name : "";
}

// The string outlives the call, which is what lets text hand out a plain pointer into it.
std::string& shared_text() {
  static std::string text;
  return text;
}

}  // namespace

// ---- News ----

const char* News::text() const {
  std::string& t = shared_text();
  t.clear();
  const int player = nation_array.player_nation;
  switch (type) {
    case NEWS_DIPLOMACY:
      // param1 is the message's record number; once that message is deleted the sentence is empty.
      if (!talk_res.is_deleted(param1)) t = talk_res.get_talk_msg(param1).text(player, param2 != 0);
      break;
    case NEWS_NATION_DESTROYED:
      t = std::string(nation_name(nation1)) + " has been destroyed.";
      break;
    case NEWS_NATION_SURRENDER:
      t = std::string(nation_name(nation1)) + " has surrendered to " +
          (nation2 == player ? std::string("you.") : std::string(nation_name(nation2)) + ".");
      break;
    case NEWS_KING_DIED: {
      const Nation* x = nation_array[nation1];
      // A nation without a record or without a king gives an empty name instead of asking for unit
      // 0.
      const char* king = x && x->king_recno ? nations_imports.unit_name(x->king_recno) : "";
      if (nation1 == player)
        t = std::string("Your King, ") + king + ", has been slain.";
      else
        t = std::string("King ") + king + " of " + nation_name(nation1) + " has been slain.";
      break;
    }
    case NEWS_TOWN_DESTROYED:
    case NEWS_TOWN_ATTACKED: {
      // The copy always gets a terminator, so a name that fills all 21 bytes can still be joined
      // as text.
      char town[sizeof place_name];
      std::memcpy(town, place_name, sizeof town);
      town[sizeof town - 1] = 0;
      t = std::string("Your town of ") + town +
          (type == NEWS_TOWN_DESTROYED ? " has been destroyed" : " has been attacked") +
          (param2 == 1 ? std::string(" by ") + nation_name(nation2) + "." : std::string("."));
      break;
    }
    case NEWS_TROOP_REINFORCE:
    case NEWS_TROOP_ATTACK:
      t = std::string(nations_imports.unit_type_name(param1)) +
          (type == NEWS_TROOP_REINFORCE ? " troop goes to reinforce " : " troop goes to attack ") +
          nations_imports.unit_type_name(param2) + " troop.";
      break;
    case NEWS_TROOP_FLEE:
      t = std::string(nations_imports.unit_type_name(param1)) + " troop flees";
      break;
    default:
      break;
  }
  return t.c_str();
}

bool News::is_major() const {
  switch (type) {
    case NEWS_DIPLOMACY:
    case NEWS_NATION_DESTROYED:
    case NEWS_NATION_SURRENDER:
    case NEWS_KING_DIED:
    case NEWS_TROOP_REINFORCE:
    case NEWS_TROOP_ATTACK:
    case NEWS_TROOP_FLEE:
      return true;
    case 2:
      // This type counts only when it concerns the player's nation, and the test against 0 keeps
      // items without a nation out when there is no player.
      return nation1 != 0 && nation1 == nation_array.player_nation;
    default:
      return false;
  }
}

void News::check_location() {
  if (location_kind == 3) {
    if (nations_imports.unit_is_deleted(location_unit)) location_kind = 0;
    return;
  }
  location_kind = 0;
}

void News::to_bytes(uint8_t* at) const {
  // Bytes 32 to 43 belong to no field. Clearing the whole record first makes equal items give
  // equal bytes.
  std::memset(at, 0, SIZE);
  at[0] = type;
  at[1] = flags;
  at[2] = static_cast<uint8_t>(race1);
  at[3] = static_cast<uint8_t>(race2);
  std::memcpy(at + 4, colour1, 4);
  std::memcpy(at + 8, colour2, 4);
  bytes::put_u32(at + 12, static_cast<uint32_t>(nation1));
  bytes::put_u32(at + 16, static_cast<uint32_t>(nation2));
  bytes::put_u32(at + 20, static_cast<uint32_t>(date));
  bytes::put_u32(at + 24, static_cast<uint32_t>(param1));
  bytes::put_u32(at + 28, static_cast<uint32_t>(param2));
  std::memcpy(at + 44, place_name, sizeof place_name);
  at[44 + sizeof place_name - 1] = 0;
  at[65] = static_cast<uint8_t>(location_kind);
  bytes::put_u16(at + 66, static_cast<uint16_t>(location_unit));
  bytes::put_u16(at + 68, static_cast<uint16_t>(location_extra));
  bytes::put_u32(at + 70, static_cast<uint32_t>(x));
  bytes::put_u32(at + 74, static_cast<uint32_t>(y));
  bytes::put_u32(at + 78, static_cast<uint32_t>(z));
}

// The offsets must match to_bytes exactly, since saved games depend on this layout.
void News::from_bytes(const uint8_t* at) {
  type = at[0];
  flags = at[1];
  race1 = static_cast<int8_t>(at[2]);
  race2 = static_cast<int8_t>(at[3]);
  std::memcpy(colour1, at + 4, 4);
  std::memcpy(colour2, at + 8, 4);
  nation1 = bytes::get_i32(at + 12);
  nation2 = bytes::get_i32(at + 16);
  date = bytes::get_i32(at + 20);
  param1 = bytes::get_i32(at + 24);
  param2 = bytes::get_i32(at + 28);
  std::memcpy(place_name, at + 44, sizeof place_name);
  // A name from the file may lack its terminator, so it is forced here.
  place_name[sizeof place_name - 1] = 0;
  location_kind = static_cast<int8_t>(at[65]);
  location_unit = bytes::get_i16(at + 66);
  location_extra = bytes::get_i16(at + 68);
  x = bytes::get_i32(at + 70);
  y = bytes::get_i32(at + 74);
  z = bytes::get_i32(at + 78);
}

// ---- NewsArray ----

void NewsArray::init() {
  items_.clear();
  // add leaves some template fields as they were, so a new scenario has to start from an empty
  // one.
  template_ = News{};
  enabled = true;
  seen_count = 0;
}

void NewsArray::deinit() {
  items_.clear();
}

News* NewsArray::operator[](int n) {
  // The pointer goes stale once items are added or removed, because the list may move its storage.
  return n >= 1 && n <= size() ? &items_[static_cast<size_t>(n - 1)] : nullptr;
}

News* NewsArray::add(int type, int flags, int nation1, int nation2) {
  News& t = template_;
  t.type = static_cast<uint8_t>(type);
  t.flags = static_cast<uint8_t>(flags);
  t.date = today();
  t.location_kind = 0;
  auto fill = [](int n, int32_t& recno, int8_t& race, uint8_t* colour) {
    const Nation* x = n ? nation_array[n] : nullptr;
    if (x) {
      recno = n;
      race = static_cast<int8_t>(x->race_id());
      std::memcpy(colour, x->colour, 4);
    } else {
      recno = 0;
      std::memset(colour, 0, 4);
    }
  };
  fill(nation1, t.nation1, t.race1, t.colour1);
  fill(nation2, t.nation2, t.race2, t.colour2);
  // The caller still gets a usable pointer and need not test enabled, but what it writes then
  // lands in the template itself.
  if (!enabled) return &template_;
  if (size() >= MAX_NEWS) {
    // Dropping the oldest item lowers the number of each remaining one by 1.
    items_.erase(items_.begin());
    if (seen_count > 1) --seen_count;
  }
  items_.push_back(t);
  return &items_.back();
}

bool NewsArray::add_talk(int message_recno, int reply_flag) {
  if (talk_res.is_deleted(message_recno)) return false;
  const TalkMsg& m = talk_res.get_talk_msg(message_recno);
  News* news = add(NEWS_DIPLOMACY, 0, m.from, m.to);
  if (!news) return false;
  news->param1 = message_recno;
  news->param2 = reply_flag;
  // While news is switched off the fields were only written to the template, so the answer is
  // false.
  return enabled;
}

void NewsArray::add_troop(int type, int own_type, int target_type, int nation1, int nation2, float x, float y,
                          float z) {
  News* news = add(type, 0, nation1, nation2);
  news->param1 = own_type;
  news->param2 = target_type;
  news->location_kind = 0;
  // Each coordinate's integer part, towards zero.
  news->x = static_cast<int32_t>(std::trunc(x));
  news->y = static_cast<int32_t>(std::trunc(y));
  news->z = static_cast<int32_t>(std::trunc(z));
}

void NewsArray::add_troop_reinforce(int own_type, int target_type, int nation1, int nation2, float x, float y,
                                    float z) {
  add_troop(NEWS_TROOP_REINFORCE, own_type, target_type, nation1, nation2, x, y, z);
}

void NewsArray::add_troop_attack(int own_type, int target_type, int nation1, int nation2, float x, float y,
                                 float z) {
  add_troop(NEWS_TROOP_ATTACK, own_type, target_type, nation1, nation2, x, y, z);
}

void NewsArray::add_troop_flee(int own_type, int nation1, float x, float y, float z) {
  // Passing 0 as the second nation clears its number and colour from the previous item.
  News* news = add(NEWS_TROOP_FLEE, 0, nation1, 0);
  news->param1 = own_type;
  news->location_kind = 0;
  news->x = static_cast<int32_t>(std::trunc(x));
  news->y = static_cast<int32_t>(std::trunc(y));
  news->z = static_cast<int32_t>(std::trunc(z));
}

void NewsArray::del(int n) {
  if (n < 1 || n > size()) return;
  items_.erase(items_.begin() + (n - 1));
  // With 10 items seen, deleting item 4 makes the old item 11 number 10; seen_count falls to 9, so
  // that item still counts as unseen.
  if (n <= seen_count && seen_count > 0) --seen_count;
}

void NewsArray::remove(int type, int param1, int nation1) {
  for (int n = size(); n >= 1; --n) {
    const News& item = items_[static_cast<size_t>(n - 1)];
    if (item.type != type) continue;
    if (param1 >= 0 && item.param1 != param1) continue;
    if (nation1 >= 0 && item.nation1 != nation1) continue;
    del(n);
    return;
  }
}

std::vector<int> NewsArray::recent_major() const {
  std::vector<int> found;
  const int lowest = std::max(seen_count + 1, 1);
  for (int n = size(); n >= lowest && static_cast<int>(found.size()) < MAX_SHOWN; --n) {
    const News& item = items_[static_cast<size_t>(n - 1)];
    if (!item.is_major()) continue;
    // Items lie in date order, so the first major one that is too old ends the search. An item of
    // day 100 is found up to day 159.
    if (item.date + RECENT_DAYS <= today()) break;
    // The search runs backwards, so inserting at the front leaves the numbers in ascending order.
    found.insert(found.begin(), n);
  }
  return found;
}

bool NewsArray::show_all(const Screen& screen) {
  const int shown = static_cast<int>(recent_major().size());
  // The last `shown` records of the array, from the oldest of them to the newest.
  int first = size() - shown + 1;
  if (first < 1) first = 1;
  // The oldest tested item sits lowest and newer ones stack above it: on a screen 600 high the
  // first row is at 474 and the next at 458.
  int y = screen.height - 126;
  for (int n = first; n <= size(); ++n) {
    News& item = items_[static_cast<size_t>(n - 1)];
    if (!item.is_major()) continue;
    if (item.type == NEWS_DIPLOMACY) {
      // Existence is tested first, because the message is read only if it is still there. A
      // waiting message that is no longer valid loses its item too.
      const bool gone = talk_res.is_deleted(item.param1);
      if (gone || (talk_res.get_talk_msg(item.param1).reply == TALK_WAITING &&
                   !talk_res.get_talk_msg(item.param1).is_valid())) {
        // After the deletion the next item has number n, so stepping n back lets the loop's
        // increment land on it. The loop reads size() afresh each time for the same reason.
        del(n--);
        continue;
      }
    }
    int height = 16, marker_y = y;
    // Without a text_width function the width is 0, and every item counts as one row.
    const int width = screen.text_width ? screen.text_width(Date::text(item.date, 1, 0)) + 5 +
                                              screen.text_width(item.text()) + 17
                                        : 0;
    // A sentence too wide for the screen takes two rows, and its marker moves up to the upper one.
    if (width > screen.width - 47) {
      height = 32;
      marker_y -= 16;
    }
    if (screen.clicked_in && screen.clicked_in(8, marker_y, 18, marker_y + 10)) {
      // The message can be read without another check, since items of deleted messages were
      // removed above.
      if (item.type == NEWS_DIPLOMACY && talk_res.get_talk_msg(item.param1).reply == TALK_WAITING)
        return true;
      if (item.type != 51) item.check_location();
    }
    y -= height;
  }
  return false;
}

int NewsArray::write(SaveWriter& w) const {
  // Only the items are written here; seen_count, enabled and the template are not part of the
  // section.
  w.raw_u32(static_cast<uint32_t>(items_.size()));
  uint8_t rec[News::SIZE];
  for (const News& item : items_) {
    item.to_bytes(rec);
    w.record(rec, sizeof rec);
  }
  return 1;
}

int NewsArray::read(SaveReader& r) {
  items_.clear();
  uint32_t count = 0;
  // The count is checked before any record is read, so a damaged number cannot drive the loop.
  if (!r.raw_u32(&count) || !r.check_count(count, MAX_NEWS, r.min_record(), "news items")) return 0;
  uint8_t rec[News::SIZE];
  for (uint32_t i = 0; i < count; ++i) {
    if (!r.record(rec, sizeof rec)) return 0;
    News item;
    item.from_bytes(rec);
    // Messages are not saved: an item of one that no longer exists is dropped.
    if (item.type == NEWS_DIPLOMACY && talk_res.is_deleted(item.param1)) {
      // The record has already been read, so the stream stays in step; the list may end up shorter
      // than count.
      continue;
    }
    items_.push_back(item);
  }
  return 1;
}
