// The script function table: names found in any case with their result types, each id once.
#include "script/script_function_table.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <set>
#include <string>

namespace {

TEST(ScriptFunctionTable, FindsNamesInAnyCase) {
  struct Case {
    const char* name;
    int32_t id;
    ScriptValueType result;
  };
  // The rows mix upper and lower case and include both ends of the id range, 1 and 407.
  const Case cases[] = {
      {"RANDOM_NUMBER", 1, ScriptValueType::integer},
      {"get_unit_name", 120, ScriptValueType::string},
      {"get_game_hour", 211, ScriptValueType::real},
      {"Set_Prisoner_Can_Be_Attacked_Flag", 407, ScriptValueType::integer},
      {"unit_dist_to_track", 353, ScriptValueType::real},
      {"format_string", 363, ScriptValueType::string},
  };
  for (const Case& c : cases) {
    ScriptValueType result = ScriptValueType::none;
    EXPECT_EQ(script_function_id(c.name, result), c.id) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
  // Near misses must fail too: a trailing blank, a mere beginning of a name, and the empty string.
  for (const char* unknown : {"no_such_function", "", "random_number ", "random"}) {
    // Starts from a type that no row above expects, so an overwritten output would be noticed.
    ScriptValueType result = ScriptValueType::vector;
    EXPECT_EQ(script_function_id(unknown, result), 0) << unknown;
    EXPECT_EQ(result, ScriptValueType::vector) << "the output is left as it was";
  }
}

TEST(ScriptFunctionTable, HoldsEveryIdOnceUnderDistinctNames) {
  std::set<int32_t> ids;
  std::set<std::string> names;
  int reals = 0, strings = 0;
  for (const ScriptFunctionInfo& f : script_function_table()) {
    EXPECT_TRUE(ids.insert(f.id).second) << f.id;
    // The lookup ignores case, so two names that differ only in case would clash; comparing them
    // in lower case finds that.
    std::string lower = f.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(names.insert(lower).second) << f.name;
    ScriptValueType result = ScriptValueType::none;
    EXPECT_EQ(script_function_id(f.name, result), f.id) << f.name << ": the lookup finds this entry";
    reals += f.result == ScriptValueType::real;
    strings += f.result == ScriptValueType::string;
  }
  // 407 distinct ids with 1 as the smallest and 407 as the largest leave no gap. Adding a function
  // means raising these numbers, and the counts below if it answers a real or a string.
  EXPECT_EQ(ids.size(), 407u);
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 407);
  EXPECT_EQ(reals, 8);
  EXPECT_EQ(strings, 4);
}

}  // namespace
