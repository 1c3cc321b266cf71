// Fragment files: reading, the faults a bad file is refused for, and writing back.
#include "platform/shaderlink/nvo_file.h"

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Parses; a refused text leaves its reason in *error.
bool parse(const std::string& text, std::vector<NvoFragment>* out, std::string* error) {
  // The error text lives outside this function and outlasts a call, so it is emptied first.
  // Without this, a reason left by an earlier parse could be taken for the result of this one.
  shaderlink_fail("");
  // The text comes from memory and the path serves as the prefix of the messages. The length is
  // passed separately, so a text with a NUL byte in it still reaches the parser whole.
  const bool ok = nvo_parse("SHADER\\test.nvo", text.data(), text.size(), out);
  *error = shaderlink_last_error();
  return ok;
}

TEST(NvoFile, ReadsFragmentsWithTheirInputsTemporariesConstantsAndCode) {
  // The sample mixes CR LF and LF line ends and finishes on an "end" with no line break after it,
  // so the parser must also close a block on an unfinished last line.
  const std::string text =
      "# comment before the header\r\n"
      "nvo 1\r\n"
      "\r\n"
      "fragment first\r\n"
      "input v0\r\n"
      "input v12\r\n"
      "writes r_pos\r\n"
      "constant c_one\r\n"
      "constant c_many indexed\r\n"
      "code\r\n"
      "  r_pos = $c_one + $c_many;\r\n"
      "\r\n"
      "  # not a comment inside code\r\n"
      "end\r\n"
      "  # a comment\r\n"
      "fragment second\n"  // LF line ends too
      "reads r_pos\n"
      "code\n"
      "\toPos = r_pos;\n"
      "end";
  std::vector<NvoFragment> f;
  std::string error;
  ASSERT_TRUE(parse(text, &f, &error)) << error;
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].name, "first");
  // Registers are stored as bare numbers, so "input v12" becomes 12, in the order the lines were
  // given.
  EXPECT_EQ(f[0].inputs, (std::vector<uint8_t>{0, 12}));
  EXPECT_EQ(f[0].writes, std::vector<std::string>{"r_pos"});
  ASSERT_EQ(f[0].constants.size(), 2u);
  EXPECT_EQ(f[0].constants[0].name, "c_one");
  EXPECT_FALSE(f[0].constants[0].indexed);
  EXPECT_EQ(f[0].constants[1].name, "c_many");
  EXPECT_TRUE(f[0].constants[1].indexed);
  // Between "code" and "end" the text is kept as written, with its indentation, blank line and "#"
  // line. Only the line ends change, from CR LF to LF, and the two marker lines are left out.
  EXPECT_EQ(f[0].code, "  r_pos = $c_one + $c_many;\n\n  # not a comment inside code\n");
  EXPECT_EQ(f[1].reads, std::vector<std::string>{"r_pos"});
  EXPECT_EQ(f[1].code, "\toPos = r_pos;\n");
}

TEST(NvoFile, RefusesBadFilesNamingTheFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const std::string head = "nvo 1\n";
  // Two faults carry no line number: an empty text, and a fragment that never got a code block. An
  // unclosed block is reported at the line of its "code" word, here 3, and not at the end of the
  // text. The NUL case gives its length of 11 by hand, because building a string from the bare
  // literal would stop at the NUL and drop the very byte under test.
  const Case cases[] = {
      {"empty", "", "SHADER\\test.nvo: not a fragment file (\"nvo 1\" expected)"},
      {"other header", "shader 1\n", "SHADER\\test.nvo: line 1: not a fragment file (\"nvo 1\" expected)"},
      {"other version", "nvo 2\n", "SHADER\\test.nvo: line 1: unknown fragment file version"},
      {"directive outside a fragment", head + "input v0\n",
       "SHADER\\test.nvo: line 2: \"input\" outside a fragment"},
      {"bad fragment name", head + "fragment 9lives\n", "SHADER\\test.nvo: line 2: bad fragment name"},
      {"name with a dash", head + "fragment a-b\n", "SHADER\\test.nvo: line 2: bad fragment name"},
      {"name too long", head + "fragment " + std::string(64, 'a') + "\n",
       "SHADER\\test.nvo: line 2: bad fragment name"},
      {"twice", head + "fragment a\ncode\nx;\nend\nfragment a\n",
       "SHADER\\test.nvo: line 6: fragment \"a\" defined twice"},
      {"register 16", head + "fragment a\ninput v16\n", "SHADER\\test.nvo: line 3: bad input register"},
      {"register letter", head + "fragment a\ninput r0\n", "SHADER\\test.nvo: line 3: bad input register"},
      {"register without number", head + "fragment a\ninput v\n",
       "SHADER\\test.nvo: line 3: bad input register"},
      {"constant option", head + "fragment a\nconstant c_x many\n", "SHADER\\test.nvo: line 3: bad constant"},
      {"constant twice", head + "fragment a\nconstant c_x\nconstant c_x indexed\n",
       "SHADER\\test.nvo: line 4: constant \"c_x\" declared twice"},
      {"temporary name", head + "fragment a\nreads r.x\n", "SHADER\\test.nvo: line 3: bad temporary name"},
      {"unknown directive", head + "fragment a\nuses c_x\n",
       "SHADER\\test.nvo: line 3: unknown directive \"uses\""},
      {"open code", head + "fragment a\ncode\n  oPos = v0;\n",
       "SHADER\\test.nvo: line 3: code block without \"end\""},
      {"second code", head + "fragment a\ncode\nx;\nend\ncode\n",
       "SHADER\\test.nvo: line 6: a second code block"},
      {"no code", head + "fragment a\ninput v0\n", "SHADER\\test.nvo: fragment \"a\" has no code"},
      {"undeclared constant", head + "fragment a\ncode\n  oPos = $c_x;\nend\n",
       "SHADER\\test.nvo: line 4: \"$c_x\" is not a declared constant"},
      {"high byte", head + "fragment a\ncode\n  // caf\xe9\nend\n",
       "SHADER\\test.nvo: line 4: a byte that is not printable text"},
      {"nul byte", head + std::string("fragment a\0", 11),
       "SHADER\\test.nvo: line 2: a byte that is not printable text"},
      {"lone carriage return", head + "fragment a\rcode\n",
       "SHADER\\test.nvo: line 2: a carriage return inside a line"},
  };
  for (const Case& c : cases) {
    std::vector<NvoFragment> f;
    std::string error;
    EXPECT_FALSE(parse(c.text, &f, &error)) << c.name;
    // The whole message is compared, not just the refusal, so a text turned down for some other
    // reason than the intended one fails here.
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(NvoFile, RefusesAFileLargerThanAnyFragmentFile) {
  // The filler is a single comment line, which the format otherwise accepts, so size is the only
  // ground for refusal. With the six bytes of the header the text is longer than the limit by
  // exactly that much.
  std::string text = "nvo 1\n" + std::string(NVO_MAX_FILE_SIZE, '#');
  std::string error;
  // No output list is passed, so the size must be checked before anything is stored.
  EXPECT_FALSE(parse(text, nullptr, &error));
  EXPECT_EQ(error, "SHADER\\test.nvo: the file is too large");
}

TEST(NvoFile, WritesTextThatReadsBackTheSame) {
  // This fragment fills every list and has one plain and one indexed constant, while the second
  // one leaves the lists empty, so both forms go through the writer.
  NvoFragment a;
  a.name = "skin";
  a.inputs = {0, 13};
  a.reads = {"r_in"};
  a.writes = {"r_out", "r_more"};
  a.constants = {{"c_a", false}, {"c_b", true}};
  a.code = "  r_out = $c_a;\n  r_more = $c_b;\n";
  NvoFragment b;
  b.name = "second";
  b.code = "  oPos = v0;\n";
  std::string text = nvo_format({a, b});
  EXPECT_EQ(text.substr(0, 7), "nvo 1\r\n");
  // With CR LF endings even a blank line reads CR LF CR LF, so two LF side by side would mean that
  // a CR was left out.
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << "every line ends in CR LF";
  std::vector<NvoFragment> back;
  std::string error;
  ASSERT_TRUE(parse(text, &back, &error)) << error;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, a.name);
  EXPECT_EQ(back[0].inputs, a.inputs);
  EXPECT_EQ(back[0].reads, a.reads);
  EXPECT_EQ(back[0].writes, a.writes);
  EXPECT_EQ(back[0].constants.size(), 2u);
  EXPECT_TRUE(back[0].constants[1].indexed);
  // The code went in with LF ends, was written with CR LF and must come back with LF, so equality
  // here covers both conversions.
  EXPECT_EQ(back[0].code, a.code);
  EXPECT_EQ(back[1].code, b.code);
}

}  // namespace
