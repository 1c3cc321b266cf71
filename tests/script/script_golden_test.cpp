// The dump of every sample script and of the test script that uses every construct, against the
// golden files beside this test (TESS_UPDATE_REFERENCES=1 writes them anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "script/script.h"
#include "script/script_cache.h"
#include "script/script_dump.h"
#include "tests/support/test_support.h"

namespace {

// Compiles a script file of the current folder as the battle does and dumps it.
std::string dump_file(const std::string& path) {
  // Only the copy used for reading gets forward slashes. The compiler and the dialog loader
  // receive the path with its backslashes, as a script would name it.
  Script script;
  std::string local = path;
  for (char& c : local)
    if (c == '\\') c = '/';
  const std::string text = read_file(local);
  if (!ScriptStatementCompile::compile(script, text.c_str(), path.c_str()))
    return "ERROR " + script.compile_error();
  // Cut at the last full stop: "SCRIPT\SCENARIO\s01_p1.SCE" is passed as "SCRIPT\SCENARIO\s01_p1".
  script.load_dialog_text(path.substr(0, path.rfind('.')).c_str());
  return script_dump(script);
}

void expect_golden(const std::string& dump, const std::string& name) {
  const auto golden = source_dir() / "tests/script/fixtures" / (name + ".dump");
  // If the variable is set, even to an empty value, the dump replaces the golden file and nothing
  // is compared.
  if (std::getenv("TESS_UPDATE_REFERENCES")) {
    write_file(golden, dump);
    return;
  }
  EXPECT_EQ(dump, read_file(golden)) << name;
}

TEST(ScriptGolden, SampleScriptsCompileToTheirDumps) {
  ScopedCwd cwd(sample_data_dir());
  script_cache.init();
  for (const char* name :
       {"s01_p1", "s01_p1_des", "s01_p2", "s01_p2_des", "s01_shared", "s05_p1", "s05_p1_des"}) {
    const std::string dump = dump_file(std::string("SCRIPT\\SCENARIO\\") + name + ".SCE");
    // A failed compile gives a dump that starts with "ERROR" and fails here. This check and the
    // next also hold while the golden files are being rewritten, when expect_golden compares
    // nothing.
    EXPECT_EQ(dump.rfind("Script \"", 0), 0u) << dump;
    EXPECT_NE(dump.find("Dialog texts:"), std::string::npos) << name << " has its dialog texts";
    expect_golden(dump, name);
  }
  // dump_file destroys its script on return, which must release every include it held.
  EXPECT_EQ(script_cache.count(), 0);
  EXPECT_TRUE(captured_boxes().empty());
}

TEST(ScriptGolden, TheTestScriptUsesEveryConstruct) {
  ScopedCwd cwd(source_dir() / "tests/script/fixtures");
  script_cache.init();
  const std::string dump = dump_file("every_construct.SCE");
  // Names each construct by itself, so a fixture that loses one fails even if its golden file was
  // rewritten to match.
  for (const char* kind :
       {"IdBlock",         "InitBlock",      "ResetBlock",    "SpeakerStatement", "UnitStatement",
        "ObjectStatement", "WaitBlock",      "GotoStatement", "ExitStatement",    "ChoiceStatement",
        "IfStatement",     "ElseBlock",      "ValueNode",     "VariableDecl",     "Assignment",
        "CallStatement",   "FuncCall",       "DialogCall",    "CameraCall",       "ActionCall",
        "ScriptInclude",   "MathExpression", "Constant int",  "Constant real",    "Constant string",
        "Constant vector"})
    EXPECT_NE(dump.find(kind), std::string::npos) << kind;
  expect_golden(dump, "every_construct");
  EXPECT_EQ(script_cache.count(), 0);
}

}  // namespace
