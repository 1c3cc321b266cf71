/*
 * Exercises the block allocator both by what callers get back and by the doubly linked list of
 * headers it keeps. Tests in the fixture work on a private allocator, compare the list order with
 * the pointers they hold, then have the links, tail and count checked against a forward walk. The
 * fixture frees what is left afterwards, so a test may end with live blocks. The last test goes
 * through the macros and compares the global count only with its own earlier value.
 */
#include "foundation/mem.h"

#include <cstring>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// A private allocator per test, so the program's own blocks do not disturb the list checks.
struct MemTest : ::testing::Test {
  Mem m;
  // The loop ends only because del unlinks the block it frees, which moves m.head on. The caller's
  // pointer is the address just behind the header, hence head + 1.
  void TearDown() override {
    while (m.head) m.del(reinterpret_cast<uint8_t*>(m.head + 1), __FILE__, __LINE__);
  }
  std::vector<void*> list() const {
    std::vector<void*> out;
    for (MemBlockHeader* b = m.head; b; b = b->next) out.push_back(b + 1);
    return out;
  }
  // With an empty list the loop does not run, prev stays null and the tail must be null too.
  void expect_links() const {
    MemBlockHeader* prev = nullptr;
    int n = 0;
    for (MemBlockHeader* b = m.head; b; b = b->next) {
      EXPECT_EQ(b->prev, prev);
      EXPECT_EQ(b->magic, Mem::MAGIC);
      prev = b;
      ++n;
    }
    EXPECT_EQ(m.tail, prev);
    EXPECT_EQ(m.count, n);
  }
};

bool all_bytes(const void* p, size_t n, uint8_t value) {
  auto* bytes = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != value) return false;
  return true;
}

TEST_F(MemTest, FillsAndLinksNewBlocks) {
  void* a = m.get(40, "a.cpp", 1);
  void* z = m.get_zero(24, "a.cpp", 2);
  EXPECT_TRUE(all_bytes(a, 40, 0xEE));
  EXPECT_TRUE(all_bytes(z, 24, 0x00));
  EXPECT_EQ(m.get_mem_size(a), 40u);
  EXPECT_EQ(list(), (std::vector<void*>{a, z}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  expect_links();
}

TEST_F(MemTest, DelRelinksFromAnyPlace) {
  struct Case {
    int remove;
    std::vector<int> left;
  };
  // The cases remove the head, the middle and the tail. Taking out index 1, for example, must join
  // p[0] to p[2] in both directions.
  const Case cases[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
  for (const Case& c : cases) {
    void* p[3] = {m.get(8, "f", 1), m.get(8, "f", 2), m.get(8, "f", 3)};
    m.del(p[c.remove], "f", 4);
    std::vector<void*> want;
    for (int i : c.left) want.push_back(p[i]);
    EXPECT_EQ(list(), want) << "removing " << c.remove;
    expect_links();
    for (int i : c.left) m.del(p[i], "f", 5);
    EXPECT_EQ(m.head, nullptr);
    EXPECT_EQ(m.tail, nullptr);
    EXPECT_EQ(m.count, 0);
  }
}

TEST_F(MemTest, ResizeRules) {
  // Null to zero: nothing.
  EXPECT_EQ(m.resize(nullptr, 0, "f", 1), nullptr);
  EXPECT_EQ(m.count, 0);
  // Null to a size: a new filled block.
  void* a = m.resize(nullptr, 16, "f", 2);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(all_bytes(a, 16, 0xEE));
  EXPECT_EQ(m.count, 1);
  // Same size: same pointer, nothing filled.
  std::memset(a, 0x11, 16);
  EXPECT_EQ(m.resize(a, 16, "f", 3), a);
  EXPECT_TRUE(all_bytes(a, 16, 0x11));
  // Growing keeps the bytes, moves, keeps the list place.
  void* b = m.get(4, "f", 4);
  void* grown = m.resize(a, 64, "f", 5);
  EXPECT_NE(grown, a);
  EXPECT_TRUE(all_bytes(grown, 16, 0x11));
  EXPECT_EQ(list(), (std::vector<void*>{grown, b}));
  EXPECT_EQ(m.get_mem_size(grown), 64u);
  expect_links();
  // Shrinking keeps the head bytes.
  void* shrunk = m.resize(grown, 8, "f", 6);
  EXPECT_TRUE(all_bytes(shrunk, 8, 0x11));
  expect_links();
  // To zero: freed.
  EXPECT_EQ(m.resize(shrunk, 0, "f", 7), nullptr);
  EXPECT_EQ(list(), (std::vector<void*>{b}));
  expect_links();
}

TEST_F(MemTest, ResizeKeepGuardsThePrefix) {
  auto* a = static_cast<uint8_t*>(m.get(32, "f", 1));
  for (int i = 0; i < 32; ++i) a[i] = static_cast<uint8_t>(i);
  // Only the first 4 of the 32 bytes are promised after the call, so the test says nothing about
  // bytes 4 to 31.
  auto* b = static_cast<uint8_t*>(m.resize_keep(a, 4, 100, "f", 2));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], i);
  EXPECT_EQ(m.get_mem_size(b), 100u);
  expect_links();
}

TEST_F(MemTest, FatalTexts) {
  EXPECT_FATAL(m.del(nullptr, "unit.cpp", 12),
               "Mem::del - Free value not found, File name:unit.cpp, line no.:12\n");
  EXPECT_FATAL(m.get_mem_size(nullptr), "Error: Mem::get_mem_size().");
  // A pointer inside a live block is not a block: caught before the list is touched.
  auto* a = static_cast<uint8_t*>(m.get(256, "f", 1));
  // The 128 bytes in front of this pointer belong to the block's own contents, so no header with
  // the magic value stands there.
  EXPECT_FATAL(m.del(a + 128, "unit.cpp", 20),
               "Mem::del - Free value not found, File name:unit.cpp, line no.:20\n");
  // A resize of a bad pointer reports the text of del, but with the file and line of the resize
  // call.
  EXPECT_FATAL(m.resize(a + 128, 10, "unit.cpp", 21),
               "Mem::del - Free value not found, File name:unit.cpp, line no.:21\n");
  EXPECT_EQ(m.count, 1);
  expect_links();
}

TEST(GlobalMem, MacrosUseTheGlobalAllocator) {
  int before = mem.count;
  void* p = mem_get(10);
  EXPECT_EQ(mem.count, before + 1);
  // The result has to replace p, because a resize to another size may move the block.
  p = mem_resize(p, 20);
  mem_del(p);
  EXPECT_EQ(mem.count, before);
}

}  // namespace
