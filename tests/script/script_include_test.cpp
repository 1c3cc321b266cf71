// SCRIPT("file"): one compiled root per file whatever its letter case, deleted with its last include;
// paths that leave the data folder, missing files and include cycles are mistakes of the includer.
#include "script/script_include.h"

#include <gtest/gtest.h>

#include "script/script.h"
#include "script/script_cache.h"
#include "script/script_statements.h"
#include "tests/script/script_test_support.h"
#include "tests/support/test_support.h"

namespace {

// script_cache is global, so it is set up before and emptied after each test. Scripts local to a
// test body are destroyed before TearDown runs.
class ScriptIncludes : public ::testing::Test {
 protected:
  void SetUp() override { script_cache.init(); }
  void TearDown() override { script_cache.clear(); }
  void file(const std::string& name, const std::string& text) { write_file(dir_ / name, text); }
  // Declared before cwd_, because members are destroyed in reverse order: the working folder scope
  // ends before the folder itself goes.
  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

// Statements count from 1. The answer is null both when there is no such statement and when it is
// of another kind; the kind is checked before the cast.
const ScriptInclude* include_of(const Script& s, int n) {
  const ScriptNode* node = s.statement(n);
  return node && node->kind() == ScriptNodeKind::include ? static_cast<const ScriptInclude*>(node) : nullptr;
}

TEST_F(ScriptIncludes, ShareOneRootDeletedWithTheLastIncluder) {
  file("inc.SCE", "\"inc\" { INT shared }");
  file("incEX.res", "[0001]\r\nHello\r\n~\r\n");
  CompiledScript first = compile_text("\"a\" {\nSCRIPT(\"inc.SCE\")\n}", "a.SCE");
  CompiledScript second = compile_text("\"b\" {\nINT x\nx = SCRIPT(\"INC.sce\")\n}", "b.SCE");
  ASSERT_EQ(first.answer, 1) << first.error();
  ASSERT_EQ(second.answer, 1) << second.error();
  const ScriptInclude* a = include_of(*first.script, 1);
  ASSERT_NE(a, nullptr);
  // The declaration INT x is not counted as a statement, so the assignment is statement 1.
  const auto* assign = static_cast<const Assignment*>(second.script->statement(1));
  const auto* b = static_cast<const ScriptInclude*>(assign->assigned->child.get());
  // The two scripts spell the name as "inc.SCE" and "INC.sce", yet both includes hold the same
  // record, with one reference each.
  EXPECT_EQ(a->record, b->record);
  EXPECT_EQ(script_cache.count(), 1);
  EXPECT_EQ(script_cache.references(a->record), 2);
  const Script* shared = script_cache.root(a->record);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->name(), "inc");
  EXPECT_EQ(shared->variable_count(), 1);
  ASSERT_NE(shared->dialog_text(), nullptr) << "the dialog text named up to the first full stop";
  EXPECT_EQ(shared->dialog_text()->count(), 1);

  first.script.reset();
  EXPECT_EQ(script_cache.count(), 1);
  second.script.reset();
  EXPECT_EQ(script_cache.count(), 0) << "deleted with its last includer";
}

TEST_F(ScriptIncludes, AnIncluderOutlivingTheCacheLeavesNewerRecordsAlone) {
  file("inc.SCE", "\"inc\" { }");
  file("other.SCE", "\"other\" { }");
  CompiledScript old = compile_text("\"a\" { SCRIPT(\"inc.SCE\") }", "a.SCE");
  ASSERT_EQ(old.answer, 1) << old.error();
  // Empties the cache while the old script still holds its record number, which the next include
  // is then given again.
  script_cache.clear();
  CompiledScript now = compile_text("\"b\" { SCRIPT(\"other.SCE\") }", "b.SCE");
  ASSERT_EQ(now.answer, 1) << now.error();
  const int32_t record = include_of(*now.script, 1)->record;
  EXPECT_EQ(record, include_of(*old.script, 1)->record) << "the same number, another record";
  // Destroying the old include must not release the record that now has its number. If the number
  // alone decided, the count would drop to 0 and the "other" root would be deleted under its
  // includer.
  old.script.reset();
  EXPECT_EQ(script_cache.references(record), 1);
  ASSERT_NE(script_cache.root(record), nullptr);
  EXPECT_EQ(script_cache.root(record)->name(), "other");
}

TEST_F(ScriptIncludes, ANameWithoutFullStopLoadsTheDialogTextOfTheWholeName) {
  file("plain", "\"plain\" { }");
  file("plainEX.res", "[7]\nx\n~\n");
  const CompiledScript r = compile_text("\"a\" { SCRIPT(\"plain\") }", "a.SCE");
  ASSERT_EQ(r.answer, 1) << r.error();
  const Script* root = script_cache.root(include_of(*r.script, 1)->record);
  ASSERT_NE(root->dialog_text(), nullptr);
  // The text is found by its key with the opening bracket but without the closing one; as the
  // first text it answers 1.
  EXPECT_EQ(root->dialog_text()->find("[7"), 1);
}

TEST_F(ScriptIncludes, RefusesPathsCyclesAndMissingFiles) {
  // No a.SCE is written to the folder: it is only the name given to the outer text. The cycle
  // through b and c must therefore be recognised from the chain of names, or the message would be
  // that a.SCE cannot be opened.
  file("self.SCE", "\"self\" {\nSCRIPT(\"SELF.sce\")\n}");
  file("b.SCE", "\"b\" {\n\nSCRIPT(\"c.SCE\")\n}");
  file("c.SCE", "\"c\" {\nSCRIPT(\"a.SCE\")\n}");
  file("broken.SCE", "\"broken\" {\nGOTO\n}");
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"a parent folder", "\"a\" {\nSCRIPT(\"..\\other\\x.SCE\")\n}",
       "a.SCE line:2 Script path leaves the data folder (..\\other\\x.SCE)"},
      {"a parent folder inside", "\"a\" {\nSCRIPT(\"SCRIPT/../../x.SCE\")\n}",
       "a.SCE line:2 Script path leaves the data folder (SCRIPT/../../x.SCE)"},
      {"an absolute path", "\"a\" {\nSCRIPT(\"/etc/passwd\")\n}",
       "a.SCE line:2 Script path leaves the data folder (/etc/passwd)"},
      {"a drive letter", "\"a\" {\nSCRIPT(\"C:x.SCE\")\n}",
       "a.SCE line:2 Script path leaves the data folder (C:x.SCE)"},
      {"a missing file", "\"a\" {\n\nSCRIPT(\"missing.SCE\")\n}",
       "a.SCE line:3 Cannot open script (missing.SCE)"},
      {"a script that includes itself", "\"a\" {\nSCRIPT(\"self.SCE\")\n}",
       "a.SCE line:2 Cannot compile script (self.SCE):\nself.SCE line:2 Script include cycle: self.SCE -> "
       "SELF.sce"},
      {"a cycle through others", "\"a\" {\nSCRIPT(\"b.SCE\")\n}",
       "a.SCE line:2 Cannot compile script (b.SCE):\nb.SCE line:3 Cannot compile script (c.SCE):\nc.SCE "
       "line:2 Script "
       "include cycle: a.SCE -> b.SCE -> c.SCE -> a.SCE"},
      {"an include that does not compile", "\"a\" {\nSCRIPT(\"broken.SCE\")\n}",
       "a.SCE line:2 Cannot compile script (broken.SCE):\nbroken.SCE line:3 Expecting ':' after Goto."},
  };
  for (const Case& c : cases) {
    const CompiledScript r = compile_text(c.text, "a.SCE");
    EXPECT_EQ(r.answer, 0) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
    EXPECT_EQ(script_cache.count(), 0) << c.what << ": a failed compile keeps no include";
    // The chain must be unwound after a failure too; names left in it would make the next case
    // report a cycle that is not there.
    EXPECT_TRUE(ScriptStatementCompile::include_chain().empty()) << c.what;
  }
}

TEST(ScriptIncludePath, StaysInsideTheDataFolder) {
  // Two full stops are refused only as a whole path component, so "x..y.SCE" and "a/..b/x" pass
  // while "a\..\x" does not. Both slashes separate components. The function judges the text alone;
  // none of these files is created.
  const std::pair<const char*, bool> cases[] = {
      {"SCRIPT\\SCENARIO\\x.SCE", true},
      {"x..y.SCE", true},
      {"a/..b/x", true},
      {"", false},
      {"..", false},
      {"a\\..\\x", false},
      {"\\x.SCE", false},
      {"D:\\x", false},
  };
  for (const auto& [path, inside] : cases) EXPECT_EQ(script_path_is_inside(path), inside) << path;
}

}  // namespace
