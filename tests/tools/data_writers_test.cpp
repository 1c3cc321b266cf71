// The builder's writers, pinned to the game's readers by round trips, and their source parsers.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/db.h"
#include "foundation/game_set.h"
#include "foundation/reslx.h"
#include "foundation/resx.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/db_writer.h"
#include "tools/build_data/game_set_writer.h"
#include "tools/build_data/resx_writer.h"
#include "tools/build_data/steps.h"

namespace {

using build_data::BuildError;
using build_data::Bytes;
using build_data::DbTable;
using build_data::PackEntry;

std::string str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
// Takes an explicit length because table fields are padded with blanks rather than ended by a
// zero, and pack names and data may hold zero bytes of their own.
std::string text(const uint8_t* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Fixture that works inside a fresh temporary directory, so the readers under test can open bare
// names such as "S.RES". dir_ must be declared before cwd_, which is built from its path; members
// are destroyed in reverse order, so cwd_ goes while dir_ is still alive. The directory listings
// that os::Path remembers are dropped at both ends, so one test's directory does not answer for
// another's.
class WriterTest : public ::testing::Test {
 protected:
  WriterTest() : cwd_(dir_.path()) { os::Path::forget_listings(); }
  ~WriterTest() override { os::Path::forget_listings(); }
  // Files have to be written through here, or followed by forget_listings(), before a reader opens
  // them: a listing remembered from before the write would not hold the new name.
  void put(const std::string& name, const Bytes& b) {
    write_file(dir_ / name, str(b));
    os::Path::forget_listings();
  }
  TempDir dir_;
  ScopedCwd cwd_;
};

// Writes the same entries in the short-name and the long-name format and looks each one up through
// the game's own readers. The entries include an empty one and one whose name fills all 8
// characters.
TEST_F(WriterTest, PacksRoundTripThroughTheReaders) {
  std::vector<PackEntry> entries = {
      {"B", bytes_of("bee")}, {"A", bytes_of("")}, {"12345678", Bytes(1000, 7)}};
  Bytes short_pack = build_data::write_resx(entries);
  // i16 count, 13-byte index entries (one extra), then the data in index order.
  ASSERT_EQ(short_pack.size(), 2 + 13 * 4 + 3 + 0 + 1000u);
  // The count is 3 although the index has four entries: the extra one is not counted.
  EXPECT_EQ(short_pack[0], 3);
  // The index starts right after the two count bytes, so byte 2 is the first letter of the first
  // entry's name. The explicit length keeps the zero after "B" in the expected string.
  EXPECT_EQ(text(&short_pack[2], 2), std::string("B\0", 2));
  put("S.RES", short_pack);
  Resx s("S.RES", 0, 0);
  // Added only after the short pack was written, because that format refuses names over 8
  // characters. At 33 characters this is the longest name the long format takes.
  entries.push_back({"a_long_name_of_33_characters_here", bytes_of("long")});
  put("L.RES", build_data::write_reslx(entries));
  Reslx l("L.RES", 0, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    for (ResPack* pack : {static_cast<ResPack*>(&s), static_cast<ResPack*>(&l)}) {
      // The short pack was written from the first three entries only, so the long name is looked
      // up in the other pack alone.
      if (pack == &s && e.name.size() > 8) continue;
      int n = pack->find(e.name.c_str());
      // Entries keep the order they were given in and are numbered from 1: "12345678", at index 2,
      // must be found as 3.
      ASSERT_EQ(n, static_cast<int>(i) + 1);
      ASSERT_EQ(pack->size(n), e.data.size());
      if (!e.data.empty()) {
        EXPECT_EQ(text(pack->load(n), e.data.size()), str(e.data));
      }
    }
  }
}

// Pins the name limits from both sides: 9 characters are too many for the short format, while the
// long format takes 33 and refuses 34. Empty and repeated names are refused too.
TEST(PackWriter, RefusesBadNames) {
  EXPECT_THROW(build_data::write_resx({{"NINECHARS", {}}}), BuildError);
  EXPECT_THROW(build_data::write_resx({{"", {}}}), BuildError);
  EXPECT_THROW(build_data::write_resx({{"A", {}}, {"A", {}}}), BuildError);
  EXPECT_THROW(build_data::write_reslx({{std::string(34, 'x'), {}}}), BuildError);
  EXPECT_NO_THROW(build_data::write_reslx({{std::string(33, 'x'), {}}}));
}

TEST_F(WriterTest, TablesRoundTripThroughTheReader) {
  // The source mixes what the parser must accept: a comment, a blank line, CRLF ends, an empty
  // value, and quoted values holding blanks, a bar or doubled quotes.
  DbTable t = build_data::parse_table_text(
      "# a comment\r\n"
      "NAME C 8 | COUNT N 5.2 | WIDE C 300\r\n"
      "\r\n"
      "sword | 1.5 | \"  padded  \"\r\n"
      "bow   |     | Pr\xC3\xA9 \"quoted\"\r\n"
      "\"a|b\" | -3 | \"say \"\"hi\"\"\"\r\n",
      "items.tbl");
  put("T.DBF", build_data::write_db(t));
  Db db("T.DBF", 1, 1);
  ASSERT_EQ(db.rec_count(), 3);
  // A width of 300 does not fit in one byte, so this shows that wide fields survive the round
  // trip.
  EXPECT_EQ(db.field_width("WIDE"), 300);
  EXPECT_EQ(db.field_width("COUNT"), 5);
  EXPECT_EQ(db.field_decimals("COUNT"), 2);
  int count = db.field_offset("COUNT"), wide = db.field_offset("WIDE");
  EXPECT_EQ(text(db.record(1), 8), "sword   ");
  EXPECT_EQ(text(db.record(1) + count, 5), "  1.5");  // numbers to the right
  // Quotes keep the blanks inside them: two before the word and two after it, and the field's own
  // padding follows.
  EXPECT_EQ(text(db.record(1) + wide, 12), "  padded    ");
  // A number left out is stored as blanks, not as zero.
  EXPECT_EQ(text(db.record(2) + count, 5), "     ");
  // The two UTF-8 bytes of the accented letter become one byte, and quotes that do not open the
  // value stay as plain characters.
  EXPECT_EQ(text(db.record(2) + wide, 12), "Pr\x82 \"quoted\"");  // code page 850
  // A bar inside quotes belongs to the value instead of starting the next field.
  EXPECT_EQ(text(db.record(3), 8), "a|b     ");
  EXPECT_EQ(text(db.record(3) + wide, 10), "say \"hi\"  ");
}

TEST(TableSource, ErrorsNameTheFileAndLine) {
  struct Case {
    const char* label;
    const char* source;
    const char* message;
  } cases[] = {
      {"no field line", "# only a comment\n", "t.tbl: no field line"},
      {"bad field", "NAME C\n", "t.tbl:1: field \"NAME C\" is not NAME TYPE WIDTH"},
      {"bad width", "NAME C x\n", "t.tbl:1: bad width \"x\""},
      {"long field name", "ELEVENCHARS C 3\n", "t.tbl:1: field name ELEVENCHARS longer than 10"},
      {"field twice", "A C 1 | A C 1\n", "t.tbl:1: field A twice"},
      {"too few values", "A C 1 | B C 1\nx\n", "t.tbl:2: 1 values for 2 fields"},
      {"too wide", "A C 2\nabc\n", "t.tbl:2: field A: \"abc\" is wider than 2"},
      {"not a number", "A N 3\nx1\n", "t.tbl:2: field A: \"x1\" is not a number"},
      {"open quote", "A C 3\n\"ab\n", "t.tbl:2: missing closing quote"},
      {"text after quote", "A C 3\n\"a\" b\n", "t.tbl:2: text after a closing quote"},
      {"outside code page 850", "A C 3\n\xE2\x82\xAC\n",
       "t.tbl:2: text \"\xE2\x82\xAC\" has a character outside code page 850"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      build_data::parse_table_text(c.source, "t.tbl");
      // Reached only when the parser accepts a faulty source; the loop still goes on to the
      // remaining cases.
      ADD_FAILURE() << "no error";
    } catch (const BuildError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(WriterTest, GameSetsRoundTripThroughGameSet) {
  DbTable items;
  items.fields = {{"ITEM", 'C', 4, 0}};
  items.rows = {{"axe"}};
  put("RESOURCE/MY.SET",
      build_data::write_game_set({{"ITEMS", build_data::write_db(items)},
                                  {"HEADER", build_data::write_db(build_data::game_set_header(
                                                 "MY", "A title of sixty characters at most"))}}));
  GameSet set;
  set.init();
  // find() numbers the sets from 1, while the sets array starts at 0, so set 1 is sets[0].
  ASSERT_EQ(set.find("MY"), 1);
  EXPECT_STREQ(set.sets[0].title, "A title of sixty characters at most");
  set.select(1);
  EXPECT_EQ(text(set.table("ITEMS")->record(1), 4), "axe ");
  // The writer sorts the entries by name.
  EXPECT_STREQ(set.pack.entry(1)->name, "HEADER");
  set.free();
  // The refused set holds a single empty ITEMS entry and no HEADER.
  EXPECT_THROW(build_data::write_game_set({{"ITEMS", {}}}), BuildError);
}

// add() answers the offset of the blob's size, a 4-byte little-endian number with the data right
// behind it. "ab" takes 4 + 2 bytes from offset 0, so "xyz" starts at 6 and the whole is 6 + 4 + 3
// = 13 bytes.
TEST(ResdbWriter, BlobsFollowTheirSizes) {
  build_data::ResdbWriter w;
  EXPECT_EQ(w.add(bytes_of("ab")), 0u);
  EXPECT_EQ(w.add(bytes_of("xyz")), 6u);
  EXPECT_EQ(str(w.bytes()), std::string("\2\0\0\0ab\3\0\0\0xyz", 13));
}

TEST(Utf8ToCp850, ConvertsTheCodePageCharacters) {
  EXPECT_EQ(build_data::utf8_to_cp850("plain"), "plain");
  EXPECT_EQ(build_data::utf8_to_cp850("\xC3\xA9\xC3\x9F\xC2\xA0"), "\x82\xE1\xFF");  // e acute, sharp s, nbsp
  // A lead byte needs a continuation byte after it: first the text ends too early, then 0x41
  // follows, which is not one.
  EXPECT_THROW(build_data::utf8_to_cp850("\xC3"), BuildError);
  EXPECT_THROW(build_data::utf8_to_cp850("\xC3\x41"), BuildError);
}

}  // namespace

namespace {

// Runs one build step by its name. A BuildError passes through to the caller, which the tests
// below rely on. FAIL leaves only this helper, so after an unknown name the calling test carries
// on with the failure recorded.
void run_step(const char* name, build_data::Builder& b) {
  for (const auto& step : build_data::build_steps())
    if (!std::strcmp(step.name, name)) return step.run(b);
  FAIL() << "no step " << name;
}

TEST_F(WriterTest, EarlierStepsAddTablesToTheGameSets) {
  write_file(dir_ / "src" / "sets" / "STD" / "HEADER.tbl", "NAME C 8 | TITLE C 60\nSTD | Standard\n");
  write_file(dir_ / "src" / "sets" / "STD" / "ITEMS.tbl", "ITEM C 4\naxe\n");
  DbTable sounds;
  sounds.fields = {{"NAME", 'C', 8, 0}};
  sounds.rows = {{"CLICK"}};
  {
    build_data::Builder b(dir_ / "src", dir_ / "out", {});
    b.add_set_table("STD", "SOUND", build_data::write_db(sounds));
    // A second table of the same name is refused at once, before any step runs.
    EXPECT_THROW(b.add_set_table("STD", "SOUND", {}), BuildError);
    run_step("step_game_sets", b);
    EXPECT_EQ(b.written(), (std::set<std::string>{"RESOURCE/STD.SET"}));
  }
  ScopedCwd out(dir_ / "out");
  // The working directory has changed, so listings remembered for relative paths no longer apply.
  os::Path::forget_listings();
  Resx pack("RESOURCE\\STD.SET", 0, 0);
  // HEADER and ITEMS come from the source folder and SOUND from the call above.
  EXPECT_EQ(pack.entry_count(), 3);
  Db db;
  db.open_image(pack.load_by_name("SOUND"), pack.size_by_name("SOUND"), 1, "SOUND");
  EXPECT_EQ(text(db.record(1), 8), "CLICK   ");

  build_data::Builder twice(dir_ / "src", dir_ / "out2", {});
  // A clash with a source table, here ITEMS.tbl, shows only when the step runs; the call itself
  // must not throw. The same holds for the set without a source folder below.
  twice.add_set_table("STD", "ITEMS", build_data::write_db(sounds));
  EXPECT_THROW(run_step("step_game_sets", twice), BuildError);
  build_data::Builder unknown(dir_ / "src", dir_ / "out3", {});
  unknown.add_set_table("NOSET", "SOUND", build_data::write_db(sounds));
  EXPECT_THROW(run_step("step_game_sets", unknown), BuildError);
}

// The list of registered models writes each description again at another path: the same bytes as the
// description's own model, the skeleton beside a skinned one; a faulty line stops the build naming it.
TEST_F(WriterTest, RegisteredModelsAreTheirDescriptionsAtOtherPaths) {
  const auto src = dir_ / "src";
  write_file(
      src / "models" / "CRATE.txt",
      "model MODEL\\CRATE\nkind static\nmaterial wood #A07040\nbox wood centre 0 0 10 size 20 20 20\n");
  write_file(src / "models" / "ARM.txt",
             "model MODEL\\ARM\nkind skinned\nmaterial skin #D0A080\nbone \"Bip01\" parent - at 0 0 0\n"
             "bone \"arm\" parent \"Bip01\" at 0 0 10\nbox skin centre 0 0 20 size 4 4 20 bone \"arm\"\n");
  // The list may hold comments, blank lines, runs of blanks between the two names and a comment
  // after them.
  write_file(src / "models" / "registered" / "PATHS.txt",
             "# the copies\nITEM\\CRATE  CRATE\n\nUNIT\\ARM   ARM   # the arm\n");
  {
    build_data::Builder b(src, dir_ / "out", {});
    run_step("step_models", b);
    run_step("step_registered_models", b);
    // The kind decides the files: a static model gives one .SMO, a skinned one an .AM1 and an
    // .AM3, at the original path and again at the registered one.
    EXPECT_EQ(b.written(), (std::set<std::string>{"MODEL/CRATE.SMO", "MODEL/ARM.AM1", "MODEL/ARM.AM3",
                                                  "ITEM/CRATE.SMO", "UNIT/ARM.AM1", "UNIT/ARM.AM3"}));
  }
  const auto out = dir_ / "out";
  EXPECT_EQ(read_file(out / "ITEM" / "CRATE.SMO"), read_file(out / "MODEL" / "CRATE.SMO"));
  EXPECT_EQ(read_file(out / "UNIT" / "ARM.AM1"), read_file(out / "MODEL" / "ARM.AM1"));
  EXPECT_EQ(read_file(out / "UNIT" / "ARM.AM3"), read_file(out / "MODEL" / "ARM.AM3"));

  struct Case {
    const char* line;
    const char* message;
  };
  const Case faults[] = {
      {"UNIT\\LEG LEG", "models/registered/PATHS.txt:1: no model description models/LEG.txt"},
      {"UNIT\\LEG", "models/registered/PATHS.txt:1: a line names a data path and a model description"},
      {"UNIT\\LEG ARM ARM",
       "models/registered/PATHS.txt:1: a line names a data path and a model description"},
  };
  int n = 0;
  for (const Case& c : faults) {
    SCOPED_TRACE(c.line);
    write_file(src / "models" / "registered" / "PATHS.txt", std::string(c.line) + "\n");
    // Each case gets a new builder and its own output folder, fault1 to fault3, so nothing carries
    // over from the case before.
    build_data::Builder b(src, dir_ / ("fault" + std::to_string(++n)), {});
    try {
      run_step("step_registered_models", b);
      ADD_FAILURE() << "no error";
    } catch (const BuildError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
