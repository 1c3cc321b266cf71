// Random numbers and the weather (ids 1-3).
#include "foundation/misc.h"
#include "game/game_date.h"
#include "script/script_families.h"
#include "world/light_system.h"
#include "world/weather_system.h"

namespace {

constexpr int32_t RAIN = 1, SNOW = 2;

// 0 to n - 1 from the shared generator.
void random_number(ScriptCall& call) {
  call.answer(misc.random(call.integer(0)));
}

// 2: kept as a 16-bit value.
void set_snow_level(ScriptCall& call) {
  weather_system.snow_level = int16_t(call.integer(0));
  call.answer(1);
}

// 3: rain (1) or snow (2) starts at the light system's next update, unless it already falls; any
// other kind does nothing.
void start_weather_effect(ScriptCall& call) {
  const int32_t kind = call.integer(0);
  if (!weather_system.is_active(kind)) {
    if (kind == RAIN) light_system.rain_start = game_info.time_of_day;
    if (kind == SNOW) light_system.snow_start = game_info.time_of_day;
  }
  call.answer(1);
}

constexpr ScriptFunctionEntry functions[] = {
    {1, random_number},
    {2, set_snow_level},
    {3, start_weather_effect},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_random() {
  return functions;
}
