// dBASE tables read from files and images made by the builder's table writer, and Db's own writers.
#include "foundation/db.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/os_path.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"
#include "tools/build_data/db_writer.h"

namespace {

using build_data::Bytes;
using build_data::DbTable;

// Keeps zero bytes, so whole files can be compared as strings.
std::string str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
// Record data is blank-padded and has no terminator, so the length must be given. A null record
// becomes "<null>", which fails the comparison instead of crashing the test.
std::string rec(const uint8_t* p, size_t n) {
  return p ? std::string(reinterpret_cast<const char*>(p), n) : "<null>";
}

// The table most tests here start from. A record is 1 deletion flag + 6 + 4 + 300 = 311 bytes, and
// the header takes 32 * 3 + 33 = 129. The width of 300 does not fit one byte, and the mixed-case
// "Notes" exercises name lookup. deleted_rows counts from 0, so its 1 marks record 2.
DbTable three_rows() {
  DbTable t;
  t.fields = {{"NAME", 'C', 6, 0}, {"COUNT", 'N', 4, 0}, {"Notes", 'C', 300, 0}};
  t.rows = {{"one", "1", "first"}, {"two", "22", "second"}, {"three", "333", "third"}};
  t.deleted_rows = {1};
  return t;
}

using DbTest = TempFolderTest;

// Opens the table in each way the reader offers: file record by record, file whole, image.
struct Way {
  const char* label;
  int kind;  // 0 file, 1 in memory, 2 image
};
const Way ways[] = {{"file", 0}, {"in memory", 1}, {"image", 2}};

// For the two file ways, kind is passed straight on as open's in-memory argument, so the values 0
// and 1 must stay as they are. An image gets the path too, because error messages name the table
// by it.
void open_way(Db& db, const Way& w, const char* path, const std::string& image, int with_fields) {
  if (w.kind == 2)
    db.open_image(reinterpret_cast<const uint8_t*>(image.data()), static_cast<uint32_t>(image.size()),
                  with_fields, path);
  else
    db.open(path, w.kind, with_fields);
}

TEST_F(DbTest, ReadsRecordsByPositionInEveryWay) {
  Bytes file = build_data::write_db(three_rows());
  put("T.DBF", file);
  std::string image = str(file);
  for (const auto& w : ways) {
    SCOPED_TRACE(w.label);
    Db db;
    open_way(db, w, "T.DBF", image, 0);
    EXPECT_EQ(db.rec_count(), 3);
    // 6 + 4 + 300 bytes; the deletion flag is not counted, and record() points just behind it.
    EXPECT_EQ(db.data_length(), 310);
    // Text is padded on the right and numbers on the left: "three " followed by " 333".
    EXPECT_EQ(rec(db.record(3), 10), "three  333");
    EXPECT_EQ(rec(db.record(2), 10), "two     22");  // marked deleted, still returned
    EXPECT_EQ(rec(db.record(0), 10), "one      1");  // the cursor record right after opening
    EXPECT_EQ(db.record(4), nullptr);
    EXPECT_EQ(db.record(-1), db.record(1));
    EXPECT_EQ(rec(db.record(3) + 10, 5), "third");
  }
}

TEST_F(DbTest, ReadsFieldsByColumnName) {
  Bytes file = build_data::write_db(three_rows());
  put("T.DBF", file);
  std::string image = str(file);
  for (const auto& w : ways) {
    SCOPED_TRACE(w.label);
    Db db;
    open_way(db, w, "T.DBF", image, 1);
    ASSERT_EQ(db.field_count(), 3);
    // Column names are matched without regard to case, in the question as well as in the stored
    // name.
    EXPECT_EQ(db.field_type("name"), 'C');
    EXPECT_EQ(db.field_type("COUNT"), 'N');
    EXPECT_EQ(db.field_type("NOTES"), 'C');
    EXPECT_EQ(db.field_type("MISSING"), 0);
    EXPECT_EQ(db.field_offset("COUNT"), 6);
    EXPECT_EQ(db.field_offset("notes"), 10);
    // An unknown column gives offset -1, because 0 is the valid offset of the first column;
    // field_type can use 0 for the same case.
    EXPECT_EQ(db.field_offset("MISSING"), -1);
    EXPECT_EQ(db.field_width("Notes"), 300);  // the two bytes as one u16 width
    EXPECT_EQ(db.field_width("COUNT"), 4);
    EXPECT_EQ(db.field_decimals("COUNT"), 0);
    // A character column has no decimals and answers -1, which keeps it apart from a numeric
    // column with 0.
    EXPECT_EQ(db.field_decimals("NAME"), -1);
    int at = db.field_offset("COUNT");
    EXPECT_EQ(rec(db.record(2) + at, db.field_width("COUNT")), "  22");
    EXPECT_STREQ(db.field_desc(0)->name, "NAME");
    EXPECT_EQ(db.field_desc(3), nullptr);
  }
  Db bare;
  // Opened without descriptors, the table answers -1 for count and type. That differs from the 0
  // given for a column missing from descriptors that were read.
  bare.open("T.DBF", 1, 0);
  EXPECT_EQ(bare.field_count(), -1);
  EXPECT_EQ(bare.field_type("NAME"), -1);
}

TEST_F(DbTest, FileModeReadsARecordAgainOnlyWhenAnotherWasRead) {
  Bytes file = build_data::write_db(three_rows());
  put("T.DBF", file);
  Db db("T.DBF", 0, 0);
  // 129 header bytes, the 311 of record 1 and the deletion flag of record 2 put the data at 441.
  size_t at2 = (32 * 3 + 33) + 311 + 1;  // record 2's data
  EXPECT_EQ(rec(db.record(2), 3), "two");
  // Changes the file while it is open. The next read still answers from the buffered record 2;
  // only after record 3 has taken its place is the file read again and the new text seen.
  patch("T.DBF", at2, "TWO");
  EXPECT_EQ(rec(db.record(2), 3), "two");
  EXPECT_EQ(rec(db.record(3), 3), "thr");
  EXPECT_EQ(rec(db.record(2), 3), "TWO");
}

TEST_F(DbTest, ReadsATableWithoutItsEndMark) {
  Bytes file = build_data::write_db(three_rows());
  // Drops the single end mark byte. The last record is still complete and must be read to its last
  // blank, from disk and from memory.
  file.pop_back();
  put("T.DBF", file);
  for (int in_memory = 0; in_memory <= 1; ++in_memory) {
    Db db("T.DBF", in_memory, 1);
    EXPECT_EQ(rec(db.record(3), 310), "three  333third" + std::string(295, ' '));
  }
}

TEST_F(DbTest, MissingTableIsFatal) {
  Db db;
  EXPECT_FATAL(db.open("NONE.DBF", 1, 1), "Error opening file NONE.DBF.");
}

// Bad tables: header length, record length and count, and field layout are checked.
TEST_F(DbTest, DamagedTablesAreFatalWithTheName) {
  DbTable t = three_rows();
  Bytes good = build_data::write_db(t);
  // Overwrites a few bytes in a copy of the good table, so each case has one fault only. Bytes 4
  // to 7 hold the record count, 8 and 9 the header length, 10 and 11 the record length, low byte
  // first. Descriptors start at 32 and take 32 bytes each, with the field's position at +12 and
  // its width at +16.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  // Positions in the messages count the deletion flag as byte 0. Notes moved to 200 ends at 200 +
  // 300 - 1 = 499; widened to 0x7fff it ends at 11 + 32767 - 1 = 32777. The unnamed field is
  // placed at 0x136 = 310 and ends at 313, and since it has no name the message gives its number.
  struct Case {
    const char* label;
    Bytes file;
    const char* why;
    bool field_fault = false;  // found only when the descriptors are read
  } cases[] = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 20), "shorter than its header"},
      {"record count too large", with(4, {4, 0, 0, 0}), "the records do not fit the file"},
      {"huge record count", with(4, {0xff, 0xff, 0xff, 0xff}), "the records do not fit the file"},
      {"header length past the end", with(8, {0xff, 0xff}), "bad header length"},
      {"header length too small", with(8, {10, 0}), "bad header length"},
      {"record length zero", with(10, {0, 0}), "bad record length"},
      {"records cut short", Bytes(good.begin(), good.end() - 20), "the records do not fit the file"},
      {"field past the record", with(32 + 64 + 12, {200, 0, 0, 0}),
       "field Notes, bytes 200 to 499, runs past the 311-byte record", true},
      {"field at position 0", with(32 + 12, {0, 0, 0, 0}), "field NAME starts on the deletion flag (byte 0)",
       true},
      {"field too wide", with(32 + 64 + 16, {0xff, 0x7f}),
       "field Notes, bytes 11 to 32777, runs past the 311-byte record", true},
      {"unnamed field", with(32 + 32, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'N', 0x36, 1, 0, 0}),
       "field 2, bytes 310 to 313, runs past the 311-byte record", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    put("BAD.DBF", c.file);
    std::string image = str(c.file);
    for (const auto& w : ways) {
      SCOPED_TRACE(w.label);
      Db db;
      // with_fields is 1 here so that the layout faults are reached too; the header faults show
      // the same message in all three ways.
      EXPECT_FATAL(open_way(db, w, "BAD.DBF", image, 1),
                   std::string("Invalid dBASE table BAD.DBF: ") + c.why + ".");
      // After a fatal open the object has no records to hand out, whatever was read before the
      // fault was found.
      EXPECT_EQ(db.record(1), nullptr);
      if (c.field_fault) {
        // Without the descriptors the layout is not looked at.
        Db plain;
        open_way(plain, w, "BAD.DBF", image, 0);
        EXPECT_NE(plain.record(3), nullptr);
      }
    }
  }
}

// ---- Db's writers ----

TEST_F(DbTest, WritersNeedDescriptorsAndRecordsInMemory) {
  put("T.DBF", build_data::write_db(three_rows()));
  // Each of the two tables lacks one condition only: this one has its records in memory but no
  // descriptors, the next has descriptors but reads from disk.
  Db no_fields("T.DBF", 1, 0);
  EXPECT_FATAL(no_fields.save("OUT.DBF"), "Cannot write DataBase");
  Db on_disk("T.DBF", 0, 1);
  EXPECT_FATAL(on_disk.save("OUT.DBF"), "Cannot write DataBase");
}

TEST_F(DbTest, SaveWritesTheSameTable) {
  Bytes file = build_data::write_db(three_rows());
  put("T.DBF", file);
  Db db("T.DBF", 1, 1);
  ASSERT_EQ(db.save("OUT.DBF"), 1);
  std::string out = read_file(dir_ / "OUT.DBF");
  // The deletion flags are written blank; everything else is as read.
  Bytes want = file;
  // 129 + 311 = 440 is the deletion flag of record 2, the one record marked deleted, so saving
  // brings it back as a live one.
  want[(32 * 3 + 33) + 311] = ' ';
  EXPECT_EQ(out, str(want));
}

TEST_F(DbTest, SaveWithAndWithoutARecord) {
  put("T.DBF", build_data::write_db(three_rows()));
  Db db("T.DBF", 1, 1);
  // 10 + 300 = 310 bytes, exactly data_length(). The caller passes the data without a deletion
  // flag.
  std::string extra = "four  4444" + std::string(300, 'x');
  ASSERT_EQ(db.save_with_record(reinterpret_cast<const uint8_t*>(extra.data()), "PLUS.DBF"), 1);
  ASSERT_EQ(db.save_without_record(2, "MINUS.DBF"), 1);
  // Record numbers run from 1 to 3 here; anything outside is refused with 0 and is not fatal.
  EXPECT_EQ(db.save_without_record(4, "BAD.DBF"), 0);
  EXPECT_EQ(db.save_without_record(0, "BAD.DBF"), 0);
  // Has to come after the writes and before the new tables are opened by name.
  os::Path::forget_listings();
  Db plus("PLUS.DBF", 1, 1);
  EXPECT_EQ(plus.rec_count(), 4);
  EXPECT_EQ(rec(plus.record(4), 310), extra);
  // Neither writer alters the open table: MINUS has 3 - 1 = 2 records, without the one just added
  // to PLUS. Record 3 has moved up to position 2.
  Db minus("MINUS.DBF", 1, 1);
  EXPECT_EQ(minus.rec_count(), 2);
  EXPECT_EQ(rec(minus.record(2), 5), "three");
}

TEST_F(DbTest, AddAndRemoveFields) {
  put("T.DBF", build_data::write_db(three_rows()));
  Db db("T.DBF", 1, 1);
  // The results go to new files and db keeps its three columns, so the removal below starts from
  // the original layout and not from the widened one.
  ASSERT_EQ(db.make_field("EXTRA_FIELD_LONG", 'C', 5, "ADD.DBF"), 1);
  ASSERT_EQ(db.remove_field("count", "REMOVE.DBF"), 1);
  EXPECT_EQ(db.remove_field("NOTHING", "X.DBF"), 0);
  os::Path::forget_listings();

  Db add("ADD.DBF", 1, 1);
  EXPECT_EQ(add.field_count(), 4);
  EXPECT_EQ(add.field_offset("EXTRA_FIELD"), 310);  // name cut to 11 characters
  EXPECT_EQ(add.field_width("EXTRA_FIELD"), 5);
  // The new column stands behind the old data and is blank in the records that existed before.
  EXPECT_EQ(rec(add.record(1) + 310, 5), "     ");
  EXPECT_EQ(rec(add.record(3), 10), "three  333");

  Db rem("REMOVE.DBF", 1, 1);
  EXPECT_EQ(rem.field_count(), 2);
  // COUNT was 4 wide, so the offset goes from 10 to 6 and the data length from 310 to 306.
  EXPECT_EQ(rem.field_offset("NOTES"), 6);  // moved up by the removed width
  EXPECT_EQ(rem.data_length(), 306);
  EXPECT_EQ(rec(rem.record(2), 12), "two   second");
}

}  // namespace
