// Finish, date and time (ids 204-216 and 218): the outcome of the scenario, the calendar's start
// date and day, the current part's time limit, the date and time of day, the part to run next and
// how far the world view reaches.
#include <strings.h>

#include <cmath>

#include "foundation/date.h"
#include "game/game_date.h"
#include "game/scenario.h"
#include "script/script_calls.h"
#include "script/script_execution.h"
#include "script/script_families.h"
#include "script/script_imports.h"
#include "world/camera_manager.h"
#include "world/light_system.h"

namespace {

constexpr int8_t FINISH_WON = 1, FINISH_LOST = 2;

// The part whose time limit runs: the loaded scenario's current part, or the game's own record;
// null without a scenario.
ScenarioPart* current_part() {
  Scenario* scenario = script_imports.scenario();
  return scenario ? scenario->current_part() : nullptr;
}

// 204: "WIN" or "LOSE" (case ignored); other texts change nothing.
void set_game_finish(ScriptCall& call) {
  const std::string result = call.text(0);
  if (strcasecmp(result.c_str(), "WIN") == 0)
    script_imports.set_finish_state(FINISH_WON);
  else if (strcasecmp(result.c_str(), "LOSE") == 0)
    script_imports.set_finish_state(FINISH_LOST);
  call.answer(1);
}

// 205: the calendar starts on the date, with its own day start and minutes per day, at the minute
// given (kept between the two), and the light system lights that minute; the real time played
// stays. An impossible date or a day start after the day's end changes nothing and answers 0.
void set_game_start_date(ScriptCall& call) {
  const int32_t year = call.integer(0), month = call.integer(1), day = call.integer(2);
  const int32_t minute = call.integer(3), day_start = call.integer(4), minutes_per_day = call.integer(5);
  if (Date::julian(year, month, day) < 0) {
    script_warn_once(call.node(), "set_game_start_date: %d-%d-%d is no date; the calendar stays as it is",
                     int(year), int(month), int(day));
    call.answer(0);
    return;
  }
  if (day_start > minutes_per_day) {
    script_warn_once(call.node(),
                     "set_game_start_date: the day start %d is after the %d minutes of the day; the calendar "
                     "stays as it is",
                     int(day_start), int(minutes_per_day));
    call.answer(0);
    return;
  }
  // The real time played is not the calendar's to forget: it stays across a new start date.
  const uint32_t mark = game_info.last_save_time, played = game_info.play_seconds;
  game_info.init(year, month, day);
  if (mark) game_info.last_save_time = mark;
  game_info.play_seconds = played;
  game_info.day_start = static_cast<float>(day_start);
  game_info.minutes_per_day = static_cast<float>(minutes_per_day);
  game_info.time_of_day = minute < day_start         ? game_info.day_start
                          : minute > minutes_per_day ? game_info.minutes_per_day
                                                     : static_cast<float>(minute);
  light_system.apply_time(game_info.day_clock());
  call.answer(1);
}

// 206
void is_game_finish(ScriptCall& call) {
  call.answer(script_imports.finish_state() != 0 ? 1 : 0);
}

// 207: the limit and the countdown, in game-clock milliseconds.
void set_game_time_limit(ScriptCall& call) {
  if (ScenarioPart* part = current_part()) part->time_limit = part->time_left = call.integer(0);
  call.answer(1);
}

// 208: the milliseconds left.
void get_game_time_limit(ScriptCall& call) {
  const ScenarioPart* part = current_part();
  call.answer(part ? part->time_left : 0);
}

// 209
void calculate_date(ScriptCall& call) {
  call.answer(Date::julian(call.integer(0), call.integer(1), call.integer(2)));
}

void get_game_date(ScriptCall& call) {
  call.answer(game_info.current_day);
}

// 211: hours as a real (13.5 at half past one).
void get_game_hour(ScriptCall& call) {
  call.answer_real(game_info.time_of_day / 60.0f);
}

// 212: the whole minute within the hour, as the real it is (34.0 at 12:34.6).
void get_game_minute(ScriptCall& call) {
  call.answer_real(std::floor(std::fmod(game_info.time_of_day, 60.0f)));
}

void get_game_day(ScriptCall& call) {
  call.answer(game_info.day);
}

void get_game_month(ScriptCall& call) {
  call.answer(game_info.month);
}

void get_game_year(ScriptCall& call) {
  call.answer(game_info.year);
}

// 216: the part to run next, switched by the game's next logic pass; a part the scenario does not
// have changes nothing and answers 0.
void change_scenario_step(ScriptCall& call) {
  const int32_t part = call.integer(0);
  Scenario* scenario = script_imports.scenario();
  if (!scenario || !scenario->request_part(part)) {
    script_warn_once(call.node(), "change_scenario_step: the scenario has no part %d; the part stays",
                     int(part));
    call.answer(0);
    return;
  }
  call.answer(1);
}

// 218: how far the world view reaches; the view distance eases toward it.
void set_fog_distance(ScriptCall& call) {
  camera_manager.fog_distance = static_cast<float>(call.integer(0));
  call.answer(1);
}

constexpr ScriptFunctionEntry FUNCTIONS[] = {
    {204, set_game_finish},      {205, set_game_start_date}, {206, is_game_finish},
    {207, set_game_time_limit},  {208, get_game_time_limit}, {209, calculate_date},
    {210, get_game_date},        {211, get_game_hour},       {212, get_game_minute},
    {213, get_game_day},         {214, get_game_month},      {215, get_game_year},
    {216, change_scenario_step}, {218, set_fog_distance},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_game_time() {
  return FUNCTIONS;
}
