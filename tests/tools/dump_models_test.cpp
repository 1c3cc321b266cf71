// tess_dump models on the sample data: the "MODEL" rows with their groups and morphs, the models the
// item and unit types register, and the texture effect a registered model of the effect's name takes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tests/tools/run_tool.h"

namespace {

TEST(DumpModelsTest, ListsTheSampleModelTable) {
  int code = -1;
  const std::string list = run(
      "'" + (bin_dir() / "tess_dump").string() + "' -C '" + sample_data_dir().string() + "' models", code);
  EXPECT_EQ(code, 0);
  for (const char* line : {
           "model 1: BARREL  dir \"\"  file \"MODEL\\PROP\\BARREL\"  kind S  group -  effect -\n",
           "model 10: FIGURE  dir \"\"  file \"MODEL\\UNIT\\FIGURE\"  kind A  group HUMANOID  effect -\n"
           "  morph FACE  data \"MODEL\\FACE\"  animation \"FACE\"\n",
           "model 11: KNIGHT  dir \"\"  file \"MODEL\\UNIT\\KNIGHT\"  kind A  group HUMANOID  effect -\n",
           "ITEM\\BARREL  dir \"ITEM\\\"  file \"BARREL\"  kind S  group -  effect BARREL\n",
           "UNIT\\RAM  dir \"UNIT\\\"  file \"RAM\"  kind A  group RAM  effect -\n",
       })
    EXPECT_NE(list.find(line), std::string::npos) << line << "\nin\n" << list;
}

}  // namespace
