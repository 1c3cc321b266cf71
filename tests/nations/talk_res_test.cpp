// Diplomatic messages: which relation allows which type, sending with its drops, the effects of an
// accepted message, the daily ageing, and the sentences every viewer reads.
#include "nations/talk_res.h"

#include <gtest/gtest.h>

#include <string>

#include "nations/nations_imports.h"
#include "nations/news_array.h"
#include "tests/nations/nations_fixture.h"

namespace {

// Messages and news live in the globals talk_res and news_array, so both are set up again around
// each test. Without that, a proposal still waiting from one test would make send() drop the same
// proposal in the next, and record numbers and news counts would be off.
class TalkTest : public NationsTest {
 protected:
  // The base fixture comes first because the tests need its nations; TearDown() goes the other way
  // and lets go of messages and news before the nations.
  void SetUp() override {
    NationsTest::SetUp();
    talk_res.init();
    news_array.init();
  }
  void TearDown() override {
    // init() serves here as the way to empty the messages, as it does between the cases of the
    // money test.
    talk_res.init();
    news_array.deinit();
    NationsTest::TearDown();
  }
  // Builds a message that has not been sent. The casts narrow to 16 bits for the type and
  // parameters and to 8 bits for the nations, so a parameter above 32,767 would not survive. The
  // reply state, the dates and the status at sending are not filled in here; send() and reply()
  // write them.
  static TalkMsg msg(int type, int from, int to, int param1 = 0, int param2 = 0) {
    TalkMsg m;
    m.type = static_cast<int16_t>(type);
    m.from = static_cast<uint8_t>(from);
    m.to = static_cast<uint8_t>(to);
    m.param1 = static_cast<int16_t>(param1);
    m.param2 = static_cast<int16_t>(param2);
    return m;
  }
  // Sets the sender's status towards the receiver (both sides), far from any cease-fire rule.
  static void set_status(int a, int b, int status) {
    pass_days(10);
    nation(a).set_relation_status(b, status, false);
  }
};

// Runs all 19 types through 6 statuses, with and without a trade treaty, 228 combinations in all.
// Bit n of a mask stands for status n, counted from the right: 0b000110 for type 2 means statuses
// 1 and 2 only. The treaty matters for two types. Type 1 loses all its statuses once a treaty
// exists, and type 4 has none until there is one, then all but status 4.
TEST_F(TalkTest, EachTypeIsAllowedUnderItsStatuses) {
  // For types 1..19, the statuses 0..5 under which nation 1 may send it to nation 2 (a bit per status),
  // without and with a trade treaty.
  struct Case {
    int type;
    unsigned without_treaty, with_treaty;
  } cases[] = {
      {1, 0b101110, 0b000000},  {2, 0b000110, 0b000110},  {3, 0b001100, 0b001100},  {4, 0b000000, 0b101111},
      {5, 0b001000, 0b001000},  {6, 0b010000, 0b010000},  {7, 0b000000, 0b000000},  {8, 0b011000, 0b011000},
      {9, 0b000001, 0b000001},  {10, 0b000000, 0b000000}, {11, 0b111110, 0b111110}, {12, 0b100110, 0b100110},
      {13, 0b000111, 0b000111}, {14, 0b000111, 0b000111}, {15, 0b111000, 0b111000}, {16, 0b111000, 0b111000},
      {17, 0b000000, 0b000000}, {18, 0b111111, 0b111111}, {19, 0b111111, 0b111111},
  };
  for (const Case& c : cases)
    for (int treaty = 0; treaty <= 1; ++treaty)
      for (int status = 0; status <= 5; ++status) {
        set_status(1, 2, status);
        // The flag is written after the status, so whatever the status change does to the treaty,
        // the check sees the value of this round.
        nation(1).set_mutual_flag(2, treaty);
        const unsigned bits = treaty ? c.with_treaty : c.without_treaty;
        // is_allowed() takes the receiver first and the sender second, the reverse of msg(). The
        // shift brings the bit of the current status to the lowest place: with 0b101110, status 4
        // gives 0 and status 5 gives 1.
        EXPECT_EQ(TalkRes::is_allowed(2, 1, c.type), ((bits >> status) & 1) != 0)
            << "type " << c.type << " status " << status << " treaty " << treaty;
      }
  // Military aid needs an attack on the sender; war on request needs an ally at war.
  set_status(1, 2, RELATION_ALLIANCE);
  // Types 7 and 10 have empty masks above because status and treaty alone never open them. The
  // attack is noted on nation 1, the sender, and it opens the request for aid but not the call to
  // war.
  nation(1).attacked_recently = 1;
  EXPECT_TRUE(TalkRes::is_allowed(2, 1, TALK_REQUEST_MILITARY_AID));
  EXPECT_FALSE(TalkRes::is_allowed(2, 1, TALK_REQUEST_DECLARE_WAR));
  // Gives the sender a war with a third nation, which is what the call to war was waiting for; the
  // alliance between 1 and 2 stays as it was.
  set_status(3, 1, RELATION_WAR);
  EXPECT_TRUE(TalkRes::is_allowed(2, 1, TALK_REQUEST_DECLARE_WAR));
  // No such nation, no such type.
  EXPECT_FALSE(TalkRes::is_allowed(9, 1, TALK_SURRENDER));
  // 0 and 20 lie directly outside the valid types 1 to 19, so both ends of the range are held.
  EXPECT_FALSE(TalkRes::is_allowed(2, 1, 0));
  EXPECT_FALSE(TalkRes::is_allowed(2, 1, 20));
}

// send() returns the record number of the new message, or 0 when it drops it. The second argument
// forces the message past the check of is_allowed(), but not past the check for an equal message
// that is still waiting.
TEST_F(TalkTest, ProposalsAreDroppedWhenNotAllowedOrAlreadyWaiting) {
  set_status(1, 2, RELATION_WAR);
  EXPECT_EQ(talk_res.send(msg(TALK_PROPOSE_FRIENDLY_TREATY, 1, 2), false), 0) << "at war";
  const int forced = talk_res.send(msg(TALK_PROPOSE_FRIENDLY_TREATY, 1, 2), true);
  ASSERT_NE(forced, 0);
  EXPECT_EQ(talk_res.get_talk_msg(forced).reply, TALK_WAITING);
  // The status is stored in the message at sending, so it can still be read after the relation has
  // moved on, as it does below.
  EXPECT_EQ(talk_res.get_talk_msg(forced).status_at_send, RELATION_WAR);
  EXPECT_EQ(talk_res.get_talk_msg(forced).sent_date, game_info.current_day);
  // A second one of the same type, sender and receiver waits already: dropped, even forced.
  EXPECT_EQ(talk_res.send(msg(TALK_PROPOSE_FRIENDLY_TREATY, 1, 2), true), 0);
  // Another type or the other way is a message of its own.
  set_status(1, 2, RELATION_NEUTRAL);
  EXPECT_NE(talk_res.send(msg(TALK_PROPOSE_TRADE_TREATY, 1, 2), false), 0);
  EXPECT_NE(talk_res.send(msg(TALK_PROPOSE_FRIENDLY_TREATY, 2, 1), false), 0);
  // The three are the forced friendly treaty from 1 to 2, the trade treaty from 1 to 2 and the
  // friendly treaty from 2 to 1. The two dropped sends left no record behind.
  EXPECT_EQ(talk_res.live_count(), 3);
}

// A declaration is carried out inside send() and never waits for an answer, so no reply() is
// called here. The opposite declaration must survive, unlike an opposite treaty proposal, which is
// deleted on acceptance.
TEST_F(TalkTest, AWarDeclarationTakesEffectWhenSentAndDeletesNothingTheOtherWay) {
  const int other_way = talk_res.send(msg(TALK_DECLARE_WAR, 2, 1), true);
  ASSERT_NE(other_way, 0);  // needs no answer: already in effect
  // The first declaration has put the two nations at war already. The next one is sent unforced,
  // so the status has to go back to one under which a declaration is allowed.
  set_status(1, 2, RELATION_NEUTRAL);
  const int n = talk_res.send(msg(TALK_DECLARE_WAR, 1, 2), false);
  ASSERT_NE(n, 0);
  EXPECT_EQ(talk_res.get_talk_msg(n).reply, TALK_NO_REPLY);
  EXPECT_EQ(nation_array.is_hostile(1, 2), 1);
  EXPECT_EQ(nation_array.is_hostile(2, 1), 1);
  // After one declaration in each direction, the count stands at 1 on both sides.
  EXPECT_EQ(nation(2).relation(1).war_count, 1);
  EXPECT_EQ(nation(1).relation(2).war_count, 1);
  EXPECT_FALSE(talk_res.is_deleted(other_way));
  // Each declarer loses a fifth of its victim's reputation: English 10 - 2, then French 10 - 8 / 5.
  EXPECT_FLOAT_EQ(nation(2).reputation, 8.0f);
  // The order of the declarations decides this figure: the French loss is taken from the English
  // reputation after it has fallen to 8, which makes 1.6 and not 2.
  EXPECT_FLOAT_EQ(nation(1).reputation, 8.4f);
}

// Accepting a treaty settles the same proposal made the other way, so reply() removes that one
// too. Only the same type between the same two nations is affected.
TEST_F(TalkTest, AnAcceptedTreatyDeletesTheOppositeProposal) {
  // All three can wait together, since a message is a duplicate only when type, sender and
  // receiver all match.
  const int mine = talk_res.send(msg(TALK_PROPOSE_TRADE_TREATY, 1, 2), false);
  const int theirs = talk_res.send(msg(TALK_PROPOSE_TRADE_TREATY, 2, 1), false);
  const int other_type = talk_res.send(msg(TALK_PROPOSE_FRIENDLY_TREATY, 2, 1), false);
  talk_res.reply(mine, TALK_ACCEPTED);
  EXPECT_EQ(nation(1).relation(2).trade_treaty, 1);
  EXPECT_EQ(nation(2).relation(1).trade_treaty, 1);
  // The number of the deleted message is handed out again by the send at the end of this test. A
  // number kept across a deletion may therefore name a quite different message.
  EXPECT_TRUE(talk_res.is_deleted(theirs));
  EXPECT_FALSE(talk_res.is_deleted(other_type));
  EXPECT_EQ(talk_res.get_talk_msg(mine).reply_date, game_info.current_day);
  // The receiver waits at least 21 days before answering this type from the sender again.
  EXPECT_GE(nation(2).relation(1).talk_date[TALK_PROPOSE_TRADE_TREATY], game_info.current_day + 21);
  // A freed record is used again first.
  EXPECT_EQ(talk_res.send(msg(TALK_PROPOSE_ALLIANCE_TREATY, 3, 4), false), theirs);
}

// reply() is still working on message n when its effects send further messages into the same
// store. It must not depend on a reference taken before those sends, since adding records may move
// them.
TEST_F(TalkTest, AnAcceptedCallToWarSendsItsFollowUpsWhileTheMessagesGrow) {
  // French at war with the mercenaries, allied with the English, who are friends of the mercenaries.
  set_status(1, 3, RELATION_WAR);
  set_status(1, 2, RELATION_ALLIANCE);
  // A declaration of war is not allowed under a friendly treaty: the mask of type 12, 0b100110,
  // leaves out status 3. That is why the acceptance has to end this treaty before it can declare
  // war.
  set_status(2, 3, RELATION_FRIENDLY);
  // The first parameter of a call to war is the nation to be attacked, here 3.
  const int n = talk_res.send(msg(TALK_REQUEST_DECLARE_WAR, 1, 2, 3), false);
  ASSERT_NE(n, 0);
  talk_res.reply(n, TALK_ACCEPTED);
  // The English end their treaty with the mercenaries, then declare war on them: two more messages.
  EXPECT_EQ(talk_res.live_count(), 3);
  EXPECT_EQ(nation(2).relation_status(3), RELATION_WAR);
  EXPECT_EQ(nation_array.is_hostile(3, 2), 1);
  // Accepting has its price: the goodwill the English hold towards the French falls by 10.
  EXPECT_EQ(nation(2).relation(1).goodwill, -10.0f);
  // The answer must still stand in the original record after the two follow-ups were added.
  EXPECT_EQ(talk_res.get_talk_msg(n).reply, TALK_ACCEPTED);
}

// The parameters are the quantity and the price of ten units: 50 units at 30 cost 50 * 30 / 10 =
// 150. The buyer must hold at least that sum, so 149 is too little and 150 is just enough.
TEST_F(TalkTest, FoodIsBoughtAtItsPriceWhileTheBuyerCanPay) {
  const int n = talk_res.send(msg(TALK_REQUEST_BUY_FOOD, 1, 2, 50, 30), false);
  ASSERT_NE(n, 0);
  // The cash is changed after sending on purpose. is_valid() looks at what the buyer has at the
  // time of the call, so a waiting offer can become invalid and then valid again.
  nation(1).cash = 149;
  EXPECT_FALSE(talk_res.get_talk_msg(n).is_valid());
  nation(1).cash = 150;
  EXPECT_TRUE(talk_res.get_talk_msg(n).is_valid());
  talk_res.reply(n, TALK_ACCEPTED);
  EXPECT_EQ(nation(1).cash, 0.0f);
  EXPECT_EQ(nation(1).food, 50.0f);
  // The sum is booked as an expense of the buyer and as income of the seller, besides moving the
  // cash itself.
  EXPECT_EQ(nation(1).expense[13], 150.0f);
  EXPECT_EQ(nation(2).cash, 5150.0f);
  // The seller had no food in stock, so the full 50 units are taken below zero; the transfer does
  // not stop at 0.
  EXPECT_EQ(nation(2).food, -50.0f);
  EXPECT_EQ(nation(2).income[1], 150.0f);
}

// The sender pays when it gives tribute and is paid when it demands tribute or aid: 5000 - 400 =
// 4600 against 5000 + 450 = 5450. The receiver's goodwill falls by 2 for either demand and stays
// at 0 for a gift.
TEST_F(TalkTest, MoneyMessagesPayTheRightWayAndCutGoodwill) {
  struct Case {
    int type, amount;
    float cash_1, cash_2, goodwill;
  } cases[] = {{TALK_GIVE_TRIBUTE, 400, 4600, 5400, 0},
               {TALK_DEMAND_TRIBUTE, 450, 5450, 4550, -2},
               {TALK_DEMAND_AID, 450, 5450, 4550, -2}};
  for (const Case& c : cases) {
    // Each type gets a status that the table in the first test allows it: tribute is demanded or
    // offered at statuses 0 to 2, aid from status 3 upwards.
    set_status(1, 2, c.type == TALK_DEMAND_AID ? RELATION_FRIENDLY : RELATION_NEUTRAL);
    // The previous case has moved money and goodwill, so both are put back before the next amounts
    // are compared.
    nation(1).cash = nation(2).cash = 5000;
    nation(2).relation(1).goodwill = 0;
    const int n = talk_res.send(msg(c.type, 1, 2, c.amount), true);
    talk_res.reply(n, TALK_ACCEPTED);
    EXPECT_EQ(nation(1).cash, c.cash_1) << c.type;
    EXPECT_EQ(nation(2).cash, c.cash_2) << c.type;
    EXPECT_EQ(nation(2).relation(1).goodwill, c.goodwill) << c.type;
    talk_res.init();
  }
}

// Ending a treaty works like a declaration of war: it takes effect in send(), for both sides and
// without an answer. A cease-fire is a request, so it changes nothing until reply() accepts it.
TEST_F(TalkTest, EndingTreatiesAndCeaseFires) {
  set_status(1, 2, RELATION_ALLIANCE);
  // The trade treaty is needed further down, because a message that ends one is refused when there
  // is none.
  nation(1).set_mutual_flag(2, true);
  ASSERT_NE(talk_res.send(msg(TALK_END_ALLIANCE_TREATY, 1, 2), false), 0);
  EXPECT_EQ(nation(1).relation_status(2), RELATION_NEUTRAL);
  EXPECT_EQ(nation(2).relation_status(1), RELATION_NEUTRAL);
  // The nation that ended the alliance gets the waiting time itself, in its own relation to the
  // former ally: at least 210 days for a new proposal of that type.
  EXPECT_GE(nation(1).relation(2).talk_date[TALK_PROPOSE_ALLIANCE_TREATY], game_info.current_day + 210);
  // The order matters, since type 4 is not allowed at status 4, the alliance. Sent before the
  // alliance had ended, this message would be dropped. That it goes out also shows that the trade
  // treaty outlives the alliance.
  ASSERT_NE(talk_res.send(msg(TALK_END_TRADE_TREATY, 1, 2), false), 0);
  EXPECT_EQ(nation(2).relation(1).trade_treaty, 0);
  set_status(3, 4, RELATION_WAR);
  const int n = talk_res.send(msg(TALK_REQUEST_CEASE_FIRE, 3, 4), false);
  talk_res.reply(n, TALK_ACCEPTED);
  // Accepting clears the hostility in both directions, and the relation becomes a cease-fire
  // rather than going straight to neutral.
  EXPECT_EQ(nation_array.is_hostile(3, 4), 0);
  EXPECT_EQ(nation_array.is_hostile(4, 3), 0);
  EXPECT_EQ(nation(4).relation_status(3), RELATION_CEASE_FIRE);
}

// Both limits are exclusive: day 60 still waits and day 61 rejects, day 365 still keeps the record
// and day 366 deletes it. The rejected message stays readable in between.
TEST_F(TalkTest, WaitingMessagesAreRejectedAfter60DaysAndDeletedAfter365) {
  const int start = game_info.current_day;
  const int n = talk_res.send(msg(TALK_PROPOSE_TRADE_TREATY, 1, 2), false);
  struct Step {
    int day;
    int reply;
    bool deleted;
  } steps[] = {
      {60, TALK_WAITING, false}, {61, TALK_REJECTED, false}, {365, TALK_REJECTED, false}, {366, 0, true}};
  for (const Step& s : steps) {
    // The date jumps and next_day() runs once for each step, so the age has to come from the
    // difference of dates and not from the number of calls.
    game_info.current_day = start + s.day;
    talk_res.next_day();
    EXPECT_EQ(talk_res.is_deleted(n), s.deleted) << s.day;
    // The reply may only be read while the record exists, because get_talk_msg() ends the program
    // for a deleted one. The 0 in the last step is therefore never compared.
    if (!s.deleted) {
      EXPECT_EQ(talk_res.get_talk_msg(n).reply, s.reply) << s.day;
    }
  }
  EXPECT_EQ(nation(2).relation_status(1), RELATION_NEUTRAL) << "a rejection by age has no effect";
}

// A message becomes news when it concerns the player: on sending if the player receives it, on the
// answer if the player sent it.
TEST_F(TalkTest, TheNewsFollowTheMessagesOfThePlayersNation) {
  nation_array.player_nation = 2;
  const int n = talk_res.send(msg(TALK_DEMAND_TRIBUTE, 1, 2, 1000), false);
  ASSERT_EQ(news_array.size(), 1);
  EXPECT_STREQ(news_array[1]->text(), "French demands $1,000 in tribute from you.");
  // The news refers to its message by record number, and its entries are counted from 1.
  EXPECT_EQ(news_array[1]->param1, n);
  EXPECT_EQ(news_array[1]->param2, 0);
  talk_res.reply(n, TALK_REJECTED);
  EXPECT_EQ(news_array.size(), 1) << "the answer is news only for a sending player";
  // The player is now the sender. Sending adds no news of its own, so the size of 2 below is the
  // old demand plus the answer to this proposal.
  nation_array.player_nation = 1;
  const int m = talk_res.send(msg(TALK_PROPOSE_TRADE_TREATY, 1, 3), false);
  talk_res.reply(m, TALK_ACCEPTED);
  ASSERT_EQ(news_array.size(), 2);
  EXPECT_STREQ(news_array[2]->text(), "Mercenaries accepts your proposed trade treaty.");
  // Deleting a message takes its news along, because news left behind would refer to a record that
  // is gone or reused. The news of the first message remains.
  talk_res.del(m);
  EXPECT_EQ(news_array.size(), 1);
}

// Number 0 is what send() returns for a dropped message, so it always counts as deleted.
// is_deleted() may be asked about numbers never handed out, while get_talk_msg() treats them as
// fatal; a caller that is not sure asks is_deleted() first.
TEST_F(TalkTest, AMessageAskedForOnceDeletedEndsTheProgram) {
  EXPECT_TRUE(talk_res.is_deleted(0));
  EXPECT_TRUE(talk_res.is_deleted(1));
  EXPECT_FATAL(talk_res.get_talk_msg(1), "get_talk_msg() error, the TalkMsg is deleted.");
}

// The sentences: sender 1 (French), receiver 2 (English), param1 3 (Mercenaries) and a third party 4.
TEST_F(TalkTest, EveryTypeReadsAsItsViewerSeesIt) {
  // The form a sentence is read in. Types 4, 5, 6, 12 and 19 need no answer and read the same in
  // every form: a declaration of war marked as rejected still says that war is declared.
  enum { PROPOSAL, ACCEPTED, REJECTED };
  // The viewer decides who becomes "you": 1 is the sender, 2 the receiver, 3 the nation named in
  // param1 and 4 an outsider. For types 8 and 10 param1 is a nation, for the others that use it a
  // quantity or a sum. Type 18 stores its sum in tens, so 250 reads as 2,500. Thousands are
  // separated by commas, and the text is compared exactly, spacing and full stops included.
  struct Case {
    int type, param1, param2, viewer, form;
    const char* text;
  } cases[] = {
      {1, 0, 0, 1, PROPOSAL, "You propose a trade treaty to English."},
      {1, 0, 0, 2, PROPOSAL, "French proposes a trade treaty to you."},
      {1, 0, 0, 4, PROPOSAL, "French proposes a trade treaty to English."},
      {1, 0, 0, 1, ACCEPTED, "English accepts your proposed trade treaty."},
      {1, 0, 0, 1, REJECTED, "English rejects your proposed trade treaty."},
      {1, 0, 0, 2, ACCEPTED, "You accept the trade treaty proposed by French."},
      {1, 0, 0, 2, REJECTED, "You reject the trade treaty proposed by French."},
      {1, 0, 0, 4, ACCEPTED, "English accepts the trade treaty proposed by French."},
      {1, 0, 0, 4, REJECTED, "English rejects the trade treaty proposed by French."},
      {2, 0, 0, 1, PROPOSAL, "You propose a friendly treaty to English."},
      {2, 0, 0, 2, REJECTED, "You reject the friendly treaty proposed by French."},
      {3, 0, 0, 1, PROPOSAL, "You propose an alliance treaty to English."},
      {3, 0, 0, 2, PROPOSAL, "French proposes an alliance treaty to you."},
      {3, 0, 0, 4, ACCEPTED, "English accepts the alliance treaty proposed by French."},
      {4, 0, 0, 1, PROPOSAL, "You terminate your trade treaty with English."},
      {4, 0, 0, 2, ACCEPTED, "French terminates its trade treaty with you."},
      {5, 0, 0, 4, PROPOSAL, "French terminates its friendly treaty with English."},
      {6, 0, 0, 2, PROPOSAL, "French terminates its alliance treaty with you."},
      {7, 0, 0, 1, PROPOSAL, "You request immediate military aid from English."},
      {7, 0, 0, 2, PROPOSAL, "French requests immediate military aid from you."},
      {7, 0, 0, 4, PROPOSAL, "French requests immediate military aid from English."},
      {7, 0, 0, 1, ACCEPTED, "English agrees to immediately send your requested military aid."},
      {7, 0, 0, 1, REJECTED, "English denies you your requested military aid."},
      {7, 0, 0, 2, ACCEPTED, "You agree to immediately send military aid to French."},
      {7, 0, 0, 2, REJECTED, "You refuse to send military aid to French."},
      {7, 0, 0, 4, ACCEPTED, "English agrees to immediately send military aid to French."},
      {7, 0, 0, 4, REJECTED, "English denies to send military aid to French."},
      {8, 3, 0, 1, PROPOSAL, "You request English to join an embargo on trade with Mercenaries."},
      {8, 3, 0, 2, PROPOSAL, "French requests you to join an embargo on trade with Mercenaries."},
      {8, 3, 0, 3, PROPOSAL, "French requests English to join an embargo on trade with you."},
      {8, 3, 0, 4, PROPOSAL, "French requests English to join an embargo on trade with Mercenaries."},
      {8, 3, 0, 1, ACCEPTED, "English agrees to join an embargo on trade with Mercenaries."},
      {8, 3, 0, 2, ACCEPTED,
       "You agree to join an embargo on trade with Mercenaries as requested by French."},
      {8, 3, 0, 2, REJECTED,
       "You refuse to join an embargo on trade with Mercenaries as requested by French."},
      {8, 3, 0, 3, REJECTED, "English refuses to join an embargo on trade with Mercenaries."},
      {8, 3, 0, 4, ACCEPTED, "English agrees to join an embargo on trade with Mercenaries."},
      {9, 0, 0, 1, PROPOSAL, "You request a cease-fire with English."},
      {9, 0, 0, 2, PROPOSAL, "French requests a cease-fire."},
      {9, 0, 0, 4, PROPOSAL, "French requests English for a cease-fire"},
      {9, 0, 0, 1, ACCEPTED, "English agrees to a cease-fire."},
      {9, 0, 0, 1, REJECTED, "English refuses a cease-fire."},
      {9, 0, 0, 2, ACCEPTED, "You agree to a cease-fire with French"},
      {9, 0, 0, 2, REJECTED, "You refuse a cease-fire with French"},
      {9, 0, 0, 4, ACCEPTED, "English agrees to  a cease-fire with French"},
      {9, 0, 0, 4, REJECTED, "English refuses  a cease-fire with French"},
      {10, 3, 0, 1, PROPOSAL, "You request English to declare war on Mercenaries."},
      {10, 3, 0, 2, PROPOSAL, "French requests that you declare war on Mercenaries."},
      {10, 3, 0, 3, PROPOSAL, "French requests English to declare war on you"},
      {10, 3, 0, 4, PROPOSAL, "French requests English to declare war on Mercenaries"},
      {10, 3, 0, 1, ACCEPTED, "English agrees to declare war on Mercenaries."},
      {10, 3, 0, 2, REJECTED, "You refuse to declare war on Mercenaries."},
      {10, 3, 0, 3, ACCEPTED, "English agrees to declare war on you."},
      {10, 3, 0, 3, REJECTED, "English refuses to declare war on you."},
      {10, 3, 0, 4, REJECTED, "English refuses to declare war on Mercenaries."},
      {11, 1500, 30, 1, PROPOSAL, "You request to purchase 1,500 units of food from English."},
      {11, 1500, 30, 2, PROPOSAL, "French requests to purchase 1,500 units of food from you."},
      {11, 1500, 30, 4, PROPOSAL, "French requests to purchase 1,500 units of food from English."},
      {11, 1500, 30, 1, ACCEPTED, "English agrees to sell 1,500 units of food to you."},
      {11, 1500, 30, 2, REJECTED, "You refuse to sell 1,500 units of food to French."},
      {11, 1500, 30, 4, ACCEPTED, "English agrees to sell 1,500 units of food to French."},
      {12, 0, 0, 1, PROPOSAL, "You declare war on English."},
      {12, 0, 0, 2, REJECTED, "French declares war on you."},
      {12, 0, 0, 4, PROPOSAL, "French declares war on English."},
      {13, 2500, 0, 1, PROPOSAL, "You offer English $2,500 in tribute."},
      {13, 2500, 0, 2, PROPOSAL, "French offers you $2,500 in tribute."},
      {13, 2500, 0, 4, PROPOSAL, "French offers English $2,500 in tribute."},
      {13, 2500, 0, 1, ACCEPTED, "English accepts your tribute of $2,500."},
      {13, 2500, 0, 2, REJECTED, "You reject the $2,500 in tribute from French."},
      {13, 2500, 0, 4, ACCEPTED, "English accepts tribute of $2,500 from French."},
      {15, 300, 0, 1, PROPOSAL, "You offer English $300 in aid."},
      {15, 300, 0, 4, REJECTED, "English rejects aid of $300 from French."},
      {14, 1000, 0, 1, PROPOSAL, "You demand $1,000 in tribute from English."},
      {14, 1000, 0, 2, PROPOSAL, "French demands $1,000 in tribute from you."},
      {14, 1000, 0, 4, PROPOSAL, "French demands $1,000 in tribute from English."},
      {14, 1000, 0, 1, ACCEPTED, "English agrees to pay you $1,000 in tribute."},
      {14, 1000, 0, 2, REJECTED, "You refuse to pay French $1,000 in tribute."},
      {14, 1000, 0, 4, ACCEPTED, "English agrees to pay French $1,000 in tribute."},
      {16, 1000, 0, 1, PROPOSAL, "You request $1,000 in aid from English."},
      {16, 1000, 0, 2, PROPOSAL, "French requests $1,000 in aid from you."},
      {16, 1000, 0, 1, REJECTED, "English refuses to give you $1,000 in aid."},
      {16, 1000, 0, 2, ACCEPTED, "You agree to give French $1,000 in aid."},
      {16, 1000, 0, 4, REJECTED, "English refuses to give French $1,000 in aid."},
      {17, 0, 0, 1, PROPOSAL, ""},
      {18, 250, 0, 1, PROPOSAL, "You offer 2,500 for the throne of English."},
      {18, 250, 0, 2, PROPOSAL,
       "To unite our two Kingdoms under his rule, Louis offers 2,500 for your throne."},
      {18, 250, 0, 4, PROPOSAL, "French offers 2,500 for the throne of English."},
      {18, 250, 0, 1, ACCEPTED, "Henry agrees to take your money in exchange for his throne."},
      {18, 250, 0, 1, REJECTED, "Henry refuses to dishonor himself by selling his throne!"},
      {18, 250, 0, 2, ACCEPTED, "You agree to take the money in exchange for your throne."},
      {18, 250, 0, 2, REJECTED, "You refuse to dishonor yourself by selling your throne to French."},
      {18, 250, 0, 4, ACCEPTED, "Henry agrees to sell his throne to French"},
      {18, 250, 0, 4, REJECTED, "Henry refuses to dishonor himself by selling his throne to French."},
      {19, 0, 0, 1, PROPOSAL, "You have surrendered to English."},
      {19, 0, 0, 2, ACCEPTED, "French has surrendered to you."},
      {19, 0, 0, 4, PROPOSAL, "French has surrendered to English."},
  };
  // Only the offers for a throne name a king, and they get the name through this hook from the
  // king's unit number. Any number other than 7 and 8 would show up as "?" in the sentence.
  nations_imports.unit_name = [](int32_t u) { return u == 7 ? "Louis" : u == 8 ? "Henry" : "?"; };
  nation(1).king_recno = 7;
  nation(2).king_recno = 8;
  for (const Case& c : cases) {
    // The message is never sent, so no permission, effect or news plays a part; text() works from
    // the message and the nations alone.
    TalkMsg m = msg(c.type, 1, 2, c.param1, c.param2);
    m.reply = c.form == PROPOSAL ? TALK_WAITING : c.form == ACCEPTED ? TALK_ACCEPTED : TALK_REJECTED;
    EXPECT_STREQ(m.text(c.viewer, true), c.text) << "type " << c.type << " viewer " << c.viewer;
    // The proposal form is read whatever the answer when the answer's form is not asked for.
    if (c.form == PROPOSAL) {
      m.reply = TALK_ACCEPTED;
      EXPECT_STREQ(m.text(c.viewer, false), c.text) << "type " << c.type << " viewer " << c.viewer;
    }
  }
}

}  // namespace
