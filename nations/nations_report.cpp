/*
 * Writes the nations into one string, slot by slot in record order, without changing them. Each
 * row goes through line, which formats it and adds the line break, and the unit and place numbers
 * go through list first. The fixed order and number formats make two reports comparable as text.
 */
#include "nations/nations_report.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "nations/nation_array.h"

namespace {

// The attribute lets the compiler check the arguments against the format string.
void line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void line(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // A row holds at most 511 characters; longer text is cut, and that includes the rows of list.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out += buffer;
  out += '\n';
}

void list(std::string& out, const char* name, const std::vector<int16_t>& values) {
  std::string text;
  for (int16_t v : values) text += " " + std::to_string(v);
  line(out, "  %s:%s", name, text.empty() ? " none" : text.c_str());
}

}  // namespace

std::string nations_report(const NationArray& nations) {
  std::string out;
  line(out, "player nation %d, %d slots", nations.player_nation, nations.size());
  for (int n = 1; n <= nations.size(); ++n) {
    const Nation* x = nations[n];
    // Only an empty slot ends here; a dissolved nation that still has its record is printed in
    // full.
    if (!x) {
      line(out, "nation %d: free", n);
      continue;
    }
    line(out, "nation %d: %s (row %d)%s, kind %d, king %d, units %d", n, x->name, x->res_id,
         x->deleted ? ", dissolved" : "", x->kind, x->king_recno, x->unit_count);
    line(out, "  reputation %.4f, cash %.4f, food %.4f, recruits %d, strength %d", x->reputation, x->cash,
         x->food, x->recruits, x->military_strength);
    line(out, "  population %.4f, income rate %.6f, demand rate %.6f, production rate %.6f, home share %.6f",
         x->population, x->income_rate, x->demand_rate, x->production_rate, x->home_share);
    line(out, "  profit %.4f (last %.4f), tax income %.4f, consumption %.4f, surplus %.4f", x->profit,
         x->profit_last, x->tax_income, x->consumption, x->surplus);
    line(out, "  scores: population %.4f, military %.4f, economy %.4f, reputation %.4f", x->population_score,
         x->military_score, x->economy_score, x->reputation_score);
    for (int m = 1; m <= Nation::MAX_RELATIONS; ++m) {
      const NationRelation& r = x->relation(m);
      // A relation at its defaults is left out to keep the report short. The status date and the
      // answer dates take no part in this test.
      const bool plain = r.status == RELATION_NEUTRAL && !r.hostile && !r.trade_treaty && r.value == 0 &&
                         r.exports == 0 && r.imports == 0 && r.goodwill == 0 && r.war_count == 0;
      if (plain) continue;
      std::string dates;
      for (int t = 0; t < NationRelation::TALK_TYPES; ++t)
        if (r.talk_date[t]) dates += " " + std::to_string(t) + "@" + std::to_string(r.talk_date[t]);
      line(out,
           "  towards %d: status %d since %d, hostile %d, trade %d, value %d, goodwill %.2f, wars %d, "
           "exports %.4f, imports %.4f, answers after:%s",
           m, r.status, r.status_date, r.hostile, r.trade_treaty, r.value, r.goodwill, r.war_count, r.exports,
           r.imports, dates.empty() ? " -" : dates.c_str());
    }
    list(out, "leaders", x->leaders());
    list(out, "singles", x->singles());
    list(out, "places", x->places());
  }
  return out;
}
