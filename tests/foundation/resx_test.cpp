// Resource packs (Resx, Reslx) and blob files (Resdb), read from packs made by the builder's writers.
#include "foundation/resx.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/engine_system.h"
#include "foundation/resdb.h"
#include "foundation/reslx.h"
#include "foundation/shared_buffer.h"
#include "platform/os/os_path.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"
#include "tools/build_data/db_writer.h"
#include "tools/build_data/resx_writer.h"

namespace {

using build_data::Bytes;
using build_data::PackEntry;

std::string str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
// Byte i is seed + 7i modulo 256, so pattern(300, 1) begins 1, 8, 15. Since 7 is odd, values
// repeat only after 256 bytes, and data read from a slightly wrong offset does not match.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// The engine system object's shared buffer: the application object's, or, when there is none,
// that of one made for the test.
class SharedBuffer {
 public:
  // Builds an engine system only when no shared buffer exists yet. The object has to live as long
  // as the packs that read into that buffer, so tests declare it before them.
  SharedBuffer() {
    if (!shared_file_buffer.get()) local_ = std::make_unique<EngineSystem>();
  }
  uint8_t* get() const { return shared_file_buffer.get(); }

 private:
  std::unique_ptr<EngineSystem> local_;
};

using PackTest = TempFolderTest;

// Entries in an order that is not sorted, with names differing only in case.
std::vector<PackEntry> mixed_entries() {
  // MID has no data, so an entry of size 0 must still be found and loaded.
  return {{"zeta", bytes_of("last")},   {"ALPHA", bytes_of("first entry")},
          {"alpha", bytes_of("lower")}, {"MID", bytes_of("")},
          {"B", pattern(300, 1)},       {"Q", bytes_of("q")}};
}

// The two flags are passed on to open. Whole keeps the file's data in memory, shared reads into
// the engine's buffer, and with both at 0 the pack uses a buffer of its own.
struct ModeCase {
  const char* label;
  int whole, shared;
};
const ModeCase modes[] = {{"whole", 1, 0}, {"shared", 0, 1}, {"own", 0, 0}};

// Runs the same checks for either pack type in the three load modes, with lookups by name and by
// number expected to agree.
template <class Pack>
void check_finds_every_entry(const std::vector<PackEntry>& entries, const char* file) {
  SharedBuffer shared_buffer;
  for (const auto& m : modes) {
    SCOPED_TRACE(m.label);
    Pack pack(file, m.whole, m.shared);
    ASSERT_EQ(pack.entry_count(), static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      // Entry numbers start at 1 and follow the order of the file. As the names are not sorted, a
      // search that relied on sorting would miss some of them.
      int n = pack.find(entries[i].name.c_str());
      EXPECT_EQ(n, static_cast<int>(i) + 1) << entries[i].name;
      EXPECT_EQ(pack.size(n), entries[i].data.size());
      EXPECT_EQ(pack.size_by_name(entries[i].name.c_str()), entries[i].data.size());
      const uint8_t* p = pack.load(n);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), entries[i].data.size()), str(entries[i].data));
      EXPECT_STREQ(pack.entry(n)->name, entries[i].name.c_str());
    }
    // Lookup is case-sensitive: ALPHA and alpha both exist, but Alpha does not.
    EXPECT_EQ(pack.find("Alpha"), 0);
    EXPECT_EQ(pack.find("nothing"), 0);
    EXPECT_EQ(pack.find(""), 0);
    EXPECT_EQ(pack.load_by_name("nothing"), nullptr);
    EXPECT_EQ(pack.size_by_name("nothing"), 0u);
    // Number 0 is what find answers for an unknown name, so it must not reach an entry; neither
    // may the number after the last.
    EXPECT_EQ(pack.entry(0), nullptr);
    EXPECT_EQ(pack.entry(pack.entry_count() + 1), nullptr);
  }
}

TEST_F(PackTest, FindsEveryEntryOfAnUnsortedIndexInEachLoadMode) {
  put("SHORT.RES", build_data::write_resx(mixed_entries()));
  check_finds_every_entry<Resx>(mixed_entries(), "SHORT.RES");
  auto long_entries = mixed_entries();
  // Thirty-three characters do not fit the 9-byte name field of the short format, so this entry
  // goes only into the long one.
  long_entries.push_back({"a_name_of_thirty_three_characters", bytes_of("long")});
  put("LONG.RES", build_data::write_reslx(long_entries));
  check_finds_every_entry<Reslx>(long_entries, "LONG.RES");
}

TEST_F(PackTest, OneEntryAndNoEntries) {
  put("ONE.RES", build_data::write_resx({{"ONLY", bytes_of("x")}}));
  put("NONE.RES", build_data::write_resx({}));
  for (const auto& m : modes) {
    SCOPED_TRACE(m.label);
    Resx one("ONE.RES", m.whole, m.shared);
    EXPECT_EQ(one.find("ONLY"), 1);
    EXPECT_EQ(one.find("OTHER"), 0);
    Resx none("NONE.RES", m.whole, m.shared);
    EXPECT_EQ(none.entry_count(), 0);
    EXPECT_EQ(none.find("ONLY"), 0);
    // Asking an empty pack for entry 1 answers null and is not fatal.
    EXPECT_EQ(none.load(1), nullptr);
  }
}

TEST_F(PackTest, LastEntrySizeComesFromTheExtraIndexEntry) {
  put("P.RES", build_data::write_resx({{"A", pattern(10, 0)}, {"B", pattern(33, 0)}}));
  Resx pack("P.RES", 0, 0);
  // A size is the next entry's offset minus its own. With 41 bytes of count and index, B starts at
  // 51 and the extra entry points at 84, so 84 - 51 = 33.
  EXPECT_EQ(pack.size(2), 33u);
  // The extra index entry only marks the end; asked for as an entry, it has size 0.
  EXPECT_EQ(pack.size(3), 0u);
}

TEST_F(PackTest, WholeModeAddressesTheImageAndClosesTheFile) {
  put("P.RES", build_data::write_resx({{"A", pattern(10, 0)}, {"B", pattern(20, 5)}, {"C", pattern(5, 9)}}));
  Resx pack("P.RES", 1, 0);
  EXPECT_FALSE(pack.file.is_open());
  EXPECT_EQ(pack.load(1), pack.data);
  // data points at the first entry's bytes, not at the start of the file: A and B take 10 + 20
  // bytes, so C begins at 30.
  EXPECT_EQ(pack.load(3), pack.data + 30);
  EXPECT_EQ(pack.load(2), pack.data + (pack.entry(2)->offset - pack.entry(1)->offset));
}

TEST_F(PackTest, OwnBufferModeReadsAgainOnlyForAnotherEntry) {
  std::vector<PackEntry> entries;
  for (int i = 0; i < 5; ++i)
    entries.push_back(
        {std::string(1, static_cast<char>('A' + i)), bytes_of("entry" + std::to_string(i + 1))});
  put("P.RES", build_data::write_resx(entries));
  Resx pack("P.RES", 0, 0);
  uint32_t at3 = pack.entry(3)->offset;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pack.load(3)), 6), "entry3");
  // The replacement is as long as entry3, so the neighbouring entries and the offsets stay valid
  // while the pack is open.
  patch("P.RES", at3, "CHANGE");
  // Same entry again: the buffer is handed out without reading.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pack.load(3)), 6), "entry3");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pack.load(5)), 6), "entry5");
  // 3, 5, 3: the third load reads again and sees the new bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pack.load(3)), 6), "CHANGE");
}

TEST_F(PackTest, SharedModeReadsIntoTheEngineBufferAndHandlesLargerEntries) {
  SharedBuffer shared_buffer;
  // This entry is larger than the shared buffer, so the pack must hand out other memory for it.
  Bytes big = pattern(SharedFileBuffer::SIZE + 1000, 3);
  put("P.RES",
      build_data::write_resx({{"SMALL", pattern(100, 1)}, {"BIG", big}, {"EXACT", pattern(65536, 2)}}));
  Resx pack("P.RES", 0, 1);
  EXPECT_EQ(pack.load_by_name("SMALL"), shared_buffer.get());
  EXPECT_EQ(pack.load_by_name("EXACT"), shared_buffer.get());
  uint8_t* p = pack.load_by_name("BIG");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, shared_buffer.get());
  EXPECT_EQ(std::memcmp(p, big.data(), big.size()), 0);
  // A second pack in shared mode shares the buffer.
  Resx other("P.RES", 0, 1);
  // Since both packs return the same address, a pointer from a shared load holds its contents only
  // until another such load by either pack.
  EXPECT_EQ(other.load_by_name("SMALL"), shared_buffer.get());
}

TEST_F(PackTest, LoadIntoACallerBuffer) {
  put("P.RES", build_data::write_resx({{"A", bytes_of("0123456789")}}));
  for (const auto& m : modes) {
    SCOPED_TRACE(m.label);
    Resx pack("P.RES", m.whole, m.shared);
    char buf[8] = {};
    // The arguments are the name, the buffer, its size and the offset to start from. From offset 2
    // of 10 bytes, 8 remain and just fill the buffer.
    EXPECT_EQ(pack.load_into("A", buf, 8, 2), 1);
    EXPECT_EQ(std::string(buf, 8), "23456789");
    // The 8 remaining bytes do not fit into 7, so the call answers 0 instead of delivering a part.
    EXPECT_EQ(pack.load_into("A", buf, 7, 2), 0);
    EXPECT_EQ(pack.load_into("B", buf, 8, 0), 0);
    // The target must be cleared after success and failure alike, or the pack would keep the
    // address of a local buffer.
    EXPECT_EQ(pack.target, nullptr);
  }
}

TEST_F(PackTest, SeekEntryPositionsTheFile) {
  put("P.RES", build_data::write_resx({{"A", bytes_of("aaaa")}, {"B", bytes_of("bbbbbb")}}));
  // The file has to stay open for this, which rules out whole mode.
  Resx pack("P.RES", 0, 0);
  uint32_t size = 0;
  ASSERT_EQ(pack.seek_entry_by_name("B", size), &pack);
  EXPECT_EQ(size, 6u);
  char buf[6];
  // The read starts at the entry's first byte, with nothing to skip.
  ASSERT_TRUE(pack.file.read(buf, 6));
  EXPECT_EQ(std::string(buf, 6), "bbbbbb");
  EXPECT_EQ(pack.seek_entry_by_name("C", size), nullptr);
}

TEST_F(PackTest, MissingPackIsFatal) {
  Resx pack;
  EXPECT_FATAL(pack.open("NOPE.RES", 0, 0), "Error opening file NOPE.RES.");
}

// Bad packs: the count, names and offsets are checked against the file.
TEST_F(PackTest, DamagedPacksAreFatalWithTheFileName) {
  // The good file is 49 bytes long: 41 of count and index, A at 41, B at 45, and the end offset
  // 49.
  Bytes good = build_data::write_resx({{"A", bytes_of("aaaa")}, {"B", bytes_of("bbbb")}});
  // Overwrites bytes in a copy, so the cases do not affect one another. Numbers are given low byte
  // first.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  // Index: count at 0, entry i at 2 + 13 i (name 9 bytes, offset 4 bytes); data from 41.
  struct Case {
    const char* label;
    Bytes file;
    const char* why;
  } cases[] = {
      {"empty file", {}, "no entry count"},
      {"negative count", with(0, {0xff, 0xff}), "the entry count does not fit the file"},
      {"count past the file", with(0, {50, 0}), "the entry count does not fit the file"},
      {"index cut short", Bytes(good.begin(), good.begin() + 30), "the entry count does not fit the file"},
      {"offset past the end", with(2 + 13 + 9, {0xff, 0xff, 0, 0}), "an entry offset lies outside the file"},
      {"end offset past the end", with(2 + 26 + 9, {100, 0, 0, 0}), "an entry offset lies outside the file"},
      {"offset inside the index", with(2 + 9, {3, 0, 0, 0}), "an entry offset lies outside the file"},
      {"offsets descending", with(2 + 9, {46, 0, 0, 0}), "the entry offsets are not in ascending order"},
      {"name without terminator", with(2, {'N', 'A', 'M', 'E', 'S', 'L', 'O', 'N', 'G'}),
       "an entry name is not terminated"},
  };
  // Each damage trips one check. Offset 65535 and end offset 100 lie beyond 49, offset 3 falls
  // inside the index, and A at 46 is within the file but behind B at 45. The nine letters fill the
  // whole name field and leave no room for a terminator.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    put("BAD.RES", c.file);
    for (const auto& m : modes) {
      Resx pack;
      EXPECT_FATAL(pack.open("BAD.RES", m.whole, m.shared),
                   std::string("Invalid resource file BAD.RES: ") + c.why + ".");
      // After a refused open the pack must act as an empty one, with no part of the bad index in
      // use.
      EXPECT_EQ(pack.find("A"), 0);
      EXPECT_EQ(pack.load(1), nullptr);
    }
  }
}

TEST_F(PackTest, LongPackWithHugeCountIsFatal) {
  Bytes b = build_data::write_reslx({{"A", bytes_of("a")}});
  // The long format has a 4-byte count, and this sets its highest byte. Such a count times the
  // entry size no longer fits 32 bits, so a check done in 32 bits could wrap and let it pass.
  b[3] = 0x40;  // count 0x40000001
  put("BAD.RES", b);
  Reslx pack;
  EXPECT_FATAL(pack.open("BAD.RES", 0, 0),
               "Invalid resource file BAD.RES: the entry count does not fit the file.");
}

// ---- Resdb ----

TEST_F(PackTest, ResdbLoadsBlobsByOffsetInBothModes) {
  build_data::ResdbWriter w;
  // add returns the offset at which the blob begins, which is the only key load_at takes.
  uint32_t a = w.add(bytes_of("first blob"));
  uint32_t b = w.add(pattern(70000, 4));
  put("BLOBS.RES", w.bytes());
  SharedBuffer shared_buffer;
  for (int whole = 0; whole <= 1; ++whole) {
    for (int shared = 0; shared <= 1; ++shared) {
      SCOPED_TRACE(whole * 2 + shared);
      Resdb db;
      db.open_whole("BLOBS.RES", whole, shared);
      const uint8_t* p = db.load_at(a);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 10), "first blob");
      // Whole mode takes precedence over shared: the blob is then addressed in the loaded file, so
      // the shared buffer is expected only without it.
      if (shared && !whole) {
        EXPECT_EQ(p, shared_buffer.get());
      }
      p = db.load_at(b);
      ASSERT_NE(p, nullptr);
      Bytes want = pattern(70000, 4);
      EXPECT_EQ(std::memcmp(p, want.data(), want.size()), 0);
      // Two bytes before the end there is no room for the 4-byte size that precedes a blob.
      EXPECT_FATAL(
          db.load_at(static_cast<uint32_t>(w.bytes().size()) - 2),
          "Invalid resource file BLOBS.RES: no blob at offset " + std::to_string(w.bytes().size() - 2) + ".");
    }
  }
}

TEST_F(PackTest, ResdbBlobSizePastTheFileIsFatal) {
  build_data::ResdbWriter w;
  w.add(bytes_of("abc"));
  Bytes b = w.bytes();
  // The low byte of the size becomes 200, while only 3 bytes follow the size field.
  b[0] = 200;  // size 200 in a 7-byte file
  put("BLOBS.RES", b);
  for (int whole = 0; whole <= 1; ++whole) {
    Resdb db;
    db.open_whole("BLOBS.RES", whole, 0);
    EXPECT_FATAL(db.load_at(0), "Invalid resource file BLOBS.RES: no blob at offset 0.");
  }
}

TEST_F(PackTest, ResdbFindsBlobsThroughATableColumn) {
  build_data::ResdbWriter w;
  uint32_t a = w.add(bytes_of("cursor one"));
  uint32_t b = w.add(bytes_of("two"));
  put("BLOBS.RES", w.bytes());
  // Packs an offset into four raw bytes, low byte first. The braces keep zero bytes in the string,
  // which matters because the first blob has offset 0.
  auto raw = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  build_data::DbTable t;
  t.fields = {{"NAME", 'C', 3, 0}, {"POS", 'C', 8, 0}};
  t.rows = {{"one", raw(a)}, {"non", "    "}, {"two", raw(b)}};
  put("T.DBF", build_data::write_db(t));
  Db table("T.DBF", 1, 0);
  Resdb db;
  db.open("BLOBS.RES", &table, 4, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(db.load_record(1)), 10), "cursor one");
  // Four blanks in the column mean that the record has no blob, which is different from the valid
  // offset 0. A record number past the last row also answers null.
  EXPECT_EQ(db.load_record(2), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(db.load_record(3)), 3), "two");
  EXPECT_EQ(db.load_record(4), nullptr);
  ASSERT_EQ(db.seek_record(), &db);  // cursor record 1
  char buf[10];
  // The seek leaves the file behind the blob's size field, so the read delivers its contents
  // directly.
  ASSERT_TRUE(db.file.read(buf, 10));
  EXPECT_EQ(std::string(buf, 10), "cursor one");
}

}  // namespace
