// The diplomatic messages of the scenario (global `talk_res`): proposals and ends of treaties,
// requests, war declarations, tributes, offers for a throne and surrender, each stored with its date,
// answered by the receiving nation, carried out when accepted, aged daily. Messages are not saved.
#pragma once

#include <cstdint>
#include <vector>

enum TalkType : int16_t {
  TALK_PROPOSE_TRADE_TREATY = 1,
  TALK_PROPOSE_FRIENDLY_TREATY = 2,
  TALK_PROPOSE_ALLIANCE_TREATY = 3,
  TALK_END_TRADE_TREATY = 4,
  TALK_END_FRIENDLY_TREATY = 5,
  TALK_END_ALLIANCE_TREATY = 6,
  TALK_REQUEST_MILITARY_AID = 7,
  TALK_REQUEST_TRADE_EMBARGO = 8,
  TALK_REQUEST_CEASE_FIRE = 9,
  TALK_REQUEST_DECLARE_WAR = 10,
  TALK_REQUEST_BUY_FOOD = 11,
  TALK_DECLARE_WAR = 12,
  TALK_GIVE_TRIBUTE = 13,
  TALK_DEMAND_TRIBUTE = 14,
  TALK_GIVE_AID = 15,
  TALK_DEMAND_AID = 16,
  TALK_UNUSED = 17,
  TALK_EXCHANGE_KING = 18,
  TALK_SURRENDER = 19,
  TALK_TYPE_COUNT = 19,
};

enum TalkReply : int8_t {
  TALK_NO_REPLY = 0,
  TALK_WAITING = 1,
  TALK_ACCEPTED = 2,
  TALK_REJECTED = 3,
};

struct TalkMsg {
  int16_t type = 0;  // 0: a deleted record
  int16_t param1 = 0, param2 = 0, param3 = 0, param4 = 0;
  int32_t sent_date = 0;
  uint8_t from = 0, to = 0;
  int8_t reply = TALK_NO_REPLY;
  int32_t reply_date = 0;
  int8_t status_at_send = 0;

  // Whether the type awaits an answer.
  bool needs_reply() const;
  bool is_valid() const;
  void apply();
  // The sentence for the viewing nation, in a buffer shared by every message (valid until the next
  // call); with reply_form the answer's sentence once the message has been answered.
  const char* text(int viewer, bool reply_form) const;
};

class TalkRes {
 public:
  static constexpr int ANSWER_DAYS = 30, REJECT_DAYS = 60, DELETE_DAYS = 365;

  void init();
  void deinit() {}

  // Sends a message: dropped when the same one already waits (a kind-3 sender) or, unless forced,
  // when the relation does not allow it; one that needs no answer takes effect at once. Answers the
  // record number, 0 when dropped.
  int send(const TalkMsg& msg, bool forced);
  int add(const TalkMsg& msg);
  void reply(int n, int state);
  void del(int n);
  // Message n; a deleted record is fatal.
  TalkMsg& get_talk_msg(int n);
  bool is_deleted(int n) const;
  int find_same(const TalkMsg& msg, bool strict) const;
  // Whether the sender, with its status towards the receiver, may send the type.
  static bool is_allowed(int receiver, int sender, int type);
  void next_day();

  int size() const { return static_cast<int>(msgs_.size()); }
  int live_count() const;

 private:
  std::vector<TalkMsg> msgs_;
  std::vector<int> free_;  // freed record numbers, the most recent last
};

extern TalkRes talk_res;
