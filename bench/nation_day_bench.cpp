// One game day of 20 nations (their scores, recruits and messages, the drift of one pair, the market
// with every nation trading with two others) with 200 messages waiting for an answer, against the
// same nations with no messages: days per second and the ratio.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "nations/nation_array.h"
#include "nations/news_array.h"
#include "nations/talk_res.h"

namespace {

constexpr int NATIONS = 20, MESSAGES = 200;

// Twenty nations, each trading with the next two; with messages, 200 trade proposals whose receivers
// answer only far in the future, so that every day reads and checks all of them.
void set_up(bool with_messages) {
  nation_array.deinit();
  talk_res.init();
  news_array.init();
  game_info.init(1415, 6, 21);
  misc.set_seed(1);
  for (int n = 0; n < NATIONS; ++n) nation_array.create(n + 1);
  for (int n = 1; n <= NATIONS; ++n) {
    nation_array[n]->set_mutual_flag(n % NATIONS + 1, true);
    nation_array[n]->set_mutual_flag((n + 1) % NATIONS + 1, true);
  }
  if (!with_messages) return;
  int sent = 0;
  for (int from = 1; from <= NATIONS && sent < MESSAGES; ++from)
    for (int to = 1; to <= NATIONS && sent < MESSAGES; ++to) {
      if (from == to) continue;
      TalkMsg m;
      m.type = TALK_PROPOSE_FRIENDLY_TREATY;
      m.from = static_cast<uint8_t>(from);
      m.to = static_cast<uint8_t>(to);
      if (!talk_res.send(m, true)) continue;
      nation_array[to]->relation(from).talk_date[TALK_PROPOSE_FRIENDLY_TREATY] =
          game_info.current_day + 100000;
      ++sent;
    }
}

void run_days(benchmark::State& state, bool with_messages) {
  set_up(with_messages);
  for (auto _ : state) nation_array.next_day();
  benchmark::DoNotOptimize(nation_array[1]->cash);
  if (with_messages && talk_res.live_count() != MESSAGES)
    state.SkipWithError("the messages did not stay waiting");
  state.counters["days_per_second"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  nation_array.deinit();
  talk_res.init();
}

void BM_DayWithoutMessages(benchmark::State& state) {
  run_days(state, false);
}
BENCHMARK(BM_DayWithoutMessages);

void BM_DayWith200WaitingMessages(benchmark::State& state) {
  run_days(state, true);
}
BENCHMARK(BM_DayWith200WaitingMessages);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("nation day", "BM_DayWithoutMessages", "BM_DayWith200WaitingMessages");
  benchmark::Shutdown();
  return 0;
}
