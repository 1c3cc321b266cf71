// The particle script index: numbers by name whatever the folder's listing order, lookups by file
// name, one compile per script (a failing one reported once), the reading buffer's edge and the
// names too long for a record.
#include "world/particle_emitter_res.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "world/particle_system.h"

namespace {

namespace fs = std::filesystem;

std::string script(const std::string& name, const std::string& padding = "") {
  return "ParticleSystem \"" + name +
         "\" 1.00 {\r\n"
         "  EventSequence \"_puff_\" {\r\n"
         "    Texture = \"_dust_\"\r\n"
         "    LifeTime = 1\r\n"
         "    EmitRate = 10\r\n"
         "    NumParticles = 5\r\n"
         "  }\r\n" +
         padding + "}\r\n";
}

// The script padded with blanks before its last brace to exactly `size` bytes.
std::string script_of_size(const std::string& name, size_t size) {
  const size_t bare = script(name).size();
  return script(name, std::string(size - bare, ' '));
}

class ParticleEmitterResTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "SCRIPT" / "PSCRIPT");
    captured_boxes().clear();
  }
  void TearDown() override { particle_emitter_res.deinit(); }

  void put(const std::string& name, const std::string& text) {
    write_file(dir_ / "SCRIPT" / "PSCRIPT" / name, text);
  }
  std::vector<std::string> indexed() const {
    std::vector<std::string> names;
    for (int32_t n = 1; n <= particle_emitter_res.count(); ++n) {
      EXPECT_EQ(particle_emitter_res.record(n)->recno, n);
      names.emplace_back(particle_emitter_res.record(n)->file_name);
    }
    return names;
  }

  TempDir dir_;
};

TEST_F(ParticleEmitterResTest, AnEmptyOrMissingFolderGivesAnEmptyIndex) {
  ScopedCwd cwd(dir_.path());
  particle_emitter_res.init();
  EXPECT_EQ(particle_emitter_res.count(), 0);
  EXPECT_EQ(particle_emitter_res.loaded, 1);
  EXPECT_EQ(particle_emitter_res.find("dust.txt", true), 0);
  EXPECT_EQ(particle_emitter_res[1], nullptr);
  fs::remove_all(dir_ / "SCRIPT");
  particle_emitter_res.init();
  EXPECT_EQ(particle_emitter_res.count(), 0);
  EXPECT_EQ(particle_emitter_res.find("dust.txt", false), 0);
}

TEST_F(ParticleEmitterResTest, RecordsAreNumberedByNameWithCaseIgnored) {
  put("smoke.txt", script("smoke"));
  put("Dust.TXT", script("dust"));
  put("ash.txt", script("ash"));
  put("notes.doc", "not a script");
  ScopedCwd cwd(dir_.path());
  particle_emitter_res.init();
  EXPECT_EQ(indexed(), (std::vector<std::string>{"ash.txt", "Dust.TXT", "smoke.txt"}));

  struct Case {
    const char* name;
    int32_t recno;
  };
  for (const Case& c : {Case{"dust.txt", 2}, Case{"DUST.TXT", 2}, Case{"SMOKE.txt", 3}, Case{"dust", 0},
                        Case{"smoke", 0}, Case{"dust.tx", 0}, Case{"", 0}, Case{"notes.doc", 0}}) {
    EXPECT_EQ(particle_emitter_res.find(c.name, false), c.recno) << c.name;
  }
  EXPECT_EQ(particle_emitter_res.find(nullptr, true), 0);
  // A find without loading leaves the script unread.
  EXPECT_EQ(particle_emitter_res[2], nullptr);
  EXPECT_EQ(particle_emitter_res.find("dust.txt", true), 2);
  ASSERT_NE(particle_emitter_res[2], nullptr);
  EXPECT_STREQ(particle_emitter_res[2]->name(), "dust");
}

TEST_F(ParticleEmitterResTest, TheOrderDoesNotDependOnTheListing) {
  std::vector<std::string> names = {"b.txt", "A.txt", "a.txt", "_fog.txt", "c.TXT", "B2.txt", "ab.txt"};
  std::sort(names.begin(), names.end());
  std::vector<std::string> first;
  do {
    std::vector<std::string> listed = names;
    ParticleEmitterRes::sort_names(listed);
    if (first.empty()) first = listed;
    ASSERT_EQ(listed, first);
  } while (std::next_permutation(names.begin(), names.end()));
  // Letters compare as lower case, so "_" (0x5F) comes before them.
  EXPECT_EQ(first,
            (std::vector<std::string>{"_fog.txt", "A.txt", "a.txt", "ab.txt", "b.txt", "B2.txt", "c.TXT"}));
}

TEST_F(ParticleEmitterResTest, AScriptIsReadAndCompiledOnce) {
  put("dust.txt", script("dust"));
  ScopedCwd cwd(dir_.path());
  particle_emitter_res.init();
  ASSERT_TRUE(particle_emitter_res.load(1));
  ParticleEmitter* first = particle_emitter_res[1];
  ASSERT_NE(first, nullptr);
  // A changed file is not read again: the compiled script stays until the index is made anew.
  put("dust.txt", "broken");
  EXPECT_TRUE(particle_emitter_res.load(1));
  EXPECT_EQ(particle_emitter_res.find("DUST.txt", true), 1);
  EXPECT_EQ(particle_emitter_res[1], first);
  EXPECT_TRUE(captured_boxes().empty());
  EXPECT_FALSE(particle_emitter_res.load(0));
  EXPECT_FALSE(particle_emitter_res.load(2));
}

TEST_F(ParticleEmitterResTest, AFailingScriptIsReportedOnceAndNeverCountsAsLoaded) {
  put("bad.txt", "ParticleSystem \"bad\" 2.00 {\r\n}\r\n");
  ScopedCwd cwd(dir_.path());
  particle_emitter_res.init();
  EXPECT_FALSE(particle_emitter_res.load(1));
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("SCRIPT\\PSCRIPT\\bad.txt"), std::string::npos)
      << captured_boxes()[0].text;
  EXPECT_NE(captured_boxes()[0].text.find("Version number mismatched"), std::string::npos);
  // Mended on disk, it is still not compiled again, and says nothing more.
  put("bad.txt", script("bad"));
  EXPECT_FALSE(particle_emitter_res.load(1));
  EXPECT_EQ(particle_emitter_res.find("bad.txt", true), 1);
  EXPECT_EQ(particle_emitter_res[1], nullptr);
  EXPECT_EQ(captured_boxes().size(), 1u);
  // A new index reads it again.
  particle_emitter_res.init();
  EXPECT_TRUE(particle_emitter_res.load(1));
}

TEST_F(ParticleEmitterResTest, ScriptsOnBothSidesOfTheReadingBufferAreReadWhole) {
  // The brace that closes the script is its last byte: a short read fails the compile.
  put("edge.txt", script_of_size("edge", 65535));
  put("over.txt", script_of_size("over", 65536));
  put("small.txt", script("small"));
  ASSERT_EQ(fs::file_size(dir_ / "SCRIPT" / "PSCRIPT" / "edge.txt"), 65535u);
  ASSERT_EQ(fs::file_size(dir_ / "SCRIPT" / "PSCRIPT" / "over.txt"), 65536u);
  ScopedCwd cwd(dir_.path());
  particle_emitter_res.init();
  for (const char* name : {"over.txt", "edge.txt", "small.txt"}) {
    const int32_t n = particle_emitter_res.find(name, true);
    ASSERT_NE(n, 0) << name;
    ASSERT_NE(particle_emitter_res[n], nullptr) << name;
    EXPECT_EQ(particle_emitter_res[n]->sequences().size(), 1u) << name;
  }
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(ParticleEmitterResTest, ANameTooLongForItsRecordIsLeftOutWithAWarning) {
  const std::string longest = std::string(29, 'k') + ".txt";  // 33 characters
  const std::string too_long = std::string(30, 'l') + ".txt";
  put(longest, script("k"));
  put(too_long, script("l"));
  ScopedCwd cwd(dir_.path());
  particle_emitter_res.init();
  EXPECT_EQ(indexed(), std::vector<std::string>{longest});
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find(too_long), std::string::npos) << captured_boxes()[0].text;
  EXPECT_EQ(particle_emitter_res.find(too_long.c_str(), true), 0);
}

// Fault: nothing gave the compiler its model loader, so every script with model particles said its
// model was missing and drew none.
TEST_F(ParticleEmitterResTest, ModelParticlesFindTheirModels) {
  ScopedCwd cwd(sample_data_dir());
  particle_emitter_res.init();
  const int32_t n = particle_emitter_res.find("hit_spark.txt", true);
  ASSERT_NE(particle_emitter_res[n], nullptr);
  int models = 0;
  for (const auto& sequence : particle_emitter_res[n]->sequences()) {
    if (!sequence->is_model) continue;
    EXPECT_NE(sequence->model_definition, nullptr) << sequence->model_name;
    ++models;
  }
  EXPECT_GT(models, 0);
  EXPECT_TRUE(captured_boxes().empty());
  particle_emitter_res.deinit();
}

}  // namespace
