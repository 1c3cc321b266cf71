/*
 * Keeps the diplomatic messages in numbered records and turns each accepted or reply-free one into
 * changes of relations, money and food. send() filters a message through is_allowed(), stores it
 * with add() and applies it at once when no answer is expected; otherwise the record waits until
 * reply() settles it. Applying one message can send or delete others, so send() and reply() run
 * the effect on a copy. Record numbers start at 1, 0 means none, and a freed number goes to a
 * later message. next_day() must run daily to reject overdue proposals and free old records.
 */
#include "nations/talk_res.h"

#include <string>

#include "foundation/error_reporter.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "nations/nation_array.h"
#include "nations/news_array.h"

TalkRes talk_res;

namespace {

int today() {
  return game_info.current_day;
}

// Splits the types into proposals that wait and notices that act at once. The range test makes 0,
// the mark of a deleted record, and numbers above 19 count as waiting for nothing.
bool awaits_reply(int type) {
  switch (type) {
    case TALK_END_TRADE_TREATY:
    case TALK_END_FRIENDLY_TREATY:
    case TALK_END_ALLIANCE_TREATY:
    case TALK_DECLARE_WAR:
    case TALK_SURRENDER:
      return false;
    default:
      return type >= 1 && type <= TALK_TYPE_COUNT;
  }
}

// Whether some live nation is at war with nation n.
bool anyone_at_war_with(int n) {
  for (int k = 1; k <= nation_array.size(); ++k)
    if (k != n && !nation_array.is_nation_deleted(k) && nation_array[k]->relation_status(n) == RELATION_WAR)
      return true;
  return false;
}

// Sets the answer delay of a type on both sides.
void delay_both(int a, int b, int type, int days) {
  if (Nation* x = nation_array[a]) x->relation(b).set_talk_delay(type, days);
  if (Nation* y = nation_array[b]) y->relation(a).set_talk_delay(type, days);
}

}  // namespace

// ---- TalkMsg ----

bool TalkMsg::needs_reply() const {
  return awaits_reply(type);
}

// Checks again, for a message already stored, what may have changed since it was sent: its age,
// the relation, and the means or wars it depends on. A message sent on day 100 stays valid through
// day 130 and fails from day 131.
bool TalkMsg::is_valid() const {
  if (today() > sent_date + TalkRes::ANSWER_DAYS) return false;
  Nation* s = nation_array[from];
  Nation* r = nation_array[to];
  if (!s || !r) return false;
  if (!TalkRes::is_allowed(to, from, type)) return false;
  switch (type) {
    case TALK_REQUEST_TRADE_EMBARGO:
      return nation_array[param1] && !s->relation(param1).trade_treaty && r->relation(param1).trade_treaty;
    case TALK_REQUEST_DECLARE_WAR:
      return nation_array[param1] && s->relation_status(param1) == RELATION_WAR &&
             r->relation_status(param1) != RELATION_WAR;
    case TALK_REQUEST_BUY_FOOD:
      // Uses the same price formula as apply(), so the sender is tested against the sum booked
      // there. The division is an integer one: 33 units at 15 give 495 / 10 = 49.
      return static_cast<float>(param1 * param2 / 10) <= s->cash;
    case TALK_GIVE_TRIBUTE:
    case TALK_GIVE_AID:
      return s->cash >= static_cast<float>(param1);
    default:
      return true;
  }
}

// Carries out the message without testing reply or is_valid(); that is left to the caller. Call it
// on a copy, since follow-ups can grow the message array.
void TalkMsg::apply() {
  Nation* s = nation_array[from];
  Nation* r = nation_array[to];
  if (!s || !r) return;
  const int S = from, R = to;
  float goodwill_cut = 0.0f;
  // Sends a further message in the name of the receiver R, who has just agreed to act against a
  // third nation. It is not forced, so is_allowed() can still drop it.
  auto follow_up = [&](int follow_type, int receiver) {
    TalkMsg m;
    m.type = static_cast<int16_t>(follow_type);
    m.from = static_cast<uint8_t>(R);
    m.to = static_cast<uint8_t>(receiver);
    talk_res.send(m, false);
  };
  switch (type) {
    case TALK_PROPOSE_TRADE_TREATY:
      r->set_mutual_flag(S, true);
      break;
    case TALK_PROPOSE_FRIENDLY_TREATY:
      r->make_friendly(S);
      break;
    case TALK_PROPOSE_ALLIANCE_TREATY:
      r->make_alliance(S);
      break;
    case TALK_END_TRADE_TREATY:
      r->set_mutual_flag(S, false);
      delay_both(S, R, TALK_PROPOSE_TRADE_TREATY, 180);
      delay_both(S, R, TALK_END_TRADE_TREATY, 180);
      // The sender loses 5 percent of the receiver's good reputation: at 40 the loss is 2.
      // Breaking with a nation of zero or negative reputation costs nothing here.
      if (r->reputation > 0.0f) s->change_reputation(-r->reputation * 5.0f / 100.0f);
      break;
    case TALK_END_FRIENDLY_TREATY:
    case TALK_END_ALLIANCE_TREATY:
      s->change_status_with_penalty(R, RELATION_NEUTRAL);
      delay_both(S, R, TALK_PROPOSE_FRIENDLY_TREATY, 300);
      delay_both(S, R, TALK_PROPOSE_ALLIANCE_TREATY, 300);
      break;
    case TALK_REQUEST_MILITARY_AID:
      goodwill_cut = 10.0f;
      break;
    case TALK_REQUEST_TRADE_EMBARGO:
      follow_up(TALK_END_TRADE_TREATY, param1);
      goodwill_cut = 4.0f;
      break;
    case TALK_REQUEST_CEASE_FIRE:
      r->set_relation_status(S, RELATION_CEASE_FIRE, false);
      delay_both(S, R, TALK_DECLARE_WAR, 180);
      break;
    case TALK_REQUEST_DECLARE_WAR:
      if (s->relation_status(param1) == RELATION_WAR) {
        // The treaty has to end first, because is_allowed() refuses a war declaration while the
        // status is still friendly or alliance.
        if (r->relation_status(param1) == RELATION_ALLIANCE)
          follow_up(TALK_END_ALLIANCE_TREATY, param1);
        else if (r->relation_status(param1) == RELATION_FRIENDLY)
          follow_up(TALK_END_FRIENDLY_TREATY, param1);
        follow_up(TALK_DECLARE_WAR, param1);
        goodwill_cut = 10.0f;
      }
      break;
    case TALK_REQUEST_BUY_FOOD: {
      const int price = param1 * param2 / 10;
      s->add_food(static_cast<float>(param1));
      s->add_expense(13, static_cast<float>(price), false);
      r->remove_food(static_cast<float>(param1));
      r->add_income(1, static_cast<float>(price), false);
      break;
    }
    case TALK_DECLARE_WAR:
      r->relation(S).war_count++;
      r->set_relation_status(S, RELATION_WAR, false);
      delay_both(S, R, TALK_REQUEST_CEASE_FIRE, 150);
      delay_both(S, R, TALK_GIVE_TRIBUTE, 300);
      if (r->reputation > 0.0f) s->change_reputation(-r->reputation * 20.0f / 100.0f);
      break;
    case TALK_GIVE_TRIBUTE:
    case TALK_GIVE_AID:
      s->give_money(R, static_cast<float>(param1));
      break;
    case TALK_DEMAND_TRIBUTE:
    case TALK_DEMAND_AID:
      r->give_money(S, static_cast<float>(param1));
      // Integer division makes the loss go in whole steps of 200: a demand of 500 costs 2 points,
      // one of 150 costs none.
      goodwill_cut = static_cast<float>(param1 / 200);
      break;
    case TALK_EXCHANGE_KING:
      r->add_income(5, static_cast<float>(param1) * 10.0f, false);
      s->add_expense(14, static_cast<float>(param1) * 10.0f, false);
      r->surrender_to(S);
      break;
    case TALK_SURRENDER:
      s->surrender_to(R);
      break;
    default:
      break;
  }
  if (goodwill_cut != 0.0f) r->relation(S).goodwill -= goodwill_cut;
  if (type == TALK_DECLARE_WAR) return;
  // The same proposal the other way has no more point.
  TalkMsg opposite;
  opposite.type = type;
  opposite.from = static_cast<uint8_t>(R);
  opposite.to = static_cast<uint8_t>(S);
  // Each del() clears the type of the record found, so the next search cannot return it and the
  // loop ends.
  for (int n = talk_res.find_same(opposite, false); n; n = talk_res.find_same(opposite, false))
    talk_res.del(n);
}

// ---- TalkRes ----

void TalkRes::init() {
  msgs_.clear();
  free_.clear();
}

int TalkRes::send(const TalkMsg& msg, bool forced) {
  TalkMsg m = msg;
  m.reply = awaits_reply(m.type) ? TALK_WAITING : TALK_NO_REPLY;
  const Nation* sender = nation_array[m.from];
  // The duplicate test ignores the parameters and holds even for forced messages: a kind-3 sender
  // with a waiting offer of 500 cannot add one of 800.
  if (sender && sender->kind == 3 && m.reply == TALK_WAITING && find_same(m, false)) return 0;
  if (!forced && !is_allowed(m.to, m.from, m.type)) return 0;
  const int n = add(m);
  // A copy carries out the effect: follow-up messages may move the array.
  if (m.reply == TALK_NO_REPLY) {
    TalkMsg stored = msgs_[static_cast<size_t>(n - 1)];
    stored.apply();
  }
  return n;
}

// Stores the message without testing it. Freed slots are used before the array grows, so a number
// kept after del() may come to mean another message.
int TalkRes::add(const TalkMsg& msg) {
  TalkMsg m = msg;
  m.sent_date = today();
  m.status_at_send = static_cast<int8_t>(nation_array.relation_status(m.to, m.from));
  int n = 0;
  if (!free_.empty()) {
    n = free_.back();
    free_.pop_back();
    msgs_[static_cast<size_t>(n - 1)] = m;
  } else {
    msgs_.push_back(m);
    n = size();
  }
  // player_nation can be 0, so without the zero test a message to nation 0 would count as one to
  // the player.
  if (m.to != 0 && m.to == nation_array.player_nation) news_array.add_talk(n, 0);
  return n;
}

void TalkRes::reply(int n, int state) {
  if (is_deleted(n)) return;
  TalkMsg& m = msgs_[static_cast<size_t>(n - 1)];
  m.reply = static_cast<int8_t>(state);
  m.reply_date = today();
  if (m.from != 0 && m.from == nation_array.player_nation) news_array.add_talk(n, 1);
  if (Nation* r = nation_array[m.to]) r->relation(m.from).set_talk_delay(m.type, 30);
  if (state == TALK_ACCEPTED) {
    TalkMsg accepted = m;
    accepted.apply();
  }
}

void TalkRes::del(int n) {
  if (is_deleted(n)) return;
  const TalkMsg& m = msgs_[static_cast<size_t>(n - 1)];
  const int player = nation_array.player_nation;
  // News entries name the record number, so they go before the number is freed for another
  // message.
  if (player && (m.from == player || m.to == player)) {
    news_array.remove(NEWS_DIPLOMACY, n, -1);
    news_array.remove(NEWS_DIPLOMACY, n, -1);
  }
  // The default record has type 0, which marks the slot as deleted; the array keeps its length so
  // that higher numbers stay valid.
  msgs_[static_cast<size_t>(n - 1)] = TalkMsg{};
  free_.push_back(n);
}

// The reference holds only until the next add(), which may move the array.
TalkMsg& TalkRes::get_talk_msg(int n) {
  if (is_deleted(n)) error_reporter.fatal("get_talk_msg() error, the TalkMsg is deleted.");
  return msgs_[static_cast<size_t>(n - 1)];
}

bool TalkRes::is_deleted(int n) const {
  return n <= 0 || n > size() || msgs_[static_cast<size_t>(n - 1)].type == 0;
}

int TalkRes::live_count() const {
  int count = 0;
  for (int n = 1; n <= size(); ++n)
    if (!is_deleted(n)) ++count;
  return count;
}

// Searches from the highest number down, which is not always the newest message because freed
// numbers are reused. Answered records are passed over; reply-free ones still match until deleted.
// With strict, param1 and param2 must agree as well.
int TalkRes::find_same(const TalkMsg& msg, bool strict) const {
  for (int n = size(); n >= 1; --n) {
    const TalkMsg& m = msgs_[static_cast<size_t>(n - 1)];
    if (m.type == 0 || (m.reply != TALK_WAITING && m.reply != TALK_NO_REPLY)) continue;
    if (m.type != msg.type || m.from != msg.from || m.to != msg.to) continue;
    if (strict && (m.param1 != msg.param1 || m.param2 != msg.param2)) continue;
    return n;
  }
  return 0;
}

bool TalkRes::is_allowed(int receiver, int sender, int type) {
  const Nation* s = nation_array[sender];
  const Nation* r = nation_array[receiver];
  if (!s || !r) return false;
  const int status = s->relation_status(receiver);
  const bool treaty = r->relation(sender).trade_treaty != 0;
  switch (type) {
    case TALK_PROPOSE_TRADE_TREATY:
      return status != RELATION_WAR && status != RELATION_ALLIANCE && !treaty;
    case TALK_PROPOSE_FRIENDLY_TREATY:
      return status == RELATION_CEASE_FIRE || status == RELATION_NEUTRAL;
    case TALK_PROPOSE_ALLIANCE_TREATY:
      return status == RELATION_NEUTRAL || status == RELATION_FRIENDLY;
    case TALK_END_TRADE_TREATY:
      return status != RELATION_ALLIANCE && treaty;
    case TALK_END_FRIENDLY_TREATY:
      return status == RELATION_FRIENDLY;
    case TALK_END_ALLIANCE_TREATY:
      return status == RELATION_ALLIANCE;
    case TALK_REQUEST_MILITARY_AID:
      return (s->attacked_today || s->attacked_recently) &&
             (status == RELATION_FRIENDLY || status == RELATION_ALLIANCE);
    case TALK_REQUEST_TRADE_EMBARGO:
      return status == RELATION_FRIENDLY || status == RELATION_ALLIANCE;
    case TALK_REQUEST_CEASE_FIRE:
      return status == RELATION_WAR;
    case TALK_REQUEST_DECLARE_WAR:
      return status == RELATION_ALLIANCE && anyone_at_war_with(sender);
    case TALK_REQUEST_BUY_FOOD:
      return status != RELATION_WAR;
    case TALK_DECLARE_WAR:
      return status == RELATION_CEASE_FIRE || status == RELATION_NEUTRAL || status == RELATION_SCRIPTED;
    case TALK_GIVE_TRIBUTE:
    case TALK_DEMAND_TRIBUTE:
      // Tribute and aid exclude each other by status. This relies on the numeric order of the
      // relation constants.
      return status < RELATION_FRIENDLY;
    case TALK_GIVE_AID:
    case TALK_DEMAND_AID:
      return status >= RELATION_FRIENDLY;
    case TALK_EXCHANGE_KING:
    case TALK_SURRENDER:
      return true;
    default:
      return false;
  }
}

void TalkRes::next_day() {
  for (int n = size(); n >= 1; --n) {
    if (is_deleted(n)) continue;
    TalkMsg& m = msgs_[static_cast<size_t>(n - 1)];
    const Nation* sender = nation_array[m.from];
    // A proposal of a kind-3 nation sent on day 100 is rejected on day 161. The field is set
    // directly, so neither news nor a talk delay follows as in reply().
    if (m.reply == TALK_WAITING && sender && sender->kind == 3 && m.sent_date + REJECT_DAYS < today())
      m.reply = TALK_REJECTED;
    // Answered or not, the record goes after 365 days: sent on day 100, deleted on day 466.
    if (m.sent_date + DELETE_DAYS < today()) del(n);
  }
}
