// The sentences of the diplomatic messages, for the sender, the receiver, the target of a request
// and anyone else, as proposals and as answers.
#include <string>

#include "foundation/misc.h"
#include "nations/nation_array.h"
#include "nations/nations_imports.h"
#include "nations/talk_res.h"

namespace {

// Names are looked up when the sentence is built, not when the message was sent, so a nation that
// is gone leaves an empty place in the text.
std::string name_of(int n) {
  const Nation* x = nation_array[n];
  return x ? x->name : "";
}

// Gives an empty name both for a missing nation and for one without a king (king_recno 0), which
// saves the callers a test.
std::string king_of(int n) {
  const Nation* x = nation_array[n];
  return x && x->king_recno ? nations_imports.unit_name(x->king_recno) : "";
}

std::string money(int amount) {
  return Misc::number_text(amount, 2);
}

std::string number(int amount) {
  return Misc::number_text(amount, 1);
}

// Anything that is not a trade or friendly type comes out as alliance, so callers pass only the
// six treaty types.
const char* treaty_word(int type) {
  switch (type) {
    case TALK_PROPOSE_TRADE_TREATY:
    case TALK_END_TRADE_TREATY:
      return "trade";
    case TALK_PROPOSE_FRIENDLY_TREATY:
    case TALK_END_FRIENDLY_TREATY:
      return "friendly";
    default:
      return "alliance";
  }
}

// The viewer's part decides the wording. TARGET is the nation a request is directed against, and
// THIRD is everyone else.
enum Viewer { SENDER, RECEIVER, TARGET, THIRD };

}  // namespace

// Settles the viewer's part first, then whether a proposal or an answer is worded, then the
// sentence by type. The result lives in one static string, so a caller that needs two sentences at
// a time copies the first before asking for the second.
const char* TalkMsg::text(int viewer, bool reply_form) const {
  static std::string out;
  // X has a meaning only for the embargo and war requests, where param1 is a nation number; the
  // other sentences leave it unused.
  const std::string F = name_of(from), T = name_of(to), X = name_of(param1);
  Viewer v = THIRD;
  // The sender is tried before the other parts. TARGET also needs the right type, because param1
  // is an amount elsewhere: without that test nation 3 would be taken for the target of an offer
  // of 3 in aid.
  if (viewer == from)
    v = SENDER;
  else if (viewer == to)
    v = RECEIVER;
  else if ((type == TALK_REQUEST_TRADE_EMBARGO || type == TALK_REQUEST_DECLARE_WAR) && viewer == param1)
    v = TARGET;
  // The answer form needs three things at once: the caller asks for it, the message is no longer
  // waiting and its type takes an answer. A waiting proposal is therefore still worded as a
  // proposal when reply_form is set.
  const bool answer = reply_form && reply != TALK_WAITING && needs_reply();
  const bool acc = reply == TALK_ACCEPTED;
  // Returns a string, not a pointer, so that the pieces can be joined with + and further literals.
  auto pick = [acc](const char* yes, const char* no) { return std::string(acc ? yes : no); };
  std::string& t = out;
  // Clearing first means an unknown type yields an empty sentence and not the one of the previous
  // call.
  t.clear();
  switch (type) {
    case TALK_PROPOSE_TRADE_TREATY:
    case TALK_PROPOSE_FRIENDLY_TREATY:
    case TALK_PROPOSE_ALLIANCE_TREATY: {
      const std::string W = treaty_word(type);
      // The first letter settles the article: "an alliance treaty", but "a trade treaty" and "a
      // friendly treaty".
      const std::string article = W[0] == 'a' ? "an " : "a ";
      if (!answer) {
        if (v == SENDER)
          t = "You propose " + article + W + " treaty to " + T + ".";
        else if (v == RECEIVER)
          t = F + " proposes " + article + W + " treaty to you.";
        else
          t = F + " proposes " + article + W + " treaty to " + T + ".";
      } else if (v == SENDER) {
        t = T + pick(" accepts your proposed ", " rejects your proposed ") + W + " treaty.";
      } else if (v == RECEIVER) {
        t = pick("You accept the ", "You reject the ") + W + " treaty proposed by " + F + ".";
      } else {
        t = T + pick(" accepts the ", " rejects the ") + W + " treaty proposed by " + F + ".";
      }
      break;
    }
    // Ending a treaty takes effect when sent, so these types have no answer form and reply_form
    // changes nothing.
    case TALK_END_TRADE_TREATY:
    case TALK_END_FRIENDLY_TREATY:
    case TALK_END_ALLIANCE_TREATY: {
      const std::string W = treaty_word(type);
      if (v == SENDER)
        t = "You terminate your " + W + " treaty with " + T + ".";
      else if (v == RECEIVER)
        t = F + " terminates its " + W + " treaty with you.";
      else
        t = F + " terminates its " + W + " treaty with " + T + ".";
      break;
    }
    case TALK_REQUEST_MILITARY_AID:
      if (!answer) {
        if (v == SENDER)
          t = "You request immediate military aid from " + T + ".";
        else if (v == RECEIVER)
          t = F + " requests immediate military aid from you.";
        else
          t = F + " requests immediate military aid from " + T + ".";
      } else if (v == SENDER) {
        t = T + pick(" agrees to immediately send your requested military aid.",
                     " denies you your requested military aid.");
      } else if (v == RECEIVER) {
        t = pick("You agree to immediately send military aid to ", "You refuse to send military aid to ") +
            F + ".";
      } else {
        t = T + pick(" agrees to immediately send military aid to ", " denies to send military aid to ") + F +
            ".";
      }
      break;
    // In the request, the nation to be embargoed reads "with you" in place of its own name.
    case TALK_REQUEST_TRADE_EMBARGO:
      if (!answer) {
        if (v == SENDER)
          t = "You request " + T + " to join an embargo on trade with " + X + ".";
        else if (v == RECEIVER)
          t = F + " requests you to join an embargo on trade with " + X + ".";
        else if (v == TARGET)
          t = F + " requests " + T + " to join an embargo on trade with you.";
        else
          t = F + " requests " + T + " to join an embargo on trade with " + X + ".";
      } else if (v == RECEIVER) {
        // Only the receiver has wording of its own in the answer. Sender, target and others share
        // the sentence below, which names X.
        t = pick("You agree to join an embargo on trade with ",
                 "You refuse to join an embargo on trade with ") +
            X + " as requested by " + F + ".";
      } else {
        t = T +
            pick(" agrees to join an embargo on trade with ", " refuses to join an embargo on trade with ") +
            X + ".";
      }
      break;
    case TALK_REQUEST_CEASE_FIRE:
      if (!answer) {
        if (v == SENDER)
          t = "You request a cease-fire with " + T + ".";
        else if (v == RECEIVER)
          t = F + " requests a cease-fire.";
        else
          t = F + " requests " + T + " for a cease-fire";
      } else if (v == SENDER) {
        t = T + pick(" agrees to", " refuses") + " a cease-fire.";
      } else if (v == RECEIVER) {
        t = pick("You agree to", "You refuse") + " a cease-fire with " + F;
      } else {
        t = T + pick(" agrees to ", " refuses ") + " a cease-fire with " + F;
      }
      break;
    // As with the embargo the target is addressed directly, here in the answer too; the sender
    // reads the same answer as a third nation.
    case TALK_REQUEST_DECLARE_WAR:
      if (!answer) {
        if (v == SENDER)
          t = "You request " + T + " to declare war on " + X + ".";
        else if (v == RECEIVER)
          t = F + " requests that you declare war on " + X + ".";
        else if (v == TARGET)
          t = F + " requests " + T + " to declare war on you";
        else
          t = F + " requests " + T + " to declare war on " + X;
      } else if (v == RECEIVER) {
        t = pick("You agree to declare war on ", "You refuse to declare war on ") + X + ".";
      } else if (v == TARGET) {
        t = T + pick(" agrees to declare war on you.", " refuses to declare war on you.");
      } else {
        t = T + pick(" agrees to declare war on ", " refuses to declare war on ") + X + ".";
      }
      break;
    // Only the quantity in param1 is told. The price, which apply() works out from param1 and
    // param2, does not appear in the sentences.
    case TALK_REQUEST_BUY_FOOD: {
      const std::string q = number(param1);
      if (!answer) {
        if (v == SENDER)
          t = "You request to purchase " + q + " units of food from " + T + ".";
        else if (v == RECEIVER)
          t = F + " requests to purchase " + q + " units of food from you.";
        else
          t = F + " requests to purchase " + q + " units of food from " + T + ".";
      } else if (v == SENDER) {
        t = T + pick(" agrees", " refuses") + " to sell " + q + " units of food to you.";
      } else if (v == RECEIVER) {
        t = pick("You agree", "You refuse") + " to sell " + q + " units of food to " + F + ".";
      } else {
        t = T + pick(" agrees", " refuses") + " to sell " + q + " units of food to " + F + ".";
      }
      break;
    }
    case TALK_DECLARE_WAR:
      if (v == SENDER)
        t = "You declare war on " + T + ".";
      else if (v == RECEIVER)
        t = F + " declares war on you.";
      else
        t = F + " declares war on " + T + ".";
      break;
    // Both types share their sentences and differ in the word V alone. The amount shown is the
    // plain param1 that apply() hands over.
    case TALK_GIVE_TRIBUTE:
    case TALK_GIVE_AID: {
      const std::string V = type == TALK_GIVE_TRIBUTE ? "tribute" : "aid", m = money(param1);
      if (!answer) {
        if (v == SENDER)
          t = "You offer " + T + " " + m + " in " + V + ".";
        else if (v == RECEIVER)
          t = F + " offers you " + m + " in " + V + ".";
        else
          t = F + " offers " + T + " " + m + " in " + V + ".";
      } else if (v == SENDER) {
        t = T + pick(" accepts your ", " rejects your ") + V + " of " + m + ".";
      } else if (v == RECEIVER) {
        t = pick("You accept the ", "You reject the ") + m + " in " + V + " from " + F + ".";
      } else {
        t = T + pick(" accepts ", " rejects ") + V + " of " + m + " from " + F + ".";
      }
      break;
    }
    // A tribute is demanded and paid, an aid is requested and given; the verbs are chosen apart so
    // that both types can share the rest of each sentence.
    case TALK_DEMAND_TRIBUTE:
    case TALK_DEMAND_AID: {
      const bool tribute = type == TALK_DEMAND_TRIBUTE;
      const std::string V = tribute ? "tribute" : "aid", m = money(param1);
      const std::string pay = tribute ? " to pay " : " to give ";
      if (!answer) {
        const std::string verb = tribute ? " demands " : " requests ";
        if (v == SENDER)
          t = std::string(tribute ? "You demand " : "You request ") + m + " in " + V + " from " + T + ".";
        else if (v == RECEIVER)
          t = F + verb + m + " in " + V + " from you.";
        else
          t = F + verb + m + " in " + V + " from " + T + ".";
      } else if (v == SENDER) {
        t = T + pick(" agrees", " refuses") + (tribute ? " to pay you " : " to give you ") + m + " in " + V +
            ".";
      } else if (v == RECEIVER) {
        t = pick("You agree", "You refuse") + pay + F + " " + m + " in " + V + ".";
      } else {
        t = T + pick(" agrees", " refuses") + pay + F + " " + m + " in " + V + ".";
      }
      break;
    }
    case TALK_EXCHANGE_KING: {
      // Same factor of 10 as in apply(): param1 holds tens, so 5000 reads as 50000. The product is
      // computed as int, so it may exceed the range of the 16-bit field.
      const std::string price = number(param1 * 10);
      if (!answer) {
        if (v == SENDER)
          t = "You offer " + price + " for the throne of " + T + ".";
        else if (v == RECEIVER)
          t = "To unite our two Kingdoms under his rule, " + king_of(from) + " offers " + price +
              " for your throne.";
        else
          t = F + " offers " + price + " for the throne of " + T + ".";
      } else if (v == SENDER) {
        t = king_of(to) + pick(" agrees to take your money in exchange for his throne.",
                               " refuses to dishonor himself by selling his throne!");
      } else if (v == RECEIVER) {
        // The + binds tighter than the ?:, so the name and the full stop join the refusal alone;
        // the acceptance is already a complete sentence.
        t = acc ? "You agree to take the money in exchange for your throne."
                : "You refuse to dishonor yourself by selling your throne to " + F + ".";
      } else {
        t = king_of(to) + (acc ? " agrees to sell his throne to " + F
                               : " refuses to dishonor himself by selling his throne to " + F + ".");
      }
      break;
    }
    case TALK_SURRENDER:
      if (v == SENDER)
        t = "You have surrendered to " + T + ".";
      else if (v == RECEIVER)
        t = F + " has surrendered to you.";
      else
        t = F + " has surrendered to " + T + ".";
      break;
    // Type 0, the unused 17 and other numbers without sentences leave the text empty.
    default:
      break;
  }
  return t.c_str();
}
