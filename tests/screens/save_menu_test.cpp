// The save menu's check of a typed save name.
#include "screens/save_menu_interface.h"
#include "tests/support/test_support.h"

namespace {

TEST(SaveMenuNames, NamesThatCannotBeFileNamesOrShownAreRefused) {
  const struct {
    const char* name;
    bool refused;
  } cases[] = {
      {"Before the gate", false},
      {"", false},
      {"Day 3, evening", false},
      {"a/b", true},
      {"a\\b", true},
      {"..", true},
      {"x..y", true},
      {"c:d", true},
      {"why?", true},
      {"<tag>", true},
      {"pipe|", true},
      {"quote\"", true},
      {"star*", true},
      {"tab\there", true},
      {"line\nbreak", true},
  };
  for (const auto& c : cases) {
    // A null answer accepts the name and a non-null one gives the reason for refusing it. So the
    // empty name passes this check, while two dots in a row are refused even inside a longer name
    // such as x..y.
    const char* why = SaveMenuInterface::name_refusal(c.name);
    EXPECT_EQ(why != nullptr, c.refused) << "\"" << c.name << "\"";
  }
}

}  // namespace
