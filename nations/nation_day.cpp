// The nations' day: scores, trainees, attack flags and answers to messages per nation; the drift of
// one random pair's liking; the market between nations.
#include <algorithm>
#include <cmath>

#include "foundation/misc.h"
#include "game/game_date.h"
#include "nations/nation_array.h"
#include "nations/nations_imports.h"
#include "nations/talk_res.h"

namespace {

// A day starts in NationArray::next_day: the live nations take their turns in record order, then
// one pair's liking drifts, then the market runs. Within a turn the scores are refreshed before
// messages are answered, because the decision scores weigh them. A nation deciding early in the
// order still sees the previous day's military score of the nations after it, so the order is part
// of the result. Each decision score is a plain number that decide compares with one random draw.
// The market comes last, so what it changes first counts in the next day's turns.
int today() {
  return game_info.current_day;
}

// One entry is drawn with equal chance, so repeated values set the odds: here one draw in nine
// costs 10. The random calls in drift_relations use these table lengths as literals, so change
// both together.
constexpr int HIGH[9] = {-10, -1, -1, 0, 0, 1, 1, 1, 1};
constexpr int MID[9] = {-5, -1, -1, -1, 0, 1, 1, 1, 2};
constexpr int LOW[5] = {-1, -1, -1, 0, 3};

// The cost term of the tribute and aid scores: half when the twelve-month profit does not cover the
// amount or is not above 0.
float cost_term(float profit_12m, float amount) {
  // The first test also keeps the division below away from a profit of 0. An amount of 100 against
  // a profit of 400 gives 0.125, and the term reaches 0.5 when the two are equal.
  if (profit_12m <= 0.0f || profit_12m < amount) return 0.5f;
  return amount / profit_12m * 0.5f;
}

}  // namespace

// ---- Nation: the day ----

void Nation::next_day() {
  update_scores();
  update_trainees();
  // The day's flag is dated and copied before it is cleared, so attacked_recently keeps the
  // finished day's state until the next turn.
  if (attacked_today) attacked_date = today();
  attacked_recently = attacked_today;
  attacked_today = 0;
  if (kind == 3) process_talk();
}

void Nation::update_scores() {
  population_score = population * 0.01f;
  float strength = 0.0f;
  // A leader counts with its whole troop and a single unit only for itself.
  for (int16_t u : leaders())
    if (!nations_imports.unit_is_deleted(u)) strength += nations_imports.unit_troop_strength(u);
  for (int16_t u : singles())
    if (!nations_imports.unit_is_deleted(u)) strength += nations_imports.unit_strength_value(u);
  military_score = strength + static_cast<float>(recruits) * 0.1f;
  // A profit of 200 and cash of 1000 give 400.
  economy_score = profit_12m() + cash / 5.0f;
  reputation_score = reputation;
}

void Nation::update_trainees() {
  const int people = static_cast<int>(population);
  // Recruits are capped first and trainees get only the room left: with 100 people, 95 recruits
  // and 10 trainees, 5 trainees stay.
  if (recruits > people) recruits = people;
  if (recruits + trainee_count > people) trainee_count = std::max(people - recruits, 0);
  trainee_count = std::min(trainee_count, MAX_TRAINEES);
  int kept = 0;
  for (int i = 0; i < trainee_count; ++i) {
    // The list is compacted in place. kept never passes i, so no entry is overwritten before it is
    // read. A trainee at 6 days reaches 7 here and moves to the recruits, which leaves the sum of
    // both unchanged.
    const int days = trainee_days[i] + 1;
    if (days >= 7) {
      ++recruits;
      continue;
    }
    trainee_days[kept++] = static_cast<int8_t>(days);
  }
  for (int i = kept; i < trainee_count; ++i) trainee_days[i] = 0;
  trainee_count = kept;
}

void Nation::process_talk() {
  for (int n = talk_res.size(); n >= 1; --n) {
    if (talk_res.is_deleted(n)) continue;
    TalkMsg& msg = talk_res.get_talk_msg(n);
    if (msg.reply != TALK_WAITING || msg.to != recno) continue;
    // A message sent on day d is no longer answered from day d + ANSWER_DAYS on.
    if (today() >= msg.sent_date + TalkRes::ANSWER_DAYS || !msg.is_valid()) continue;
    // The relation holds, per message type, the first day on which this nation answers the sender
    // again.
    if (today() < relation(msg.from).talk_date[msg.type]) continue;
    const int answer = decide(msg);
    // An answer of 0 means no decision, and the message stays waiting.
    if (answer) talk_res.reply(n, answer);
  }
}

int Nation::decide(const TalkMsg& msg) {
  const int sender = msg.from, p = msg.param1;
  // The comparison is strict, so a score equal to the draw is refused.
  auto by = [](float value, float r) { return value > r ? TALK_ACCEPTED : TALK_REJECTED; };
  switch (msg.type) {
    case TALK_PROPOSE_TRADE_TREATY: {
      const float r = misc.random_unit();
      return by(trade_score(sender), r);
    }
    case TALK_PROPOSE_FRIENDLY_TREATY: {
      const float r = misc.random_unit();
      return by(friend_score(sender), r);
    }
    case TALK_PROPOSE_ALLIANCE_TREATY:
    case TALK_REQUEST_BUY_FOOD: {
      const float r = misc.random_unit();
      return by(alliance_score(sender), r);
    }
    case TALK_REQUEST_MILITARY_AID:
    case TALK_REQUEST_DECLARE_WAR: {
      // The alliance score fills only the part that w leaves open: w 0.3 and an alliance score of
      // 0.5 give 0.3 + 0.5 * 0.7 = 0.65. Here param1 is a nation's record number.
      const float w = war_readiness(p);
      const float r = misc.random_unit();
      return by(w + alliance_score(sender) * (1.0f - w), r);
    }
    case TALK_REQUEST_TRADE_EMBARGO: {
      // The less trade with nation p is worth to this nation, the higher w becomes.
      const float w = 1.0f - trade_score(p);
      const float r = misc.random_unit();
      return by(w + alliance_score(sender) * (1.0f - w), r);
    }
    case TALK_REQUEST_CEASE_FIRE: {
      const float r = misc.random_unit();
      return by(ceasefire_score(p), r);
    }
    case TALK_GIVE_TRIBUTE:
    case TALK_GIVE_AID:
      return TALK_ACCEPTED;
    case TALK_DEMAND_TRIBUTE: {
      const float r = misc.random_unit();
      // For the two demands param1 is an amount of money, not a nation.
      return by(tribute_score(sender, static_cast<float>(p)), r);
    }
    case TALK_DEMAND_AID: {
      const float r = misc.random_unit();
      return by(aid_score(sender, static_cast<float>(p)), r);
    }
    case TALK_EXCHANGE_KING:
      return TALK_REJECTED;
    default:
      return 0;
  }
}

// ---- Nation: the decision scores ----

float Nation::trade_score(int x) const {
  float v = static_cast<float>(relation(x).value) / 500.0f;
  // Dislike weighs half as much as liking: a value of 100 adds 0.2, while -100 takes away 0.1.
  if (v < 0.0f) v *= 0.5f;
  // The 1 added to both divisors keeps them above 0 when the population or the rate is 0.
  const float a = consumption_12m() / (population * production_rate + 1.0f);
  const NationRelation& r = relation(x);
  const float b = (r.imports_12m() - r.exports_12m()) / (population * demand_rate + 1.0f);
  return personality[2] * 0.5f + 0.25f + v + a - b;
}

float Nation::friend_score(int x) const {
  const int value_x = relation(x).value;
  int i = 0, c = 0;
  for (int n = 1; n <= nation_array.size(); ++n) {
    if (n == recno || nation_array.is_nation_deleted(n)) continue;
    // i counts the other live nations and c those liked better than x; ties do not count against
    // x. With 4 others and 1 liked better, the first term is 3 / 4 = 0.75.
    ++i;
    if (relation(n).value > value_x) ++c;
  }
  // With at most one other nation there is no ranking to make, so personality alone decides.
  if (i <= 1) return 0.5f - personality[3] * 0.5f;
  return static_cast<float>(i - c) / static_cast<float>(i) - personality[3] * 0.25f;
}

namespace {

float military_of(int n) {
  const Nation* x = nation_array[n];
  return x ? x->military_score : 0.0f;
}

}  // namespace

float Nation::alliance_score(int x) const {
  const float mil_x = military_of(x);
  int i = 0, c = 0, n = 0;
  for (int k = 1; k <= nation_array.size(); ++k) {
    if (nation_array.is_nation_deleted(k)) continue;
    ++i;
    const float mil = nation_array[k]->military_score;
    if (mil > mil_x) ++c;
    if (mil > military_score) ++n;
  }
  // i includes this nation and x. Among 5 nations, with 2 stronger than x and 4 stronger than this
  // one, the rank term is 6 / 10 = 0.6; a liking of 40 adds 0.1.
  if (i < 3) return 0.3f - personality[3] * 0.3f;
  return static_cast<float>(relation(x).value) / 100.0f * 0.25f +
         static_cast<float>(c + n) / static_cast<float>(2 * i);
}

float Nation::war_readiness(int x) const {
  const float mil_x = military_of(x);
  int w = 0, c = 0, n = 0, j = 0;
  for (int k = 1; k <= nation_array.size(); ++k) {
    if (nation_array.is_nation_deleted(k)) continue;
    ++j;
    if (k != recno && relation_status(k) == RELATION_WAR) ++w;
    const float mil = nation_array[k]->military_score;
    if (mil > mil_x) ++c;
    if (mil > military_score) ++n;
  }
  // A population score of 10000 makes P 0.1, which balances one running war.
  const float P = 0.1f * population_score * 0.0001f;
  const float E = std::fabs(0.01f * economy_score) * 0.0001f;
  if (j < 3) return personality[3] * 0.1f + P - static_cast<float>(w) * 0.1f + E;
  return E + P + personality[3] * 0.1f + static_cast<float>(n - c) / static_cast<float>(j) * 0.1f -
         static_cast<float>(w) * 0.1f;
}

float Nation::ceasefire_score(int x) const {
  // The clamp comes before the even power, which would otherwise turn a negative value into a
  // positive score. A value of 0.5 ends as 0.0625.
  const float w = std::clamp(war_readiness(x), 0.0f, 1.0f);
  return w * w * w * w;
}

float Nation::tribute_score(int x, float amount) const {
  // An amount of half the cash or more scores 0, which also keeps a cash of 0 out of the division
  // below. With cash 1000 and amount 100, the cash term below is 0.05.
  if (2.0f * amount >= cash) return 0.0f;
  return (military_of(x) - military_score) * 0.005f + 0.01f * economy_score * 0.002f - amount / cash * 0.5f -
         cost_term(profit_12m(), amount);
}

float Nation::aid_score(int x, float amount) const {
  if (2.0f * amount >= cash) return 0.0f;
  return static_cast<float>(relation(x).value) / 100.0f * 0.1f + 0.01f * economy_score * 0.002f -
         amount / cash * 0.5f - cost_term(profit_12m(), amount);
}

// ---- NationArray: the day ----

void NationArray::next_day() {
  for (int n = 1; n <= size(); ++n)
    if (!is_nation_deleted(n)) {
      // processing names the nation whose turn is running and goes back to 0 after the last one.
      processing = n;
      (*this)[n]->next_day();
    }
  processing = 0;
  drift_relations();
  run_market();
}

void NationArray::drift_relations() {
  std::vector<int> live;
  for (int n = 1; n <= size(); ++n)
    if (!is_nation_deleted(n)) live.push_back(n);
  const int count = static_cast<int>(live.size());
  if (count <= 1) return;
  const int k = misc.random(count) + 1;
  // Drawing from one place fewer and stepping over k gives two different nations with equal
  // chance. With 4 live nations and k = 2, the draws 1, 2, 3 become 1, 3, 4.
  int m = misc.random(count - 1) + 1;
  if (m >= k) ++m;
  Nation& a = *(*this)[live[static_cast<size_t>(k - 1)]];
  Nation& b = *(*this)[live[static_cast<size_t>(m - 1)]];
  NationRelation& ab = a.relation(b.recno);
  NationRelation& ba = b.relation(a.recno);
  // Both directions get the same step, so their difference stays until a limit cuts one of them.
  // An average of exactly 20 uses HIGH and exactly -20 uses LOW.
  const int avg = (ab.value + ba.value) / 2;
  int d = 0;
  if (avg >= 20)
    d = HIGH[misc.random(9)];
  else if (avg > -20)
    d = MID[misc.random(9)];
  else
    d = LOW[misc.random(5)];
  ab.value = std::clamp(ab.value + d, -100, 100);
  ba.value = std::clamp(ba.value + d, -100, 100);
}

void NationArray::run_market() {
  constexpr int SLOTS = MAX_NATIONS + 1;  // index 0 stays empty
  // supply is the whole nation's quantity, while budget and demand are per person, so every
  // exchange between them goes through the population.
  float supply[SLOTS] = {}, budget[SLOTS] = {}, demand[SLOTS] = {};
  const int count = std::min(size(), MAX_NATIONS);
  auto active = [&](int n) {
    // The population of at least 1 keeps the divisions by population in range.
    return n >= 1 && n <= count && !is_nation_deleted(n) && (*this)[n]->population >= 1.0f;
  };
  // Buys at home at most q per person, within the budget and the supply.
  auto buy_home = [&](int i, float q) {
    Nation& x = *(*this)[i];
    // Both caps only lower q, so the budget still holds after the supply cap. With a sales tax of
    // 0.1, a budget of 1.1 buys at most 1 per person.
    if ((1.0f + x.sales_tax) * q > budget[i]) q = budget[i] / (1.0f + x.sales_tax);
    if (q * x.population > supply[i]) q = supply[i] / x.population;
    supply[i] -= q * x.population;
    budget[i] -= (1.0f + x.sales_tax) * q;
    demand[i] -= q;
    x.add_income(2, q * x.population * x.sales_tax, true);
    x.consumption += q * x.population;
  };
  // Home market, first round.
  for (int i = 1; i <= count; ++i) {
    if (!active(i)) continue;
    Nation& x = *(*this)[i];
    // One draw scales both production and income, so a nation's good day raises the two together.
    const float r = misc.random_float(0.99f, 1.01f);
    supply[i] = x.production_rate / 365.0f * x.population * r;
    budget[i] = x.income_rate / 365.0f * r;
    demand[i] = x.demand_rate / 365.0f;
    const float tax = std::min(x.tax_rate / 365.0f, budget[i]);
    budget[i] -= tax;
    x.add_income(2, tax * x.population, true);
    // Only home_share of the demand is bought now; the rest is left for trade.
    buy_home(i, demand[i] * x.home_share);
  }
  // Trade, each buyer in turn from a place that moves by one each day.
  const int all = size();
  for (int j = 1; j <= all; ++j) {
    // With 4 slots on day 10 the order is 4, 1, 2, 3, and the next day starts at 1. Early buyers
    // find more supply.
    const int i = (today() + j) % all + 1;
    if (!active(i)) continue;
    Nation& buyer = *(*this)[i];
    // The random start decides which seller comes first, which matters once the buyer's budget
    // runs short.
    const int s = misc.random(all);
    std::vector<int> sellers;
    for (int k = 0; k < all; ++k) {
      const int m = (s + k) % all + 1;
      if (m == i || m > count || is_nation_deleted(m) || !buyer.relation(m).trade_treaty) continue;
      sellers.push_back(m);
    }
    float total = 0.0f;
    for (int m : sellers) total += supply[m];
    if (total <= 0.0f) continue;
    // Wanted and total stay fixed during the loop, so sellers share by their supply: 3 wanted from
    // supplies of 100 and 200 splits into 1 and 2. What a cap cuts off is not moved to another
    // seller but waits for the second home round.
    const float wanted = demand[i];
    for (int m : sellers) {
      Nation& seller = *(*this)[m];
      float q = wanted * supply[m] / total;
      const float f = 1.0f + buyer.import_tariff + seller.export_tariff;
      if (f * q > budget[i]) q = budget[i] / f;
      if (q * buyer.population > supply[m]) q = supply[m] / buyer.population;
      const float amount = q * buyer.population;
      supply[m] -= amount;
      budget[i] -= f * q;
      demand[i] -= q;
      buyer.add_income(2, amount * buyer.import_tariff, true);
      buyer.add_income(2, amount * seller.export_tariff, true);
      buyer.relation(m).imports += amount;
      seller.relation(i).exports += amount;
    }
  }
  // Home market, second round, with what is left.
  for (int i = 1; i <= count; ++i) {
    if (!active(i)) continue;
    buy_home(i, demand[i]);
    if (supply[i] > 0.0f) (*this)[i]->surplus += supply[i];
  }
  // Growth.
  for (int i = 1; i <= count; ++i) {
    if (!active(i)) continue;
    Nation& x = *(*this)[i];
    const float b = budget[i], c = demand[i];
    // Money left with demand met raises the demand rate and shifts buying towards trade; unmet
    // demand with no money does the reverse. Between the thresholds nothing changes.
    if (b >= 0.0001f && c < 0.00001f) {
      x.demand_rate += b * 0.01f;
      x.home_share = std::clamp(x.home_share - b * 0.0001f, 0.1f, 1.0f);
    } else if (c >= 0.0001f && b < 0.00001f) {
      x.demand_rate -= c * 0.05f;
      x.home_share = std::clamp(x.home_share + c * 0.0001f, 0.1f, 1.0f);
    }
    // The demand rate acts as a yearly growth in percent: a rate of 2 adds about 55 people a day
    // to 1000000.
    x.population += x.demand_rate * 0.01f * x.population / 365.0f;
  }
}
